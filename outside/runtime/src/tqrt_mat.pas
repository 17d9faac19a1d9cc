{ Matrix values of the model runtime and the matrix predefined functions of the modeling language,
  with the checks and messages of the expression language of the environment: the operators + - *
  and transposition, ZEROS .. SUM, INTERPOL over a natural cubic spline, and the table files of
  VECTORFROMFILE and MATRIXFROMFILE. }
unit tqrt_mat;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base;

type
  { A matrix value: Rows x Cols reals held column by column (element (i, j), from 1, at
    (i - 1) + (j - 1) * Rows). A vector is a matrix of one column. Values share their elements:
    every operation makes a new matrix, and MatSet makes its target's elements its own before it
    writes, so an assignment of one matrix variable to another never links the two. }
  TMatrix = record
    Rows, Cols: LongInt;
    Data: TRealVector;
  end;

const
  { The largest number of elements a matrix may have (1 GiB of reals): far beyond any model, so a
    mistaken size is refused with a message instead of exhausting memory. }
  MaxMatrixElements = 1 shl 27;
  { Table files are read whole: a longer file, or a table of more elements, is refused. }
  MaxTableFileBytes = 64 shl 20;
  MaxTableElements = 1 shl 24;
  { Prepared interpolation tables kept at once. }
  InterpolCacheLimit = 16;

  IndexRangeMessage = 'Значение индекса выходит за допустимый диапазон';
  MatrixSizesMessage = 'Матрицы должны иметь одинаковые размеры';
  MatrixProductMessage = 'Число столбцов в первой матрице должно быть равно числу строк во второй';

{ A new rows x cols matrix of zeros (a negative size counts as 0); a size beyond MaxMatrixElements
  raises under FunctionName. }
function NewMatrix(ARows, ACols: Int64; const FunctionName: string): TMatrix;
{ A matrix from its elements row by row (as a literal reads). }
function MatrixOf(ARows, ACols: LongInt; const RowWise: array of Double): TMatrix;
{ A column vector of the elements. }
function VectorOf(const Elements: array of Double): TMatrix;

{ Element (i, j) from 1; an index outside the matrix raises the index error. }
function MatGet(const m: TMatrix; i, j: LongInt): Double;
procedure MatSet(var m: TMatrix; i, j: LongInt; v: Double);
{ Makes the elements of m its own (no other value shares them). }
procedure MatUnique(var m: TMatrix);

function MatAdd(const a, b: TMatrix): TMatrix;
function MatSub(const a, b: TMatrix): TMatrix;
function MatNeg(const a: TMatrix): TMatrix;
function MatMul(const a, b: TMatrix): TMatrix;
function MatScale(const a: TMatrix; s: Double): TMatrix;
function MatTranspose(const a: TMatrix): TMatrix;

{ The argument tests of the matrix functions: a matrix that is not 0 x 0; one of one column. }
function IsMatrixValue(const m: TMatrix): Boolean;
function IsColumnVectorValue(const m: TMatrix): Boolean;

