{ The chart engine over hand-written tables: priority by list order, else branches, chains of branch
  points, probabilities drawn from the seeded generator, the microstep limit, signals delivered one
  per microstep in the order they were sent, completion transitions, AFTER timers, WHEN as a rising
  edge, and the order of exit, transition and entry actions of nested charts. The actions write
  letters into a log. }
program chart_suite;

{$mode objfpc}{$H+}

uses
  SysUtils, Math, fpcunit, testregistry, consoletestrunner,
  tqrt_base, tqrt_rng, tqrt_chart;

var
  D: TModelDescription;
  Trail: string;
  { What the guards and conditions read. }
  X: Double;
  Flag: Boolean;
  Fired: string;

{ --- The tables ---------------------------------------------------------------------------------- }

procedure NewTables;
begin
  D := Default(TModelDescription);
  Trail := '';
  Fired := '';
  X := 0;
  Flag := False;
end;

function AddChart(const Name: string; Holder: LongInt = -1; Root: Boolean = False): LongInt;
begin
  Result := Length(D.Charts);
  SetLength(D.Charts, Result + 1);
  D.Charts[Result].Name := Name;
  D.Charts[Result].FirstNode := Length(D.Nodes);
  D.Charts[Result].NodeCount := 0;
  D.Charts[Result].Initial := -1;
  D.Charts[Result].Holder := Holder;
  D.Charts[Result].Root := Root;
end;

function AddNode(Chart: LongInt; Kind: Byte; const Name: string; Entry: TPlainProc = nil; Exit_: TPlainProc = nil): LongInt;
begin
  Result := Length(D.Nodes);
  SetLength(D.Nodes, Result + 1);
  D.Nodes[Result] := Default(TNodeDesc);
  D.Nodes[Result].Chart := Chart;
  D.Nodes[Result].Kind := Kind;
  D.Nodes[Result].Name := Name;
  D.Nodes[Result].Activity := -1;
  D.Nodes[Result].Entry := Entry;
  D.Nodes[Result].Exit_ := Exit_;
  Inc(D.Charts[Chart].NodeCount);
  if Kind = ndInitial then
    D.Charts[Chart].Initial := Result;
end;

function AddActivity(Node: LongInt; SubChart: LongInt = -1): LongInt;
begin
  Result := Length(D.Activities);
  SetLength(D.Activities, Result + 1);
  D.Activities[Result].Name := D.Nodes[Node].Name;
  D.Activities[Result].Node := Node;
  D.Activities[Result].Activate := nil;
  D.Activities[Result].SubChart := SubChart;
  D.Nodes[Node].Activity := Result;
end;

{ Transitions are added grouped by their source node, in the order of their priority. }
function AddTrans(From, To_: LongInt; const Name: string; Actions: TPlainProc = nil): LongInt;
begin
  Result := Length(D.Trans);
  SetLength(D.Trans, Result + 1);
  D.Trans[Result] := Default(TTransDesc);
  D.Trans[Result].Name := Name;
  D.Trans[Result].From := From;
  D.Trans[Result].To_ := To_;
  D.Trans[Result].Signal := -1;
  D.Trans[Result].Actions := Actions;
  if D.Nodes[From].TransCount = 0 then
    D.Nodes[From].FirstTrans := Result;
  Inc(D.Nodes[From].TransCount);
end;

function AddSignal(const Name: string): LongInt;
begin
  Result := Length(D.Signals);
  SetLength(D.Signals, Result + 1);
  D.Signals[Result].Name := Name;
  D.Signals[Result].FirstParam := Length(D.SignalParams);
  D.Signals[Result].ParamCount := 1;
  SetLength(D.SignalParams, Length(D.SignalParams) + 1);
  D.SignalParams[High(D.SignalParams)].Kind := skInt;
  D.SignalParams[High(D.SignalParams)].Slot := Result;
  { one route per signal, to itself }
  SetLength(D.Routes, Result + 1);
  D.Routes[Result].First := Length(D.RouteTargets);
  D.Routes[Result].Count := 1;
  SetLength(D.RouteTargets, Length(D.RouteTargets) + 1);
  D.RouteTargets[High(D.RouteTargets)] := Result;
end;

procedure Nothing;
begin
end;

type
  TFiredLog = class
    procedure Note(Chart, Trans: LongInt);
  end;

procedure TFiredLog.Note(Chart, Trans: LongInt);
begin
  Fired := Fired + D.Trans[Trans].Name + ' ';
