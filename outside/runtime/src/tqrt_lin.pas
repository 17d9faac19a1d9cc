{ Linear algebra of the model runtime: LU factorization with partial pivoting and its solve, and the
  damped Newton method that solves an algebraic block of a model (a set of equations that has to be
  solved together for its unknowns). }
unit tqrt_lin;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base;

type
  { The LU factors of an n x n matrix held column by column (element (i, j), from 0, at i + j * n):
    L below the diagonal (unit diagonal implied), U on and above, rows exchanged as Pivots says. }
  TLUFactors = record
    N: Integer;
    A: TRealVector;
    Pivots: TIntVector;
    { Row exchanges made (the sign of the determinant). }
    Swaps: Integer;
    { A pivot was zero, or negligible beside the largest element of the matrix. }
    Singular: Boolean;
  end;

{ Factorizes the n x n matrix M (column by column); False when it is singular. }
function LUFactor(out F: TLUFactors; const M: TRealVector; n: Integer): Boolean;
{ Factorizes F.A in place (F.N set, F.A filled); False when it is singular. }
function LUFactorInPlace(var F: TLUFactors): Boolean;
{ Solves A x = b in place, b holding x afterwards (F not singular). }
procedure LUSolve(const F: TLUFactors; var b: TRealVector);
{ The determinant: the signed product of the pivots (0 for an exactly singular matrix). }
function LUDeterminant(const F: TLUFactors): Double;