function pdf_SIZE(const m: TMatrix; k: LongInt = 1): LongInt;
function pdf_ZEROS(n: LongInt; m: LongInt = 1): TMatrix;
function pdf_ONES(n: LongInt; m: LongInt = 1): TMatrix;
function pdf_EYE(n: LongInt): TMatrix;
function pdf_SCALAR(const a, b: TMatrix): Double;
function pdf_INV(const m: TMatrix): TMatrix;
function pdf_DET(const m: TMatrix): Double;
function pdf_NORM1(const m: TMatrix): Double;
function pdf_NORME(const m: TMatrix): Double;
function pdf_NORMINF(const m: TMatrix): Double;
function pdf_NORMSPECTR(const m: TMatrix): Double;
function pdf_NORM_M(const m: TMatrix): Double;
function pdf_VNORM1(const v: TMatrix): Double;
function pdf_VNORM2(const v: TMatrix): Double;
function pdf_VNORMINF(const v: TMatrix): Double;
function pdf_ROW(const m: TMatrix; i: LongInt): TMatrix;
function pdf_COLUMN(const m: TMatrix; j: LongInt): TMatrix;
function pdf_SUBMATRIX(const m: TMatrix; i, j, r, c: LongInt): TMatrix;
function pdf_PUTROW(const m: TMatrix; i: LongInt; const v: TMatrix): TMatrix;
function pdf_PUTCOLUMN(const m: TMatrix; j: LongInt; const v: TMatrix): TMatrix;
function pdf_TRANSP(const m: TMatrix): TMatrix;
function pdf_TOSTRING(const m: TMatrix): string; overload;
{ The least (greatest) element, read row by row; an empty matrix gives 2147483647 (-2147483647). }
function pdf_MIN(const m: TMatrix): Double; overload;
function pdf_MAX(const m: TMatrix): Double; overload;
function pdf_SUM(const m: TMatrix): Double;
function pdf_MEAN(const m: TMatrix): Double;
function pdf_VARIANCE(const m: TMatrix): Double;

{ The value at x of the natural cubic spline through the table (X, Y). The prepared spline of a pair
  of tables is kept (the most recently used InterpolCacheLimit pairs), found again by identity or by
  contents. }
function pdf_INTERPOL(const X, Y: TMatrix; at: Double): Double;
{ The prepared pairs now kept. }
function InterpolCacheSize: Integer;
procedure ClearInterpolCache;

{ A column vector read from a text table: the column as a number counts from 1, as a text names a
  column of the header line; without one, the first column. Relative file names are read from the
  project folder (ProjectFolder) when it is known. }
function pdf_VECTORFROMFILE(const FileName: string; Column: LongInt): TMatrix; overload;
function pdf_VECTORFROMFILE(const FileName, Column: string): TMatrix; overload;
function pdf_VECTORFROMFILE(const FileName: string): TMatrix; overload;
{ A matrix read from a text table; a first line that does not read as numbers is a header. }
function pdf_MATRIXFROMFILE(const FileName: string): TMatrix;

implementation

uses
  SysUtils, Math, tqrt_math, tqrt_lin, tqrt_text;

function NewMatrix(ARows, ACols: Int64; const FunctionName: string): TMatrix;
begin
  ARows := Max(ARows, 0);
  ACols := Max(ACols, 0);
  if (ARows > MaxMatrixElements) or (ACols > MaxMatrixElements) or (ARows * ACols > MaxMatrixElements) then
    RaisePdfError(FunctionName, 0, 'слишком большая матрица [' + IntToStr(ARows) + ',' + IntToStr(ACols) + ']');
  Result.Rows := ARows;
  Result.Cols := ACols;
  Result.Data := nil;
  SetLength(Result.Data, ARows * ACols);
  if ARows * ACols > 0 then
    FillChar(Result.Data[0], ARows * ACols * SizeOf(Double), 0);
end;

function MatrixOf(ARows, ACols: LongInt; const RowWise: array of Double): TMatrix;
var
  i, j, k: LongInt;
begin
  Result := NewMatrix(ARows, ACols, 'matrix');
  k := 0;
  for i := 0 to ARows - 1 do
    for j := 0 to ACols - 1 do
    begin
      if k <= High(RowWise) then
        Result.Data[i + j * ARows] := RowWise[k];
      Inc(k);
    end;
end;

function VectorOf(const Elements: array of Double): TMatrix;
begin
  Result := MatrixOf(Length(Elements), 1, Elements);
end;

procedure CheckIndex(const m: TMatrix; i, j: LongInt);
begin
  if (i < 1) or (i > m.Rows) or (j < 1) or (j > m.Cols) then
    raise ETqrtError.Create(IndexRangeMessage);
end;

function MatGet(const m: TMatrix; i, j: LongInt): Double;
begin
  CheckIndex(m, i, j);
  Result := m.Data[(i - 1) + (j - 1) * m.Rows];
end;

