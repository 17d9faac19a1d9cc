{ The integrators of the model runtime: the Dormand-Prince 5(4) pair with its dense output and the
  stiffness test of Hairer and Wanner, and the Rosenbrock 2(3) pair of Shampine and Reichelt with its
  dense output, for stiff models. In the automatic mode a run starts with Dormand-Prince and goes on
  with Rosenbrock once the test finds the model stiff. The integrator takes one accepted step at a
  time, so that its caller can look for events inside the step (through the dense output) before it
  goes on. Both pairs measure the error as sqrt(1/n sum (e_i / sc_i)^2), sc_i = AbsTol + RelTol
  max(|y0_i|, |y1_i|), and accept a step where it is at most 1. }
unit tqrt_ode;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base, tqrt_lin;

type
  { The derivatives dy of the state y at time t. }
  TOdeRhs = procedure(t: Double; const y: TRealVector; var dy: TRealVector) of object;
  { The name of state element Index (for the message about a value that is no number). }
  TStateNameFunc = function(Index: Integer): string of object;
  { Told the time at which the automatic mode went over to the stiff method. }
  TSwitchEvent = procedure(t: Double) of object;

  TSolverChoice = (scAuto, scDopri5, scRosenbrock);
  TOdeMethod = (omDopri5, omRosenbrock);

  TOdeSettings = record
    RelTol, AbsTol: Double;
    { The longest step (0: no limit). }
    MaxStep: Double;
    { The most steps, accepted and rejected together. }
    MaxSteps: Int64;
    Solver: TSolverChoice;
  end;

  TOdeStats = record
    Accepted, Rejected, RhsEvals, Jacobians, Factorizations: Int64;
    Switched: Boolean;
    SwitchTime: Double;
  end;

{ RelTol 1e-6, AbsTol 1e-8, no step limit, 10 000 000 steps, automatic choice. }
function DefaultOdeSettings: TOdeSettings;

