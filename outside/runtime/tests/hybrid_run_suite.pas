{ The model program's main loop with events and a behaviour chart, over models described to the
  runtime by hand as the generator describes hybrid models, run through TqrtMain with their settings
  files. The thermostat (thermostat_model.pas): its switches are the crossings of T with Thigh and
  Tlow located on the dense output, each against its analytical time, the count of transitions in
  the events file, the counter its actions keep, and the temperature carried across the switches.
  The bouncing ball (ball_model.pas): the impact times, the inner transition's lines in the events
  file, the two rows of each impact with the speed reversed and damped, and the accumulation of
  bounces that ends the run with its error, status 1 and the results up to then. }
program hybrid_run_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, Math, Process, fpcunit, testregistry, consoletestrunner, tqrt_testing;

type
  THybridRunTest = class(TTestCase)
  private
    FFolder: string;
    function RunModel(const Settings: array of string; const Program_: string = 'TQRT_THERMOSTAT';
      const Base: string = 'thermo'): Integer;
    function RunBall(const Settings: array of string): Integer;
    function Field(const Line: string; Index: Integer): string;
  protected
    procedure SetUp; override;
    procedure TearDown; override;
  published
    procedure ThermostatSwitchesAtTheCrossings;
    procedure LongRunKeepsItsPeriod;
    procedure BallBouncesAtTheImpactTimes;
    procedure AccumulatingBouncesEndTheRun;
  end;

const
  { 10 ln(15/9), then 10 ln(11/9) apart: eight switches before t = 20 }
  SwitchTimes: array[0..7] of Double = (5.108256237660, 7.114963192281, 9.121670146903, 11.128377101524,
    13.135084056146, 15.141791010767, 17.148497965389, 19.155204920011);

procedure THybridRunTest.SetUp;
begin
  FFolder := IncludeTrailingPathDelimiter(GetTempDir(False)) + 'tqrt-hybrid-' + IntToStr(GetProcessID) + PathDelim;
  ForceDirectories(FFolder);
end;

procedure THybridRunTest.TearDown;
var
  info: TSearchRec;
begin
  if FindFirst(FFolder + '*', faAnyFile, info) = 0 then
  begin
    repeat
      if (info.Attr and faDirectory) = 0 then
        DeleteFile(FFolder + info.Name);
    until FindNext(info) <> 0;
    FindClose(info);
  end;
  RemoveDir(FFolder);
end;

function THybridRunTest.RunModel(const Settings: array of string; const Program_, Base: string): Integer;
var
  text: TStringList;
  p: TProcess;
  k: Integer;
begin
  text := TStringList.Create;
  try
    for k := 0 to High(Settings) do
      text.Add(Settings[k]);
    text.SaveToFile(FFolder + Base + '_em.ini');
  finally
    text.Free;
  end;
  p := TProcess.Create(nil);
  try
    p.Executable := TestEnvironment(Program_);
    p.Parameters.Add('-P');
    p.Parameters.Add(FFolder + Base + '.tqp');
    p.Options := [poWaitOnExit, poUsePipes, poStderrToOutPut];
    p.Execute;
    Result := p.ExitStatus;
  finally
    p.Free;
  end;
end;

function THybridRunTest.RunBall(const Settings: array of string): Integer;
begin
  Result := RunModel(Settings, 'TQRT_BALL', 'ball');
end;

function THybridRunTest.Field(const Line: string; Index: Integer): string;
var
  parts: TStringList;
begin
  parts := TStringList.Create;
  try
    parts.StrictDelimiter := True;
    parts.Delimiter := ',';
    parts.DelimitedText := Line;
    if Index < parts.Count then
      Result := parts[Index]
    else
      Result := '';
  finally
    parts.Free;
  end;
end;

function Number(const Text: string): Double;
var
  fs: TFormatSettings;
begin
  fs := DefaultFormatSettings;
  fs.DecimalSeparator := '.';
  Result := StrToFloat(Text, fs);
end;