procedure MatUnique(var m: TMatrix);
begin
  { a dynamic array shared with another value is copied by SetLength }
  SetLength(m.Data, Length(m.Data));
end;

procedure MatSet(var m: TMatrix; i, j: LongInt; v: Double);
begin
  CheckIndex(m, i, j);
  MatUnique(m);
  m.Data[(i - 1) + (j - 1) * m.Rows] := v;
end;

function SameShape(const a, b: TMatrix): Boolean;
begin
  Result := (a.Rows = b.Rows) and (a.Cols = b.Cols);
end;

{ a + Sign b, element by element (Sign 1 or -1: exact). }
function AddSigned(const a, b: TMatrix; Sign: Double): TMatrix;
var
  k: LongInt;
begin
  if not SameShape(a, b) then
    raise ETqrtError.Create(MatrixSizesMessage);
  Result := NewMatrix(a.Rows, a.Cols, 'matrix');
  for k := 0 to High(a.Data) do
    Result.Data[k] := a.Data[k] + Sign * b.Data[k];
end;

function MatAdd(const a, b: TMatrix): TMatrix;
begin
  Result := AddSigned(a, b, 1);
end;

function MatSub(const a, b: TMatrix): TMatrix;
begin
  Result := AddSigned(a, b, -1);
end;

function MatNeg(const a: TMatrix): TMatrix;
var
  k: LongInt;
begin
  Result := NewMatrix(a.Rows, a.Cols, 'matrix');
  for k := 0 to High(a.Data) do
    Result.Data[k] := -a.Data[k];
end;

function MatMul(const a, b: TMatrix): TMatrix;
var
  i, j, k: LongInt;
  s: Double;
begin
  if a.Cols <> b.Rows then
    raise ETqrtError.Create(MatrixProductMessage);
  Result := NewMatrix(a.Rows, b.Cols, 'matrix');
  for i := 0 to a.Rows - 1 do
    for j := 0 to b.Cols - 1 do
    begin
      s := 0;
      for k := 0 to a.Cols - 1 do
        s := s + a.Data[i + k * a.Rows] * b.Data[k + j * b.Rows];
      Result.Data[i + j * a.Rows] := s;
    end;
end;

function MatScale(const a: TMatrix; s: Double): TMatrix;
var
  k: LongInt;
begin
  Result := NewMatrix(a.Rows, a.Cols, 'matrix');
  for k := 0 to High(a.Data) do
    Result.Data[k] := a.Data[k] * s;
end;

function MatTranspose(const a: TMatrix): TMatrix;
var
  i, j: LongInt;
begin
  Result := NewMatrix(a.Cols, a.Rows, 'matrix');
  for j := 0 to a.Cols - 1 do
    for i := 0 to a.Rows - 1 do
      Result.Data[j + i * a.Cols] := a.Data[i + j * a.Rows];
end;

function IsMatrixValue(const m: TMatrix): Boolean;
begin
  Result := not ((m.Rows = 0) and (m.Cols = 0));
end;

function IsColumnVectorValue(const m: TMatrix): Boolean;
begin
  Result := IsMatrixValue(m) and (m.Cols = 1);
end;

procedure MatrixArg(const m: TMatrix; const FunctionName: string; const Extra: string = '');
begin
  if not IsMatrixValue(m) then
    RaisePdfError(FunctionName, pmNotMatrix, Extra);
end;

procedure VectorArg(const m: TMatrix; const FunctionName: string; const Extra: string = '');
begin
  if not IsColumnVectorValue(m) then
    RaisePdfError(FunctionName, pmNotVector, Extra);
end;

function pdf_SIZE(const m: TMatrix; k: LongInt): LongInt;
begin
  case k of
    1: Result := m.Rows;
    2: Result := m.Cols;
  else
    raise EPdfError.Create(BadFunctionCallMessage);
  end;
end;

function Filled(n, m: LongInt; v: Double; const FunctionName: string): TMatrix;
var
  k: LongInt;
