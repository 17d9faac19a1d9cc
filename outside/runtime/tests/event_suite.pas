{ The event search inside one step, the restart rule and the queue of time events. The crossing
  functions are written here as functions of time, standing for a model evaluated on the dense
  output. }
program event_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Math, fpcunit, testregistry, consoletestrunner,
  tqrt_base, tqrt_event;

type
  TShape = (shLine, shTwoRoots, shTangent, shBounce, shPair);

  { z(t) of a few shapes; Calls counts the samples. }
  TFunctions = class
    Shape: TShape;
    Root: Double;
    Calls: Integer;
    procedure Sample(t: Double; var z, s: TRealVector);
  end;

  TSearchTest = class(TTestCase)
  private
    F: TFunctions;
    function Search(Op: Byte; Stored: Boolean; t0, t1: Double; out TEvent: Double): Boolean;
  protected
    procedure SetUp; override;
    procedure TearDown; override;
  published
    procedure ExactZeroAtASamplePoint;
    procedure TwoSignChangesInOneStep;
    procedure RootAtTheStepsEnd;
    procedure TangentIsNoCrossing;
    procedure BracketWithinTheTolerance;
    procedure NearbyRootsChangeTogether;
    procedure NoChangeNoEvent;
    procedure RestartedAgainstTheSign;
    procedure HeldRelationWaitsInItsZeroBand;
  end;

  TRestartTest = class(TTestCase)
  published
    procedure SignDecidesAwayFromZero;
    procedure RateDecidesAtZero;
    procedure ZeroScalesWithTheOperands;
  end;

  TQueueTest = class(TTestCase)
  published
    procedure EarliestFirst;
  end;

