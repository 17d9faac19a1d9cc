{ The settings file of the model program: the defaults and what depends on the times, values read,
  and every value that cannot be read refused with the settings error naming the key. }
program ini_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, fpcunit, testregistry,
  tqrt_base, tqrt_ode, tqrt_ini, tqrt_testing;

type
  TSettingsTest = class(TTestCase)
  private
    function Written(const Lines: array of string): string;
  published
    procedure MissingFileGivesTheDefaults;
    procedure ValuesAreRead;
    procedure BadValuesAreSettingsErrors;
  end;

var
  Scratch: string;

function TSettingsTest.Written(const Lines: array of string): string;
var
  text: TStringList;
  k: Integer;
begin
  text := TStringList.Create;
  try
    for k := 0 to High(Lines) do
      text.Add(Lines[k]);
    Result := Scratch + 'model_em.ini';
    text.SaveToFile(Result);
  finally
    text.Free;
  end;
end;

procedure TSettingsTest.MissingFileGivesTheDefaults;
var
  s: TRunSettings;
begin
  s := ReadRunSettings(Scratch + 'none_em.ini');
  AssertEquals('StartTime', 0, s.StartTime, 0);
  AssertEquals('StopTime', 10, s.StopTime, 0);
  { 0 means a five-hundredth and a fiftieth of the run }
  AssertEquals('OutputStep', 0.02, s.OutputStep, 1E-15);
  AssertEquals('MaxStep', 0.2, s.Ode.MaxStep, 1E-15);
  AssertEquals('RelTol', 1E-6, s.Ode.RelTol, 0);
  AssertEquals('AbsTol', 1E-8, s.Ode.AbsTol, 0);
  AssertEquals('Seed', 1, s.Seed);
  AssertTrue('solver', s.Ode.Solver = scAuto);
  AssertTrue('results', s.Results);
  AssertEquals('columns', 0, Length(s.Columns));
  AssertTrue('plot', s.Plot);
  AssertEquals('curves', 0, Length(s.PlotCurves));
  AssertEquals('width', 900, s.PlotWidth);
  AssertEquals('height', 560, s.PlotHeight);
  AssertFalse('open', s.PlotOpen);
end;

procedure TSettingsTest.ValuesAreRead;
var
  s: TRunSettings;
begin
  s := ReadRunSettings(Written(['; a comment line', '[MODEL]', 'StartTime=1', 'StopTime = 3 ', 'OutputStep=0.5',
    'RelTol=1e-8', 'AbsTol=1E-10', 'MaxStep=0.125', 'MaxSteps=1000', 'Seed=7', 'solver=Rosenbrock',
    '[PARAMETERS]', 'P1=r.R := 2.5', 'P2=g:=-9.81', '[OUTPUT]', 'Results=0', 'Var1=x', 'Var2=r.i',
    '[PLOT]', 'Var1=r.i', 'Var2=v[2]', 'Var4=skipped after a gap', 'Width=640', 'Height=400', 'Open=1']));
  AssertEquals('StartTime', 1, s.StartTime, 0);
  AssertEquals('StopTime', 3, s.StopTime, 0);
  AssertEquals('OutputStep', 0.5, s.OutputStep, 0);
  AssertEquals('RelTol', 1E-8, s.Ode.RelTol, 0);
  AssertEquals('AbsTol', 1E-10, s.Ode.AbsTol, 0);
  AssertEquals('MaxStep', 0.125, s.Ode.MaxStep, 0);
  AssertEquals('MaxSteps', 1000, s.Ode.MaxSteps);
  AssertEquals('Seed', 7, s.Seed);
  AssertTrue('solver', s.Ode.Solver = scRosenbrock);
  AssertEquals('overrides', 2, Length(s.Overrides));
  AssertEquals('first name', 'r.R', s.Overrides[0].Name);
  AssertEquals('first value', 2.5, s.Overrides[0].Value, 0);
  AssertEquals('second name', 'g', s.Overrides[1].Name);
  AssertEquals('second value', -9.81, s.Overrides[1].Value, 0);
  AssertFalse('results', s.Results);
  AssertEquals('columns', 2, Length(s.Columns));
  AssertEquals('column 2', 'r.i', s.Columns[1]);
  AssertEquals('curves', 2, Length(s.PlotCurves));
  AssertEquals('curve 2', 'v[2]', s.PlotCurves[1]);
  AssertEquals('width', 640, s.PlotWidth);
  AssertEquals('height', 400, s.PlotHeight);
  AssertTrue('open', s.PlotOpen);
end;

procedure TSettingsTest.BadValuesAreSettingsErrors;
const
  Cases: array[0..13] of array[0..2] of string = (
    ('[MODEL]', 'RelTol=abc', 'RelTol=abc'),
    ('[MODEL]', 'StopTime=0', 'StopTime=0'),
    ('[MODEL]', 'StopTime=-1', 'StopTime=-1'),
    ('[MODEL]', 'Solver=euler', 'Solver=euler'),
    ('[MODEL]', 'MaxSteps=-3', 'MaxSteps=-3'),
    ('[MODEL]', 'OutputStep=1,5', 'OutputStep=1,5'),
    ('[PARAMETERS]', 'P1=g 9.81', 'P1=g 9.81'),
    ('[PARAMETERS]', 'P1=g := x', 'P1=g := x'),
    ('[OUTPUT]', 'Results=2', 'Results=2'),
    ('[PLOT]', 'Var1=a'#10'Var2=b'#10'Var3=c'#10'Var4=d'#10'Var5=e'#10'Var6=f'#10'Var7=g'#10'Var8=h'#10'Var9=i',
     'Var9=i'),
    ('[PLOT]', 'Width=99', 'Width=99'),
    ('[PLOT]', 'Height=20000', 'Height=20000'),
    ('[PLOT]', 'Width=wide', 'Width=wide'),
    ('[PLOT]', 'Open=yes', 'Open=yes'));
var
  failures: TFailures;
  k: Integer;
  fileName, got: string;
begin
  failures := TFailures.Create;
  try
    for k := 0 to High(Cases) do
    begin
      fileName := Written([Cases[k][0], Cases[k][1]]);
      got := '';
      try
        ReadRunSettings(fileName);
      except
        on E: ESettingsError do
          got := E.Message;
      end;
      if got <> RuntimeMessage(rmSettings, [fileName, Cases[k][2]], []) then
        failures.Add(Cases[k][1] + ': ' + got);
    end;
    failures.Check;
  finally
    failures.Free;
  end;
end;

begin
  Scratch := ScratchFolder('tqrt-ini');
  RegisterTest(TSettingsTest);
  RunSuite(Scratch);
end.