begin
  Result := NewMatrix(n, m, FunctionName);
  if v <> 0 then
    for k := 0 to High(Result.Data) do
      Result.Data[k] := v;
end;

function pdf_ZEROS(n: LongInt; m: LongInt): TMatrix;
begin
  Result := Filled(n, m, 0, 'zeros');
end;

function pdf_ONES(n: LongInt; m: LongInt): TMatrix;
begin
  Result := Filled(n, m, 1, 'ones');
end;

function pdf_EYE(n: LongInt): TMatrix;
var
  i: LongInt;
begin
  Result := NewMatrix(n, n, 'eye');
  for i := 0 to Result.Rows - 1 do
    Result.Data[i + i * Result.Rows] := 1;
end;

function pdf_SCALAR(const a, b: TMatrix): Double;
var
  k: LongInt;
begin
  VectorArg(a, 'scalar', '->X1');
  VectorArg(b, 'scalar', '->X2');
  if a.Rows <> b.Rows then
    RaisePdfError('scalar', pmSizesDiffer);
  Result := 0;
  for k := 0 to High(a.Data) do
    Result := Result + a.Data[k] * b.Data[k];
end;

{ The inverse through an LU factorization with full pivoting. A matrix whose rank, counted by the
  pivots above n x eps of the largest pivot, is below n has no inverse. }
function pdf_INV(const m: TMatrix): TMatrix;
var
  n, i, j, k, p, q: LongInt;
  a: TRealVector;
  rowPerm, colPerm: TIntVector;
  biggest, maxPivot, pivot, t: Double;
  col: TRealVector;
begin
  MatrixArg(m, 'inv');
  if m.Rows <> m.Cols then
    RaisePdfError('inv', pmNotSquare);
  n := m.Rows;
  a := Copy(m.Data);
  rowPerm := nil;
  colPerm := nil;
  SetLength(rowPerm, n);
  SetLength(colPerm, n);
  maxPivot := 0;
  for k := 0 to n - 1 do
  begin
    { the largest element of the remaining corner }
    p := k;
    q := k;
    biggest := -1;
    for j := k to n - 1 do
      for i := k to n - 1 do
        if Abs(a[i + j * n]) > biggest then
        begin
          biggest := Abs(a[i + j * n]);
          p := i;
          q := j;
        end;
    if k = 0 then
      maxPivot := biggest;
    if IsNan(biggest) or (biggest <= n * 2.220446049250313E-16 * maxPivot) or (biggest = 0) then
      RaisePdfError('inv', pmSingular);
    rowPerm[k] := p;
    colPerm[k] := q;
    if p <> k then
      for j := 0 to n - 1 do
      begin
        t := a[k + j * n];
        a[k + j * n] := a[p + j * n];
        a[p + j * n] := t;
      end;
    if q <> k then
      for i := 0 to n - 1 do
      begin
        t := a[i + k * n];
        a[i + k * n] := a[i + q * n];
        a[i + q * n] := t;
      end;
    pivot := a[k + k * n];
    for i := k + 1 to n - 1 do
      a[i + k * n] := a[i + k * n] / pivot;
    for j := k + 1 to n - 1 do
    begin
      t := a[k + j * n];
      if t <> 0 then
        for i := k + 1 to n - 1 do
          a[i + j * n] := a[i + j * n] - a[i + k * n] * t;
    end;
  end;
  { P A Q = L U: column j of the inverse is Q U^-1 L^-1 P e_j }
  Result := NewMatrix(n, n, 'inv');
  col := nil;
  SetLength(col, n);
  for j := 0 to n - 1 do
  begin
    for i := 0 to n - 1 do
      col[i] := 0;
    col[j] := 1;
    for k := 0 to n - 1 do
      if rowPerm[k] <> k then
      begin
        t := col[k];
        col[k] := col[rowPerm[k]];
        col[rowPerm[k]] := t;
      end;
    for k := 0 to n - 1 do
      for i := k + 1 to n - 1 do
        col[i] := col[i] - a[i + k * n] * col[k];
    for k := n - 1 downto 0 do
    begin
      col[k] := col[k] / a[k + k * n];
      for i := 0 to k - 1 do
        col[i] := col[i] - a[i + k * n] * col[k];
    end;
    for k := n - 1 downto 0 do
      if colPerm[k] <> k then
      begin
        t := col[k];
        col[k] := col[colPerm[k]];
        col[colPerm[k]] := t;
      end;
    for i := 0 to n - 1 do
      Result.Data[i + j * n] := col[i];
  end;
