{ LU factorization and the Newton method for algebraic blocks. }
program lin_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Math, fpcunit, testregistry, consoletestrunner,
  tqrt_base, tqrt_lin, tqrt_rng;

type
  TLUTest = class(TTestCase)
  published
    procedure SolvesRandomSystems;
    procedure FindsSingularMatrices;
  end;

  { The blocks of the tests: each a residual of two unknowns. }
  TBlocks = class
    Shift: Double;
    procedure Circle(const z: TRealVector; var F: TRealVector);
    procedure Linear(const z: TRealVector; var F: TRealVector);
    procedure Parallel(const z: TRealVector; var F: TRealVector);
    procedure NoRealRoot(const z: TRealVector; var F: TRealVector);
  end;

  TNewtonTest = class(TTestCase)
  private
    FBlocks: TBlocks;
    function Refused(Residual: TResidualProc; n: Integer; const Start: array of Double): string;
  protected
    procedure SetUp; override;
    procedure TearDown; override;
  published
    procedure NonlinearSystemOfTwo;
    procedure LinearSystemInOneStep;
    procedure KeptJacobianServesTheNextCall;
    procedure SingularOrUnsolvableBlocksRaiseR2;
  end;

procedure TBlocks.Circle(const z: TRealVector; var F: TRealVector);
begin
  { x^2 + y^2 = 4 and x = y + Shift }
  F[0] := z[0] * z[0] + z[1] * z[1] - 4;
  F[1] := z[0] - z[1] - Shift;
end;

procedure TBlocks.Linear(const z: TRealVector; var F: TRealVector);
begin
  F[0] := 3 * z[0] - 2 * z[1] - 7;
  F[1] := z[0] + 5 * z[1] + 9;
end;

procedure TBlocks.Parallel(const z: TRealVector; var F: TRealVector);
begin
  F[0] := z[0] + z[1] - 1;
  F[1] := 2 * z[0] + 2 * z[1] - 3;
end;

procedure TBlocks.NoRealRoot(const z: TRealVector; var F: TRealVector);
begin
  F[0] := z[0] * z[0] + 1;
end;

function Vector(const Elements: array of Double): TRealVector;
var
  k: Integer;
begin
  Result := nil;
  SetLength(Result, Length(Elements));
  for k := 0 to High(Elements) do
    Result[k] := Elements[k];
end;

procedure TLUTest.SolvesRandomSystems;
var
  n, trial, i, j: Integer;
  a, x, b: TRealVector;
  f: TLUFactors;
  residual, scale: Double;
begin
  RngSeed(5);
  for n := 1 to 12 do
    for trial := 1 to 10 do
    begin
      a := nil;
      x := nil;
      SetLength(a, n * n);
      SetLength(x, n);
      for i := 0 to n * n - 1 do
        a[i] := Uniform01 * 2 - 1;
      for i := 0 to n - 1 do
        x[i] := Uniform01 * 10 - 5;
      { b = A x, then x again from b }
      b := nil;
      SetLength(b, n);
      for i := 0 to n - 1 do
      begin
        b[i] := 0;
        for j := 0 to n - 1 do
          b[i] := b[i] + a[i + j * n] * x[j];
      end;
      AssertTrue('regular', LUFactor(f, a, n));
      LUSolve(f, b);
      residual := 0;
      scale := 0;
      for i := 0 to n - 1 do
      begin
        residual := Max(residual, Abs(b[i] - x[i]));
        scale := Max(scale, Abs(x[i]));
      end;
      { random matrices of this size are conditioned well enough for this }
      AssertTrue(Format('n = %d: error %g', [n, residual]), residual <= 1E-8 * scale);
    end;
end;

procedure TLUTest.FindsSingularMatrices;
var
  f: TLUFactors;
begin
  AssertFalse('dependent rows', LUFactor(f, Vector([1, 2, 2, 4]), 2));
  AssertEquals('its determinant', 0.0, LUDeterminant(f));
  AssertFalse('zero matrix', LUFactor(f, Vector([0, 0, 0, 0]), 2));
  { columns [1 4 7], [2 5 8], [3 6 9]: the third is twice the second less the first }
  AssertFalse('rank 2 of 3', LUFactor(f, Vector([1, 4, 7, 2, 5, 8, 3, 6, 9]), 3));
  AssertTrue('regular', LUFactor(f, Vector([0, 1, 1, 0]), 2));
  AssertEquals('a row exchange changes the sign', -1.0, LUDeterminant(f));
  AssertTrue('no rows at all', LUFactor(f, nil, 0));
