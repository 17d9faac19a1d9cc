{ The model program's main loop with events and a behaviour chart: the thermostat, described to the
  runtime by hand as the generator describes a hybrid model (thermostat_model.pas), run through
  TqrtMain with its settings file. Its switches are the crossings of T with Thigh and Tlow located on
  the dense output: each against its analytical time, the count of transitions in the events file,
  the counter its actions keep, and the temperature carried across the switches. }
program hybrid_run_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, Math, Process, fpcunit, testregistry, consoletestrunner, tqrt_testing;

type
  THybridRunTest = class(TTestCase)
  private
    FFolder: string;
    function RunModel(const Settings: array of string): Integer;
    function Field(const Line: string; Index: Integer): string;
  protected
    procedure SetUp; override;
    procedure TearDown; override;
  published
    procedure ThermostatSwitchesAtTheCrossings;
    procedure LongRunKeepsItsPeriod;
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

function THybridRunTest.RunModel(const Settings: array of string): Integer;
var
  text: TStringList;
  p: TProcess;
  k: Integer;
begin
  text := TStringList.Create;
  try
    for k := 0 to High(Settings) do
      text.Add(Settings[k]);
    text.SaveToFile(FFolder + 'thermo_em.ini');
  finally
    text.Free;
  end;
  p := TProcess.Create(nil);
  try
    p.Executable := TestEnvironment('TQRT_THERMOSTAT');
    p.Parameters.Add('-P');
    p.Parameters.Add(FFolder + 'thermo.tqp');
    p.Options := [poWaitOnExit];
    p.Execute;
    Result := p.ExitStatus;
  finally
    p.Free;
  end;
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

var
  App: TTestRunner;

begin
  RegisterTest(THybridRunTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