end;

function pdf_DET(const m: TMatrix): Double;
var
  f: TLUFactors;
begin
  MatrixArg(m, 'det');
  if m.Rows <> m.Cols then
    RaisePdfError('det', pmNotSquare);
  { a singular matrix has the determinant 0: it is never an error }
  LUFactor(f, m.Data, m.Rows);
  Result := LUDeterminant(f);
end;

{ The largest sum of the magnitudes along a column (ByColumns) or along a row. }
function LargestAbsSum(const m: TMatrix; ByColumns: Boolean): Double;
var
  i, j, lines, along: LongInt;
  s: Double;
begin
  if ByColumns then
  begin
    lines := m.Cols;
    along := m.Rows;
  end
  else
  begin
    lines := m.Rows;
    along := m.Cols;
  end;
  Result := 0;
  for i := 0 to lines - 1 do
  begin
    s := 0;
    for j := 0 to along - 1 do
      if ByColumns then
        s := s + Abs(m.Data[j + i * m.Rows])
      else
        s := s + Abs(m.Data[i + j * m.Rows]);
    if s > Result then
      Result := s;
  end;
end;

function pdf_NORM1(const m: TMatrix): Double;
begin
  MatrixArg(m, 'norm1');
  Result := LargestAbsSum(m, True);
end;

{ The Euclidean length of the elements, and the largest magnitude among them. }
function EuclideanLength(const v: TRealVector): Double;
var
  k: LongInt;
  s: Double;
begin
  s := 0;
  for k := 0 to High(v) do
    s := s + Sqr(v[k]);
  Result := CSqrt(s);
end;

function LargestMagnitude(const v: TRealVector): Double;
var
  k: LongInt;
begin
  Result := 0;
  for k := 0 to High(v) do
    if Abs(v[k]) > Result then
      Result := Abs(v[k]);
end;

function pdf_NORME(const m: TMatrix): Double;
begin
  MatrixArg(m, 'normE');
  Result := EuclideanLength(m.Data);
end;

function pdf_NORMINF(const m: TMatrix): Double;
begin
  MatrixArg(m, 'norminf');
  Result := LargestAbsSum(m, False);
end;

{ The largest singular value, by one-sided Jacobi rotations of the columns until they are
  orthogonal: the singular values are then the column lengths. }
function pdf_NORMSPECTR(const m: TMatrix): Double;
var
  a: TMatrix;
  r, c, i, p, q, sweep: LongInt;
  alpha, beta, gamma, zeta, t, cs, sn, x, y: Double;
  rotated: Boolean;