end;

var
  FiredLog: TFiredLog;

{ An engine over the tables, the slots sized (one integer per signal parameter). }
function NewEngine: TChartEngine;
begin
  D.IntCount := Length(D.Signals);
  AllocateSlots(D);
  SimTime := 0;
  SimStart := 0;
  Result := TChartEngine.Create(D, @Nothing);
  Result.OnFired := @FiredLog.Note;
  Engine := Result;
end;

{ --- What the tables call ----------------------------------------------------------------------- }

function GTrue: Boolean; begin Result := True; end;
function GFalse: Boolean; begin Result := False; end;
function GFlag: Boolean; begin Result := Flag; end;
function XAbove1: Boolean; begin Result := X > 1; end;
function XAbove0: Boolean; begin Result := X > 0; end;
function P07: Double; begin Result := 0.7; end;
function P06: Double; begin Result := 0.6; end;
function P2: Double; begin Result := 2; end;
function One: Double; begin Result := 1; end;
function Half: Double; begin Result := 0.5; end;
procedure LogA; begin Trail := Trail + 'a'; end;
procedure LogB; begin Trail := Trail + 'b'; end;
procedure LogC; begin Trail := Trail + 'c'; end;
procedure LogE; begin Trail := Trail + 'e'; end;
procedure LogS; begin Trail := Trail + 's'; end;
procedure LogT; begin Trail := Trail + 't'; end;
procedure LogW; begin Trail := Trail + 'w'; end;
procedure LogX; begin Trail := Trail + 'x'; end;
procedure LogParam; begin Trail := Trail + IntToStr(Iv[0]) + IntToStr(Iv[1]); end;
procedure SendBoth;
begin
  SendSignal(0, [ArgI(1)]);
  SendSignal(1, [ArgI(2)]);
  { a signal no transition takes is lost }
  SendSignal(2, [ArgI(3)]);
end;
procedure GotFirst; begin Trail := Trail + 'f' + IntToStr(Iv[0]); end;
procedure GotSecond; begin Trail := Trail + 'g' + IntToStr(Iv[1]); end;

{ --- The tests ---------------------------------------------------------------------------------- }

type
  TChartTest = class(TTestCase)
  protected
    procedure SetUp; override;
    procedure TearDown; override;
    { Makes the engine over the tables and checks that starting it raises the runtime error. }
    procedure AssertStartRaises(const Why, Expected: string);
  published
    procedure FirstTransitionInListOrderFires;
    procedure BranchesByGuardThenElse;
    procedure BranchPointWithoutApplicableGuard;
    procedure ChainOfBranchPoints;
    procedure MicrostepLimit;
    procedure SignalsOnePerMicrostepInOrder;
    procedure CompletionOfAStateWithoutActivity;
    procedure CompletionWhenTheActivitysChartIsFinal;
    procedure ExitOrderOfNestedCharts;
    procedure ProbabilisticBranchesFromTheSeed;
    procedure ProbabilitiesAboveOne;
    procedure AfterTimers;
    procedure WhenIsARisingEdge;
    procedure InitialGuardMustHold;
    procedure RootChartsFinalStateEndsTheRun;
  end;

procedure TChartTest.SetUp;
begin
  NewTables;
end;

procedure TChartTest.TearDown;
begin
  FreeAndNil(Engine);
end;

procedure TChartTest.AssertStartRaises(const Why, Expected: string);
begin
  NewEngine;
  try
    Engine.Start;
    Fail(Why);
  except
    on E: ETqrtError do
      AssertEquals(Expected, E.Message);
  end;
end;

procedure TChartTest.FirstTransitionInListOrderFires;
var
  c, i, a, b, e: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A');
  b := AddNode(c, ndState, 'B', @LogB);
  e := AddNode(c, ndState, 'C', @LogC);
  AddTrans(i, a, '_InitTran');
  t := AddTrans(a, b, 'First');
  D.Trans[t].Guard := @GTrue;
  t := AddTrans(a, e, 'Second');
  D.Trans[t].Guard := @GTrue;
  NewEngine;
  Engine.Start;
  Engine.Iterate;
  AssertEquals('_InitTran First ', Fired);
  AssertEquals('b', Trail);
  AssertEquals(b, Engine.Current(c));
end;

