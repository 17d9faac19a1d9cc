{ Numbers as text, the way the expression language of the environment writes and reads them: reals
  in the general and fixed formats with "." as decimal separator, rounded from their exact binary
  value (ties to even), and reals read from the one form stored texts and table files use. The model
  program must give the same texts (TOSTRING, the argument in a message) as the environment. }
unit tqrt_text;

{$mode objfpc}{$H+}

interface

uses
  SysUtils;

{ The text of a real: ffGeneral (the shorter of fixed and scientific, Precision significant digits,
  no trailing zeros, at least Digits exponent digits), ffExponent, or ffFixed (Digits decimals; a
  number with more than Precision integer digits is written in the general format). NaN gives "NAN",
  the infinities "INF" and "-INF". }
function FormatReal(v: Double; Format: TFloatFormat; Precision, Digits: Integer): string;

{ The whole text as a real: an optional sign, then a digit or ".", "." as decimal separator and an
  optional exponent; no blanks, no "inf", "nan" or hex. A value beyond the range of doubles (too
  large, or too small to be told from 0) is no number. }
function ReadDecimalReal(const s: string; out v: Double): Boolean;

implementation

uses
  Math;

type
  { A natural number in limbs of base 10^9, least significant first. }
  TLimbs = array of LongWord;

const
  LimbBase = 1000000000;

procedure MulSmall(var a: TLimbs; m: LongWord);
var
  i: Integer;
  carry, p: QWord;
begin
  carry := 0;
  for i := 0 to High(a) do
  begin
    p := QWord(a[i]) * m + carry;
    a[i] := LongWord(p mod LimbBase);
    carry := p div LimbBase;
  end;
  while carry > 0 do
  begin
    SetLength(a, Length(a) + 1);
    a[High(a)] := LongWord(carry mod LimbBase);
    carry := carry div LimbBase;
  end;
end;

function LimbsText(const a: TLimbs): string;
var
  i: Integer;
  part: string;
begin
  Result := IntToStr(a[High(a)]);
  for i := High(a) - 1 downto 0 do
  begin
    part := IntToStr(a[i]);
    Result := Result + StringOfChar('0', 9 - Length(part)) + part;
  end;
end;

{ The exact decimal value of Mantissa x 2^E2 (Mantissa not 0, below 2^62): digits without leading or
  trailing zeros and the exponent E with the value = 0.digits x 10^E. }
procedure ExactBinaryDecimal(Mantissa: QWord; E2: Integer; out Digits: string; out Exponent: Integer);
var
  k, n: Integer;
  a: TLimbs;
begin
  SetLength(a, 3);
  a[0] := LongWord(Mantissa mod LimbBase);
  a[1] := LongWord((Mantissa div LimbBase) mod LimbBase);
  a[2] := LongWord(Mantissa div (QWord(LimbBase) * LimbBase));
  n := 3;
  while (n > 1) and (a[n - 1] = 0) do
    Dec(n);
  SetLength(a, n);
  if E2 >= 0 then
  begin
    k := E2;
    while k >= 29 do
    begin
      MulSmall(a, LongWord(1) shl 29);
      Dec(k, 29);
    end;
    if k > 0 then
      MulSmall(a, LongWord(1) shl k);
    Digits := LimbsText(a);
    Exponent := Length(Digits);
  end
  else
  begin
    { Mantissa x 2^E2 = Mantissa x 5^-E2 / 10^-E2 }
    k := -E2;
    while k >= 13 do
    begin
      MulSmall(a, 1220703125);
      Dec(k, 13);
    end;
    while k > 0 do
    begin
      MulSmall(a, 5);
      Dec(k);
    end;
    Digits := LimbsText(a);
    Exponent := Length(Digits) + E2;
  end;
  n := Length(Digits);
  while (n > 1) and (Digits[n] = '0') do
    Dec(n);
  SetLength(Digits, n);
end;

{ The binary parts of a positive finite double: v = Mantissa x 2^E2. }
procedure SplitDouble(v: Double; out Mantissa: QWord; out E2: Integer);
var
  bits: QWord;
begin
  bits := PQWord(@v)^;
  E2 := Integer((bits shr 52) and $7FF);
  Mantissa := bits and ((QWord(1) shl 52) - 1);
  if E2 = 0 then
    E2 := -1074
  else
  begin
    Mantissa := Mantissa or (QWord(1) shl 52);
    E2 := E2 - 1075;
  end;
end;

{ The exact decimal value of |v| (finite, not 0). }
procedure ExactDecimal(v: Double; out Digits: string; out Exponent: Integer);
var
  mantissa: QWord;
  e2: Integer;