begin
  MatrixArg(m, 'normspectr');
  if (m.Rows = 0) or (m.Cols = 0) then
    Exit(0);
  { work on the orientation with fewer columns }
  if m.Cols > m.Rows then
    a := MatTranspose(m)
  else
  begin
    a := m;
    MatUnique(a);
  end;
  r := a.Rows;
  c := a.Cols;
  for sweep := 1 to 60 do
  begin
    rotated := False;
    for p := 0 to c - 2 do
      for q := p + 1 to c - 1 do
      begin
        alpha := 0;
        beta := 0;
        gamma := 0;
        for i := 0 to r - 1 do
        begin
          x := a.Data[i + p * r];
          y := a.Data[i + q * r];
          alpha := alpha + x * x;
          beta := beta + y * y;
          gamma := gamma + x * y;
        end;
        if (gamma = 0) or (Abs(gamma) <= 2.220446049250313E-16 * CSqrt(alpha * beta)) then
          Continue;
        rotated := True;
        zeta := (beta - alpha) / (2 * gamma);
        if zeta >= 0 then
          t := 1 / (zeta + CSqrt(1 + zeta * zeta))
        else
          t := -1 / (-zeta + CSqrt(1 + zeta * zeta));
        cs := 1 / CSqrt(1 + t * t);
        sn := cs * t;
        for i := 0 to r - 1 do
        begin
          x := a.Data[i + p * r];
          y := a.Data[i + q * r];
          a.Data[i + p * r] := cs * x - sn * y;
          a.Data[i + q * r] := sn * x + cs * y;
        end;
      end;
    if not rotated then
      Break;
  end;
  Result := 0;
  for p := 0 to c - 1 do
  begin
    alpha := 0;
    for i := 0 to r - 1 do
      alpha := alpha + Sqr(a.Data[i + p * r]);
    if CSqrt(alpha) > Result then
      Result := CSqrt(alpha);
  end;
end;

function pdf_NORM_M(const m: TMatrix): Double;
begin
  MatrixArg(m, 'norm_m');
  Result := CSqrt(Double(m.Rows) * Double(m.Cols)) * LargestMagnitude(m.Data);
end;

function pdf_VNORM1(const v: TMatrix): Double;
var
  k: LongInt;
begin
  VectorArg(v, 'vnorm1');
  Result := 0;
  for k := 0 to High(v.Data) do
    Result := Result + Abs(v.Data[k]);
end;

function pdf_VNORM2(const v: TMatrix): Double;
begin
  VectorArg(v, 'vnorm2');
  Result := EuclideanLength(v.Data);
end;

function pdf_VNORMINF(const v: TMatrix): Double;
begin
  VectorArg(v, 'vnorminf');
  Result := LargestMagnitude(v.Data);
end;

function pdf_ROW(const m: TMatrix; i: LongInt): TMatrix;
var
  j: LongInt;
begin
  MatrixArg(m, 'row');
  if (i < 1) or (i > m.Rows) then
    RaisePdfError('row', pmBadRowIndex);
  Result := NewMatrix(1, m.Cols, 'row');
  for j := 0 to m.Cols - 1 do
    Result.Data[j] := m.Data[(i - 1) + j * m.Rows];
end;

function pdf_COLUMN(const m: TMatrix; j: LongInt): TMatrix;
begin
  MatrixArg(m, 'column');
  if (j < 1) or (j > m.Cols) then
    RaisePdfError('column', pmBadColumnIndex);
  Result := NewMatrix(m.Rows, 1, 'column');
  if m.Rows > 0 then
    Move(m.Data[(j - 1) * m.Rows], Result.Data[0], m.Rows * SizeOf(Double));
end;

function pdf_SUBMATRIX(const m: TMatrix; i, j, r, c: LongInt): TMatrix;
var
  k, l: LongInt;
  si, sj: Int64;
begin
  MatrixArg(m, 'submatrix');
  if (i < 1) or (i > m.Rows) then
    RaisePdfError('submatrix', pmBadRowIndex);
  if (j < 1) or (j > m.Cols) then
    RaisePdfError('submatrix', pmBadColumnIndex);
  Result := NewMatrix(r, c, 'submatrix');
  { zeros where the window lies outside the source }
  for l := 1 to Result.Cols do
  begin
    sj := Int64(j) + l - 1;
    if sj > m.Cols then
      Break;
    for k := 1 to Result.Rows do
    begin
      si := Int64(i) + k - 1;
      if si > m.Rows then
        Break;
      Result.Data[(k - 1) + (l - 1) * Result.Rows] := m.Data[(si - 1) + (sj - 1) * m.Rows];
    end;
  end;
end;

function pdf_PUTROW(const m: TMatrix; i: LongInt; const v: TMatrix): TMatrix;
var
  j: LongInt;