procedure TChartTest.BranchesByGuardThenElse;
var
  c, i, s, n1, n2, n3: LongInt;
  t: LongInt;
  want: array[0..2] of string = ('a', 'b', 'c');
  values: array[0..2] of Double = (2, 0.5, -1);
  k: Integer;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  s := AddNode(c, ndBranch, 'Choose');
  n1 := AddNode(c, ndState, 'First');
  n2 := AddNode(c, ndState, 'Second');
  n3 := AddNode(c, ndState, 'Other');
  AddTrans(i, s, '_InitTran');
  { the else branch first in the list: it is taken only when no guard holds }
  t := AddTrans(s, n3, 'ToOther', @LogC);
  D.Trans[t].IsElse := True;
  t := AddTrans(s, n1, 'ToFirst', @LogA);
  D.Trans[t].Guard := @XAbove1;
  t := AddTrans(s, n2, 'ToSecond', @LogB);
  D.Trans[t].Guard := @XAbove0;
  for k := 0 to 2 do
  begin
    X := values[k];
    Trail := '';
    NewEngine;
    Engine.Start;
    AssertEquals('x = ' + FloatToStr(X), want[k], Trail);
    FreeAndNil(Engine);
  end;
end;

procedure TChartTest.BranchPointWithoutApplicableGuard;
var
  c, i, s, n1: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  s := AddNode(c, ndBranch, 'Choose');
  n1 := AddNode(c, ndState, 'First');
  AddTrans(i, s, '_InitTran');
  t := AddTrans(s, n1, 'ToFirst');
  D.Trans[t].Guard := @XAbove1;
  X := 0;
  AssertStartRaises('no branch may be taken',
    'Ни одна ветвь точки ветвления model.Choose не выполнима при t = 0');
end;

procedure TChartTest.ChainOfBranchPoints;
var
  c, i, s1, s2, b: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  s1 := AddNode(c, ndBranch, 'S1');
  s2 := AddNode(c, ndBranch, 'S2');
  b := AddNode(c, ndState, 'B', @LogE);
  AddTrans(i, s1, '_InitTran', @LogA);
  t := AddTrans(s1, s2, 'ToS2', @LogB);
  D.Trans[t].Guard := @GTrue;
  t := AddTrans(s2, b, 'ToB', @LogC);
  D.Trans[t].IsElse := True;
  NewEngine;
  Engine.Start;
  AssertEquals('every action on the way, then the entry', 'abce', Trail);
  AssertEquals('_InitTran ToS2 ToB ', Fired);
  AssertEquals(b, Engine.Current(c));
end;

procedure TChartTest.MicrostepLimit;
var
  c, i, a, b: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A');
  b := AddNode(c, ndState, 'B');
  AddTrans(i, a, '_InitTran');
  t := AddTrans(a, b, 'AB');
  D.Trans[t].Guard := @GTrue;
  t := AddTrans(b, a, 'BA');
  D.Trans[t].Guard := @GTrue;
  NewEngine;
  Engine.Start;
  try
    Engine.Iterate;
    Fail('two [true] guards both ways never settle');
  except
    on E: ETqrtError do
    begin
      AssertTrue(E.Message, Pos('Бесконечная цепочка переходов при t = 0 (карта model, состояние ', E.Message) = 1);
      AssertEquals(TChartEngine.MaxMicrosteps + 1, Engine.Microsteps);
    end;
  end;
end;

procedure TChartTest.SignalsOnePerMicrostepInOrder;
var
  c, i, a, r, ri, w: LongInt;
  t: LongInt;
begin
  AddSignal('s1');
  AddSignal('s2');
  AddSignal('lost');
  c := AddChart('model.snd');
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A');
  AddTrans(i, a, '_InitTran', @SendBoth);
  r := AddChart('model.rcv');
  ri := AddNode(r, ndInitial, '_InitState');
  w := AddNode(r, ndState, 'W');
  AddTrans(ri, w, '_InitTran');
  t := AddTrans(w, w, 'GotSecond', @GotSecond);
  D.Trans[t].Signal := 1;
  D.Trans[t].Inner := True;
  t := AddTrans(w, w, 'GotFirst', @GotFirst);
  D.Trans[t].Signal := 0;
  D.Trans[t].Inner := True;
  NewEngine;
  Engine.Start;
  AssertEquals('nothing is delivered before the microsteps', '', Trail);
  Engine.Iterate;
  { s1 then s2, each in a microstep of its own with its parameter; the lost one, a microstep that
    fires nothing }
  AssertEquals('f1g2', Trail);
  AssertEquals(3, Engine.Microsteps);
  AssertFalse('present only while delivered', SigOn[0] or SigOn[1] or SigOn[2]);
