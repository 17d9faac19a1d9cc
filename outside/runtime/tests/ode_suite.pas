{ The integrators: accuracy against exact solutions, the order of each method measured, the dense
  output, the stiff problems through the automatic switch, and the run-time errors. }
program ode_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Math, fpcunit, testregistry, consoletestrunner,
  tqrt_base, tqrt_math, tqrt_ode;

type
  TProblemKind = (pkDecay, pkOscillator, pkSquare, pkProthero, pkRobertson, pkVanDerPol, pkBlowUp);

  { The right-hand sides of the tests, with the exact solutions where there is one. }
  TProblem = class
    Kind: TProblemKind;
    Lambda: Double;
    Switches: Integer;
    SwitchedAt: Double;
    constructor Create(AKind: TProblemKind; ALambda: Double = -1);
    function Size: Integer;
    procedure Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
    { The exact solution's element i at t (from the start values of Start). }
    function Exact(t: Double; i: Integer): Double;
    function Start: TRealVector;
    function Name(Index: Integer): string;
    procedure Switched(t: Double);
    function Integrator(Solver: TSolverChoice; RelTol: Double = 1E-6; AbsTol: Double = 1E-8): TOdeIntegrator;
  end;

  TDopri5Test = class(TTestCase)
  published
    procedure GlobalErrorWithinTenRelTol;
    procedure DenseOutputWithinTwiceTheErrorEstimate;
    procedure ErrorRatioOf32WhenTheStepHalves;
    procedure EstimateRatioOf32WhenTheStepHalves;
    procedure StepsKeepTheirLimits;
    procedure DivergenceStopsTheRun;
    procedure RestartAfterAChangeOfState;
  end;

  TRosenbrockTest = class(TTestCase)
  published
    procedure StiffLinearProblemWithinTenRelTol;
    procedure ErrorRatioOf4WhenTheStepHalves;
    procedure EstimateIsTheLocalErrorOfTheStep;
    procedure DenseOutputWithinTwiceTheErrorEstimate;
  end;

  TStiffnessSwitchTest = class(TTestCase)
  published
    procedure RobertsonThroughTheSwitch;
    procedure VanDerPolThroughTheSwitch;
    procedure ChosenMethodsNeverSwitch;
  end;

constructor TProblem.Create(AKind: TProblemKind; ALambda: Double);
begin
  inherited Create;
  Kind := AKind;
  Lambda := ALambda;
  SwitchedAt := NaN;
end;

function TProblem.Size: Integer;
begin
  case Kind of
    pkOscillator, pkVanDerPol: Result := 2;
    pkRobertson: Result := 3;
  else
    Result := 1;
  end;
end;

procedure TProblem.Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
begin
  case Kind of
    pkDecay: dy[0] := Lambda * y[0];
    pkOscillator:
      begin
        dy[0] := y[1];
        dy[1] := -y[0];
      end;
    pkSquare: dy[0] := -y[0] * y[0];
    pkProthero: dy[0] := -1E4 * (y[0] - CCos(t));
    pkRobertson:
      begin
        dy[0] := -0.04 * y[0] + 1E4 * y[1] * y[2];
        dy[2] := 3E7 * y[1] * y[1];
        dy[1] := -dy[0] - dy[2];
      end;
    pkVanDerPol:
      begin
        { x'' - mu (1 - x^2) x' + x = 0 with mu = Lambda }
        dy[0] := y[1];
        dy[1] := Lambda * (1 - y[0] * y[0]) * y[1] - y[0];
      end;
    pkBlowUp: dy[0] := y[0] * y[0];
  end;
end;

function TProblem.Exact(t: Double; i: Integer): Double;
const
  a = 1E4;
begin
  case Kind of
    pkDecay: Result := CExp(Lambda * t);
    pkOscillator: if i = 0 then Result := CCos(t) else Result := -CSin(t);
    pkSquare: Result := 1 / (1 + t);
    pkProthero: Result := (a * a * CCos(t) + a * CSin(t) - a * a * CExp(-a * t)) / (a * a + 1);
  else
    Result := NaN;
  end;
end;

function TProblem.Start: TRealVector;
begin
  Result := nil;
  SetLength(Result, Size);
  case Kind of
    pkOscillator:
      begin
        Result[0] := 1;
        Result[1] := 0;
      end;
    pkProthero: Result[0] := 0;
    pkRobertson:
      begin
        Result[0] := 1;
        Result[1] := 0;
        Result[2] := 0;
      end;
    pkVanDerPol:
      begin
        Result[0] := 2;
        Result[1] := 0;
      end;
  else
    Result[0] := 1;
  end;
end;

function TProblem.Name(Index: Integer): string;
begin
  Result := 'x' + IntToStr(Index + 1);
end;

procedure TProblem.Switched(t: Double);
begin
  Inc(Switches);
  SwitchedAt := t;
end;

function TProblem.Integrator(Solver: TSolverChoice; RelTol, AbsTol: Double): TOdeIntegrator;
var
  s: TOdeSettings;
begin
  s := DefaultOdeSettings;
  s.Solver := Solver;
  s.RelTol := RelTol;
  s.AbsTol := AbsTol;
  Result := TOdeIntegrator.Create(Size, @Rhs, s);
  Result.OnSwitch := @Switched;
  Result.StateName := @Name;
end;

{ The largest error against the exact solution at the step ends and, through the dense output, at
  three points inside each step, from 0 to TEnd. }
function GlobalError(p: TProblem; o: TOdeIntegrator; TEnd: Double): Double;
var
  y: TRealVector;
  q, i: Integer;
  t: Double;
begin
  y := nil;
  SetLength(y, p.Size);
  Result := 0;
  o.Start(0, p.Start, TEnd);
  while o.T < TEnd do
  begin
    o.Step(TEnd);
    for q := 1 to 4 do
    begin
      t := o.TPrev + q / 4 * (o.T - o.TPrev);
      o.Dense(t, y);
      for i := 0 to p.Size - 1 do
        Result := Max(Result, Abs(y[i] - p.Exact(t, i)) / Max(1, Abs(p.Exact(t, i))));
    end;
  end;
end;

type
  TAccuracyCase = record
    Kind: TProblemKind;
    Lambda, TEnd: Double;
  end;

procedure TDopri5Test.GlobalErrorWithinTenRelTol;
const
  Cases: array[0..4] of TAccuracyCase = (
    (Kind: pkDecay; Lambda: -1; TEnd: 10),
    (Kind: pkDecay; Lambda: -10; TEnd: 10),
    (Kind: pkDecay; Lambda: -100; TEnd: 10),
    (Kind: pkSquare; Lambda: 0; TEnd: 10),
    { ten periods }
    (Kind: pkOscillator; Lambda: 0; TEnd: 62.83185307179586));
var
  c: TAccuracyCase;
  p: TProblem;
  o: TOdeIntegrator;
  err: Double;
begin
  for c in Cases do
  begin
    p := TProblem.Create(c.Kind, c.Lambda);
    o := p.Integrator(scDopri5);
    try
      err := GlobalError(p, o, c.TEnd);
      AssertTrue(Format('problem %d, lambda %g: error %g', [Ord(c.Kind), c.Lambda, err]), err <= 10 * 1E-6);
      AssertEquals('ends on its end', c.TEnd, o.T);
    finally
      o.Free;
      p.Free;
    end;
  end;
end;

{ One step of h from the exact state at 0.7; the dense output at 0.3 of it against the exact
  solution, beside the step's own error estimate. }
procedure CheckDenseStep(Test: TTestCase; Solver: TSolverChoice; Kind: TProblemKind; h: Double);
var
  p: TProblem;
  o: TOdeIntegrator;
  y0, y: TRealVector;
  i: Integer;
  err: Double;
begin
  p := TProblem.Create(Kind);
  o := p.Integrator(Solver);
  try
    y0 := nil;
    y := nil;
    SetLength(y0, p.Size);
    SetLength(y, p.Size);
    for i := 0 to p.Size - 1 do
      y0[i] := p.Exact(0.7, i);
    o.Start(0.7, y0, 10);
    o.StepFixed(h);
    o.Dense(0.7 + 0.3 * h, y);
    err := 0;
    for i := 0 to p.Size - 1 do
      err := Max(err, Abs(y[i] - p.Exact(0.7 + 0.3 * h, i)));
    Test.AssertTrue(Format('h %g: dense error %g, estimate %g', [h, err, o.ErrorEstimate]),
      err <= 2 * o.ErrorEstimate);
    Test.AssertTrue('an estimate', o.ErrorEstimate > 0);
  finally
    o.Free;
    p.Free;
  end;
end;

const
  DenseSteps: array[0..3] of Double = (0.5, 0.25, 0.1, 0.05);

procedure CheckDenseSteps(Test: TTestCase; Solver: TSolverChoice);
var
  h: Double;
begin
  for h in DenseSteps do
  begin
    CheckDenseStep(Test, Solver, pkDecay, h);
    CheckDenseStep(Test, Solver, pkOscillator, h);
  end;
end;

procedure TDopri5Test.DenseOutputWithinTwiceTheErrorEstimate;
begin
  CheckDenseSteps(Self, scDopri5);
end;

{ The error at TEnd after Steps fixed steps of the method in force. }
function FixedStepError(Solver: TSolverChoice; Kind: TProblemKind; Steps: Integer; TEnd: Double): Double;
var
  p: TProblem;
  o: TOdeIntegrator;
  i, k: Integer;
begin
  p := TProblem.Create(Kind);
  o := p.Integrator(Solver);
  try
    o.Start(0, p.Start, TEnd);
    for k := 1 to Steps do
      o.StepFixed(TEnd / Steps);
    Result := 0;
    for i := 0 to p.Size - 1 do
      Result := Max(Result, Abs(o.Y[i] - p.Exact(TEnd, i)));
  finally
    o.Free;
    p.Free;
  end;
end;

{ Each of the three errors is Ratio (within a quarter) times the next. }
procedure AssertHalvingRatios(Test: TTestCase; const What: string; const e: array of Double; Ratio: Double);
var
  k: Integer;
begin
  for k := 0 to 1 do
    Test.AssertTrue(Format('%s: ratios %.2f, %.2f', [What, e[0] / e[1], e[1] / e[2]]),
      (e[k] / e[k + 1] > Ratio / 1.25) and (e[k] / e[k + 1] < Ratio * 1.25));
end;

{ The error falls by Ratio each time the step halves. }
procedure CheckOrder(Test: TTestCase; Solver: TSolverChoice; Kind: TProblemKind; Steps: Integer; Ratio: Double);
begin
  AssertHalvingRatios(Test, Format('problem %d', [Ord(Kind)]),
    [FixedStepError(Solver, Kind, Steps, 1), FixedStepError(Solver, Kind, 2 * Steps, 1),
     FixedStepError(Solver, Kind, 4 * Steps, 1)], Ratio);
end;

procedure TDopri5Test.ErrorRatioOf32WhenTheStepHalves;
begin
  CheckOrder(Self, scDopri5, pkDecay, 10, 32);
  CheckOrder(Self, scDopri5, pkOscillator, 10, 32);
end;

{ The error estimate of one step from the same state falls by Ratio (within a quarter) each time the
  step halves: the order of the embedded pair's difference. }
procedure CheckEstimateOrder(Test: TTestCase; Solver: TSolverChoice; Kind: TProblemKind; Ratio: Double);
var
  p: TProblem;
  o: TOdeIntegrator;
  e: array[0..2] of Double;
  k: Integer;
begin
  p := TProblem.Create(Kind);
  try
    for k := 0 to 2 do
    begin
      o := p.Integrator(Solver);
      try
        o.Start(0, p.Start, 1);
        o.StepFixed(0.2 / (1 shl k));
        e[k] := o.ErrorEstimate;
      finally
        o.Free;
      end;
    end;
    AssertHalvingRatios(Test, Format('problem %d', [Ord(Kind)]), e, Ratio);
  finally
    p.Free;
  end;
end;

procedure TDopri5Test.EstimateRatioOf32WhenTheStepHalves;
begin
  CheckEstimateOrder(Self, scDopri5, pkDecay, 32);
  CheckEstimateOrder(Self, scDopri5, pkOscillator, 32);
end;

procedure TDopri5Test.StepsKeepTheirLimits;
var
  p: TProblem;
  o: TOdeIntegrator;
  s: TOdeSettings;
begin
  p := TProblem.Create(pkDecay, -1);
  s := DefaultOdeSettings;
  s.MaxStep := 0.3;
  o := TOdeIntegrator.Create(1, @p.Rhs, s);
  try
    o.Start(0, p.Start, 10);
    while o.T < 2.5 do
    begin
      o.Step(2.5);
      AssertTrue('at most MaxStep', o.LastStep <= 0.3);
    end;
    AssertEquals('lands on its limit', 2.5, o.T);
    AssertEquals('the state there', CExp(-2.5), o.Y[0], 1E-6);
  finally
    o.Free;
    p.Free;
  end;
end;

function RunError(o: TOdeIntegrator; p: TProblem; TEnd: Double; out Time: Double): string;
begin
  Result := '';
  Time := NaN;
  try
    o.Start(0, p.Start, TEnd);
    o.Integrate(TEnd);
  except
    on E: ETqrtError do
    begin
      Result := E.Message;
      Time := E.Time;
    end;
  end;
end;

procedure TDopri5Test.DivergenceStopsTheRun;
var
  p: TProblem;
  o: TOdeIntegrator;
  s: TOdeSettings;
  message: string;
  t: Double;
begin
  { x' = x^2 from 1 leaves every bound at t = 1 }
  p := TProblem.Create(pkBlowUp);
  o := p.Integrator(scAuto);
  try
    message := RunError(o, p, 2, t);
    AssertTrue('time ' + FloatToStr(t), (t >= 0.99) and (t <= 1.0001));
    AssertTrue(message, (message = RuntimeMessage(rmStepTooSmall, [], [t])) or
      (message = RuntimeMessage(rmNotFinite, ['x1'], [t])));
  finally
    o.Free;
  end;
  { out of steps }
  s := DefaultOdeSettings;
  s.MaxSteps := 10;
  p.Kind := pkDecay;
  o := TOdeIntegrator.Create(1, @p.Rhs, s);
  try
    message := RunError(o, p, 100, t);
    AssertEquals(RuntimeMessage(rmStepTooSmall, [], [t]), message);
    AssertEquals('steps taken', 10, o.Stats.Accepted + o.Stats.Rejected);
  finally
    o.Free;
    p.Free;
  end;
end;

procedure TDopri5Test.RestartAfterAChangeOfState;
var
  p: TProblem;
  o: TOdeIntegrator;
  y: TRealVector;
begin
  p := TProblem.Create(pkDecay, -1);
  o := p.Integrator(scDopri5);
  try
    o.Start(0, p.Start, 1);
    o.Integrate(1);
    { an event at t = 1 puts the state back to 1 }
    y := p.Start;
    o.Restart(1, y, o.LastStep);
    o.Step(2);
    SetLength(y, 1);
    o.Dense(1, y);
    AssertEquals('the dense output starts at the new state', 1, y[0], 1E-12);
    o.Integrate(2);
    AssertEquals(CExp(-1), o.Y[0], 1E-6);
  finally
    o.Free;
    p.Free;
  end;
end;

{ --- Rosenbrock ------------------------------------------------------------------------------------ }

procedure TRosenbrockTest.StiffLinearProblemWithinTenRelTol;
const
  Tolerances: array[0..1] of Double = (1E-6, 1E-3);
var
  tol, err: Double;
  p: TProblem;
  o: TOdeIntegrator;
begin
  for tol in Tolerances do
  begin
    p := TProblem.Create(pkProthero);
    o := p.Integrator(scRosenbrock, tol);
    try
      err := GlobalError(p, o, 1);
      AssertTrue(Format('tolerance %g: error %g', [tol, err]), err <= 10 * tol);
      { the pair needs neither many steps nor rejections here (Dormand-Prince would take ~4000) }
      AssertTrue(Format('tolerance %g: %d steps', [tol, o.Stats.Accepted]), o.Stats.Accepted < 2000);
      AssertTrue(Format('tolerance %g: %d rejected', [tol, o.Stats.Rejected]), o.Stats.Rejected <= 2);
    finally
      o.Free;
      p.Free;
    end;
  end;
end;

procedure TRosenbrockTest.ErrorRatioOf4WhenTheStepHalves;
begin
  CheckOrder(Self, scRosenbrock, pkDecay, 10, 4);
  CheckOrder(Self, scRosenbrock, pkOscillator, 10, 4);
  CheckOrder(Self, scRosenbrock, pkSquare, 10, 4);
end;

{ The pair estimates the error of the solution it keeps (no local extrapolation): one step from the
  exact state, the estimate and the true error agree up to a part of order h. }
procedure TRosenbrockTest.EstimateIsTheLocalErrorOfTheStep;
const
  Steps: array[0..2] of Double = (0.03, 0.01, 0.003);
  Kinds: array[0..1] of TProblemKind = (pkDecay, pkOscillator);
var
  h, err, ratio: Double;
  kind: TProblemKind;
  p: TProblem;
  o: TOdeIntegrator;
  i: Integer;
begin
  for kind in Kinds do
    for h in Steps do
    begin
      p := TProblem.Create(kind);
      o := p.Integrator(scRosenbrock);
      try
        o.Start(0, p.Start, 1);
        o.StepFixed(h);
        err := 0;
        for i := 0 to p.Size - 1 do
          err := Max(err, Abs(o.Y[i] - p.Exact(h, i)));
        ratio := o.ErrorEstimate / err;
        AssertTrue(Format('problem %d, h %g: estimate / error %.5f', [Ord(kind), h, ratio]), Abs(ratio - 1) <= 0.1 * h);
      finally
        o.Free;
        p.Free;
      end;
    end;
end;

procedure TRosenbrockTest.DenseOutputWithinTwiceTheErrorEstimate;
begin
  CheckDenseSteps(Self, scRosenbrock);
end;

{ --- The switch ------------------------------------------------------------------------------------ }

procedure TStiffnessSwitchTest.RobertsonThroughTheSwitch;
var
  p: TProblem;
  o: TOdeIntegrator;
begin
  p := TProblem.Create(pkRobertson);
  o := p.Integrator(scAuto);
  try
    o.Start(0, p.Start, 40);
    o.Integrate(40);
    AssertEquals('y1', 0.7158271, o.Y[0], 5E-5);
    AssertEquals('y2', 9.185535E-6, o.Y[1], 5E-9);
    AssertEquals('y3', 0.2841637, o.Y[2], 5E-5);
    AssertEquals('conserved', 1, o.Y[0] + o.Y[1] + o.Y[2], 1E-6);
    AssertTrue('switched', o.Stats.Switched and (o.Method = omRosenbrock));
    AssertEquals('told once', 1, p.Switches);
    AssertTrue('told the time', (p.SwitchedAt > 0) and (p.SwitchedAt = o.Stats.SwitchTime));
  finally
    o.Free;
    p.Free;
  end;
end;

procedure TStiffnessSwitchTest.VanDerPolThroughTheSwitch;
var
  p: TProblem;
  o: TOdeIntegrator;
begin
  p := TProblem.Create(pkVanDerPol, 1000);
  o := p.Integrator(scAuto);
  try
    o.Start(0, p.Start, 3000);
    o.Integrate(3000);
    AssertTrue('switched', o.Stats.Switched);
    AssertTrue('told once', (p.Switches = 1) and (p.SwitchedAt > 0));
    AssertTrue(Format('%d steps', [o.Stats.Accepted + o.Stats.Rejected]), o.Stats.Accepted + o.Stats.Rejected < 100000);
    { x(3000) by Dormand-Prince alone at RelTol 1E-10 (1.7 million steps) }
    AssertEquals('x', -1.5106069, o.Y[0], 1E-3);
  finally
    o.Free;
    p.Free;
  end;
end;

function StepsTo(p: TProblem; Solver: TSolverChoice; TEnd: Double; out Switched: Boolean): Int64;
var
  o: TOdeIntegrator;
begin
  o := p.Integrator(Solver);
  try
    if Solver = scRosenbrock then
      TAssert.AssertTrue('Rosenbrock from the start', o.Method = omRosenbrock);
    o.Start(0, p.Start, TEnd);
    o.Integrate(TEnd);
    Switched := o.Stats.Switched;
    Result := o.Stats.Accepted;
  finally
    o.Free;
  end;
end;

procedure TStiffnessSwitchTest.ChosenMethodsNeverSwitch;
var
  p: TProblem;
  auto, dopri5, rosenbrock: Int64;
  switched: Boolean;
begin
  p := TProblem.Create(pkRobertson);
  try
    dopri5 := StepsTo(p, scDopri5, 2, switched);
    AssertFalse('Dormand-Prince kept', switched);
    rosenbrock := StepsTo(p, scRosenbrock, 2, switched);
    AssertFalse('Rosenbrock from the start is no switch', switched);
    AssertEquals('told nothing', 0, p.Switches);
    auto := StepsTo(p, scAuto, 2, switched);
    AssertTrue('the automatic choice switched', switched);
    { held to its stability bound, Dormand-Prince needs many more steps on this stiff problem }
    AssertTrue(Format('%d steps of Dormand-Prince, %d after the switch, %d of Rosenbrock', [dopri5, auto, rosenbrock]),
      (dopri5 > 3 * auto) and (dopri5 > 3 * rosenbrock));
  finally
    p.Free;
  end;
end;

var
  App: TTestRunner;
begin
  RegisterTest(TDopri5Test);
  RegisterTest(TRosenbrockTest);
  RegisterTest(TStiffnessSwitchTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
