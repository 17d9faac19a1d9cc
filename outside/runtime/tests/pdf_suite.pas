{ The predefined functions of the runtime: the cases shared with the expression language, the texts
  of numbers against the environment's own, matrices beside independent computations, table files. }
program pdf_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, Math, fpcunit, testregistry, consoletestrunner,
  tqrt_base, tqrt_text, tqrt_math, tqrt_mat, tqrt_rng, tqrt_testing, tqrt_testing_cases;

type
  TSharedCasesTest = class(TTestCase)
  published
    procedure EveryCaseGivesItsResult;
  end;

  TNumberTextTest = class(TTestCase)
  published
    procedure TextsAreTheEnvironmentsTexts;
    procedure ReadingReals;
    procedure PowerAsTheEnvironmentsPower;
    procedure RuntimeMessagesFillTheirPlaces;
  end;

  TMatrixTest = class(TTestCase)
  published
    procedure OperatorsAndTheirSizeErrors;
    procedure AssignedMatricesNeverShareWrites;
    procedure VectorFunctionsRefuseOtherShapes;
    procedure InverseTimesMatrixIsIdentity;
    procedure DeterminantAsTheLaplaceExpansion;
    procedure SpectralNormAsThePowerIteration;
    procedure InterpolationThroughItsNodesAndCacheBounded;
  end;

  TTableFileTest = class(TTestCase)
  private
    FFolder: string;
    function Written(const Name: string; const Text: RawByteString): string;
  protected
    procedure SetUp; override;
    procedure TearDown; override;
  published
    procedure RelativeNamesFromTheProjectFolder;
    procedure FoldersAndEndlessFilesAreRefused;
    procedure TooWideTablesAreRefused;
  end;

function ErrorOf(const Expression: string): string;
begin
  try
    EvaluateCase(Expression);
    Result := '';
  except
    on E: Exception do
      Result := E.Message;
  end;
end;

{ --- Shared cases ---------------------------------------------------------------------------------- }

procedure TSharedCasesTest.EveryCaseGivesItsResult;
var
  cases: TPdfCases;
  failures: TFailures;
  covered: TStringList;
  k, skipped: Integer;
  c: TPdfCase;
  value: TCaseValue;
  error, mismatch, fn: string;
  known: Boolean;
begin
  cases := ReadPdfCases(TestEnvironment('TQRT_CASES'), TestEnvironment('TQRT_TABLES'));
  AssertTrue('cases read', Length(cases) > 100);
  failures := TFailures.Create;
  covered := TStringList.Create;
  skipped := 0;
  try
    for c in cases do
    begin
      fn := CaseFunction(c.Expression);
      covered.Add(fn);
      error := '';
      value := Default(TCaseValue);
      try
        value := EvaluateCase(c.Expression);
      except
        on E: ENotProvided do
        begin
          Inc(skipped);
          Continue;
        end;
        on E: Exception do
          error := E.Message;
      end;
      known := False;
      for k := 0 to High(Provided) do
        if Provided[k] = fn then
          known := True;
      if not known then
        failures.Add(Format('line %d: %s is no function the runtime provides', [c.Line, fn]));
      if Copy(c.Expected, 1, 6) = 'error ' then
      begin
        if error <> QuotedPart(c.Expected) then
          failures.Add(Format('line %d: %s raised "%s"', [c.Line, c.Expression, error]));
        Continue;
      end;
      if error <> '' then
      begin
        failures.Add(Format('line %d: %s raised "%s"', [c.Line, c.Expression, error]));
        Continue;
      end;
      mismatch := CaseMismatch(c, value);
      if mismatch <> '' then
        failures.Add(Format('line %d: %s gave %s, not %s', [c.Line, c.Expression, mismatch, c.Expected]));
    end;
    for k := 0 to High(Provided) do
      if covered.IndexOf(Provided[k]) < 0 then
        failures.Add(Provided[k] + ' has no case');
    if skipped < Length(NotProvided) then
      failures.Add(Format('only %d cases of the functions the runtime lacks', [skipped]));
    failures.Check;
  finally
    covered.Free;
    failures.Free;
  end;
end;

{ --- Number texts ---------------------------------------------------------------------------------- }

procedure TNumberTextTest.TextsAreTheEnvironmentsTexts;
var
  lines, parts: TStringList;
  failures: TFailures;
  k: Integer;
  bits: QWord;
  v: Double;
  got: string;
begin
  lines := ReferenceLines('number_texts.txt');
  failures := TFailures.Create;
  parts := TStringList.Create;
  try
    AssertTrue('reference texts', lines.Count > 1000);
    parts.Delimiter := '|';
    parts.StrictDelimiter := True;
    for k := 0 to lines.Count - 1 do
    begin
      parts.DelimitedText := lines[k];
      bits := StrToQWord('$' + parts[0]);
      v := PDouble(@bits)^;
      got := FormatReal(v, ffGeneral, 8, 3) + '|' + FormatReal(v, ffFixed, 8, 3) + '|' + FormatReal(v, ffGeneral, 6, 0);
      if got <> parts[1] + '|' + parts[2] + '|' + parts[3] then
        failures.Add(parts[0] + ': ' + got + ', the environment writes ' + parts[1] + '|' + parts[2] + '|' + parts[3]);
    end;
    failures.Check;
  finally
    parts.Free;
    failures.Free;
    lines.Free;
  end;
end;

procedure TNumberTextTest.ReadingReals;
type
  TReadCase = record
    Text: string;
    Bits: string; { '' with Valid false: no number }
    Valid: Boolean;
  end;
const
  Cases: array[0..21] of TReadCase = (
    (Text: '0.1'; Bits: '3FB999999999999A'; Valid: True),
    (Text: '1.'; Bits: '3FF0000000000000'; Valid: True),
    (Text: '.5'; Bits: '3FE0000000000000'; Valid: True),
    (Text: '-2.5e1'; Bits: 'C039000000000000'; Valid: True),
    (Text: '+1E+2'; Bits: '4059000000000000'; Valid: True),
    (Text: '-0'; Bits: '8000000000000000'; Valid: True),
    { nearest, ties to even, also where the system's own reader misses by a unit }
    (Text: '9007199254740993'; Bits: '4340000000000000'; Valid: True),
    (Text: '.4e127'; Bits: '5A37A2ECC414A03F'; Valid: True),
    (Text: '29.02974406797206619'; Bits: '403D079D4EA730A5'; Valid: True),
    (Text: '2.2250738585072011e-308'; Bits: '000FFFFFFFFFFFFF'; Valid: True),
    (Text: '4.9e-324'; Bits: '0000000000000001'; Valid: True),
    (Text: '1e400'; Bits: ''; Valid: False),
    (Text: '1e-400'; Bits: ''; Valid: False),
    (Text: '1e'; Bits: ''; Valid: False),
    (Text: 'e5'; Bits: ''; Valid: False),
    (Text: ''; Bits: ''; Valid: False),
    (Text: ' 1'; Bits: ''; Valid: False),
    (Text: '1 '; Bits: ''; Valid: False),
    (Text: '$FF'; Bits: ''; Valid: False),
    (Text: 'inf'; Bits: ''; Valid: False),
    (Text: '1,5'; Bits: ''; Valid: False),
    (Text: '.'; Bits: ''; Valid: False));
var
  c: TReadCase;
  v: Double;
  ok: Boolean;
begin
  for c in Cases do
  begin
    ok := ReadDecimalReal(c.Text, v);
    AssertEquals('"' + c.Text + '" reads', c.Valid, ok);
    if c.Valid then
      AssertEquals('"' + c.Text + '" bits', c.Bits, IntToHex(PQWord(@v)^, 16));
  end;
end;

procedure TNumberTextTest.PowerAsTheEnvironmentsPower;
const
  MaxPower: Double = 1E308;
var
  lines, parts: TStringList;
  failures: TFailures;
  k: Integer;
  b, e: QWord;
  got: Double;
begin
  lines := ReferenceLines('power.txt');
  failures := TFailures.Create;
  parts := TStringList.Create;
  try
    AssertTrue('reference powers', lines.Count > 100);
    parts.Delimiter := ' ';
    for k := 0 to lines.Count - 1 do
    begin
      parts.DelimitedText := lines[k];
      b := StrToQWord('$' + parts[0]);
      e := StrToQWord('$' + parts[1]);
      got := PowerOf(PDouble(@b)^, PDouble(@e)^);
      if LowerCase(IntToHex(PQWord(@got)^, 16)) <> parts[2] then
        failures.Add(Format('PowerOf(%g, %g) = %g, the environment gives bits %s',
          [PDouble(@b)^, PDouble(@e)^, got, parts[2]]));
    end;
    failures.Check;
  finally
    parts.Free;
    failures.Free;
    lines.Free;
  end;
  { the edges themselves }
  AssertEquals('0 ** 0', 0.0, PowerOf(0, 0));
  AssertEquals('2 ** -1', 0.5, PowerOf(2, -1));
  AssertEquals('a negative base', 0.0, PowerOf(-8, 1 / 3));
  AssertTrue('a power too small to invert', PowerOf(1E-200, -2) = MaxPower);
end;

procedure TNumberTextTest.RuntimeMessagesFillTheirPlaces;
begin
  AssertEquals('Алгебраические уравнения не решаются при t = 1.5 для: x, y',
    RuntimeMessage(rmAlgebraicFailed, ['x, y'], [1.5]));
  AssertEquals('Ни одна ветвь точки ветвления S не выполнима при t = 0.25',
    RuntimeMessage(rmNoBranch, ['S'], [0.25]));
  AssertEquals('Ошибка в файле настроек m.ini: RelTol', RuntimeMessage(rmSettings, ['m.ini', 'RelTol'], []));
  AssertEquals('Шаг интегрирования меньше допустимого при t = 1.23457E-6',
    RuntimeMessage(rmStepTooSmall, [], [1.234567e-6]));
  try
    RuntimeError(rmNotFinite, 2, ['a.x'], 'a.x');
    Fail('no error');
  except
    on E: ETqrtError do
    begin
      AssertEquals('Значение a.x не является конечным числом при t = 2', E.Message);
      AssertEquals(2.0, E.Time);
      AssertEquals('a.x', E.Path);
    end;
  end;
end;

{ --- Matrices -------------------------------------------------------------------------------------- }

procedure AssertMatrix(const Msg: string; const Want: TMatrix; const Got: TMatrix; Tolerance: Double = 0);
var
  i, j: Integer;
begin
  TAssert.AssertEquals(Msg + ' rows', Want.Rows, Got.Rows);
  TAssert.AssertEquals(Msg + ' columns', Want.Cols, Got.Cols);
  for i := 1 to Want.Rows do
    for j := 1 to Want.Cols do
      TAssert.AssertTrue(Format('%s (%d,%d): %g, not %g', [Msg, i, j, MatGet(Got, i, j), MatGet(Want, i, j)]),
        Near(MatGet(Got, i, j), MatGet(Want, i, j), Tolerance));
end;

function ErrorText(Op: Integer; const a, b: TMatrix): string;
begin
  Result := '';
  try
    case Op of
      0: MatAdd(a, b);
      1: MatSub(a, b);
      2: MatMul(a, b);
    end;
  except
    on E: ETqrtError do
      Result := E.Message;
  end;
end;

procedure TMatrixTest.OperatorsAndTheirSizeErrors;
var
  a, b: TMatrix;
begin
  a := MatrixOf(2, 3, [1, 2, 3, 4, 5, 6]);
  b := MatrixOf(2, 3, [6, 5, 4, 3, 2, 1]);
  AssertMatrix('sum', MatrixOf(2, 3, [7, 7, 7, 7, 7, 7]), MatAdd(a, b));
  AssertMatrix('difference', MatrixOf(2, 3, [-5, -3, -1, 1, 3, 5]), MatSub(a, b));
  AssertMatrix('negation', MatrixOf(2, 3, [-1, -2, -3, -4, -5, -6]), MatNeg(a));
  AssertMatrix('scaled', MatrixOf(2, 3, [0.5, 1, 1.5, 2, 2.5, 3]), MatScale(a, 0.5));
  AssertMatrix('transposed', MatrixOf(3, 2, [1, 4, 2, 5, 3, 6]), MatTranspose(a));
  AssertMatrix('product', MatrixOf(2, 2, [14, 32, 32, 77]), MatMul(a, MatTranspose(a)));
  AssertMatrix('product with a vector', VectorOf([-2, -2]), MatMul(a, VectorOf([1, 0, -1])));
  AssertEquals(MatrixSizesMessage, ErrorText(0, a, MatTranspose(a)));
  AssertEquals(MatrixSizesMessage, ErrorText(1, a, VectorOf([1, 2])));
  AssertEquals(MatrixProductMessage, ErrorText(2, a, a));
  AssertEquals('', ErrorText(2, a, MatTranspose(a)));
end;

procedure TMatrixTest.AssignedMatricesNeverShareWrites;
var
  a, b: TMatrix;
begin
  a := MatrixOf(2, 2, [1, 2, 3, 4]);
  b := a;
  MatSet(b, 1, 2, 9);
  AssertEquals('the copy changed', 9.0, MatGet(b, 1, 2));
  AssertEquals('the original kept', 2.0, MatGet(a, 1, 2));
  { results are new matrices: writing one leaves the argument alone }
  b := pdf_PUTROW(a, 1, MatrixOf(1, 2, [7, 8]));
  AssertEquals(2.0, MatGet(a, 1, 2));
  b := pdf_PUTCOLUMN(a, 2, VectorOf([5, 6]));
  AssertEquals(4.0, MatGet(a, 2, 2));
  AssertEquals(6.0, MatGet(b, 2, 2));
  try
    MatSet(a, 3, 1, 0);
    Fail('no error');
  except
    on E: ETqrtError do
      AssertEquals(IndexRangeMessage, E.Message);
  end;
  try
    MatGet(a, 1, 0);
    Fail('no error');
  except
    on E: ETqrtError do
      AssertEquals(IndexRangeMessage, E.Message);
  end;
end;

procedure TMatrixTest.VectorFunctionsRefuseOtherShapes;
type
  TShapeCase = record
    Fn: Integer;
    Message: string;
  end;
const
  Cases: array[0..2] of TShapeCase = (
    (Fn: 1; Message: 'vnorm1: Операнд не является вектором '),
    (Fn: 2; Message: 'vnorm2: Операнд не является вектором '),
    (Fn: 3; Message: 'vnorminf: Операнд не является вектором '));
var
  c: TShapeCase;
  row: TMatrix;
  error: string;
begin
  { the expression language refuses these when it parses them; the runtime still checks }
  row := MatrixOf(1, 2, [3, -4]);
  for c in Cases do
  begin
    error := '';
    try
      case c.Fn of
        1: pdf_VNORM1(row);
        2: pdf_VNORM2(row);
        3: pdf_VNORMINF(row);
      end;
    except
      on E: EPdfError do
        error := E.Message;
    end;
    AssertEquals(c.Message, error);
  end;
  AssertEquals('zeros: слишком большая матрица [2147483647,2]', ErrorOf('zeros(2147483647, 2)'));
end;

function RandomMatrix(Rows, Cols: Integer): TMatrix;
var
  k: Integer;
begin
  Result := NewMatrix(Rows, Cols, 'test');
  for k := 0 to High(Result.Data) do
    Result.Data[k] := Uniform01 * 2 - 1;
end;

procedure TMatrixTest.InverseTimesMatrixIsIdentity;
var
  n, trial: Integer;
  a: TMatrix;
begin
  RngSeed(7);
  for n := 1 to 8 do
    for trial := 1 to 5 do
    begin
      a := RandomMatrix(n, n);
      AssertMatrix(Format('A inv(A), n = %d', [n]), pdf_EYE(n), MatMul(a, pdf_INV(a)), 1E-9);
    end;
end;

{ The determinant by expansion along the first row: independent of any factorization. }
function Laplace(const a: TMatrix): Double;
var
  j, i, k, c: Integer;
  minor: TMatrix;
begin
  if a.Rows = 1 then
    Exit(a.Data[0]);
  Result := 0;
  for j := 1 to a.Cols do
  begin
    minor := NewMatrix(a.Rows - 1, a.Cols - 1, 'test');
    for i := 2 to a.Rows do
    begin
      c := 0;
      for k := 1 to a.Cols do
        if k <> j then
        begin
          Inc(c);
          MatSet(minor, i - 1, c, MatGet(a, i, k));
        end;
    end;
    if Odd(j) then
      Result := Result + MatGet(a, 1, j) * Laplace(minor)
    else
      Result := Result - MatGet(a, 1, j) * Laplace(minor);
  end;
end;

procedure TMatrixTest.DeterminantAsTheLaplaceExpansion;
var
  n, trial: Integer;
  a: TMatrix;
begin
  RngSeed(11);
  for n := 1 to 6 do
    for trial := 1 to 5 do
    begin
      a := RandomMatrix(n, n);
      AssertTrue(Format('det, n = %d', [n]), Near(pdf_DET(a), Laplace(a), 1E-12));
    end;
end;

{ The square root of the largest eigenvalue of A^T A, by power iteration. }
function PowerIterationNorm(const a: TMatrix): Double;
var
  v, w: TMatrix;
  k: Integer;
  len: Double;
begin
  v := pdf_ONES(a.Cols);
  Result := 0;
  for k := 1 to 2000 do
  begin
    w := MatMul(MatTranspose(a), MatMul(a, v));
    len := pdf_VNORM2(w);
    Result := Sqrt(len / pdf_VNORM2(v));
    v := MatScale(w, 1 / len);
  end;
end;

procedure TMatrixTest.SpectralNormAsThePowerIteration;
var
  rows, cols: Integer;
  a: TMatrix;
begin
  RngSeed(13);
  for rows := 1 to 5 do
    for cols := 1 to 5 do
    begin
      a := RandomMatrix(rows, cols);
      AssertTrue(Format('%d x %d', [rows, cols]), Near(pdf_NORMSPECTR(a), PowerIterationNorm(a), 1E-8));
    end;
end;

procedure TMatrixTest.InterpolationThroughItsNodesAndCacheBounded;
var
  x, y, y2: TMatrix;
  k, i: Integer;
begin
  ClearInterpolCache;
  x := VectorOf([0, 0.5, 2, 3, 7]);
  y := VectorOf([1, -1, 4, 0, 2]);
  for i := 1 to 5 do
    AssertTrue('through node ' + IntToStr(i), Near(pdf_INTERPOL(x, y, MatGet(x, i, 1)), MatGet(y, i, 1), 1E-14));
  { a straight line is its own spline }
  AssertTrue('line', Near(pdf_INTERPOL(x, VectorOf([1, 2, 5, 7, 15]), 4.25), 9.5, 1E-13));
  { the same contents in other matrices are found again; a written copy is a new table }
  AssertEquals(2, InterpolCacheSize);
  pdf_INTERPOL(VectorOf([0, 0.5, 2, 3, 7]), VectorOf([1, -1, 4, 0, 2]), 1);
  AssertEquals(2, InterpolCacheSize);
  y2 := y;
  MatSet(y2, 5, 1, 3);
  AssertTrue('written copy', Near(pdf_INTERPOL(x, y2, 7), 3, 1E-14));
  AssertTrue('original unchanged', Near(pdf_INTERPOL(x, y, 7), 2, 1E-14));
  for k := 1 to 3 * InterpolCacheLimit do
    pdf_INTERPOL(VectorOf([0, 1]), VectorOf([0, k]), 0.5);
  AssertEquals(InterpolCacheLimit, InterpolCacheSize);
  ClearInterpolCache;
end;

{ --- Table files ----------------------------------------------------------------------------------- }

procedure TTableFileTest.SetUp;
begin
  FFolder := IncludeTrailingPathDelimiter(GetTempDir(False)) + 'tqrt_tables_' + IntToStr(GetProcessID);
  ForceDirectories(FFolder);
end;

procedure TTableFileTest.TearDown;
var
  found: TSearchRec;
begin
  if FindFirst(FFolder + '/*', faAnyFile, found) = 0 then
  begin
    repeat
      if (found.Attr and faDirectory) = 0 then
        DeleteFile(FFolder + '/' + found.Name);
    until FindNext(found) <> 0;
    FindClose(found);
  end;
  RemoveDir(FFolder);
  ProjectFolder := '';
end;

function TTableFileTest.Written(const Name: string; const Text: RawByteString): string;
var
  f: THandle;
begin
  Result := FFolder + '/' + Name;
  f := FileCreate(Result);
  AssertTrue('written ' + Result, f <> THandle(-1));
  if Length(Text) > 0 then
    FileWrite(f, Text[1], Length(Text));
  FileClose(f);
end;

procedure TTableFileTest.RelativeNamesFromTheProjectFolder;
begin
  Written('t.txt', '1 2' + LineEnding + '3 4' + LineEnding);
  ProjectFolder := FFolder;
  AssertMatrix('relative', MatrixOf(2, 2, [1, 2, 3, 4]), pdf_MATRIXFROMFILE('t.txt'));
  AssertMatrix('absolute', MatrixOf(2, 2, [1, 2, 3, 4]), pdf_MATRIXFROMFILE(FFolder + '/t.txt'));
  AssertEquals('VectorFromFile: Файл не найден nothere.txt', ErrorOf('vectorfromfile("nothere.txt", 1)'));
end;

procedure TTableFileTest.FoldersAndEndlessFilesAreRefused;
begin
  AssertEquals('MatrixFromFile: Файл не найден ' + FFolder, ErrorOf('matrixfromfile("' + FFolder + '")'));
  AssertEquals('MatrixFromFile: Неверный элемент таблицы /dev/zero', ErrorOf('matrixfromfile("/dev/zero")'));
end;

procedure TTableFileTest.TooWideTablesAreRefused;
var
  text: RawByteString;
  k: Integer;
  name: string;
begin
  { one row of 5000 values makes 5000 short rows a table of 25 million elements }
  text := '';
  for k := 1 to 5000 do
    text := text + '1 ';
  text := text + LineEnding;
  for k := 1 to 5000 do
    text := text + '2' + LineEnding;
  name := Written('wide.txt', text);
  AssertEquals('MatrixFromFile: Неверный элемент таблицы ' + name + ' [3356,5000]',
    ErrorOf('matrixfromfile("' + name + '")'));
end;

var
  App: TTestRunner;
begin
  RegisterTest(TSharedCasesTest);
  RegisterTest(TNumberTextTest);
  RegisterTest(TMatrixTest);
  RegisterTest(TTableFileTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