procedure THybridRunTest.ThermostatSwitchesAtTheCrossings;
var
  events, results: TStringList;
  failures: TFailures;
  k, switches, nColumn, tColumn: Integer;
  t, temperature: Double;
  header: string;
begin
  AssertEquals('exit status', 0, RunModel(['[MODEL]', 'StopTime=20', 'OutputStep=0.1']));
  failures := TFailures.Create;
  events := ReadLines(FFolder + 'thermo_events.csv');
  results := ReadLines(FFolder + 'thermo_results.csv');
  try
    switches := 0;
    for k := 1 to events.Count - 1 do
    begin
      if Field(events[k], 1) <> 'model' then
        Continue;
      if Field(events[k], 2) = '_InitTran' then
        Continue;
      if switches > High(SwitchTimes) then
      begin
        failures.Add('a switch too many: ' + events[k]);
        Continue;
      end;
      t := Number(Field(events[k], 0));
      if Abs(t - SwitchTimes[switches]) > 1E-8 then
        failures.Add(Format('switch %d at %.12f, not %.12f', [switches + 1, t, SwitchTimes[switches]]));
      if Odd(switches) <> (Field(events[k], 2) = 'SwitchOn') then
        failures.Add('switch ' + IntToStr(switches + 1) + ' is ' + Field(events[k], 2));
      Inc(switches);
    end;
    if switches <> Length(SwitchTimes) then
      failures.Add('switches: ' + IntToStr(switches));
    header := results[0];
    nColumn := -1;
    tColumn := -1;
    for k := 0 to 10 do
    begin
      if Field(header, k) = 'n' then
        nColumn := k;
      if Field(header, k) = 'T' then
        tColumn := k;
    end;
    AssertTrue('columns T and n in ' + header, (nColumn > 0) and (tColumn > 0));
    if Field(results[results.Count - 1], nColumn) <> '8' then
      failures.Add('n at the end: ' + results[results.Count - 1]);
    for k := 1 to results.Count - 1 do
    begin
      t := Number(Field(results[k], 0));
      temperature := Number(Field(results[k], tColumn));
      if SameValue(t, 2, 1E-12) and (Abs(temperature - (30 - 15 * Exp(-0.2))) > 1E-6) then
        failures.Add('T(2) = ' + Field(results[k], tColumn));
      { after the first switch the temperature stays between the thresholds }
      if (t > SwitchTimes[0]) and ((temperature < 19 - 1E-6) or (temperature > 21 + 1E-6)) then
        failures.Add('T out of [19, 21]: ' + results[k]);
    end;
    failures.Check;
  finally
    events.Free;
    results.Free;
    failures.Free;
  end;
end;

{ A thousand switches 2 s apart: none is taken for an accumulation of events, no spurious event
  appears after a switch, and the period holds to the end. }
procedure THybridRunTest.LongRunKeepsItsPeriod;
var
  events: TStringList;
  k, switches: Integer;
  last, t: Double;
begin
  AssertEquals('exit status', 0, RunModel(['[MODEL]', 'StopTime=2000', 'OutputStep=0.1', 'RelTol=1E-9', 'AbsTol=1E-11']));
  events := ReadLines(FFolder + 'thermo_events.csv');
  try
    switches := 0;
    last := 0;
    for k := 1 to events.Count - 1 do
      if (Field(events[k], 1) = 'model') and (Field(events[k], 2) <> '_InitTran') then
      begin
        t := Number(Field(events[k], 0));
        if (switches > 0) and (Abs(t - last - 10 * Ln(11 / 9)) > 1E-6) then
          Fail(Format('switch %d at %.12f, %.12f after the one before', [switches + 1, t, t - last]));
        last := t;
        Inc(switches);
      end;
    AssertEquals('switches', 1 + Floor((2000 - SwitchTimes[0]) / (10 * Ln(11 / 9))), switches);
  finally
    events.Free;
  end;
end;