begin
  SplitDouble(v, mantissa, e2);
  ExactBinaryDecimal(mantissa, e2, Digits, Exponent);
end;

{ Rounds the exact digits Exact (of 0.Exact x 10^Exponent) to their first Count digits (Count >= 1),
  ties to even; a carry out of the first digit adds one to Exponent. }
function RoundDigits(const Exact: string; Count: Integer; var Exponent: Integer): string;
var
  up: Boolean;
  k: Integer;
begin
  if Length(Exact) <= Count then
    Exit(Exact + StringOfChar('0', Count - Length(Exact)));
  Result := Copy(Exact, 1, Count);
  if Exact[Count + 1] > '5' then
    up := True
  else if Exact[Count + 1] < '5' then
    up := False
  else if Length(Exact) > Count + 1 then
    up := True { more digits follow the 5: above the tie }
  else
    up := Odd(Ord(Result[Count]) - Ord('0'));
  if not up then
    Exit;
  k := Count;
  while (k >= 1) and (Result[k] = '9') do
  begin
    Result[k] := '0';
    Dec(k);
  end;
  if k >= 1 then
    Result[k] := Chr(Ord(Result[k]) + 1)
  else
  begin
    Result := '1' + Copy(Result, 1, Count - 1);
    Inc(Exponent);
  end;
end;

{ |v| (finite, not 0) rounded to Count significant digits (at least 1), ties to even, as
  0.d1d2...dCount x 10^Exponent: Count digits, padded with zeros. }
procedure DecimalDigits(v: Double; Count: Integer; out Digits: string; out Exponent: Integer);
var
  exact: string;
begin
  ExactDecimal(Abs(v), exact, Exponent);
  Digits := RoundDigits(exact, Max(Count, 1), Exponent);
end;

{ The digits of |v| x 10^Decimals rounded to an integer (ties to even), without leading zeros: what
  the fixed format with that many decimals shows without its point. }
function ScaledDigits(v: Double; Decimals: Integer): string;
var
  exact: string;
  e, keep, k: Integer;
begin
  if v = 0 then
    Exit('0');
  ExactDecimal(Abs(v), exact, e);
  keep := e + Decimals;
  if keep < 0 then
    Exit('0');
  if keep = 0 then
  begin
    { |v| lies below one unit of the last decimal: it rounds to one unit only above half of it. }
    if (exact[1] > '5') or ((exact[1] = '5') and (Length(exact) > 1)) then
      Exit('1');
    Exit('0');
  end;
  Result := RoundDigits(exact, keep, e);
  { A carry made the number one digit longer; e grew with it. }
  if e + Decimals > keep then
    Result := Result + '0';
  k := 1;
  while (k < Length(Result)) and (Result[k] = '0') do
    Inc(k);
  Result := Copy(Result, k, Length(Result) - k + 1);
end;

function ExponentText(e: Integer; AlwaysSign: Boolean; MinDigits: Integer): string;
var
  n: string;
begin
  Result := 'E';
  if e < 0 then
    Result := Result + '-'
  else if AlwaysSign then
    Result := Result + '+';
  n := IntToStr(Abs(e));
  if Length(n) < MinDigits then
    n := StringOfChar('0', MinDigits - Length(n)) + n;
  Result := Result + n;
end;

procedure Decompose(m: Double; Sig: Integer; out Digits: string; out Exponent: Integer);
begin
  if m = 0 then
  begin
    Digits := StringOfChar('0', Sig);
    Exponent := 1;
  end
  else
    DecimalDigits(m, Sig, Digits, Exponent);
end;

function GeneralText(v: Double; Precision, Digits: Integer): string;
var
  d: string;
  e, n: Integer;
begin
  if v = 0 then
    Exit('0');
  Decompose(Abs(v), Precision, d, e);
  n := Length(d);
  while (n > 1) and (d[n] = '0') do
    Dec(n);
  SetLength(d, n);
  if v < 0 then
    Result := '-'
  else
    Result := '';
  if (e <= Precision) and (e >= -4) then
  begin
    if e <= 0 then
      Result := Result + '0.' + StringOfChar('0', -e) + d
    else if e >= n then
      Result := Result + d + StringOfChar('0', e - n)
    else
      Result := Result + Copy(d, 1, e) + '.' + Copy(d, e + 1, n - e);
    Exit;
  end;
  Result := Result + d[1];
  if n > 1 then
    Result := Result + '.' + Copy(d, 2, n - 1);
  Result := Result + ExponentText(e - 1, False, Digits);
end;

function ScientificText(v: Double; Precision, Digits: Integer): string;
var
  d: string;
  e: Integer;