type
  { The residuals F(z) of a block's equations (left side minus right side) at the unknowns z. }
  TResidualProc = procedure(const z: TRealVector; var F: TRealVector) of object;

  { Damped Newton over the unknowns of one algebraic block. The Jacobian (forward differences) and
    its factors are kept across iterations and across calls while the iteration contracts well. }
  TNewtonBlock = class
  private
    FN: Integer;
    FResidual: TResidualProc;
    FNames: string;
    FLU: TLUFactors;
    FHaveJacobian: Boolean;
    FIterations, FJacobians, FResidualCalls: Int64;
    FLastIterations: Integer;
    FF, FFTrial, FFShift, FDz, FZTrial, FZShift: TRealVector;
    procedure Evaluate(const z: TRealVector; var F: TRealVector);
    function NewJacobian(const z, F: TRealVector): Boolean;
  public
    const
      MaxIterations = 50;
      MaxHalvings = 10;
      StepTolerance = 1E-10;
      ResidualTolerance = 1E-8;
      { A kept Jacobian serves while each step is below this part of the one before. }
      Contraction = 0.5;
    { A block of n unknowns; Names lists them for the message when it cannot be solved. }
    constructor Create(n: Integer; Residual: TResidualProc; const Names: string);
    { Solves the block from the start values z (the result replaces them) at simulated time t;
      raises R2 naming the unknowns when it does not converge or the Jacobian is singular.
      ResidualScale is the size of the terms whose difference the residuals are (0: the residuals
      at the start). }
    procedure Solve(var z: TRealVector; t: Double; ResidualScale: Double = 0);
    { The kept Jacobian is dropped (after an event the block may have changed). }
    procedure ForgetJacobian;
    property N: Integer read FN;
    property Iterations: Int64 read FIterations;
    property Jacobians: Int64 read FJacobians;
    property ResidualCalls: Int64 read FResidualCalls;
    property LastIterations: Integer read FLastIterations;
  end;

implementation

uses
  Math;

{ The largest magnitude of the first n elements; NaN when one is NaN. }
function MaxNorm(const v: TRealVector; n: Integer): Double;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to n - 1 do
    if Abs(v[i]) > Result then
      Result := Abs(v[i]);
  { a NaN is never greater: look for it apart, so a NaN residual is never taken for a small one }
  for i := 0 to n - 1 do
    if IsNan(v[i]) then
      Exit(NaN);
end;

function LUFactor(out F: TLUFactors; const M: TRealVector; n: Integer): Boolean;
begin
  F.N := n;
  F.A := Copy(M, 0, n * n);
  Result := LUFactorInPlace(F);
end;

function LUFactorInPlace(var F: TLUFactors): Boolean;
var
  n, i, j, k, p: Integer;
  big, pivot, factor, tmp, limit: Double;
begin
  n := F.N;
  SetLength(F.Pivots, n);
  F.Swaps := 0;
  F.Singular := False;
  big := 0;
  for i := 0 to n * n - 1 do
    if Abs(F.A[i]) > big then
      big := Abs(F.A[i]);
  { A pivot this small beside the largest element is rounding noise of a singular matrix. }
  limit := n * 2.220446049250313E-16 * big;
  if big = 0 then
    F.Singular := n > 0;
  for k := 0 to n - 1 do
  begin
    p := k;
    for i := k + 1 to n - 1 do
      if Abs(F.A[i + k * n]) > Abs(F.A[p + k * n]) then
        p := i;
    F.Pivots[k] := p;
    if p <> k then
    begin
      Inc(F.Swaps);
      for j := 0 to n - 1 do
      begin
        tmp := F.A[k + j * n];
        F.A[k + j * n] := F.A[p + j * n];
        F.A[p + j * n] := tmp;
      end;
    end;
    pivot := F.A[k + k * n];
    if IsNan(pivot) or (Abs(pivot) <= limit) then
      F.Singular := True;
    { An exactly zero pivot leaves a zero column below it: nothing to eliminate. }
    if pivot = 0 then
      Continue;
    for i := k + 1 to n - 1 do
      F.A[i + k * n] := F.A[i + k * n] / pivot;
    for j := k + 1 to n - 1 do
    begin
      factor := F.A[k + j * n];
      if factor <> 0 then
        for i := k + 1 to n - 1 do
          F.A[i + j * n] := F.A[i + j * n] - F.A[i + k * n] * factor;
    end;
  end;
  Result := not F.Singular;
end;

procedure LUSolve(const F: TLUFactors; var b: TRealVector);
var
  n, i, j: Integer;
  tmp, s: Double;
begin
  n := F.N;
  for i := 0 to n - 1 do
    if F.Pivots[i] <> i then
    begin
      tmp := b[i];
      b[i] := b[F.Pivots[i]];
      b[F.Pivots[i]] := tmp;
    end;
  { L y = P b, then U x = y, both column by column }
  for j := 0 to n - 1 do
  begin
    s := b[j];
    if s <> 0 then
      for i := j + 1 to n - 1 do
        b[i] := b[i] - F.A[i + j * n] * s;
  end;
  for j := n - 1 downto 0 do
  begin
    b[j] := b[j] / F.A[j + j * n];
    s := b[j];
    if s <> 0 then
      for i := 0 to j - 1 do
        b[i] := b[i] - F.A[i + j * n] * s;
  end;
end;

function LUDeterminant(const F: TLUFactors): Double;
var
  k: Integer;
begin
  Result := 1;
  for k := 0 to F.N - 1 do
    Result := Result * F.A[k + k * F.N];
  if Odd(F.Swaps) then
    Result := -Result;
end;

{ --- Newton ------------------------------------------------------------------------------------ }

constructor TNewtonBlock.Create(n: Integer; Residual: TResidualProc; const Names: string);
begin
  inherited Create;
  FN := n;
  FResidual := Residual;
  FNames := Names;
  SetLength(FF, n);
  SetLength(FFTrial, n);
  SetLength(FFShift, n);
  SetLength(FDz, n);
  SetLength(FZTrial, n);
  SetLength(FZShift, n);
end;

procedure TNewtonBlock.ForgetJacobian;
begin
  FHaveJacobian := False;
end;

procedure TNewtonBlock.Evaluate(const z: TRealVector; var F: TRealVector);
begin
  Inc(FResidualCalls);
  FResidual(z, F);
end;

function TNewtonBlock.NewJacobian(const z, F: TRealVector): Boolean;
var
  i, j: Integer;
  delta, saved: Double;
begin
  Inc(FJacobians);
  FLU.N := FN;
  SetLength(FLU.A, FN * FN);
  for i := 0 to FN - 1 do
    FZShift[i] := z[i];
  for j := 0 to FN - 1 do
  begin
    saved := FZShift[j];
    delta := Sqrt(2.220446049250313E-16) * Max(Abs(saved), 1);
    { the increment as the machine holds it, so the difference quotient divides by the true step }
    FZShift[j] := saved + delta;
    delta := FZShift[j] - saved;
    Evaluate(FZShift, FFShift);
    for i := 0 to FN - 1 do
      FLU.A[i + j * FN] := (FFShift[i] - F[i]) / delta;
    FZShift[j] := saved;
  end;
  FHaveJacobian := LUFactorInPlace(FLU);
  Result := FHaveJacobian;
end;

procedure TNewtonBlock.Solve(var z: TRealVector; t: Double; ResidualScale: Double);
var
  i, halvings: Integer;
  fresh: Boolean;
  fNorm, trialNorm, stepNorm, lastStep, lambda, tolF: Double;

  procedure Fail;
  begin
    FHaveJacobian := False;
    RuntimeError(rmAlgebraicFailed, t, [FNames], FNames);
  end;

begin
  FLastIterations := 0;
  Evaluate(z, FF);
  fNorm := MaxNorm(FF, FN);
  if ResidualScale <= 0 then
    ResidualScale := fNorm;
  tolF := ResidualTolerance * (1 + ResidualScale);
  lastStep := -1;
  fresh := False;
  while True do
  begin
    if FLastIterations >= MaxIterations then
      Fail;
    Inc(FLastIterations);
    Inc(FIterations);
    if not FHaveJacobian then
    begin
      if not NewJacobian(z, FF) then
        Fail;
      fresh := True;
    end;
    for i := 0 to FN - 1 do
      FDz[i] := -FF[i];
    LUSolve(FLU, FDz);
    stepNorm := MaxNorm(FDz, FN);
    if IsNan(stepNorm) then
      Fail;
    { A kept Jacobian that no longer contracts is made anew before the step is taken. }
    if (not fresh) and (lastStep >= 0) and (stepNorm >= Contraction * lastStep) then
    begin
      FHaveJacobian := False;
      lastStep := -1;
      Dec(FIterations);
      Dec(FLastIterations);
      Continue;
    end;
    if stepNorm <= StepTolerance * (1 + MaxNorm(z, FN)) then
    begin
      for i := 0 to FN - 1 do
        z[i] := z[i] + FDz[i];
      Evaluate(z, FF);
      fNorm := MaxNorm(FF, FN);
      if fNorm <= tolF then
        Exit;
      { a negligible step that leaves a large residual: the Jacobian is wrong here }
      if not fresh then
        FHaveJacobian := False;
      lastStep := stepNorm;
      Continue;
    end;
    { Damping: the step is halved until the residuals decrease. }
    lambda := 1;
    halvings := 0;
    while True do
    begin
      for i := 0 to FN - 1 do
        FZTrial[i] := z[i] + lambda * FDz[i];
      Evaluate(FZTrial, FFTrial);
      trialNorm := MaxNorm(FFTrial, FN);
      if (trialNorm < fNorm) or (halvings >= MaxHalvings) then
        Break;
      lambda := lambda / 2;
      Inc(halvings);
    end;
    if (IsNan(trialNorm) or (trialNorm >= fNorm)) and not fresh then
    begin
      { no decrease along a kept Jacobian's direction: make it anew and try again }
      FHaveJacobian := False;
      lastStep := -1;
      Continue;
    end;
    for i := 0 to FN - 1 do
    begin
      z[i] := FZTrial[i];
      FF[i] := FFTrial[i];
    end;
    fNorm := trialNorm;
    { A full step of an iteration that contracts by theta leaves an error of about
      step * theta / (1 - theta): converged when that is negligible. }
    if (lambda = 1) and (lastStep > 0) and (stepNorm < lastStep) and (fNorm <= tolF) and
       (stepNorm * stepNorm / (lastStep - stepNorm) <= StepTolerance * (1 + MaxNorm(z, FN))) then
      Exit;
    lastStep := stepNorm;
    fresh := False;
  end;
end;

end.