const
  { t1 (1 + 2 (e + ... + e^(n-1))), t1 = sqrt(2 h0 / g) }
  ImpactTimes: array[0..6] of Double = (1.427843122927, 3.712392119610, 5.540031316957, 7.002142674834,
    8.171831761136, 9.107583030178, 9.856184045411);
  { the speed after the first impact: e g t1 }
  FirstRebound = 11.205712828731603;

procedure THybridRunTest.BallBouncesAtTheImpactTimes;
var
  events, results: TStringList;
  failures: TFailures;
  k, r, bounces: Integer;
  at: string;
  t, want: Double;
begin
  AssertEquals('exit status', 0, RunBall(['[MODEL]', 'StopTime=10', 'OutputStep=0.01']));
  failures := TFailures.Create;
  events := ReadLines(FFolder + 'ball_events.csv');
  results := ReadLines(FFolder + 'ball_results.csv');
  try
    AssertEquals('columns', 'time,h,v', results[0]);
    bounces := 0;
    for k := 1 to events.Count - 1 do
    begin
      if Field(events[k], 2) <> 'Bounce' then
        Continue;
      if events[k] <> Field(events[k], 0) + ',model,Bounce,Flying,Flying' then
        failures.Add('the line of an inner transition: ' + events[k]);
      if bounces > High(ImpactTimes) then
      begin
        failures.Add('a bounce too many: ' + events[k]);
        Continue;
      end;
      at := Field(events[k], 0);
      t := Number(at);
      if Abs(t - ImpactTimes[bounces]) > 1E-9 then
        failures.Add(Format('impact %d at %.12f, not %.12f', [bounces + 1, t, ImpactTimes[bounces]]));
      { the event's two rows: the left limit falling, the right limit rising with e times the speed }
      want := FirstRebound * IntPower(0.8, bounces);
      r := results.Count - 1;
      while (r > 0) and (Field(results[r], 0) <> at) do
        Dec(r);
      if (r < 2) or (Field(results[r - 1], 0) <> at) then
        failures.Add('no two rows at ' + at)
      else
      begin
        if Abs(Number(Field(results[r], 2)) - want) > 1E-9 * want then
          failures.Add(Format('speed after impact %d: %s, not %.12f', [bounces + 1, Field(results[r], 2), want]));
        if Number(Field(results[r - 1], 2)) >= 0 then
          failures.Add('the left limit of impact ' + IntToStr(bounces + 1) + ' is not falling: ' + results[r - 1]);
      end;
      Inc(bounces);
    end;
    if bounces <> Length(ImpactTimes) then
      failures.Add('bounces: ' + IntToStr(bounces));
    failures.Check;
  finally
    events.Free;
    results.Free;
    failures.Free;
  end;
end;

{ The bounces accumulate at t1 (1 + e)/(1 - e) = 12.8506: the run ends there with the error of
  accumulating events, status 1, and the results written up to it. }
procedure THybridRunTest.AccumulatingBouncesEndTheRun;
const
  Message = 'Накопление событий (поведение Зенона) при t = ';
var
  log, results: TStringList;
  k, at: Integer;
  t: Double;
  found: Boolean;
begin
  AssertEquals('exit status', 1, RunBall(['[MODEL]', 'StopTime=20', 'OutputStep=0.01']));
  log := ReadLines(FFolder + 'ball_model.log');
  results := ReadLines(FFolder + 'ball_results.csv');
  try
    found := False;
    for k := 0 to log.Count - 1 do
    begin
      at := Pos(Message, log[k]);
      if at = 0 then
        Continue;
      found := True;
      t := Number(Trim(Copy(log[k], at + Length(Message), MaxInt)));
      AssertTrue('the accumulation at ' + FloatToStr(t), (t >= 12.8) and (t <= 12.86));
    end;
    AssertTrue('the error in the log:' + LineEnding + log.Text, found);
    t := Number(Field(results[results.Count - 1], 0));
    AssertTrue('the last row at ' + FloatToStr(t), (t >= 12.8) and (t <= 12.86));
  finally
    log.Free;
    results.Free;
  end;
end;

var
  App: TTestRunner;

begin
  RegisterTest(THybridRunTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