begin
  Decompose(Abs(v), Precision, d, e);
  if v < 0 then
    Result := '-'
  else
    Result := '';
  Result := Result + d[1];
  if Length(d) > 1 then
    Result := Result + '.' + Copy(d, 2, Length(d) - 1);
  if v = 0 then
    e := 1;
  Result := Result + ExponentText(e - 1, True, Digits);
end;

{ Fixed with Digits decimals; False when the integer part needs more than Precision digits. }
function FixedText(v: Double; Precision, Digits: Integer; out Text: string): Boolean;
var
  m: Double;
  d, intPart, frac: string;
  e, k: Integer;
  zero: Boolean;
begin
  m := Abs(v);
  Decompose(m, Precision, d, e);
  if (m <> 0) and (e > Precision) then
    Exit(False);
  if (m = 0) or (e + Digits <= Precision) then
  begin
    { The rounding falls at the last decimal. }
    d := ScaledDigits(m, Digits);
    if Length(d) <= Digits then
      d := StringOfChar('0', Digits + 1 - Length(d)) + d;
    intPart := Copy(d, 1, Length(d) - Digits);
    frac := Copy(d, Length(d) - Digits + 1, Digits);
  end
  else
  begin
    { The rounding falls at the Precision-th significant digit; pad with zeros. }
    if e <= 0 then
    begin
      intPart := '0';
      frac := StringOfChar('0', -e) + d;
    end
    else
    begin
      intPart := Copy(d, 1, Min(e, Length(d)));
      if Length(intPart) < e then
        intPart := intPart + StringOfChar('0', e - Length(intPart));
      if Length(d) > e then
        frac := Copy(d, e + 1, Length(d) - e)
      else
        frac := '';
    end;
    frac := Copy(frac + StringOfChar('0', Digits), 1, Digits);
  end;
  Text := intPart;
  if Digits > 0 then
    Text := Text + '.' + frac;
  zero := True;
  for k := 1 to Length(Text) do
    if not (Text[k] in ['0', '.']) then
      zero := False;
  if (v < 0) and not zero then
    Text := '-' + Text;
  Result := True;
end;

function FormatReal(v: Double; Format: TFloatFormat; Precision, Digits: Integer): string;
begin
  if IsNan(v) then
    Exit('NAN');
  if IsInfinite(v) then
  begin
    if v < 0 then
      Exit('-INF');
    Exit('INF');
  end;
  Precision := EnsureRange(Precision, 1, 17);
  case Format of
    ffExponent:
      Result := ScientificText(v, Precision, EnsureRange(Digits, 0, 4));
    ffFixed, ffNumber, ffCurrency:
      if not FixedText(v, Precision, EnsureRange(Digits, 0, 18), Result) then
        Result := GeneralText(v, Precision, 0);
  else
    Result := GeneralText(v, Precision, EnsureRange(Digits, 0, 4));
  end;
end;

{ Compares 0.A x 10^EA with 0.B x 10^EB (digit strings without leading zeros, not empty). }
function CompareDecimals(const A: string; EA: Integer; const B: string; EB: Integer): Integer;
var
  k: Integer;
  ca, cb: Char;
begin
  if EA <> EB then
    Exit(Ord(EA > EB) * 2 - 1);
  for k := 1 to Max(Length(A), Length(B)) do
  begin
    if k <= Length(A) then ca := A[k] else ca := '0';
    if k <= Length(B) then cb := B[k] else cb := '0';
    if ca <> cb then
      Exit(Ord(ca > cb) * 2 - 1);
  end;
  Result := 0;
end;

{ The exact decimal of the point halfway between the positive doubles with bit patterns Bits and
  Bits + 1. }
procedure MidpointDecimal(Bits: QWord; out Digits: string; out Exponent: Integer);
var
  a, b: Double;
  ma, mb: QWord;
  ea, eb: Integer;
begin
  a := PDouble(@Bits)^;
  Inc(Bits);
  b := PDouble(@Bits)^;
  SplitDouble(a, ma, ea);
  SplitDouble(b, mb, eb);
  { Adjacent doubles differ in their exponents by at most one. }
  if ea < eb then
    mb := mb shl (eb - ea)
  else if eb < ea then
    ma := ma shl (ea - eb);
  ExactBinaryDecimal(ma + mb, Min(ea, eb) - 1, Digits, Exponent);
end;