end;

procedure TChartTest.CompletionOfAStateWithoutActivity;
var
  c, i, a, b: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A', @LogA);
  b := AddNode(c, ndState, 'B', @LogB);
  AddTrans(i, a, '_InitTran');
  AddTrans(a, b, 'AB');
  NewEngine;
  Engine.Start;
  AssertEquals('entered, not yet complete', 'a', Trail);
  Engine.Iterate;
  AssertEquals('ab', Trail);
  AssertEquals(b, Engine.Current(c));
end;

procedure TChartTest.CompletionWhenTheActivitysChartIsFinal;
var
  c, i, s, tNode, sub, si, work, fin, act: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  s := AddNode(c, ndState, 'S');
  tNode := AddNode(c, ndState, 'T');
  AddTrans(i, s, '_InitTran');
  AddTrans(s, tNode, 'Done');
  act := AddActivity(s);
  sub := AddChart('model.S', act);
  D.Activities[act].SubChart := sub;
  si := AddNode(sub, ndInitial, '_InitState');
  work := AddNode(sub, ndState, 'Work');
  fin := AddNode(sub, ndFinal, '_FinalState');
  AddTrans(si, work, '_InitTran');
  t := AddTrans(work, fin, 'Finish');
  D.Trans[t].Guard := @GFlag;
  NewEngine;
  Engine.Start;
  Engine.Iterate;
  AssertEquals('the inner chart works: S is not complete', s, Engine.Current(c));
  AssertTrue(ActOn[act]);
  Flag := True;
  Engine.Iterate;
  AssertEquals('_InitTran _InitTran Finish Done ', Fired);
  AssertEquals(tNode, Engine.Current(c));
  AssertFalse('the activity stopped with its state', ActOn[act]);
  AssertEquals('the inner chart no longer runs', -1, Engine.Current(sub));
end;

procedure TChartTest.ExitOrderOfNestedCharts;
var
  c, i, s, tNode, sub, si, w, act: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  s := AddNode(c, ndState, 'S', nil, @LogS);
  tNode := AddNode(c, ndState, 'T', @LogE);
  AddTrans(i, s, '_InitTran');
  t := AddTrans(s, tNode, 'Leave', @LogT);
  D.Trans[t].Guard := @GFlag;
  act := AddActivity(s);
  sub := AddChart('model.S', act);
  D.Activities[act].SubChart := sub;
  si := AddNode(sub, ndInitial, '_InitState');
  w := AddNode(sub, ndState, 'W', @LogA, @LogW);
  AddTrans(si, w, '_InitTran');
  { the inner chart would go on too: the outer transition takes precedence }
  t := AddTrans(w, w, 'Again', @LogX);
  D.Trans[t].Guard := @GFlag;
  NewEngine;
  Engine.Start;
  AssertEquals('a', Trail);
  Flag := True;
  Trail := '';
  Engine.Iterate;
  AssertEquals('innermost exit, outer exit, actions, entry', 'wste', Trail);
end;

procedure TChartTest.ProbabilisticBranchesFromTheSeed;
var
  c, i, wait, p, h, tl: LongInt;
  t, k: LongInt;
  first, second: string;
  heads: Integer;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  wait := AddNode(c, ndState, 'Wait');
  p := AddNode(c, ndBranch, 'P');
  D.Nodes[p].Probabilistic := True;
  h := AddNode(c, ndState, 'Heads', @LogA);
  tl := AddNode(c, ndState, 'Tails', @LogB);
  AddTrans(i, wait, '_InitTran');
  t := AddTrans(wait, p, 'Toss');
  D.Trans[t].Guard := @GTrue;
  { weights 0.6 and 2 without an else branch: made to sum to 1 }
  t := AddTrans(p, h, 'H');
  D.Trans[t].Prob := @P06;
  t := AddTrans(p, tl, 'T');
  D.Trans[t].Prob := @P2;
  AddTrans(h, wait, 'HW');
  AddTrans(tl, wait, 'TW');
  for k := 1 to 2 do
  begin
    RngSeed(7);
    Trail := '';
    NewEngine;
    Engine.Start;
    try
      Engine.Iterate;
    except
      on ETqrtError do ;
    end;
    if k = 1 then first := Trail else second := Trail;
    FreeAndNil(Engine);
  end;
  AssertEquals('the same seed, the same branches', first, second);
  heads := 0;
  for k := 1 to Length(first) do
    if first[k] = 'a' then
      Inc(heads);
  { 500 draws until the microstep limit (a toss and a return each): 0.6 / 2.6 of them heads, within
    five deviations }
  AssertTrue(Format('heads %d of %d', [heads, Length(first)]),
    Abs(heads / Length(first) - 0.6 / 2.6) < 5 * Sqrt(0.23 * 0.77 / Length(first)));
  RngSeed(8);
  Trail := '';
  NewEngine;
  Engine.Start;
  try
    Engine.Iterate;
  except
    on ETqrtError do ;
  end;
  AssertTrue('another seed, other branches', Trail <> first);
