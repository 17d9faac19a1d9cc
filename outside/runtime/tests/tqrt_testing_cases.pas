{ The cases of the predefined functions shared with the expression language's tests
  (testing/data/pdf_cases.txt): the reader of the table, and an evaluator of its expressions (calls
  over literals) through the runtime's own functions. }
unit tqrt_testing_cases;

{$mode objfpc}{$H+}

interface

uses
  SysUtils, tqrt_mat;

type
  TCaseKind = (ckInt, ckReal, ckBool, ckStr, ckMat);

  TCaseValue = record
    Kind: TCaseKind;
    I: LongInt;
    R: Double;
    B: Boolean;
    S: string;
    M: TMatrix;
  end;

  TPdfCase = record
    Line: Integer;
    Expression, Expected: string;
    Tolerance: Double;
  end;
  TPdfCases = array of TPdfCase;

  { A function of the table that the runtime does not provide. }
  ENotProvided = class(Exception);

const
  { The functions the runtime does not have: its code generator refuses the numerical methods in
    models, and DERIV in an equation is a derivative. }
  NotProvided: array[0..4] of string = ('INTEGRAL', 'ROOT', 'MINFUN', 'MAXFUN', 'DERIV');
  { The functions the evaluator calls. }
  Provided: array[0..62] of string = (
    'ABS', 'SIGN', 'SQRT', 'SIN', 'COS', 'TG', 'CTG', 'EXP', 'LN', 'LG', 'DEG', 'RAD', 'ARCSIN',
    'ARCCOS', 'ARCTG', 'ROUND', 'TRUNC', 'UNIFORM', 'NORMAL', 'EXPON', 'PI', 'SIZE', 'ZEROS', 'ONES',
    'EYE', 'SCALAR', 'SH', 'CH', 'TH', 'ARSH', 'ARCH', 'ARTH', 'INV', 'NORM1', 'NORME', 'NORMINF',
    'ROW', 'COLUMN', 'SUBMATRIX', 'NORMSPECTR', 'NORM_M', 'VNORM1', 'VNORM2', 'VNORMINF', 'LENGTH',
    'TOSTRING', 'MIN', 'MAX', 'MAINWINHANDLE', 'PUTROW', 'PUTCOLUMN', 'INTERPOL', 'VECTORFROMFILE',
    'MATRIXFROMFILE', 'DET', 'TRANSP', 'NAN', 'INFINITY', 'ISNAN', 'ISINFINITE', 'MEAN', 'VARIANCE',
    'SUM');

{ The cases of the file, $DATA replaced by DataFolder. }
function ReadPdfCases(const FileName, DataFolder: string): TPdfCases;
{ The value of an expression of the table. }
function EvaluateCase(const Expression: string): TCaseValue;
{ '' when Value is what the case expects, else what it is. }
function CaseMismatch(const C: TPdfCase; const Value: TCaseValue): string;
{ What lies between the first and the last double quote. }
function QuotedPart(const s: string): string;
{ The upper-case name of the function a case is about (the first name of its expression). }
function CaseFunction(const Expression: string): string;

implementation

uses
  Classes, Math, tqrt_base, tqrt_math, tqrt_text, tqrt_testing;

function QuotedPart(const s: string): string;
var
  b, e: Integer;
begin
  b := Pos('"', s);
  e := Length(s);
  while (e > 0) and (s[e] <> '"') do
    Dec(e);
  if (b = 0) or (e <= b) then
    Exit('');
  Result := Copy(s, b + 1, e - b - 1);
end;

function ReadPdfCases(const FileName, DataFolder: string): TPdfCases;
var
  lines: TStringList;
  k, n, bar, lastQuote, bar2: Integer;
  text, rest: string;
  c: TPdfCase;
begin
  Result := nil;
  n := 0;
  lines := ReadLines(FileName);
  try
    for k := 0 to lines.Count - 1 do
    begin
      text := Trim(lines[k]);
      if (text = '') or (text[1] = '#') then
        Continue;
      c.Line := k + 1;
      c.Tolerance := 1E-14;
      bar := Pos('|', text);
      c.Expression := Trim(Copy(text, 1, bar - 1));
      rest := Copy(text, bar + 1, Length(text));
      { a tolerance follows a second bar outside the expected text's quotes }
      lastQuote := Length(rest);
      while (lastQuote > 0) and (rest[lastQuote] <> '"') do
        Dec(lastQuote);
      bar2 := lastQuote + 1;
      while (bar2 <= Length(rest)) and (rest[bar2] <> '|') do
        Inc(bar2);
      if bar2 <= Length(rest) then
      begin
        if not ReadDecimalReal(Trim(Copy(rest, bar2 + 1, Length(rest))), c.Tolerance) then
          raise Exception.CreateFmt('line %d: bad tolerance', [c.Line]);
        rest := Copy(rest, 1, bar2 - 1);
      end;
      c.Expected := StringReplace(Trim(rest), '$DATA', DataFolder, [rfReplaceAll]);
      c.Expression := StringReplace(c.Expression, '$DATA', DataFolder, [rfReplaceAll]);
      SetLength(Result, n + 1);
      Result[n] := c;
      Inc(n);
    end;
  finally
    lines.Free;
  end;
end;

function CaseFunction(const Expression: string): string;
var
  k: Integer;
begin
  k := 1;
  while (k <= Length(Expression)) and (Expression[k] in ['A'..'Z', 'a'..'z', '0'..'9', '_']) do
    Inc(k);
  Result := UpperCase(Copy(Expression, 1, k - 1));
end;

{ --- The evaluator ------------------------------------------------------------------------------- }

type
  TCaseArgs = array of TCaseValue;

  TCaseParser = record
    Text: string;
    At: Integer;
  end;

function IntValue(i: LongInt): TCaseValue;
begin
  Result := Default(TCaseValue);
  Result.Kind := ckInt;
  Result.I := i;
end;

function RealValue(r: Double): TCaseValue;
begin
  Result := Default(TCaseValue);
  Result.Kind := ckReal;
  Result.R := r;
end;

function BoolValue(b: Boolean): TCaseValue;
begin
  Result := Default(TCaseValue);
  Result.Kind := ckBool;
  Result.B := b;
end;

function StrValue(const s: string): TCaseValue;
begin
  Result := Default(TCaseValue);
  Result.Kind := ckStr;
  Result.S := s;
end;

function MatValue(const m: TMatrix): TCaseValue;
begin
  Result := Default(TCaseValue);
  Result.Kind := ckMat;
  Result.M := m;
end;

function AsReal(const v: TCaseValue): Double;
begin
  case v.Kind of
    ckInt: Result := v.I;
    ckReal: Result := v.R;
  else
    raise Exception.Create('a number was expected');
  end;
end;

function AsInt(const v: TCaseValue): LongInt;
begin
  if v.Kind <> ckInt then
    raise Exception.Create('an integer was expected');
  Result := v.I;
end;

function AsMat(const v: TCaseValue): TMatrix;
begin
  if v.Kind <> ckMat then
    raise Exception.Create('a matrix was expected');
  Result := v.M;
end;

function AsStr(const v: TCaseValue): string;
begin
  if v.Kind <> ckStr then
    raise Exception.Create('a string was expected');
  Result := v.S;
end;

procedure SkipBlanks(var P: TCaseParser);
begin
  while (P.At <= Length(P.Text)) and (P.Text[P.At] = ' ') do
    Inc(P.At);
end;

function Peek(var P: TCaseParser): Char;
begin
  SkipBlanks(P);
  if P.At <= Length(P.Text) then
    Result := P.Text[P.At]
  else
    Result := #0;
end;

procedure Expect(var P: TCaseParser; c: Char);
begin
  if Peek(P) <> c then
    raise Exception.CreateFmt('"%s" expected at %d of %s', [c, P.At, P.Text]);
  Inc(P.At);
end;

function NumberText(var P: TCaseParser): string;
var
  b: Integer;
begin
  SkipBlanks(P);
  b := P.At;
  while (P.At <= Length(P.Text)) and (P.Text[P.At] in ['0'..'9', '.', 'e', 'E']) do
  begin
    if (P.Text[P.At] in ['e', 'E']) and (P.At < Length(P.Text)) and (P.Text[P.At + 1] in ['+', '-']) then
      Inc(P.At);
    Inc(P.At);
  end;
  Result := Copy(P.Text, b, P.At - b);
end;

function NumberValue(const s: string): TCaseValue;
var
  r: Double;
begin
  if not ReadDecimalReal(s, r) then
    raise Exception.Create('not a number: ' + s);
  if (Pos('.', s) = 0) and (Pos('e', LowerCase(s)) = 0) then
    Result := IntValue(LongInt(Trunc(r)))
  else
    Result := RealValue(r);
end;

function Negated(const v: TCaseValue): TCaseValue;
begin
  case v.Kind of
    ckInt: Result := IntValue(-v.I);
    ckReal: Result := RealValue(-v.R);
  else
    raise Exception.Create('a minus before no number');
  end;
end;

{ [a, b; c, d]: numbers, each with an optional minus }
function MatrixLiteral(var P: TCaseParser): TMatrix;
var
  elements: TRealVector;
  rows, cols, inRow, n: Integer;
  negative: Boolean;
  v: Double;
begin
  Expect(P, '[');
  elements := nil;
  n := 0;
  rows := 1;
  cols := -1;
  inRow := 0;
  while True do
  begin
    negative := Peek(P) = '-';
    if negative then
      Inc(P.At);
    v := AsReal(NumberValue(NumberText(P)));
    if negative then
      v := -v;
    SetLength(elements, n + 1);
    elements[n] := v;
    Inc(n);
    Inc(inRow);
    case Peek(P) of
      ',': Inc(P.At);
      ';', ']':
        begin
          if (cols >= 0) and (cols <> inRow) then
            raise Exception.Create('rows of different lengths in ' + P.Text);
          cols := inRow;
          inRow := 0;
          Inc(P.At);
          if P.Text[P.At - 1] = ']' then
            Break;
          Inc(rows);
        end;
    else
      raise Exception.Create('bad matrix in ' + P.Text);
    end;
  end;
  Result := MatrixOf(rows, cols, elements);
end;

function AllInts(const Args: TCaseArgs): Boolean;
var
  k: Integer;
begin
  for k := 0 to High(Args) do
    if Args[k].Kind <> ckInt then
      Exit(False);
  Result := True;
end;

function MinMax(const Args: TCaseArgs; WantMin: Boolean): TCaseValue;
var
  ints: array of LongInt;
  reals: array of Double;
  k: Integer;
begin
  if (Length(Args) > 0) and (Args[0].Kind = ckMat) then
  begin
    if WantMin then
      Exit(RealValue(pdf_MIN(Args[0].M)));
    Exit(RealValue(pdf_MAX(Args[0].M)));
  end;
  if AllInts(Args) then
  begin
    ints := nil;
    SetLength(ints, Length(Args));
    for k := 0 to High(Args) do
      ints[k] := Args[k].I;
    if WantMin then
      Exit(IntValue(pdf_MIN(ints)));
    Exit(IntValue(pdf_MAX(ints)));
  end;
  reals := nil;
  SetLength(reals, Length(Args));
  for k := 0 to High(Args) do
    reals[k] := AsReal(Args[k]);
  if WantMin then
    Result := RealValue(pdf_MIN(reals))
  else
    Result := RealValue(pdf_MAX(reals));
end;

function ToStringOf(const v: TCaseValue): string;
begin
  case v.Kind of
    ckInt: Result := pdf_TOSTRING(v.I);
    ckReal: Result := pdf_TOSTRING(v.R);
    ckBool: Result := pdf_TOSTRING(v.B);
    ckStr: Result := pdf_TOSTRING(v.S);
  else
    Result := pdf_TOSTRING(v.M);
  end;
end;

{ The arguments' count must be in Least..Most. }
procedure Count(const Args: TCaseArgs; Least, Most: Integer);
begin
  if (Length(Args) < Least) or (Length(Args) > Most) then
    raise Exception.CreateFmt('%d arguments', [Length(Args)]);
end;

function Call(const Name: string; const A: TCaseArgs): TCaseValue;

  function AR(k: Integer): Double; begin Result := AsReal(A[k]); end;
  function AI(k: Integer): LongInt; begin Result := AsInt(A[k]); end;
  function AM(k: Integer): TMatrix; begin Result := AsMat(A[k]); end;

begin
  case Name of
    'ABS': begin Count(A, 1, 1); Result := RealValue(pdf_ABS(AR(0))); end;
    'SIGN': begin Count(A, 1, 1); Result := IntValue(pdf_SIGN(AR(0))); end;
    'SQRT', 'LN', 'LG', 'ARCSIN', 'ARCCOS':
      begin
        Count(A, 1, 1);
        { an integer argument is written as one in the message }
        if A[0].Kind = ckInt then
          case Name of
            'SQRT': Result := RealValue(pdf_SQRT(A[0].I));
            'LN': Result := RealValue(pdf_LN(A[0].I));
            'LG': Result := RealValue(pdf_LG(A[0].I));
            'ARCSIN': Result := RealValue(pdf_ARCSIN(A[0].I));
          else
            Result := RealValue(pdf_ARCCOS(A[0].I));
          end
        else
          case Name of
            'SQRT': Result := RealValue(pdf_SQRT(AR(0)));
            'LN': Result := RealValue(pdf_LN(AR(0)));
            'LG': Result := RealValue(pdf_LG(AR(0)));
            'ARCSIN': Result := RealValue(pdf_ARCSIN(AR(0)));
          else
            Result := RealValue(pdf_ARCCOS(AR(0)));
          end;
      end;
    'SIN': begin Count(A, 1, 1); Result := RealValue(pdf_SIN(AR(0))); end;
    'COS': begin Count(A, 1, 1); Result := RealValue(pdf_COS(AR(0))); end;
    'TG': begin Count(A, 1, 1); Result := RealValue(pdf_TG(AR(0))); end;
    'CTG': begin Count(A, 1, 1); Result := RealValue(pdf_CTG(AR(0))); end;
    'EXP': begin Count(A, 1, 1); Result := RealValue(pdf_EXP(AR(0))); end;
    'DEG': begin Count(A, 1, 1); Result := RealValue(pdf_DEG(AR(0))); end;
    'RAD': begin Count(A, 1, 1); Result := RealValue(pdf_RAD(AR(0))); end;
    'ARCTG': begin Count(A, 1, 1); Result := RealValue(pdf_ARCTG(AR(0))); end;
    'ROUND': begin Count(A, 1, 1); Result := IntValue(pdf_ROUND(AR(0))); end;
    'TRUNC': begin Count(A, 1, 1); Result := IntValue(pdf_TRUNC(AR(0))); end;
    'UNIFORM': begin Count(A, 2, 2); Result := RealValue(pdf_UNIFORM(AR(0), AR(1))); end;
    'NORMAL': begin Count(A, 2, 2); Result := RealValue(pdf_NORMAL(AR(0), AR(1))); end;
    'EXPON': begin Count(A, 1, 1); Result := RealValue(pdf_EXPON(AR(0))); end;
    'PI': begin Count(A, 0, 0); Result := RealValue(pdf_PI); end;
    'SH': begin Count(A, 1, 1); Result := RealValue(pdf_SH(AR(0))); end;
    'CH': begin Count(A, 1, 1); Result := RealValue(pdf_CH(AR(0))); end;
    'TH': begin Count(A, 1, 1); Result := RealValue(pdf_TH(AR(0))); end;
    'ARSH': begin Count(A, 1, 1); Result := RealValue(pdf_ARSH(AR(0))); end;
    'ARCH': begin Count(A, 1, 1); Result := RealValue(pdf_ARCH(AR(0))); end;
    'ARTH': begin Count(A, 1, 1); Result := RealValue(pdf_ARTH(AR(0))); end;
    'LENGTH': begin Count(A, 1, 1); Result := IntValue(pdf_LENGTH(AsStr(A[0]))); end;
    'TOSTRING': begin Count(A, 1, 1); Result := StrValue(ToStringOf(A[0])); end;
    'MIN': Result := MinMax(A, True);
    'MAX': Result := MinMax(A, False);
    'MAINWINHANDLE': begin Count(A, 0, 0); Result := IntValue(pdf_MAINWINHANDLE); end;
    'NAN': begin Count(A, 0, 0); Result := RealValue(pdf_NAN); end;
    'INFINITY': begin Count(A, 0, 0); Result := RealValue(pdf_INFINITY); end;
    'ISNAN': begin Count(A, 1, 1); Result := BoolValue(pdf_ISNAN(AR(0))); end;
    'ISINFINITE': begin Count(A, 1, 1); Result := BoolValue(pdf_ISINFINITE(AR(0))); end;
    'SIZE':
      begin
        Count(A, 1, 2);
        if Length(A) = 1 then
          Result := IntValue(pdf_SIZE(AM(0)))
        else
          Result := IntValue(pdf_SIZE(AM(0), AI(1)));
      end;
    'ZEROS', 'ONES':
      begin
        Count(A, 1, 2);
        if Name = 'ZEROS' then
          if Length(A) = 1 then Result := MatValue(pdf_ZEROS(AI(0))) else Result := MatValue(pdf_ZEROS(AI(0), AI(1)))
        else if Length(A) = 1 then
          Result := MatValue(pdf_ONES(AI(0)))
        else
          Result := MatValue(pdf_ONES(AI(0), AI(1)));
      end;
    'EYE': begin Count(A, 1, 1); Result := MatValue(pdf_EYE(AI(0))); end;
    'SCALAR': begin Count(A, 2, 2); Result := RealValue(pdf_SCALAR(AM(0), AM(1))); end;
    'INV': begin Count(A, 1, 1); Result := MatValue(pdf_INV(AM(0))); end;
    'DET': begin Count(A, 1, 1); Result := RealValue(pdf_DET(AM(0))); end;
    'NORM1': begin Count(A, 1, 1); Result := RealValue(pdf_NORM1(AM(0))); end;
    'NORME': begin Count(A, 1, 1); Result := RealValue(pdf_NORME(AM(0))); end;
    'NORMINF': begin Count(A, 1, 1); Result := RealValue(pdf_NORMINF(AM(0))); end;
    'NORMSPECTR': begin Count(A, 1, 1); Result := RealValue(pdf_NORMSPECTR(AM(0))); end;
    'NORM_M': begin Count(A, 1, 1); Result := RealValue(pdf_NORM_M(AM(0))); end;
    'VNORM1': begin Count(A, 1, 1); Result := RealValue(pdf_VNORM1(AM(0))); end;
    'VNORM2': begin Count(A, 1, 1); Result := RealValue(pdf_VNORM2(AM(0))); end;
    'VNORMINF': begin Count(A, 1, 1); Result := RealValue(pdf_VNORMINF(AM(0))); end;
    'ROW': begin Count(A, 2, 2); Result := MatValue(pdf_ROW(AM(0), AI(1))); end;
    'COLUMN': begin Count(A, 2, 2); Result := MatValue(pdf_COLUMN(AM(0), AI(1))); end;
    'SUBMATRIX': begin Count(A, 5, 5); Result := MatValue(pdf_SUBMATRIX(AM(0), AI(1), AI(2), AI(3), AI(4))); end;
    'PUTROW': begin Count(A, 3, 3); Result := MatValue(pdf_PUTROW(AM(0), AI(1), AM(2))); end;
    'PUTCOLUMN': begin Count(A, 3, 3); Result := MatValue(pdf_PUTCOLUMN(AM(0), AI(1), AM(2))); end;
    'TRANSP': begin Count(A, 1, 1); Result := MatValue(pdf_TRANSP(AM(0))); end;
    'SUM': begin Count(A, 1, 1); Result := RealValue(pdf_SUM(AM(0))); end;
    'MEAN': begin Count(A, 1, 1); Result := RealValue(pdf_MEAN(AM(0))); end;
    'VARIANCE': begin Count(A, 1, 1); Result := RealValue(pdf_VARIANCE(AM(0))); end;
    'INTERPOL': begin Count(A, 3, 3); Result := RealValue(pdf_INTERPOL(AM(0), AM(1), AR(2))); end;
    'VECTORFROMFILE':
      begin
        Count(A, 1, 2);
        if Length(A) = 1 then
          Result := MatValue(pdf_VECTORFROMFILE(AsStr(A[0])))
        else if A[1].Kind = ckStr then
          Result := MatValue(pdf_VECTORFROMFILE(AsStr(A[0]), A[1].S))
        else
          Result := MatValue(pdf_VECTORFROMFILE(AsStr(A[0]), AI(1)));
      end;
    'MATRIXFROMFILE': begin Count(A, 1, 1); Result := MatValue(pdf_MATRIXFROMFILE(AsStr(A[0]))); end;
  else
    raise Exception.Create('the evaluator does not know ' + Name);
  end;
end;

function ParseValue(var P: TCaseParser): TCaseValue;
var
  c: Char;
  b: Integer;
  name: string;
  args: TCaseArgs;
begin
  c := Peek(P);
  case c of
    '-':
      begin
        Inc(P.At);
        Result := Negated(ParseValue(P));
      end;
    '0'..'9', '.': Result := NumberValue(NumberText(P));
    '"':
      begin
        Inc(P.At);
        b := P.At;
        while (P.At <= Length(P.Text)) and (P.Text[P.At] <> '"') do
          Inc(P.At);
        Result := StrValue(Copy(P.Text, b, P.At - b));
        Inc(P.At);
      end;
    '[': Result := MatValue(MatrixLiteral(P));
    'A'..'Z', 'a'..'z':
      begin
        b := P.At;
        while (P.At <= Length(P.Text)) and (P.Text[P.At] in ['A'..'Z', 'a'..'z', '0'..'9', '_']) do
          Inc(P.At);
        name := UpperCase(Copy(P.Text, b, P.At - b));
        if (name = 'TRUE') or (name = 'FALSE') then
          Exit(BoolValue(name = 'TRUE'));
        for b := 0 to High(NotProvided) do
          if name = NotProvided[b] then
            raise ENotProvided.Create(name);
        args := nil;
        if Peek(P) = '(' then
        begin
          Inc(P.At);
          if Peek(P) <> ')' then
            repeat
              SetLength(args, Length(args) + 1);
              args[High(args)] := ParseValue(P);
              if Peek(P) <> ',' then
                Break;
              Inc(P.At);
            until False;
          Expect(P, ')');
        end;
        Result := Call(name, args);
      end;
  else
    raise Exception.CreateFmt('cannot read "%s" at %d', [P.Text, P.At]);
  end;
end;

function EvaluateCase(const Expression: string): TCaseValue;
var
  p: TCaseParser;
begin
  p.Text := Expression;
  p.At := 1;
  Result := ParseValue(p);
  if Peek(p) <> #0 then
    raise Exception.Create('text after the expression: ' + Expression);
end;

{ --- Comparison ---------------------------------------------------------------------------------- }

function NumberOf(const s: string; out v: Double): Boolean;
begin
  Result := True;
  if s = 'nan' then
    v := NaN
  else if s = 'inf' then
    v := Infinity
  else if s = '-inf' then
    v := NegInfinity
  else
    Result := ReadDecimalReal(s, v);
end;

function CaseMismatch(const C: TPdfCase; const Value: TCaseValue): string;
var
  e, size, rest: string;
  want, lo, hi, got: Double;
  expectedMatrix: TCaseValue;
  i, j, sp: Integer;
begin
  e := C.Expected;
  case Value.Kind of
    ckMat:
      begin
        size := IntToStr(Value.M.Rows) + 'x' + IntToStr(Value.M.Cols);
        if Copy(e, 1, 6) = 'empty ' then
        begin
          if size = Copy(e, 7, Length(e)) then
            Exit('');
          Exit('a matrix of ' + size);
        end;
        if Copy(e, 1, 1) <> '[' then
          Exit('a matrix');
        expectedMatrix := EvaluateCase(e);
        if (expectedMatrix.M.Rows <> Value.M.Rows) or (expectedMatrix.M.Cols <> Value.M.Cols) then
          Exit('a matrix of ' + size);
        for i := 1 to Value.M.Rows do
          for j := 1 to Value.M.Cols do
            if not Near(MatGet(Value.M, i, j), MatGet(expectedMatrix.M, i, j), C.Tolerance) then
              Exit(Format('element (%d,%d) %s', [i, j, FloatToStr(MatGet(Value.M, i, j))]));
        Exit('');
      end;
    ckBool:
      begin
        if BoolToStr(Value.B, 'true', 'false') = e then
          Exit('');
        Exit(BoolToStr(Value.B, 'true', 'false'));
      end;
    ckStr:
      begin
        if '"' + Value.S + '"' = e then
          Exit('');
        Exit('"' + Value.S + '"');
      end;
  end;
  if Value.Kind = ckInt then
    got := Value.I
  else
    got := Value.R;
  Result := FormatReal(got, ffGeneral, 17, 0);
  if Copy(e, 1, 3) = 'in ' then
  begin
    rest := Trim(Copy(e, 4, Length(e)));
    sp := Pos(' ', rest);
    if ReadDecimalReal(Copy(rest, 1, sp - 1), lo) and ReadDecimalReal(Trim(Copy(rest, sp + 1, Length(rest))), hi) and
       (got >= lo) and (got <= hi) then
      Result := '';
    Exit;
  end;
  if NumberOf(e, want) and Near(got, want, C.Tolerance) then
    Result := '';
end;

end.