type
  TOdeIntegrator = class
  private
    FN: Integer;
    FRhs: TOdeRhs;
    FSettings: TOdeSettings;
    FStats: TOdeStats;
    FMethod, FStepMethod: TOdeMethod;
    FStarted, FStepDone: Boolean;
    FT, FTPrev, FH, FStepH, FErrorEstimate: Double;
    FY, FYPrev, FYNew, FYTmp, FY6: TRealVector;
    { Dormand-Prince stages; K[1] is f at the current point (first same as last). }
    FK: array[1..7] of TRealVector;
    FStiffCount, FNonStiffCount: Integer;
    FStiffNum, FStiffDen: Double;
    { The state of the last Dormand-Prince attempt holds only finite numbers. }
    FNewFinite: Boolean;
    { Rosenbrock: F0 = f at the current point, the Jacobian and df/dt, W = I - h d J factorized. }
    FF0, FF1, FF2, FRk1, FRk2, FRk3, FJac, FDfdt, FRhsTmp: TRealVector;
    FW: TLUFactors;
    FJacobianValid: Boolean;
    FOnSwitch: TSwitchEvent;
    FStateName: TStateNameFunc;
    FStepLimit: Double;
    procedure Eval(t: Double; const y: TRealVector; var dy: TRealVector);
    function InitialStep(t: Double; const y, f: TRealVector; Order: Integer): Double;
    function TryDopri5(h: Double): Double;
    procedure AcceptDopri5(h: Double);
    procedure StiffnessTest(h: Double);
    procedure NewJacobian;
    function TryRosenbrock(h: Double): Double;
    procedure AcceptRosenbrock;
    procedure CheckFinite;
    function StateText(Index: Integer): string;
    procedure GoStiff;
    function GetErrorEstimate: Double;
  public
    const
      { Hairer and Wanner's bound of h times the dominant eigenvalue for this pair, the steps above
        it that make a model stiff, and the steps below it that cancel the count. }
      StiffBound = 3.25;
      StiffSteps = 15;
      NonStiffSteps = 6;
    constructor Create(n: Integer; Rhs: TOdeRhs; const Settings: TOdeSettings);
    { Begins at (t0, y0): f there and a starting step estimated toward TowardT. }
    procedure Start(t0: Double; const y0: TRealVector; TowardT: Double);
    { Goes on from (t, y) after the state was changed there (an event): f anew, the next step h
      (0: estimated anew), the Jacobian made anew. }
    procedure Restart(t: Double; const y: TRealVector; h: Double);
    { One accepted step, ending at TLimit at the latest (exactly there when it reaches it). Raises
      R1 when the step falls below the least allowed or the steps run out, R7 when a state is no
      longer a finite number. }
    procedure Step(TLimit: Double);
    { Steps until TEnd. }
    procedure Integrate(TEnd: Double);
    { The state at t inside the last step [TPrev, T], from the dense output of its method. }
    procedure Dense(t: Double; var YOut: TRealVector);
    { One step of the method in force with exactly h, always accepted: for the tests of a method's
      order. }
    procedure StepFixed(h: Double);
    property N: Integer read FN;
    property T: Double read FT;
    property TPrev: Double read FTPrev;
    { The state at T (the integrator's own vector: read it, do not keep it). }
    property Y: TRealVector read FY;
    { The step the controller proposes next. }
    property H: Double read FH;
    { The length of the last accepted step. }
    property LastStep: Double read FStepH;
    { The largest element of the last accepted step's error estimate (not scaled). }
    property ErrorEstimate: Double read GetErrorEstimate;
    property Method: TOdeMethod read FMethod;
    property Stats: TOdeStats read FStats;
    property OnSwitch: TSwitchEvent read FOnSwitch write FOnSwitch;
    { A longest step beside the settings' MaxStep (Infinity: none); the run sets it to the shortest
      delay its model reads. }
    property StepLimit: Double read FStepLimit write FStepLimit;
    property StateName: TStateNameFunc read FStateName write FStateName;
  end;

implementation

uses
  SysUtils, Math;

const
  { Dormand-Prince 5(4) }
  c2 = 1 / 5; c3 = 3 / 10; c4 = 4 / 5; c5 = 8 / 9;
  a21 = 1 / 5;
  a31 = 3 / 40; a32 = 9 / 40;
  a41 = 44 / 45; a42 = -56 / 15; a43 = 32 / 9;
  a51 = 19372 / 6561; a52 = -25360 / 2187; a53 = 64448 / 6561; a54 = -212 / 729;
  a61 = 9017 / 3168; a62 = -355 / 33; a63 = 46732 / 5247; a64 = 49 / 176; a65 = -5103 / 18656;
  a71 = 35 / 384; a73 = 500 / 1113; a74 = 125 / 192; a75 = -2187 / 6784; a76 = 11 / 84;
  e1 = 71 / 57600; e3 = -71 / 16695; e4 = 71 / 1920; e5 = -17253 / 339200; e6 = 22 / 525; e7 = -1 / 40;
  d1 = -12715105075 / 11282082432; d3 = 87487479700 / 32700410799; d4 = -10690763975 / 1880347072;
  d5 = 701980252875 / 199316789632; d6 = -1453857185 / 822651844; d7 = 69997945 / 29380423;
  { Rosenbrock 2(3): d = 1 / (2 + sqrt 2), e32 = 6 + sqrt 2 }
  rd = 0.29289321881345247560;
  re32 = 7.41421356237309504880;
  Eps = 2.220446049250313E-16;
  SqrtEps = 1.4901161193847656E-8;

function DefaultOdeSettings: TOdeSettings;
begin
  Result.RelTol := 1E-6;
  Result.AbsTol := 1E-8;
  Result.MaxStep := 0;
  Result.MaxSteps := 10000000;
  Result.Solver := scAuto;
end;

constructor TOdeIntegrator.Create(n: Integer; Rhs: TOdeRhs; const Settings: TOdeSettings);
var
  k: Integer;
begin
  inherited Create;
  FN := n;
  FRhs := Rhs;
  FSettings := Settings;
  if FSettings.Solver = scRosenbrock then
    FMethod := omRosenbrock
  else
    FMethod := omDopri5;
  SetLength(FY, n);
  SetLength(FYPrev, n);
  SetLength(FYNew, n);
  SetLength(FYTmp, n);
  SetLength(FY6, n);
  for k := 1 to 7 do
    SetLength(FK[k], n);
  FStats.SwitchTime := NaN;
  FStepLimit := Infinity;
end;

procedure TOdeIntegrator.Eval(t: Double; const y: TRealVector; var dy: TRealVector);
begin
  Inc(FStats.RhsEvals);
  FRhs(t, y, dy);
end;

function TOdeIntegrator.StateText(Index: Integer): string;
begin
  if Assigned(FStateName) then
    Result := FStateName(Index)
  else
    Result := 'y[' + IntToStr(Index + 1) + ']';
end;

{ Hairer's starting step: one explicit Euler step tells how fast f changes. }
function TOdeIntegrator.InitialStep(t: Double; const y, f: TRealVector; Order: Integer): Double;
var
  i: Integer;
  d0, d1, d2, h0, h1, sc: Double;
begin
  d0 := 0;
  d1 := 0;
  for i := 0 to FN - 1 do
  begin
    sc := FSettings.AbsTol + FSettings.RelTol * Abs(y[i]);
    d0 := d0 + Sqr(y[i] / sc);
    d1 := d1 + Sqr(f[i] / sc);
  end;
  if FN > 0 then
  begin
    d0 := Sqrt(d0 / FN);
    d1 := Sqrt(d1 / FN);
  end;
  if (d0 < 1E-5) or (d1 < 1E-5) then
    h0 := 1E-6
  else
    h0 := 0.01 * d0 / d1;
  if FSettings.MaxStep > 0 then
    h0 := Min(h0, FSettings.MaxStep);
  for i := 0 to FN - 1 do
    FYTmp[i] := y[i] + h0 * f[i];
  Eval(t + h0, FYTmp, FK[2]);
  d2 := 0;
  for i := 0 to FN - 1 do
  begin
    sc := FSettings.AbsTol + FSettings.RelTol * Abs(y[i]);
    d2 := d2 + Sqr((FK[2][i] - f[i]) / sc);
  end;
  if FN > 0 then
    d2 := Sqrt(d2 / FN) / h0;
  if Max(d1, d2) <= 1E-15 then
    h1 := Max(1E-6, h0 * 1E-3)
  else
    h1 := Power(0.01 / Max(d1, d2), 1 / Order);
  Result := Min(100 * h0, h1);
  if FSettings.MaxStep > 0 then
    Result := Min(Result, FSettings.MaxStep);
end;

procedure TOdeIntegrator.Start(t0: Double; const y0: TRealVector; TowardT: Double);
begin
  Restart(t0, y0, 0);
  if TowardT > t0 then
    FH := Min(FH, TowardT - t0);
end;

procedure TOdeIntegrator.Restart(t: Double; const y: TRealVector; h: Double);
var
  i: Integer;
begin
  FT := t;
  FTPrev := t;
  for i := 0 to FN - 1 do
    FY[i] := y[i];
  Eval(FT, FY, FK[1]);
  if FMethod = omRosenbrock then
    FF0 := Copy(FK[1]);
  if h > 0 then
    FH := h
  else if FMethod = omRosenbrock then
    FH := InitialStep(FT, FY, FK[1], 3)
  else
    FH := InitialStep(FT, FY, FK[1], 5);
  FJacobianValid := False;
  FStarted := True;
  FStepDone := False;
end;

{ --- Dormand-Prince ------------------------------------------------------------------------------ }

{ The passes over the state of a Dormand-Prince step, each a routine of its own: with few live values
  the compiler keeps every pointer, weight and the index in registers, which it does not in one long
  routine. d = y + the weighted k's. }
procedure Combine1(d, y, a: PDouble; wa: Double; n: Integer);
var
  i: Integer;
begin
  for i := 0 to n - 1 do
    d[i] := y[i] + wa * a[i];
end;

procedure Combine2(d, y, a, b: PDouble; wa, wb: Double; n: Integer);
var
  i: Integer;
begin
  for i := 0 to n - 1 do
    d[i] := y[i] + wa * a[i] + wb * b[i];
end;

procedure Combine3(d, y, a, b, c: PDouble; wa, wb, wc: Double; n: Integer);
var
  i: Integer;
begin
  for i := 0 to n - 1 do
    d[i] := y[i] + wa * a[i] + wb * b[i] + wc * c[i];
end;

procedure Combine4(d, y, a, b, c, e: PDouble; wa, wb, wc, we: Double; n: Integer);
var
  i: Integer;
begin
  for i := 0 to n - 1 do
    d[i] := y[i] + wa * a[i] + wb * b[i] + wc * c[i] + we * e[i];
end;

procedure Combine5(d, y, a, b, c, e, f: PDouble; wa, wb, wc, we, wf: Double; n: Integer);
var
  i: Integer;
begin
  for i := 0 to n - 1 do
    d[i] := y[i] + wa * a[i] + wb * b[i] + wc * c[i] + we * e[i] + wf * f[i];
end;

{ d = the weighted k's (the error estimate without its last stage). }
procedure Sum5(d, a, b, c, e, f: PDouble; wa, wb, wc, we, wf: Double; n: Integer);
var
  i: Integer;
begin
  for i := 0 to n - 1 do
    d[i] := wa * a[i] + wb * b[i] + wc * c[i] + we * e[i] + wf * f[i];
end;

{ The sum of the squared scaled errors (part + w k7) / (AbsTol + RelTol max(|y0|, |y1|)); Check gets
  NaN when y1 holds a NaN or an infinity (y - y is 0 for every number). }
function ScaledErrors(part, k7, y0, y1: PDouble; w, absTol, relTol: Double; n: Integer; out Check: Double): Double;
var
  i: Integer;
  e, a, b, c: Double;
begin
  Result := 0;
  c := 0;
  for i := 0 to n - 1 do
  begin
    e := part[i] + w * k7[i];
    a := Abs(y0[i]);
    b := Abs(y1[i]);
    if b > a then
      a := b;
    e := e / (absTol + relTol * a);
    Result := Result + e * e;
    c := c + (y1[i] - y1[i]);
  end;
  Check := c;
end;

{ The sums of the stiffness test: |k7 - k6|^2 and |y1 - Y6|^2. }
procedure StiffnessSums(k7, k6, y1, y6: PDouble; n: Integer; out Num, Den: Double);
var
  i: Integer;
  a, b: Double;
begin
  a := 0;
  b := 0;
  for i := 0 to n - 1 do
  begin
    a := a + Sqr(k7[i] - k6[i]);
    b := b + Sqr(y1[i] - y6[i]);
  end;
  Num := a;
  Den := b;
end;

{ One attempt with step h from (FT, FY) with FK[1] = f there; the new state in FYNew, f there in
  FK[7], in FYTmp the error estimate without its last stage; the scaled error norm is the result. }
function TOdeIntegrator.TryDopri5(h: Double): Double;
var
  count: Integer;
  y0, yt, k1, k2, k3, k4, k5, k6, k7, yn, y6: PDouble;
  s, check: Double;
begin
  count := FN;
  if count = 0 then
  begin
    FStiffDen := 0;
    FNewFinite := True;
    Exit(0);
  end;
  y0 := @FY[0];
  yt := @FYTmp[0];
  yn := @FYNew[0];
  y6 := @FY6[0];
  k1 := @FK[1][0]; k2 := @FK[2][0]; k3 := @FK[3][0]; k4 := @FK[4][0];
  k5 := @FK[5][0]; k6 := @FK[6][0]; k7 := @FK[7][0];
  Combine1(yt, y0, k1, h * a21, count);
  Eval(FT + c2 * h, FYTmp, FK[2]);
  Combine2(yt, y0, k1, k2, h * a31, h * a32, count);
  Eval(FT + c3 * h, FYTmp, FK[3]);
  Combine3(yt, y0, k1, k2, k3, h * a41, h * a42, h * a43, count);
  Eval(FT + c4 * h, FYTmp, FK[4]);
  Combine4(yt, y0, k1, k2, k3, k4, h * a51, h * a52, h * a53, h * a54, count);
  Eval(FT + c5 * h, FYTmp, FK[5]);
  Combine5(y6, y0, k1, k2, k3, k4, k5, h * a61, h * a62, h * a63, h * a64, h * a65, count);
  Eval(FT + h, FY6, FK[6]);
  Combine5(yn, y0, k1, k3, k4, k5, k6, h * a71, h * a73, h * a74, h * a75, h * a76, count);
  Sum5(yt, k1, k3, k4, k5, k6, h * e1, h * e3, h * e4, h * e5, h * e6, count);
  Eval(FT + h, FYNew, FK[7]);
  s := ScaledErrors(yt, k7, y0, yn, h * e7, FSettings.AbsTol, FSettings.RelTol, count, check);
  { the sums of the stiffness test only where they can lead to a switch }
  if (FSettings.Solver = scAuto) and (FMethod = omDopri5) then
    StiffnessSums(k7, k6, yn, y6, count, FStiffNum, FStiffDen);
  FNewFinite := check = 0;
  Result := Sqrt(s / count);
end;

procedure TOdeIntegrator.AcceptDopri5(h: Double);
var
  tmp: TRealVector;
begin
  StiffnessTest(h);
  tmp := FYPrev;
  FYPrev := FY;
  FY := FYNew;
  FYNew := tmp;
  { first same as last: f at the new point is the last stage; the old first stage stays for the
    dense output of this step }
  tmp := FK[1];
  FK[1] := FK[7];
  FK[7] := tmp;
  FStepMethod := omDopri5;
end;

procedure TOdeIntegrator.StiffnessTest(h: Double);
begin
  { h rho with rho ~ |k7 - k6| / |y1 - Y6|, Y6 the stage at which k6 was taken (the sums of the
    accepted attempt) }
  if IsNan(FStiffDen) or (FStiffDen <= 0) then
    Exit;
  if h * Sqrt(FStiffNum / FStiffDen) > StiffBound then
  begin
    FNonStiffCount := 0;
    Inc(FStiffCount);
  end
  else
  begin
    Inc(FNonStiffCount);
    if FNonStiffCount >= NonStiffSteps then
      FStiffCount := 0;
  end;
end;

{ --- Rosenbrock ---------------------------------------------------------------------------------- }

procedure TOdeIntegrator.NewJacobian;
var
  i, j: Integer;
  saved, delta, sc, tdel: Double;
begin
  Inc(FStats.Jacobians);
  SetLength(FJac, FN * FN);
  SetLength(FRhsTmp, FN);
  SetLength(FDfdt, FN);
  for j := 0 to FN - 1 do
  begin
    saved := FY[j];
    sc := FSettings.AbsTol + FSettings.RelTol * Abs(saved);
    delta := SqrtEps * Max(Abs(saved), sc / FSettings.RelTol);
    FY[j] := saved + delta;
    delta := FY[j] - saved;
    Eval(FT, FY, FRhsTmp);
    for i := 0 to FN - 1 do
      FJac[i + j * FN] := (FRhsTmp[i] - FF0[i]) / delta;
    FY[j] := saved;
  end;
  { df/dt, which is 0 for a model that does not read the time }
  tdel := (FT + Min(SqrtEps * Max(Abs(FT), Abs(FT + FH)), Abs(FH))) - FT;
  if tdel > 0 then
  begin
    Eval(FT + tdel, FY, FRhsTmp);
    for i := 0 to FN - 1 do
      FDfdt[i] := (FRhsTmp[i] - FF0[i]) / tdel;
  end
  else
    for i := 0 to FN - 1 do
      FDfdt[i] := 0;
  FJacobianValid := True;
end;

function TOdeIntegrator.TryRosenbrock(h: Double): Double;
var
  i, j: Integer;
  hd, s, sc, e, big: Double;
begin
  if not FJacobianValid then
    NewJacobian;
  SetLength(FF1, FN);
  SetLength(FF2, FN);
  SetLength(FRk1, FN);
  SetLength(FRk2, FN);
  SetLength(FRk3, FN);
  hd := h * rd;
  FW.N := FN;
  SetLength(FW.A, FN * FN);
  for j := 0 to FN - 1 do
    for i := 0 to FN - 1 do
      FW.A[i + j * FN] := -hd * FJac[i + j * FN];
  for i := 0 to FN - 1 do
    FW.A[i + i * FN] := FW.A[i + i * FN] + 1;
  Inc(FStats.Factorizations);
  if not LUFactorInPlace(FW) then
  begin
    { W is singular for this step: a shorter one makes it regular }
    FErrorEstimate := NaN;
    Exit(NaN);
  end;
  for i := 0 to FN - 1 do
    FRk1[i] := FF0[i] + hd * FDfdt[i];
  LUSolve(FW, FRk1);
  for i := 0 to FN - 1 do
    FYTmp[i] := FY[i] + 0.5 * h * FRk1[i];
  Eval(FT + 0.5 * h, FYTmp, FF1);
  for i := 0 to FN - 1 do
    FRk2[i] := FF1[i] - FRk1[i];
  LUSolve(FW, FRk2);
  for i := 0 to FN - 1 do
  begin
    FRk2[i] := FRk2[i] + FRk1[i];
    FYNew[i] := FY[i] + h * FRk2[i];
  end;
  Eval(FT + h, FYNew, FF2);
  for i := 0 to FN - 1 do
    FRk3[i] := FF2[i] - re32 * (FRk2[i] - FF1[i]) - 2 * (FRk1[i] - FF0[i]) + hd * FDfdt[i];
  LUSolve(FW, FRk3);
  s := 0;
  big := 0;
  for i := 0 to FN - 1 do
  begin
    e := h / 6 * (FRk1[i] - 2 * FRk2[i] + FRk3[i]);
    if Abs(e) > big then
      big := Abs(e);
    sc := FSettings.AbsTol + FSettings.RelTol * Max(Abs(FY[i]), Abs(FYNew[i]));
    s := s + Sqr(e / sc);
  end;
  FErrorEstimate := big;
  if FN = 0 then
    Result := 0
  else
    Result := Sqrt(s / FN);
end;

procedure TOdeIntegrator.AcceptRosenbrock;
var
  tmp: TRealVector;
begin
  tmp := FYPrev;
  FYPrev := FY;
  FY := FYNew;
  FYNew := tmp;
  { first same as last: f at the new point }
  tmp := FF0;
  FF0 := FF2;
  FF2 := tmp;
  { The Jacobian and df/dt are made anew at every new point. Kept over several steps (as the pair
    would allow for its solution) they spoil its error estimate: the van der Pol oscillator with
    mu = 1000 then takes twice the steps, a sixth of them rejected. A rejected step keeps them, as
    its point is the same. }
  FJacobianValid := False;
  { the dense output needs k1 and k2 of this step: they stay until the next attempt }
  FStepMethod := omRosenbrock;
end;

{ --- Steps --------------------------------------------------------------------------------------- }

procedure TOdeIntegrator.CheckFinite;
var
  bad: Integer;
begin
  { the last pass of a Dormand-Prince step has looked already }
  if (FStepMethod = omDopri5) and FNewFinite then
    Exit;
  if not AllFinite(FY, FN, bad) then
    RuntimeError(rmNotFinite, FT, [StateText(bad)], StateText(bad));
end;

procedure TOdeIntegrator.GoStiff;
begin
  FMethod := omRosenbrock;
  FF0 := Copy(FK[1]);
  FJacobianValid := False;
  FStats.Switched := True;
  FStats.SwitchTime := FT;
  if Assigned(FOnSwitch) then
    FOnSwitch(FT);
end;

procedure TOdeIntegrator.Step(TLimit: Double);
var
  hs, err, fac, hMin: Double;
  landing, rejected: Boolean;
begin
  if not FStarted then
    raise ETqrtError.Create('tqrt_ode: Step before Start');
  if IsNan(TLimit) or (TLimit <= FT) then
    raise ETqrtError.Create('tqrt_ode: the step limit must lie after the current time');
  rejected := False;
  hs := FH;
  while True do
  begin
    if FSettings.MaxStep > 0 then
      hs := Min(hs, FSettings.MaxStep);
    if hs > FStepLimit then
      hs := FStepLimit;
    landing := False;
    if FT + 1.01 * hs >= TLimit then
    begin
      hs := TLimit - FT;
      landing := True;
    end;
    hMin := 1E-14 * Max(1, Abs(FT));
    if (hs < hMin) and ((not landing) or (hs <= 0)) then
      RuntimeError(rmStepTooSmall, FT, []);
    if FStats.Accepted + FStats.Rejected >= FSettings.MaxSteps then
      RuntimeError(rmStepTooSmall, FT, []);
    if FMethod = omDopri5 then
      err := TryDopri5(hs)
    else
      err := TryRosenbrock(hs);
    if err <= 1 then
      Break;
    { rejected (a NaN error too): shorter, and never longer than the step that failed }
    Inc(FStats.Rejected);
    if FMethod = omDopri5 then
      fac := Max(0.2, 0.9 * Power(err, -1 / 5))
    else
      fac := Max(0.2, 0.8 * Power(err, -1 / 3));
    if IsNan(fac) then
      fac := 0.2;
    hs := hs * Min(1, fac);
    rejected := True;
  end;
  Inc(FStats.Accepted);
  FTPrev := FT;
  FStepH := hs;
  if FMethod = omDopri5 then
  begin
    AcceptDopri5(hs);
    if err = 0 then fac := 5 else fac := EnsureRange(0.9 * Power(err, -1 / 5), 0.2, 5);
  end
  else
  begin
    AcceptRosenbrock;
    if err = 0 then fac := 5 else fac := EnsureRange(0.8 * Power(err, -1 / 3), 0.2, 5);
  end;
  if landing then
    FT := TLimit
  else
    FT := FT + hs;
  if rejected then
    fac := Min(fac, 1);
  FH := hs * fac;
  FStepDone := True;
  CheckFinite;
  if (FMethod = omDopri5) and (FSettings.Solver = scAuto) and (FStiffCount >= StiffSteps) then
    GoStiff;
end;

procedure TOdeIntegrator.Integrate(TEnd: Double);
begin
  while FT < TEnd do
    Step(TEnd);
end;

procedure TOdeIntegrator.StepFixed(h: Double);
begin
  if FMethod = omDopri5 then
    TryDopri5(h)
  else
    TryRosenbrock(h);
  Inc(FStats.Accepted);
  FTPrev := FT;
  FStepH := h;
  if FMethod = omDopri5 then
    AcceptDopri5(h)
  else
    AcceptRosenbrock;
  FT := FT + h;
  FStepDone := True;
end;

function TOdeIntegrator.GetErrorEstimate: Double;
var
  i: Integer;
  w: Double;
begin
  if not (FStepDone and (FStepMethod = omDopri5)) then
    Exit(FErrorEstimate);
  { made from what the step left: the estimate without its last stage, and that stage (f at the new
    point, now the first of the next step) }
  Result := 0;
  w := FStepH * e7;
  for i := 0 to FN - 1 do
    Result := Max(Result, Abs(FYTmp[i] + w * FK[1][i]));
end;

procedure TOdeIntegrator.Dense(t: Double; var YOut: TRealVector);
var
  i: Integer;
  theta, theta1, hs, r2, r3, r4, r5, s, w1, w2: Double;
  y0, y1, yo, k1, k3, k4, k5, k6, k7: PDouble;
begin
  if not FStepDone then
  begin
    for i := 0 to FN - 1 do
      YOut[i] := FY[i];
    Exit;
  end;
  hs := FStepH;
  if hs = 0 then
    theta := 1
  else
    theta := (t - FTPrev) / hs;
  if FStepMethod = omDopri5 then
  begin
    { the old first stage is in K[7], the new point's f (the last stage) in K[1]; the pass runs at
      every output time, through local pointers (see TryDopri5) }
    if FN = 0 then
      Exit;
    theta1 := 1 - theta;
    y1 := @FY[0]; y0 := @FYPrev[0]; yo := @YOut[0];
    k1 := @FK[1][0]; k3 := @FK[3][0]; k4 := @FK[4][0]; k5 := @FK[5][0]; k6 := @FK[6][0]; k7 := @FK[7][0];
    for i := 0 to FN - 1 do
    begin
      r2 := y1[i] - y0[i];
      r3 := hs * k7[i] - r2;
      r4 := r2 - hs * k1[i] - r3;
      r5 := hs * (d1 * k7[i] + d3 * k3[i] + d4 * k4[i] + d5 * k5[i] + d6 * k6[i] + d7 * k1[i]);
      yo[i] := y0[i] + theta * (r2 + theta1 * (r3 + theta * (r4 + theta1 * r5)));
    end;
  end
  else
  begin
    s := theta;
    w1 := s * (1 - s) / (1 - 2 * rd);
    w2 := s * (s - 2 * rd) / (1 - 2 * rd);
    for i := 0 to FN - 1 do
      YOut[i] := FYPrev[i] + hs * (w1 * FRk1[i] + w2 * FRk2[i]);
  end;
end;

end.
