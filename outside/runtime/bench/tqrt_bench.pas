{ What the runtime's benchmarks share: the repetition switch of the benchmarks of bench/, and the
  median of the repeated measurements. }
unit tqrt_bench;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base;

{ The --benchmark_repetitions=N switch (5 without it); the other switches are passed over. }
function Repetitions: Integer;
function Median(const v: TRealVector): Double;

implementation

uses
  SysUtils, Math;

function Median(const v: TRealVector): Double;
var
  s: TRealVector;
  i, j: Integer;
  t: Double;
begin
  s := Copy(v);
  for i := 1 to High(s) do
  begin
    t := s[i];
    j := i - 1;
    while (j >= 0) and (s[j] > t) do
    begin
      s[j + 1] := s[j];
      Dec(j);
    end;
    s[j + 1] := t;
  end;
  if Odd(Length(s)) then
    Result := s[Length(s) div 2]
  else
    Result := (s[Length(s) div 2 - 1] + s[Length(s) div 2]) / 2;
end;

function Repetitions: Integer;
var
  k: Integer;
  arg: string;
const
  Switch = '--benchmark_repetitions=';
begin
  Result := 5;
  for k := 1 to ParamCount do
  begin
    arg := ParamStr(k);
    if Copy(arg, 1, Length(Switch)) = Switch then
      Result := Max(1, StrToIntDef(Copy(arg, Length(Switch) + 1, Length(arg)), 5));
  end;
end;

end.