end;

procedure TNewtonTest.SetUp;
begin
  FBlocks := TBlocks.Create;
end;

procedure TNewtonTest.TearDown;
begin
  FBlocks.Free;
end;

procedure TNewtonTest.NonlinearSystemOfTwo;
var
  block: TNewtonBlock;
  z: TRealVector;
  jacobians: Int64;
begin
  FBlocks.Shift := 0;
  block := TNewtonBlock.Create(2, @FBlocks.Circle, 'x, y');
  try
    z := Vector([1, 0.5]);
    block.Solve(z, 0);
    { converged: the last step below 1e-10 of the unknowns, well within the 50 iterations allowed
      (the kept Jacobian contracts linearly) }
    AssertEquals('x', Sqrt(2), z[0], 1E-9);
    AssertEquals('y', Sqrt(2), z[1], 1E-9);
    AssertTrue(Format('%d iterations', [block.LastIterations]), block.LastIterations <= 20);
    { from the other side the other root; the kept Jacobian points the wrong way there and is made
      anew }
    jacobians := block.Jacobians;
    z := Vector([-3, -1]);
    block.Solve(z, 0);
    AssertEquals('x', -Sqrt(2), z[0], 1E-9);
    AssertEquals('y', -Sqrt(2), z[1], 1E-9);
    AssertTrue('made anew', block.Jacobians > jacobians);
  finally
    block.Free;
  end;
end;

procedure TNewtonTest.LinearSystemInOneStep;
var
  block: TNewtonBlock;
  z: TRealVector;
begin
  block := TNewtonBlock.Create(2, @FBlocks.Linear, 'x, y');
  try
    z := Vector([100, -50]);
    block.Solve(z, 0);
    AssertEquals('x', 1, z[0], 1E-12);
    AssertEquals('y', -2, z[1], 1E-12);
    { one Jacobian; the first step reaches the solution, the second only confirms it }
    AssertEquals('Jacobians', 1, block.Jacobians);
    AssertTrue(Format('%d iterations', [block.LastIterations]), block.LastIterations <= 2);
  finally
    block.Free;
  end;
end;

procedure TNewtonTest.KeptJacobianServesTheNextCall;
var
  block: TNewtonBlock;
  z: TRealVector;
  jacobians: Int64;
begin
  FBlocks.Shift := 0;
  block := TNewtonBlock.Create(2, @FBlocks.Circle, 'x, y');
  try
    z := Vector([1, 1]);
    block.Solve(z, 0);
    jacobians := block.Jacobians;
    { the next evaluation of a moving model starts close to the last solution }
    FBlocks.Shift := 1E-3;
    block.Solve(z, 0.1);
    AssertEquals('no new Jacobian', jacobians, block.Jacobians);
    AssertEquals('the circle', 0, z[0] * z[0] + z[1] * z[1] - 4, 1E-8);
    AssertEquals('the line', 1E-3, z[0] - z[1], 1E-9);
  finally
    block.Free;
  end;
end;

function TNewtonTest.Refused(Residual: TResidualProc; n: Integer; const Start: array of Double): string;
var
  block: TNewtonBlock;
  z: TRealVector;
begin
  Result := '';
  block := TNewtonBlock.Create(n, Residual, 'a.x, b');
  try
    z := Vector(Start);
    try
      block.Solve(z, 2.5);
    except
      on E: ETqrtError do
      begin
        Result := E.Message;
        AssertEquals('time', 2.5, E.Time);
      end;
    end;
  finally
    block.Free;
  end;
end;

procedure TNewtonTest.SingularOrUnsolvableBlocksRaiseR2;
const
  Message = 'Алгебраические уравнения не решаются при t = 2.5 для: a.x, b';
begin
  AssertEquals('parallel lines', Message, Refused(@FBlocks.Parallel, 2, [0, 0]));
  AssertEquals('x*x = -1', Message, Refused(@FBlocks.NoRealRoot, 1, [3]));
  AssertEquals('x*x = -1 from its minimum', Message, Refused(@FBlocks.NoRealRoot, 1, [0]));
end;

var
  App: TTestRunner;
begin
  RegisterTest(TLUTest);
  RegisterTest(TNewtonTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
