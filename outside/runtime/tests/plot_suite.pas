{ The plot: ticks at steps of 1, 2 and 5 times a power of ten and their labels, and text in both
  fonts drawing the Cyrillic letters as letters, not as the "?" of a missing character. }
program plot_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, Math, fpcunit, testregistry,
  tqrt_plot, tqrt_testing;

type
  TPlotTest = class(TTestCase)
  published
    procedure TicksFallOnOneTwoFiveSteps;
    procedure TickLabelsKeepTheStepsDigits;
    procedure BothFontsDrawCyrillicLetters;
    procedure AFlatOrEmptyCurveStillDraws;
    procedure ALongRunKeepsEachBinsRangeInFewPoints;
  end;

var
  Scratch: string;

procedure TPlotTest.TicksFallOnOneTwoFiveSteps;
const
  { lo, hi, at most so many ticks; the step and the first tick }
  Cases: array[0..7] of array[0..4] of Double = (
    (0, 10, 6, 2, 0),
    (0, 10, 11, 1, 0),
    (0, 10, 3, 5, 0),
    (-0.37, 0.83, 7, 0.2, -0.2),
    (12.8, 13.1, 5, 0.1, 12.8),
    (0, 1E-7, 6, 2E-8, 0),
    (-480, 12, 10, 100, -400),
    (1000, 1000.000001, 4, 5E-7, 1000));
var
  failures: TFailures;
  k: Integer;
  step, first: Double;
begin
  failures := TFailures.Create;
  try
    for k := 0 to High(Cases) do
    begin
      NiceTicks(Cases[k][0], Cases[k][1], Round(Cases[k][2]), step, first);
      if not Near(step, Cases[k][3], 1E-12) or not Near(first, Cases[k][4], 1E-12) then
        failures.Add(Format('[%g, %g] at most %g: step %g first %g', [Cases[k][0], Cases[k][1], Cases[k][2], step,
          first]));
    end;
    failures.Check;
  finally
    failures.Free;
  end;
end;

procedure TPlotTest.TickLabelsKeepTheStepsDigits;
const
  Cases: array[0..5] of record V, Step: Double; Text: string; end = (
    (V: 0.4; Step: 0.2; Text: '0.4'),
    (V: 200; Step: 100; Text: '200'),
    (V: 1E-17; Step: 0.5; Text: '0.0'),
    (V: -2.5; Step: 0.5; Text: '-2.5'),
    (V: 0.00004; Step: 0.00002; Text: '4.00E-5'),
    (V: 3E7; Step: 1E7; Text: '3.00E+7'));
var
  failures: TFailures;
  k: Integer;
begin
  failures := TFailures.Create;
  try
    for k := 0 to High(Cases) do
      if TickText(Cases[k].V, Cases[k].Step) <> Cases[k].Text then
        failures.Add(Cases[k].Text + ': ' + TickText(Cases[k].V, Cases[k].Step));
    failures.Check;
  finally
    failures.Free;
  end;
end;

function FileText(const FileName: string): string;
var
  s: TFileStream;
begin
  s := TFileStream.Create(FileName, fmOpenRead);
  try
    SetLength(Result, s.Size);
    if s.Size > 0 then
      s.ReadBuffer(Result[1], s.Size);
  finally
    s.Free;
  end;
end;

