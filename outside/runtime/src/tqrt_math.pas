{ The scalar predefined functions of the modeling language, with the formulas, guards and messages the
  expression language of the environment uses for them, so that a model computes what the
  environment shows: pdf_<NAME> for each function, PowerOf for the "**" operator, the message table
  of the predefined functions and their argument errors.

  The elementary functions come from the C library: the processor's own instructions, which the
  Pascal system unit uses, lose digits near the multiples of pi (the tangent near pi/2 would be
  wrong in its fourth digit), and the environment computes with the C library too. }
unit tqrt_math;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base;

type
  { An error of a predefined function: the function's name, ": ", the message. }
  EPdfError = class(ETqrtError);

const
  PdfMessageCount = 18;
  PdfMessages: array[1..PdfMessageCount] of string = (
    'Операнд не является матрицей',
    'Операнд не является вектором',
    'Операнды имеют различную размерность',
    'Число столбцов первой матрицы не равно числу строк второй матрицы',
    'Неверный индекс строки',
    'Неверный индекс столбца',
    'Не найдена _MATHTQW.DLL',
    'Операнд должен быть квадратной матрицей',
    'Вырожденная матрица',
    'Матрица симметричная, но не положительно определенная',
    'Прерывание во время вычисления',
    'Корень не найден',
    'Аргумент за границами области определения табличной функции',
    'Файл не найден',
    'Колонка не найдена',
    'Неверный элемент таблицы',
    'Таблица содержит одинаковые строки',
    'Ошибка при записи в файл');

  pmNotMatrix = 1;
  pmNotVector = 2;
  pmSizesDiffer = 3;
  pmBadRowIndex = 5;
  pmBadColumnIndex = 6;
  pmNotSquare = 8;
  pmSingular = 9;
  pmOutsideTable = 13;
  pmFileNotFound = 14;
  pmColumnNotFound = 15;
  pmBadTableElement = 16;
  pmDuplicateRows = 17;

  { The message of a call the function cannot serve (SIZE of a dimension other than 1 and 2). }
  BadFunctionCallMessage = 'Неверное обращение к функции';

{ Raises EPdfError: name, ": ", text n, " ", extra; with n = 0 the name, ": " and the extra text. }
procedure RaisePdfError(const FunctionName: string; n: Integer; const Extra: string = '');
{ Raises the argument error of a function (its name in lower case) for a value written as text. }
procedure RaiseArgError(const FunctionName, ValueText: string);
{ A real as the argument error writes it (three decimals). }
function ArgText(x: Double): string;

{ The real power of the "**" operator: 0 for a base below 1E-323; a negative exponent gives 1 / p, or
  1E308 when p is below 1E-323. }
function PowerOf(Base, Exponent: Double): Double;

function pdf_ABS(x: Double): Double;
function pdf_SIGN(x: Double): LongInt;
function pdf_SQRT(x: Double): Double; overload;
function pdf_SQRT(x: LongInt): Double; overload;
function pdf_SIN(x: Double): Double;
function pdf_COS(x: Double): Double;
function pdf_TG(x: Double): Double;
function pdf_CTG(x: Double): Double;
function pdf_EXP(x: Double): Double;
function pdf_LN(x: Double): Double; overload;
function pdf_LN(x: LongInt): Double; overload;
function pdf_LG(x: Double): Double; overload;
function pdf_LG(x: LongInt): Double; overload;
function pdf_DEG(x: Double): Double;
function pdf_RAD(x: Double): Double;
function pdf_ARCSIN(x: Double): Double; overload;
function pdf_ARCSIN(x: LongInt): Double; overload;
function pdf_ARCCOS(x: Double): Double; overload;
function pdf_ARCCOS(x: LongInt): Double; overload;
function pdf_ARCTG(x: Double): Double;
function pdf_ROUND(x: Double): LongInt;
function pdf_TRUNC(x: Double): LongInt;
function pdf_UNIFORM(a, b: Double): Double;
function pdf_NORMAL(m, s: Double): Double;
function pdf_EXPON(l: Double): Double;
function pdf_PI: Double;
function pdf_SH(x: Double): Double;
function pdf_CH(x: Double): Double;
function pdf_TH(x: Double): Double;
function pdf_ARSH(x: Double): Double;
function pdf_ARCH(x: Double): Double;
function pdf_ARTH(x: Double): Double;
function pdf_LENGTH(const s: string): LongInt;
function pdf_TOSTRING(x: Double): string; overload;
function pdf_TOSTRING(x: LongInt): string; overload;
function pdf_TOSTRING(x: Boolean): string; overload;
function pdf_TOSTRING(const x: string): string; overload;
{ MIN and MAX of scalars: the least (greatest) argument, the first of equal ones; no arguments give
  2147483647 (-2147483647). }
function pdf_MIN(const x: array of Double): Double; overload;
function pdf_MIN(const x: array of LongInt): LongInt; overload;
function pdf_MAX(const x: array of Double): Double; overload;
function pdf_MAX(const x: array of LongInt): LongInt; overload;
function pdf_MAINWINHANDLE: LongInt;
function pdf_NAN: Double;
function pdf_INFINITY: Double;
function pdf_ISNAN(x: Double): Boolean;
function pdf_ISINFINITE(x: Double): Boolean;

{ The text TOSTRING puts between its double quotes, for a real (8 significant digits, at least 3
  exponent digits); trimmed. }
function RealValueText(x: Double): string;

{ The C library's functions (correctly rounded or within one unit of the last place). }
function CSin(x: Double): Double; cdecl; external 'm' name 'sin';
function CCos(x: Double): Double; cdecl; external 'm' name 'cos';
function CExp(x: Double): Double; cdecl; external 'm' name 'exp';
function CLog(x: Double): Double; cdecl; external 'm' name 'log';
function CAtan(x: Double): Double; cdecl; external 'm' name 'atan';
function CSqrt(x: Double): Double; cdecl; external 'm' name 'sqrt';

implementation

uses
  SysUtils, Math, tqrt_rng, tqrt_text;

const
  Tiny: Double = 1E-323;
  TinyDivisor: Double = 1E-322;
  HalfPi: Double = 1.5707963267948966;
  PiValue: Double = 3.14159265358979323846;
  StartMin = 2147483647;
  StartMax = -2147483647;

procedure RaisePdfError(const FunctionName: string; n: Integer; const Extra: string);
var
  m: string;
begin
  m := FunctionName + ': ';
  if (n >= 1) and (n <= PdfMessageCount) then
    m := m + PdfMessages[n] + ' ';
  raise EPdfError.Create(m + Extra);
end;

procedure RaiseArgError(const FunctionName, ValueText: string);
begin
  raise EPdfError.Create('Функция ' + FunctionName + ' не определена для значения аргумента ' + ValueText);
end;

function ArgText(x: Double): string;
begin
  Result := FormatReal(x, ffFixed, 8, 3);
end;

function PowerOf(Base, Exponent: Double): Double;
var
  p: Double;
begin
  if IsNan(Base) or (Base < Tiny) then { zero, negative, tiny, NaN }
    Exit(0);
  p := CExp(Abs(Exponent) * CLog(Base));
  if Exponent >= 0 then
    Exit(p);
  if Abs(p) < Tiny then
    Result := 1E308
  else
    Result := 1 / p;
end;

function pdf_ABS(x: Double): Double;
begin
  Result := Abs(x);
end;

function pdf_SIGN(x: Double): LongInt;
begin
  if x > 0 then
    Result := 1
  else if x < 0 then
    Result := -1
  else
    Result := 0;
end;

function SqrtOf(x: Double; const ValueText: string): Double;
begin
  if x < 0 then
    RaiseArgError('sqrt', ValueText);
  Result := CSqrt(x);
end;

function pdf_SQRT(x: Double): Double;
begin
  Result := SqrtOf(x, ArgText(x));
end;

function pdf_SQRT(x: LongInt): Double;
begin
  Result := SqrtOf(x, IntToStr(x));
end;

function pdf_SIN(x: Double): Double;
begin
  Result := CSin(x);
end;

function pdf_COS(x: Double): Double;
begin
  Result := CCos(x);
end;

{ A divisor of magnitude below the tiny limit is replaced by a tiny one of its sign (positive for 0),
  so TG and CTG never divide by zero. }
function Guarded(d: Double): Double;
begin
  if Abs(d) < Tiny then
  begin
    if (d <> 0) and (d < 0) then
      Exit(-TinyDivisor);
    Exit(TinyDivisor);
  end;
  Result := d;
end;

function pdf_TG(x: Double): Double;
begin
  Result := CSin(x) / Guarded(CCos(x));
end;

function pdf_CTG(x: Double): Double;
begin
  Result := CCos(x) / Guarded(CSin(x));
end;

function pdf_EXP(x: Double): Double;
begin
  Result := CExp(x);
end;

function LnOf(x: Double; const ValueText: string): Double;
begin
  if IsNan(x) or (x <= 0) then
    RaiseArgError('ln', ValueText);
  Result := CLog(x);
end;

function pdf_LN(x: Double): Double;
begin
  Result := LnOf(x, ArgText(x));
end;

function pdf_LN(x: LongInt): Double;
begin
  Result := LnOf(x, IntToStr(x));
end;

function LgOf(x: Double; const ValueText: string): Double;
begin
  if IsNan(x) or (x <= 0) then
    RaiseArgError('lg', ValueText);
  { Stored models were computed with this constant; keep it rather than the exact one. }
  Result := CLog(Max(x, Tiny)) * 0.43429448;
end;

function pdf_LG(x: Double): Double;
begin
  Result := LgOf(x, ArgText(x));
end;

function pdf_LG(x: LongInt): Double;
begin
  Result := LgOf(x, IntToStr(x));
end;

function pdf_DEG(x: Double): Double;
begin
  Result := x * 57.2957795130823;
end;

function pdf_RAD(x: Double): Double;
begin
  Result := x * 0.0174532925199433;
end;

function ArcsinOf(x: Double; const ValueText: string): Double;
begin
  if Abs(x) > 1.0 then
    RaiseArgError('arcsin', ValueText);
  if Abs(1 - x) < Tiny then
    Exit(HalfPi);
  if Abs(x + 1) < Tiny then
    Exit(-HalfPi);
  Result := CAtan(x / CSqrt(1 - x * x));
end;

function pdf_ARCSIN(x: Double): Double;
begin
  Result := ArcsinOf(x, ArgText(x));
end;

function pdf_ARCSIN(x: LongInt): Double;
begin
  Result := ArcsinOf(x, IntToStr(x));
end;

function ArccosOf(x: Double; const ValueText: string): Double;
var
  r: Double;
begin
  if Abs(x) > 1.0 then
    RaiseArgError('arccos', ValueText);
  if Abs(x) < Tiny then
    Exit(HalfPi);
  r := Abs(CAtan(CSqrt(1 - x * x) / x));
  if x >= 0 then
    Result := r
  else
    Result := PiValue - r;
end;

function pdf_ARCCOS(x: Double): Double;
begin
  Result := ArccosOf(x, ArgText(x));
end;

function pdf_ARCCOS(x: LongInt): Double;
begin
  Result := ArccosOf(x, IntToStr(x));
end;

function pdf_ARCTG(x: Double): Double;
begin
  Result := CAtan(x);
end;

{ ROUND and TRUNC give 32-bit integers: a NaN or a result outside that range is an argument error,
  never a wrapped number. }
function ToInt32(const FunctionName: string; x, r: Double): LongInt;
begin
  if IsNan(r) or (r < -2147483648.0) or (r > 2147483647.0) then
    RaiseArgError(FunctionName, ArgText(x));
  Result := LongInt(Trunc(r));
end;

{ The nearest integer of x, a half to the even neighbour, as a real. }
function RoundEven(x: Double): Double;
var
  f, d: Double;
begin
  if IsNan(x) or IsInfinite(x) or (Abs(x) >= 4503599627370496.0) then
    Exit(x); { already an integer (or no number) }
  f := Int(x);
  if f > x then
    f := f - 1;
  d := x - f;
  if (d > 0.5) or ((d = 0.5) and (Frac(f / 2) <> 0)) then
    f := f + 1;
  Result := f;
end;

function pdf_ROUND(x: Double): LongInt;
begin
  Result := ToInt32('round', x, RoundEven(x));
end;

function pdf_TRUNC(x: Double): LongInt;
var
  r: Double;
begin
  if IsNan(x) or IsInfinite(x) or (Abs(x) >= 4503599627370496.0) then
    r := x
  else
    r := Int(x);
  Result := ToInt32('trunc', x, r);
end;

function Draw: Double;
var
  r: Double;
begin
  r := Random(1000000);
  Result := r / 1000000;
end;

function pdf_UNIFORM(a, b: Double): Double;
begin
  Result := a + Draw * (b - a);
end;

function pdf_NORMAL(m, s: Double): Double;
var
  sum: Double;
  k: Integer;
begin
  sum := 0;
  for k := 1 to 6 do
    sum := sum + Draw;
  Result := m + s * 1.4142135624 * (sum - 3);
end;

function pdf_EXPON(l: Double): Double;
begin
  Result := -CLog(1 - Draw) / l;
end;

function pdf_PI: Double;
begin
  Result := PiValue;
end;

function pdf_SH(x: Double): Double;
begin
  Result := (CExp(x) - CExp(-x)) / 2;
end;

function pdf_CH(x: Double): Double;
begin
  Result := (CExp(x) + CExp(-x)) / 2;
end;

function pdf_TH(x: Double): Double;
begin
  Result := (CExp(x) - CExp(-x)) / (CExp(x) + CExp(-x));
  { beyond |x| of about 710 both exponentials overflow and the quotient is inf / inf: the limit }
  if IsNan(Result) and not IsNan(x) then
    if x > 0 then
      Result := 1
    else
      Result := -1;
end;

function pdf_ARSH(x: Double): Double;
var
  a: Double;
begin
  { The function is odd. Over a negative x the formula would subtract two nearly equal numbers in
    x + sqrt(x*x + 1), losing every digit below about -1E8. }
  a := Abs(x);
  Result := CLog(a + CSqrt(a * a + 1));
  if x < 0 then
    Result := -Result;
end;

function pdf_ARCH(x: Double): Double;
begin
  Result := CLog(x + CSqrt(x * x - 1));
end;

function pdf_ARTH(x: Double): Double;
begin
  if Abs(x) < 1 then
    Result := 0.5 * CLog((1 + x) / (1 - x))
  else if Abs(x) > 1 then
    Result := 0.5 * CLog((x + 1) / (x - 1))
  else
    Result := 1E308;
end;

function pdf_LENGTH(const s: string): LongInt;
var
  k: Integer;
begin
  { The user sees letters: count the characters of the UTF-8 text, not its bytes. }
  Result := 0;
  for k := 1 to Length(s) do
    if (Ord(s[k]) and $C0) <> $80 then
      Inc(Result);
end;

function RealValueText(x: Double): string;
begin
  Result := Trim(FormatReal(x, ffGeneral, 8, 3));
end;

function Quoted(const s: string): string;
begin
  Result := '"' + s + '"';
end;

function pdf_TOSTRING(x: Double): string;
begin
  Result := Quoted(RealValueText(x));
end;

function pdf_TOSTRING(x: LongInt): string;
begin
  Result := Quoted(IntToStr(x));
end;

function pdf_TOSTRING(x: Boolean): string;
begin
  if x then
    Result := Quoted('true')
  else
    Result := Quoted('false');
end;

function pdf_TOSTRING(const x: string): string;
begin
  Result := Quoted(Trim(x));
end;

{ The least (greatest) of x, the first of equal ones; none gives the start value. }
generic function MinMaxOf<T>(const x: array of T; WantMin: Boolean): T;
var
  k: Integer;
begin
  if Length(x) = 0 then
    if WantMin then
      Exit(StartMin)
    else
      Exit(StartMax);
  Result := x[0];
  for k := 1 to High(x) do
    if (WantMin and (x[k] < Result)) or (not WantMin and (x[k] > Result)) then
      Result := x[k];
end;

function pdf_MIN(const x: array of Double): Double;
begin
  Result := specialize MinMaxOf<Double>(x, True);
end;

function pdf_MIN(const x: array of LongInt): LongInt;
begin
  Result := specialize MinMaxOf<LongInt>(x, True);
end;

function pdf_MAX(const x: array of Double): Double;
begin
  Result := specialize MinMaxOf<Double>(x, False);
end;

function pdf_MAX(const x: array of LongInt): LongInt;
begin
  Result := specialize MinMaxOf<LongInt>(x, False);
end;

function pdf_MAINWINHANDLE: LongInt;
begin
  Result := MainWinHandle;
end;

function pdf_NAN: Double;
begin
  Result := NaN;
end;

function pdf_INFINITY: Double;
begin
  Result := Infinity;
end;

function pdf_ISNAN(x: Double): Boolean;
begin
  Result := IsNan(x);
end;

function pdf_ISINFINITE(x: Double): Boolean;
begin
  Result := IsInfinite(x);
end;

end.
