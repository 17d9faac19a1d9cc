{ The random generator of the runtime against the same algorithm written in C++ (the test support),
  and the draws built on it. }
program rng_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, Math, fpcunit, testregistry, consoletestrunner,
  tqrt_rng, tqrt_math, tqrt_testing;

type
  TGeneratorTest = class(TTestCase)
  published
    procedure FirstOutputsAsTheReference;
    procedure SeedingStartsTheSequenceAgain;
    procedure DrawsStayInTheirRanges;
    procedure DrawsAreUniform;
  end;

procedure TGeneratorTest.FirstOutputsAsTheReference;
var
  lines, parts: TStringList;
  k, line: Integer;
  seed: QWord;
  own: TRngState;
begin
  lines := ReferenceLines('rng.txt');
  parts := TStringList.Create;
  try
    AssertTrue('reference seeds', lines.Count >= 3);
    parts.Delimiter := ' ';
    for line := 0 to lines.Count - 1 do
    begin
      parts.DelimitedText := lines[line];
      AssertEquals('fields of ' + lines[line], 17, parts.Count);
      seed := StrToQWord(parts[0]);
      RngSeed(seed);
      SeedState(own, seed);
      for k := 1 to 8 do
      begin
        AssertEquals(Format('seed %s, output %d', [parts[0], k]), parts[k], UIntToStr(RngNext));
        AssertEquals('a state of its own', parts[k], UIntToStr(NextOf(own)));
      end;
      RngSeed(seed);
      for k := 9 to 16 do
        AssertEquals(Format('seed %s, Random(1000000) %d', [parts[0], k - 8]), parts[k], IntToStr(Random(1000000)));
    end;
  finally
    parts.Free;
    lines.Free;
  end;
end;

procedure TGeneratorTest.SeedingStartsTheSequenceAgain;
var
  first: array[1..5] of QWord;
  k: Integer;
begin
  RngSeed(42);
  for k := 1 to 5 do
    first[k] := RngNext;
  RngSeed(43);
  AssertTrue('another seed, another sequence', RngNext <> first[1]);
  RngSeed(42);
  for k := 1 to 5 do
    AssertEquals(UIntToStr(first[k]), UIntToStr(RngNext));
end;

procedure TGeneratorTest.DrawsStayInTheirRanges;
var
  k: Integer;
  u: Double;
  r: LongInt;
begin
  RngSeed(1);
  for k := 1 to 100000 do
  begin
    u := Uniform01;
    AssertTrue('Uniform01 in [0, 1)', (u >= 0) and (u < 1));
    r := Random(7);
    AssertTrue('Random(7) in 0..6', (r >= 0) and (r <= 6));
    u := pdf_UNIFORM(-2, 3);
    AssertTrue('UNIFORM in [-2, 3)', (u >= -2) and (u < 3));
    u := pdf_NORMAL(1, 2);
    AssertTrue('NORMAL within six draws', Abs(u - 1) <= 2 * 1.4142135624 * 3);
    u := pdf_EXPON(0.5);
    AssertTrue('EXPON not negative', (u >= 0) and (u <= -Ln(1E-6) / 0.5 + 1E-9));
  end;
  AssertEquals('Random of no values', 0, Random(0));
  AssertEquals('Random of a negative count', 0, Random(-5));
end;

procedure TGeneratorTest.DrawsAreUniform;
const
  Cells = 10;
  Draws = 100000;
var
  counts: array[0..Cells - 1] of Integer;
  k: Integer;
  chi, expected, sum, sumSq, x: Double;
begin
  { chi-square over ten cells: 9 degrees of freedom, 27.9 is its 0.1 % bound }
  RngSeed(2024);
  for k := 0 to Cells - 1 do
    counts[k] := 0;
  for k := 1 to Draws do
    Inc(counts[Random(Cells)]);
  expected := Draws / Cells;
  chi := 0;
  for k := 0 to Cells - 1 do
    chi := chi + Sqr(counts[k] - expected) / expected;
  AssertTrue(Format('chi-square %.2f', [chi]), chi < 27.9);
  { NORMAL(m, s): mean m and deviation s (the sum of six draws has variance 1/2) }
  sum := 0;
  sumSq := 0;
  for k := 1 to Draws do
  begin
    x := pdf_NORMAL(3, 2);
    sum := sum + x;
    sumSq := sumSq + x * x;
  end;
  AssertTrue('NORMAL mean', Abs(sum / Draws - 3) < 0.03);
  AssertTrue('NORMAL deviation', Abs(Sqrt(sumSq / Draws - Sqr(sum / Draws)) - 2) < 0.03);
  sum := 0;
  for k := 1 to Draws do
    sum := sum + pdf_EXPON(4);
  AssertTrue('EXPON mean 1 / l', Abs(sum / Draws - 0.25) < 0.005);
end;

var
  App: TTestRunner;
begin
  RegisterTest(TGeneratorTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