end;

procedure TChartTest.ProbabilitiesAboveOne;
var
  c, i, p, h, tl: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  p := AddNode(c, ndBranch, 'P');
  D.Nodes[p].Probabilistic := True;
  h := AddNode(c, ndState, 'Heads');
  tl := AddNode(c, ndState, 'Tails');
  AddTrans(i, p, '_InitTran');
  t := AddTrans(p, h, 'H');
  D.Trans[t].Prob := @P07;
  t := AddTrans(p, h, 'H2');
  D.Trans[t].Prob := @P06;
  t := AddTrans(p, tl, 'Rest');
  D.Trans[t].IsElse := True;
  AssertStartRaises('0.7 + 0.6 beside an else branch',
    'Сумма вероятностей ветвления model.P больше 1 при t = 0');
end;

procedure TChartTest.AfterTimers;
var
  c, i, a, b: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A');
  b := AddNode(c, ndState, 'B');
  AddTrans(i, a, '_InitTran');
  t := AddTrans(a, b, 'AB', @LogA);
  D.Trans[t].After := @One;
  t := AddTrans(b, a, 'BA', @LogB);
  D.Trans[t].After := @Half;
  NewEngine;
  Engine.Start;
  Engine.Iterate;
  AssertEquals('A left after 1', 1, Engine.NextTimeEvent, 0);
  SimTime := 0.5;
  Engine.Iterate;
  AssertEquals('not yet', '', Trail);
  SimTime := 1;
  Engine.Iterate;
  AssertEquals('a', Trail);
  AssertEquals('B left half a time unit after its entry', 1.5, Engine.NextTimeEvent, 0);
  SimTime := 1.5;
  Engine.Iterate;
  AssertEquals('ab', Trail);
  AssertEquals(2.5, Engine.NextTimeEvent, 0);
end;

procedure TChartTest.WhenIsARisingEdge;
var
  c, i, a: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A');
  AddTrans(i, a, '_InitTran');
  t := AddTrans(a, a, 'Up', @LogA);
  D.Trans[t].When := @GFlag;
  D.Trans[t].Inner := True;
  Flag := True;
  NewEngine;
  Engine.Start;
  Engine.Iterate;
  AssertEquals('true on entry does not fire', '', Trail);
  Flag := False;
  Engine.Iterate;
  Flag := True;
  Engine.Iterate;
  AssertEquals('false, then true: once', 'a', Trail);
  Engine.Iterate;
  AssertEquals('staying true fires no more', 'a', Trail);
end;

procedure TChartTest.InitialGuardMustHold;
var
  c, i, a: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'A');
  t := AddTrans(i, a, '_InitTran');
  D.Trans[t].Guard := @GFalse;
  AssertStartRaises('the guard is false',
    'Условие начального перехода карты model ложно');
end;

procedure TChartTest.RootChartsFinalStateEndsTheRun;
var
  c, i, a, f: LongInt;
  t: LongInt;
begin
  c := AddChart('model', -1, True);
  i := AddNode(c, ndInitial, '_InitState');
  a := AddNode(c, ndState, 'Run');
  f := AddNode(c, ndFinal, '_FinalState');
  AddTrans(i, a, '_InitTran');
  t := AddTrans(a, f, 'Stop');
  D.Trans[t].Guard := @GFlag;
  NewEngine;
  Engine.Start;
  Engine.Iterate;
  AssertFalse(Engine.Finished);
  Flag := True;
  Engine.Iterate;
  AssertTrue(Engine.Finished);
  AssertTrue(ChartFinal(c));
end;

begin
  FiredLog := TFiredLog.Create;
  RegisterTest(TChartTest);
  with TTestRunner.Create(nil) do
  begin
    Initialize;
    Run;
    Free;
  end;
  FiredLog.Free;
end.