begin
  MatrixArg(m, 'putrow');
  MatrixArg(v, 'putrow');
  if (v.Rows <> 1) or (v.Cols <> m.Cols) then
    RaisePdfError('putrow', pmSizesDiffer);
  if (i < 1) or (i > m.Rows) then
    RaisePdfError('putrow', pmBadRowIndex);
  Result := m;
  MatUnique(Result);
  for j := 0 to m.Cols - 1 do
    Result.Data[(i - 1) + j * m.Rows] := v.Data[j];
end;

function pdf_PUTCOLUMN(const m: TMatrix; j: LongInt; const v: TMatrix): TMatrix;
begin
  MatrixArg(m, 'PUTCOLUMN');
  VectorArg(v, 'PUTCOLUMN');
  if v.Rows <> m.Rows then
    RaisePdfError('PUTCOLUMN', pmSizesDiffer);
  if (j < 1) or (j > m.Cols) then
    RaisePdfError('PUTCOLUMN', pmBadColumnIndex);
  Result := m;
  MatUnique(Result);
  if m.Rows > 0 then
    Move(v.Data[0], Result.Data[(j - 1) * m.Rows], m.Rows * SizeOf(Double));
end;

function pdf_TRANSP(const m: TMatrix): TMatrix;
begin
  MatrixArg(m, 'matrix transposing');
  Result := MatTranspose(m);
end;

function pdf_TOSTRING(const m: TMatrix): string;
var
  i, j: LongInt;
begin
  Result := '"[';
  for i := 0 to m.Rows - 1 do
  begin
    if i > 0 then
      Result := Result + ';';
    for j := 0 to m.Cols - 1 do
    begin
      if j > 0 then
        Result := Result + ',';
      Result := Result + FormatReal(m.Data[i + j * m.Rows], ffGeneral, 8, 3);
    end;
  end;
  Result := Result + ']"';
end;

function MinMaxOf(const m: TMatrix; WantMin: Boolean): Double;
var
  i, j: LongInt;
  e: Double;
begin
  if Length(m.Data) = 0 then
  begin
    if WantMin then
      Exit(2147483647.0);
    Exit(-2147483647.0);
  end;
  { row by row, so that of equal elements the first in reading order is taken }
  Result := m.Data[0];
  for i := 0 to m.Rows - 1 do
    for j := 0 to m.Cols - 1 do
    begin
      e := m.Data[i + j * m.Rows];
      if (WantMin and (e < Result)) or (not WantMin and (e > Result)) then
        Result := e;
    end;
end;

function pdf_MIN(const m: TMatrix): Double;
begin
  Result := MinMaxOf(m, True);
end;

function pdf_MAX(const m: TMatrix): Double;
begin
  Result := MinMaxOf(m, False);
end;

function SumOf(const m: TMatrix): Double;
var
  i, j: LongInt;
begin
  Result := 0;
  for i := 0 to m.Rows - 1 do
    for j := 0 to m.Cols - 1 do
      Result := Result + m.Data[i + j * m.Rows];
end;

{ An empty matrix has no mean (0 / 0) and a 1 x 1 matrix no variance: both give NaN, which ISNAN
  sees. }
function pdf_SUM(const m: TMatrix): Double;
begin
  MatrixArg(m, 'sum');
  Result := SumOf(m);
end;

function pdf_MEAN(const m: TMatrix): Double;
begin
  MatrixArg(m, 'mean');
  Result := SumOf(m) / (Double(m.Rows) * Double(m.Cols));
end;

function pdf_VARIANCE(const m: TMatrix): Double;
var
  n, mean, s: Double;
  k: LongInt;
begin
  MatrixArg(m, 'variance');
  n := Double(m.Rows) * Double(m.Cols);
  mean := SumOf(m) / n;
  s := 0;
  for k := 0 to High(m.Data) do
    s := s + Sqr(m.Data[k] - mean);
  Result := s / (n - 1);
end;

{$I tqrt_mat_interpol.inc}
{$I tqrt_mat_files.inc}

end.
