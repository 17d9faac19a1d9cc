{ The random generator of a model: xoshiro256** (Blackman and Vigna), its state seeded through
  splitmix64 so that any seed, 0 included, gives a good state. A run is reproducible: the same seed
  gives the same draws. }
unit tqrt_rng;

{$mode objfpc}{$H+}
{ The generator works modulo 2^64: its arithmetic wraps by design. }
{$Q-}{$R-}

interface

type
  TRngState = array[0..3] of QWord;

{ Seeds the generator of the model (seed 1 until a run seeds it). }
procedure RngSeed(Seed: QWord);
{ The next 64-bit output. }
function RngNext: QWord;
{ A draw of 0 .. n - 1 (0 for n below 1). }
function Random(n: LongInt): LongInt;
{ A draw of [0, 1) with 53 random bits. }
function Uniform01: Double;

{ The same algorithm over a state of one's own. }
procedure SeedState(var State: TRngState; Seed: QWord);
function NextOf(var State: TRngState): QWord;

implementation

var
  Generator: TRngState;

function SplitMix64(var x: QWord): QWord;
var
  z: QWord;
begin
  x := x + QWord($9E3779B97F4A7C15);
  z := x;
  z := (z xor (z shr 30)) * QWord($BF58476D1CE4E5B9);
  z := (z xor (z shr 27)) * QWord($94D049BB133111EB);
  Result := z xor (z shr 31);
end;

procedure SeedState(var State: TRngState; Seed: QWord);
var
  k: Integer;
begin
  for k := 0 to 3 do
    State[k] := SplitMix64(Seed);
end;

function NextOf(var State: TRngState): QWord;
var
  t: QWord;
begin
  Result := RolQWord(State[1] * 5, 7) * 9;
  t := State[1] shl 17;
  State[2] := State[2] xor State[0];
  State[3] := State[3] xor State[1];
  State[1] := State[1] xor State[2];
  State[0] := State[0] xor State[3];
  State[2] := State[2] xor t;
  State[3] := RolQWord(State[3], 45);
end;

procedure RngSeed(Seed: QWord);
begin
  SeedState(Generator, Seed);
end;

function RngNext: QWord;
begin
  Result := NextOf(Generator);
end;

function Uniform01: Double;
const
  TwoToMinus53: Double = 1.0 / 9007199254740992.0;
var
  top: Double;
begin
  top := RngNext shr 11; { 53 bits: exact }
  Result := top * TwoToMinus53;
end;

function Random(n: LongInt): LongInt;
var
  scaled: Double;
begin
  if n < 1 then
    Exit(0);
  { 53 random bits scaled to n values: exact, and n of at most 2^31 leaves no visible bias. }
  scaled := n;
  Result := Trunc(Uniform01 * scaled);
end;

initialization
  RngSeed(1);
end.