procedure TFunctions.Sample(t: Double; var z, s: TRealVector);
begin
  Inc(Calls);
  s[0] := 1;
  case Shape of
    shLine: z[0] := t - Root;
    { roots at Root and Root + 0.3: a function that goes and comes back inside one step }
    shTwoRoots: z[0] := -(t - Root) * (t - Root - 0.3);
    shTangent: z[0] := -Sqr(t - Root);
    { a ball's height, falling from 1: -h crosses zero at sqrt(2/9.81) }
    shBounce: z[0] := -(1 - 0.5 * 9.81 * t * t);
    shPair: ;
  end;
  if Shape = shPair then
  begin
    { three functions: roots at Root, Root + 1e-13 (the same instant) and Root + 0.1 }
    s[1] := 1;
    s[2] := 1;
    z[0] := t - Root;
    z[1] := t - Root - 1E-13;
    z[2] := t - Root - 0.1;
  end;
end;

procedure TSearchTest.SetUp;
begin
  F := TFunctions.Create;
end;

procedure TSearchTest.TearDown;
begin
  F.Free;
end;

function TSearchTest.Search(Op: Byte; Stored: Boolean; t0, t1: Double; out TEvent: Double): Boolean;
var
  finder: TCrossingSearch;
  changed: array of Boolean;
  stored_: array of Boolean;
begin
  finder := TCrossingSearch.Create([Op]);
  try
    SetLength(changed, 1);
    SetLength(stored_, 1);
    stored_[0] := Stored;
    Result := finder.Find(t0, t1, stored_, @F.Sample, TEvent, changed);
    if Result then
      AssertTrue('the relation changes', changed[0]);
  finally
    finder.Free;
  end;
end;

procedure TSearchTest.ExactZeroAtASamplePoint;
var
  t: Double;
begin
  { z = t - 0.5 is exactly zero at the second sample: a >= relation holds there, a > one right after }
  F.Shape := shLine;
  F.Root := 0.5;
  AssertTrue('non-strict', Search(roNonStrict, False, 0, 1, t));
  AssertEquals('at the zero itself', 0.5, t, 0);
  AssertTrue('strict', Search(roStrict, False, 0, 1, t));
  AssertTrue('just after the zero: ' + FloatToStr(t), (t >= 0.5) and (t - 0.5 <= EventTolerance(0.5)));
end;

procedure TSearchTest.TwoSignChangesInOneStep;
var
  t: Double;
begin
  { negative, positive between 0.3 and 0.6, negative again at the step's end: the end points alone
    see no change }
  F.Shape := shTwoRoots;
  F.Root := 0.3;
  AssertTrue('found', Search(roStrict, False, 0, 1, t));
  AssertEquals('the first root', 0.3, t, 1E-12);
end;

procedure TSearchTest.RootAtTheStepsEnd;
var
  t: Double;
begin
  F.Shape := shLine;
  F.Root := 1;
  AssertTrue('>= changes at the end', Search(roNonStrict, False, 0, 1, t));
  AssertEquals('at the end', 1, t, 0);
  AssertFalse('> only in the next step', Search(roStrict, False, 0, 1, t));
end;

procedure TSearchTest.TangentIsNoCrossing;
var
  t: Double;
begin
  F.Shape := shTangent;
  F.Root := 0.5;
  AssertFalse('touching zero from below is no crossing', Search(roStrict, False, 0, 1, t));
  F.Root := 0.37;
  AssertFalse('nor between the samples', Search(roStrict, False, 0, 1, t));
end;

procedure TSearchTest.BracketWithinTheTolerance;
var
  t, want: Double;
begin
  F.Shape := shBounce;
  want := Sqrt(2 / 9.81);
  F.Calls := 0;
  AssertTrue('found', Search(roStrict, False, 0, 0.5, t));
  AssertTrue('the new value holds at the event', t >= want);
  AssertEquals('within the bracket', want, t, 2 * EventTolerance(want));
  AssertTrue('a few dozen samples: ' + IntToStr(F.Calls), F.Calls <= 60);
end;

procedure TSearchTest.NearbyRootsChangeTogether;
var
  finder: TCrossingSearch;
  changed, stored: array of Boolean;
  t: Double;
begin
  F.Shape := shPair;
  F.Root := 0.42;
  finder := TCrossingSearch.Create([roStrict, roStrict, roStrict]);
  try
    SetLength(changed, 3);
    SetLength(stored, 3);
    AssertTrue(finder.Find(0, 1, stored, @F.Sample, t, changed));
    AssertEquals(0.42, t, 1E-12);
    AssertTrue('the earliest', changed[0]);
    AssertTrue('the one within ten brackets', changed[1]);
    AssertFalse('the later one waits for its own instant', changed[2]);
  finally
    finder.Free;
  end;
end;

procedure TSearchTest.NoChangeNoEvent;
var
  t: Double;
begin
  F.Shape := shLine;
  F.Root := 2;
  AssertFalse(Search(roStrict, False, 0, 1, t));
  AssertTrue('no time', IsNan(t));
  F.Root := -1;
  AssertFalse('true and staying so', Search(roStrict, True, 0, 1, t));
end;

procedure TSearchTest.RestartedAgainstTheSign;
var
  t: Double;
begin
  { the restart rule left the relation false where its function is already (just) positive: the
    search reports the change at once, at the step's start }
  F.Shape := shLine;
  F.Root := -1E-13;
  AssertTrue(Search(roStrict, False, 0, 1, t));
  AssertTrue('at the start: ' + FloatToStr(t), t <= 2 * EventTolerance(1));
end;

{ The restart rule chose the stored value against the sign, the function moving towards it: while
  the function stays numerically zero on the other side nothing changes; once it leaves the zero band
  on that side without having reached the stored one, the change is reported as such. }
procedure TSearchTest.HeldRelationWaitsInItsZeroBand;
var
  finder: TCrossingSearch;
  changed, stored: array of Boolean;
  t: Double;
begin
  F.Shape := shLine;
  F.Root := -1E-9;
  finder := TCrossingSearch.Create([roStrict]);
  try
    finder.AbsTol := 1E-8;
    finder.RelTol := 0;
    SetLength(changed, 1);
    SetLength(stored, 1);
    stored[0] := False;
    { z = t + 1e-9 stays below the band 1e-7 over the step }
    finder.Hold(0, True);
    AssertFalse('inside the band', finder.Find(0, 1E-8, stored, @F.Sample, t, changed));
    { and leaves it over the next }
    AssertTrue('out of the band', finder.Find(1E-8, 1, stored, @F.Sample, t, changed));
    AssertTrue('changed', changed[0]);
    AssertTrue('left while held', finder.LeftHeld);
    { not held, the same function is a change at once, and an ordinary one }
    finder.Hold(0, False);
    AssertTrue('not held', finder.Find(0, 1E-8, stored, @F.Sample, t, changed));
    AssertFalse('an ordinary change', finder.LeftHeld);
  finally
    finder.Free;
  end;
end;

procedure TRestartTest.SignDecidesAwayFromZero;
begin
  AssertTrue(RestartValue(roStrict, 0.5, 1, -1, False, 1E-8, 1E-6));
  AssertFalse(RestartValue(roStrict, -0.5, 1, 1, True, 1E-8, 1E-6));
  AssertTrue('a NaN keeps the value', RestartValue(roStrict, NaN, 1, 1, True, 1E-8, 1E-6));
end;

procedure TRestartTest.RateDecidesAtZero;
var
  before: Boolean;
begin
  for before := False to True do
  begin
    AssertTrue('rising', RestartValue(roStrict, 0, 1, 1E-9, before, 1E-8, 1E-6));
    AssertFalse('falling', RestartValue(roNonStrict, 1E-13, 1, -1E-9, before, 1E-8, 1E-6));
    AssertEquals('standing still keeps the value', before, RestartValue(roStrict, -1E-12, 1, 0, before, 1E-8, 1E-6));
  end;
end;

procedure TRestartTest.ZeroScalesWithTheOperands;
begin
  { 10 (AbsTol + RelTol s) }
  AssertTrue(NumericallyZero(9E-7, 10, 1E-8, 1E-8));
  AssertFalse(NumericallyZero(2E-6, 10, 1E-8, 1E-8));
  AssertTrue('operands of 1e6', NumericallyZero(5E-2, 1E6, 1E-8, 1E-8));
end;

procedure TQueueTest.EarliestFirst;
var
  q: TTimeQueue;
  times: array[0..7] of Double = (3, 1, 4, 1.5, 9, 2.5, 6, 0.5);
  k: Integer;
  last: Double;
begin
  q := TTimeQueue.Create;
  try
    for k := 0 to High(times) do
      q.Push(times[k], k, 0);
    AssertEquals(8, q.Count);
    last := -1;
    while not q.Empty do
    begin
      AssertTrue('in order', q.Top.Time >= last);
      last := q.Top.Time;
      AssertEquals('its id', times[q.Top.Id], q.Top.Time, 0);
      q.Pop;
    end;
    AssertEquals(9, last, 0);
  finally
    q.Free;
  end;
end;

var
  App: TTestRunner;
begin
  RegisterTest(TSearchTest);
  RegisterTest(TRestartTest);
  RegisterTest(TQueueTest);
  App := TTestRunner.Create(nil);
  App.Initialize;
  App.Run;
  App.Free;
end.