{ The double nearest to 0.Digits x 10^Exponent (ties to even), starting from Guess, which lies within
  a few units of the last place: the system's reader may miss the nearest by one unit. }
function NearestDouble(Guess: Double; const Digits: string; Exponent: Integer): Double;
var
  bits: QWord;
  md: string;
  me, c, steps: Integer;
begin
  bits := PQWord(@Guess)^;
  for steps := 1 to 4 do
  begin
    if bits > 0 then
    begin
      MidpointDecimal(bits - 1, md, me);
      c := CompareDecimals(Digits, Exponent, md, me);
      if (c < 0) or ((c = 0) and Odd(bits)) then
      begin
        Dec(bits);
        Continue;
      end;
    end;
    if bits < $7FEFFFFFFFFFFFFF then
    begin
      MidpointDecimal(bits, md, me);
      c := CompareDecimals(Digits, Exponent, md, me);
      if (c > 0) or ((c = 0) and Odd(bits)) then
      begin
        Inc(bits);
        Continue;
      end;
    end;
    Break;
  end;
  Result := PDouble(@bits)^;
end;

{ The significant digits of a decimal text checked by ReadDecimalReal (without leading and trailing
  zeros; it holds a nonzero digit) and the exponent E with its magnitude = 0.digits x 10^E. }
procedure NormalDigits(const s: string; out Digits: string; out Exponent: Integer);
var
  i, n, pointAt, expValue: Integer;
  expNegative: Boolean;
begin
  Digits := '';
  n := Length(s);
  i := 1;
  if s[i] in ['+', '-'] then
    Inc(i);
  pointAt := -1;
  Exponent := 0;
  { Exponent counts the digits before the point, once the first nonzero digit has been seen. }
  while (i <= n) and (s[i] in ['0'..'9', '.']) do
  begin
    if s[i] = '.' then
      pointAt := Length(Digits)
    else if (Digits <> '') or (s[i] <> '0') then
    begin
      Digits := Digits + s[i];
      if pointAt < 0 then
        Inc(Exponent);
    end
    else if pointAt >= 0 then
      Dec(Exponent); { a zero after the point and before the first nonzero digit }
    Inc(i);
  end;
  expValue := 0;
  if (i <= n) and (s[i] in ['e', 'E']) then
  begin
    Inc(i);
    expNegative := (i <= n) and (s[i] = '-');
    if (i <= n) and (s[i] in ['+', '-']) then
      Inc(i);
    while (i <= n) and (s[i] in ['0'..'9']) do
    begin
      if expValue < 100000 then
        expValue := expValue * 10 + Ord(s[i]) - Ord('0');
      Inc(i);
    end;
    if expNegative then
      expValue := -expValue;
  end;
  Inc(Exponent, expValue);
  n := Length(Digits);
  while (n > 1) and (Digits[n] = '0') do
    Dec(n);
  SetLength(Digits, n);
end;

function ReadDecimalReal(const s: string; out v: Double): Boolean;
var
  i, n, code, exponent10: Integer;
  digits, nonzero, negative: Boolean;
  digitText: string;
begin
  v := 0;
  n := Length(s);
  i := 1;
  if (i <= n) and (s[i] in ['+', '-']) then
    Inc(i);
  if (i > n) or not (s[i] in ['0'..'9', '.']) then
    Exit(False);
  digits := False;
  nonzero := False;
  while (i <= n) and (s[i] in ['0'..'9']) do
  begin
    digits := True;
    if s[i] <> '0' then
      nonzero := True;
    Inc(i);
  end;
  if (i <= n) and (s[i] = '.') then
  begin
    Inc(i);
    while (i <= n) and (s[i] in ['0'..'9']) do
    begin
      digits := True;
      if s[i] <> '0' then
        nonzero := True;
      Inc(i);
    end;
  end;
  if not digits then
    Exit(False);
  if (i <= n) and (s[i] in ['e', 'E']) then
  begin
    Inc(i);
    if (i <= n) and (s[i] in ['+', '-']) then
      Inc(i);
    if (i > n) or not (s[i] in ['0'..'9']) then
      Exit(False);
    while (i <= n) and (s[i] in ['0'..'9']) do
      Inc(i);
  end;
  if i <= n then
    Exit(False);
  try
    Val(s, v, code);
  except
    on EMathError do
      Exit(False); { beyond the range, where the processor traps it }
  end;
  if code <> 0 then
    Exit(False);
  { Beyond the range of doubles: too large, or a nonzero value too small to be told from 0. }
  if IsInfinite(v) or IsNan(v) or (nonzero and (v = 0)) then
    Exit(False);
  if nonzero then
  begin
    NormalDigits(s, digitText, exponent10);
    negative := v < 0;
    v := NearestDouble(Abs(v), digitText, exponent10);
    if IsInfinite(v) then
      Exit(False);
    if negative then
      v := -v;
  end;
  Result := True;
end;

end.
