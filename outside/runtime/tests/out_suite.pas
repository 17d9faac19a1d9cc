{ The tables a run writes: reals exactly as C's "%.12g" writes them (exponents with a sign and two
  digits, "." whatever the locale), and a row with every kind of field. }
program out_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, fpcunit, testregistry,
  tqrt_out, tqrt_testing;

type
  TOutTest = class(TTestCase)
  published
    procedure RealsAreWrittenAsPercentTwelveG;
    procedure ARowHoldsEveryKindOfField;
  end;

var
  Scratch: string;

procedure TOutTest.RealsAreWrittenAsPercentTwelveG;
const
  Cases: array[0..9] of record V: Double; Text: string; end = (
    (V: 0; Text: '0'),
    (V: 0.1; Text: '0.1'),
    (V: 1 / 3; Text: '0.333333333333'),
    (V: -2.5; Text: '-2.5'),
    (V: 1E-5; Text: '1e-05'),
    (V: 7.0067E-5; Text: '7.0067e-05'),
    (V: 1E-4; Text: '0.0001'),
    (V: 123456789012; Text: '123456789012'),
    (V: 1234567890123; Text: '1.23456789012e+12'),
    (V: 1.5E-300; Text: '1.5e-300'));
var
  failures: TFailures;
  k: Integer;
begin
  failures := TFailures.Create;
  try
    for k := 0 to High(Cases) do
      if ResultText(Cases[k].V) <> Cases[k].Text then
        failures.Add(Cases[k].Text + ': ' + ResultText(Cases[k].V));
    failures.Check;
  finally
    failures.Free;
  end;
end;

procedure TOutTest.ARowHoldsEveryKindOfField;
var
  w: TResultsWriter;
  lines: TStringList;
begin
  w := TResultsWriter.Create(Scratch + 'r.csv', ['x', 'n', 'b', 'v[1]']);
  try
    w.BeginRow(0.5);
    w.AddReal(2E-6);
    w.AddInt(-3);
    w.AddBool(True);
    w.AddEmpty;
    w.EndRow;
  finally
    w.Free;
  end;
  lines := ReadLines(Scratch + 'r.csv');
  try
    AssertEquals('rows', 2, lines.Count);
    AssertEquals('header', 'time,x,n,b,v[1]', lines[0]);
    AssertEquals('row', '0.5,2e-06,-3,1,', lines[1]);
  finally
    lines.Free;
  end;
end;

begin
  Scratch := ScratchFolder('tqrt-out');
  RegisterTest(TOutTest);
  RunSuite(Scratch);
end.