{ One plot with a legend of that name, as a file's bytes. }
function Drawn(const Name, FileName: string; out Font: string): string;
var
  data: TPlotData;
  k: Integer;
begin
  data := TPlotData.Create([Name], 0, 10, 900);
  try
    for k := 0 to 100 do
      data.AddRow(k / 10, [Sin(k / 10)]);
    WritePlot(Scratch + FileName, 'plot', data, 300, 200, 0, 10, Font);
  finally
    data.Free;
  end;
  Result := FileText(Scratch + FileName);
end;

procedure TPlotTest.BothFontsDrawCyrillicLetters;
var
  pass: Integer;
  letters, questions, unknown, font: string;
begin
  for pass := 0 to 1 do
  begin
    if pass = 1 then
      PlotFontFile := '/nonexistent/font.ttf';
    letters := Drawn('Скорость', 'letters.png', font);
    if pass = 1 then
      AssertEquals('the built-in font', 'встроенный', font)
    else
      AssertTrue('FreeType: ' + font, Pos('FreeType', font) = 1);
    questions := Drawn('????????', 'questions.png', font);
    { a character neither font has is a "?" in the built-in one }
    unknown := Drawn(UTF8Encode(UnicodeString(#$4E2D#$6587)) + '??????', 'unknown.png', font);
    AssertTrue(font + ': Cyrillic letters drawn as "?"', letters <> questions);
    if pass = 1 then
      AssertTrue('a missing character is "?"', unknown = questions);
  end;
  PlotFontFile := '';
end;

procedure TPlotTest.AFlatOrEmptyCurveStillDraws;
var
  data: TPlotData;
  font: string;
begin
  data := TPlotData.Create(['x', 'y'], 0, 1, 300);
  try
    data.AddRow(0, [5, NaN]);
    data.AddRow(1, [5, NaN]);
    data.AddEvent(0.5);
    WritePlot(Scratch + 'flat.png', 'flat', data, 100, 100, 0, 1, font);
  finally
    data.Free;
  end;
  AssertTrue('written', Length(FileText(Scratch + 'flat.png')) > 100);
end;

{ 10^6 rows of a noisy signal with one spike and a gap: at most four points a bin, every bin's lowest
  and highest value kept (against a plain loop over the rows), times in order, the gap kept. }
procedure TPlotTest.ALongRunKeepsEachBinsRangeInFewPoints;
const
  Rows = 1000000;
  Bins = 300;
var
  data: TPlotData;
  lo, hi: array[0..Bins - 1] of Double;
  gotLo, gotHi: array[0..Bins - 1] of Double;
  k, b, gaps: Integer;
  t, v: Double;
begin
  for b := 0 to Bins - 1 do
  begin
    lo[b] := Infinity;
    hi[b] := -Infinity;
    gotLo[b] := Infinity;
    gotHi[b] := -Infinity;
  end;
  RandSeed := 7;
  data := TPlotData.Create(['x'], 0, 1, Bins);
  try
    for k := 0 to Rows - 1 do
    begin
      t := k / Rows;
      v := Sin(40 * t) + 0.1 * (Random - 0.5);
      if k = 123457 then
        v := 50;
      if (k >= 600000) and (k < 600100) then
        v := NaN;
      data.AddRow(t, [v]);
      if not IsNan(v) then
      begin
        b := Min(Bins - 1, Floor(t * Bins));
        lo[b] := Min(lo[b], v);
        hi[b] := Max(hi[b], v);
      end;
    end;
    AssertTrue('points: ' + IntToStr(data.Count), data.Count <= 4 * (Bins + 2));
    gaps := 0;
    with data.Curves[0] do
      for k := 0 to Count - 1 do
      begin
        if (k > 0) and (Times[k] < Times[k - 1]) then
          Fail('times out of order at ' + IntToStr(k));
        if IsNan(Values[k]) then
        begin
          Inc(gaps);
          Continue;
        end;
        b := Min(Bins - 1, Floor(Times[k] * Bins));
        gotLo[b] := Min(gotLo[b], Values[k]);
        gotHi[b] := Max(gotHi[b], Values[k]);
      end;
    AssertEquals('gaps', 1, gaps);
    for b := 0 to Bins - 1 do
      if (gotLo[b] <> lo[b]) or (gotHi[b] <> hi[b]) then
        Fail(Format('bin %d: [%g, %g] instead of [%g, %g]', [b, gotLo[b], gotHi[b], lo[b], hi[b]]));
  finally
    data.Free;
  end;
end;

begin
  Scratch := ScratchFolder('tqrt-plot');
  RegisterTest(TPlotTest);
  RunSuite(Scratch);
end.
