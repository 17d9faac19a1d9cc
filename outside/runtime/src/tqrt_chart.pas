{ The behaviour charts of a running model, over the tables the generated units describe them by.

  Every chart instance is in one node at a time. At an event instant the charts take their
  transitions in microsteps: in each, every active chart selects at most one transition on the
  values at the start of the microstep (the first, in the order of priority, of those leaving its
  current state whose trigger has occurred and whose guard holds), then the selected ones fire
  chart by chart in the order of the instance tree; a chart whose activity was left by an outer
  transition in the same microstep does not fire. Then the next queued signal is delivered, the
  algebraic blocks are solved and the WHEN conditions taken as they are now; the microsteps go on
  until none fires and no signal waits, at most MaxMicrosteps of them (R3).

  Firing a transition: the source state is left (the states of the charts inside its activity
  first, innermost first; then its exit actions; its activity stops, its timers are cancelled), the
  transition's actions run, branch points are passed (the first branch whose guard holds, else the
  else branch; a probabilistic point draws its branch), and the target is entered (its entry time
  is now; its activity starts with its variables reset and the charts inside it started; then its
  entry actions; then the AFTER timers of the transitions leaving it are set and their WHEN
  conditions taken, so that a condition already true on entry does not fire). An inner transition
  runs only its actions.

  Triggers: WHEN c fires when c has become true since the last microstep; AFTER d when d has passed
  since the entry of its state (a time event); a signal in the microstep that delivers it; a guard
  without trigger whenever it holds; no trigger and no guard when the state is complete (at once
  for a state without activity, when the activity's chart is in a final state for a hybrid one,
  never for a continuous one). A triggered transition whose guard is false loses the occurrence. }
unit tqrt_chart;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base, tqrt_event;

type
  { A value a SEND passes to a signal's parameter. }
  TSignalArg = record
    Kind: Byte;
    R: Double;
    I: Int64;
    B: Boolean;
    S: string;
  end;
  TSignalArgs = array of TSignalArg;

  { Told of every transition that fires (for the events file). }
  TFiredEvent = procedure(Chart, Trans: LongInt) of object;

  TChartEngine = class
  private
    FD: TModelDescription;
    FEvaluate: TPlainProc;
    FCurrent: TIntVector;
    FEntry: TRealVector;
    FEpoch: array of LongWord;
    FEnteredIn: array of Int64;
    FFresh: array of Boolean;
    FCand, FCandNode: TIntVector;
    FCandEpoch: array of LongWord;
    FWhenPrev, FWhenCur: array of Boolean;
    FDue: TRealVector;
    FStamp: array of LongWord;
    FTimers: TTimeQueue;
    { Per activity: the charts that live inside it, in the order of the table. }
    FHeld: array of TIntVector;
    FQueueRoutes: TIntVector;
    FQueueArgs: array of TSignalArgs;
    FQueueHead, FQueueCount: Integer;
    FInstant: Int64;
    FMicrosteps, FFiredCount: Int64;
    FLastChart, FLastNode: LongInt;
    FFinished: Boolean;
    FOnFired: TFiredEvent;
    procedure StartChart(c: LongInt);
    procedure Follow(c, Target: LongInt);
    function ChooseBranch(c, n: LongInt): LongInt;
    procedure EnterNode(c, n: LongInt);
    procedure ExitNode(c: LongInt);
    procedure Fire(c, t: LongInt);
    function Select(c: LongInt): LongInt;
    function Enabled(t, n: LongInt): Boolean;
    procedure RetakeWhen(c: LongInt);
    function Deliver: LongInt;
    procedure Undeliver(Route: LongInt);
    procedure Fired(c, t: LongInt);
  public
    const
      MaxMicrosteps = 1000;
      MaxBranchChain = 100;
      { A sum of probabilities counts as above 1 beyond this. }
      ProbabilitySlack = 1E-9;
    { The engine over the description's tables; Evaluate solves the algebraic blocks. }
    constructor Create(const D: TModelDescription; Evaluate: TPlainProc);
    destructor Destroy; override;
    { The charts that are always active take their initial transitions, in order (those inside the
      activities they enter start with them). R10 when an initial transition cannot be taken. }
    procedure Start;
    { A new event instant begins. }
    procedure BeginInstant;
    { The microsteps of an event instant (R3 beyond MaxMicrosteps). }
    procedure Iterate;
    { The WHEN conditions of the states entered in this instant taken anew (after the relations
      took their values at its end). }
    procedure RetakeEntered;
    { The next AFTER timer to come (Infinity when none). }
    function NextTimeEvent: Double;
    { A SEND: the signal's values queued for the route. }
    procedure Send(Route: LongInt; const Args: array of TSignalArg);
    function Active(c: LongInt): Boolean;
    { The node chart c is in (-1 while it does not run). }
    function Current(c: LongInt): LongInt;
    function IsFinal(c: LongInt): Boolean;
    function LocalTime(c: LongInt): Double;
    { The root chart has reached a final state. }
    property Finished: Boolean read FFinished;
    property Microsteps: Int64 read FMicrosteps;
    property FiredCount: Int64 read FFiredCount;
    property OnFired: TFiredEvent read FOnFired write FOnFired;
    property Description: TModelDescription read FD;
  end;

var
  { The engine of the running model (what the generated units reach through the routines below). }
  Engine: TChartEngine = nil;

{ --- Called by the generated units ------------------------------------------------------------------ }
procedure SendSignal(Route: LongInt; const Args: array of TSignalArg);
function ArgR(x: Double): TSignalArg;
function ArgI(x: Int64): TSignalArg;
function ArgB(x: Boolean): TSignalArg;
function ArgS(const x: string): TSignalArg;
{ The time since chart c's state was entered; c = -1: since the start of the run. }
function LocalTimeOf(c: LongInt): Double;
{ Chart c is in a final state. }
function ChartFinal(c: LongInt): Boolean;

implementation

uses
  SysUtils, Math, tqrt_rng;

constructor TChartEngine.Create(const D: TModelDescription; Evaluate: TPlainProc);
var
  c, a, nc, nt, na: Integer;
begin
  inherited Create;
  FD := D;
  FEvaluate := Evaluate;
  nc := Length(FD.Charts);
  nt := Length(FD.Trans);
  na := Length(FD.Activities);
  SetLength(FCurrent, nc);
  SetLength(FEntry, nc);
  SetLength(FEpoch, nc);
  SetLength(FEnteredIn, nc);
  SetLength(FFresh, nc);
  SetLength(FCand, nc);
  SetLength(FCandNode, nc);
  SetLength(FCandEpoch, nc);
  for c := 0 to nc - 1 do
  begin
    FCurrent[c] := -1;
    FEnteredIn[c] := -1;
  end;
  SetLength(FWhenPrev, nt);
  SetLength(FWhenCur, nt);
  SetLength(FDue, nt);
  SetLength(FStamp, nt);
  for c := 0 to nt - 1 do
    FDue[c] := NaN;
  SetLength(FHeld, na);
  for c := 0 to nc - 1 do
  begin
    a := FD.Charts[c].Holder;
    if (a >= 0) and (a < na) then
    begin
      SetLength(FHeld[a], Length(FHeld[a]) + 1);
      FHeld[a][High(FHeld[a])] := c;
    end;
  end;
  FTimers := TTimeQueue.Create;
  FLastChart := -1;
  FLastNode := -1;
end;

destructor TChartEngine.Destroy;
begin
  FTimers.Free;
  inherited Destroy;
end;

function TChartEngine.Active(c: LongInt): Boolean;
var
  h: LongInt;
begin
  h := FD.Charts[c].Holder;
  Result := (FCurrent[c] >= 0) and ((h < 0) or ActOn[h]);
end;

function TChartEngine.Current(c: LongInt): LongInt;
begin
  Result := FCurrent[c];
end;

function TChartEngine.IsFinal(c: LongInt): Boolean;
begin
  Result := (c >= 0) and (c < Length(FCurrent)) and (FCurrent[c] >= 0) and (FD.Nodes[FCurrent[c]].Kind = ndFinal);
end;

function TChartEngine.LocalTime(c: LongInt): Double;
begin
  Result := SimTime - FEntry[c];
end;

procedure TChartEngine.Fired(c, t: LongInt);
begin
  Inc(FFiredCount);
  FLastChart := c;
  FLastNode := FD.Trans[t].From;
  if Assigned(FOnFired) then
    FOnFired(c, t);
end;

{ --- Starting, entering, leaving ----------------------------------------------------------------------- }

procedure TChartEngine.StartChart(c: LongInt);
var
  n, t, k: LongInt;
begin
  Inc(FEpoch[c]);
  n := FD.Charts[c].Initial;
  if n < 0 then
    RuntimeError(rmInitialGuard, SimTime, [FD.Charts[c].Name], FD.Charts[c].Name);
  FCurrent[c] := n;
  FEntry[c] := SimTime;
  t := -1;
  for k := FD.Nodes[n].FirstTrans to FD.Nodes[n].FirstTrans + FD.Nodes[n].TransCount - 1 do
    if (FD.Trans[k].Guard = nil) or FD.Trans[k].Guard() then
    begin
      t := k;
      Break;
    end;
  if t < 0 then
    RuntimeError(rmInitialGuard, SimTime, [FD.Charts[c].Name], FD.Charts[c].Name);
  Fired(c, t);
  if FD.Trans[t].Actions <> nil then
    FD.Trans[t].Actions();
  Follow(c, FD.Trans[t].To_);
end;

function TChartEngine.ChooseBranch(c, n: LongInt): LongInt;
var
  k, first, last, elseT: LongInt;
  p, sum, u, acc: Double;
  probs: TRealVector;
  path: string;
begin
  first := FD.Nodes[n].FirstTrans;
  last := first + FD.Nodes[n].TransCount - 1;
  path := FD.Charts[c].Name + '.' + FD.Nodes[n].Name;
  elseT := -1;
  if not FD.Nodes[n].Probabilistic then
  begin
    for k := first to last do
      if FD.Trans[k].IsElse then
      begin
        if elseT < 0 then
          elseT := k;
      end
      else if (FD.Trans[k].Guard = nil) or FD.Trans[k].Guard() then
        Exit(k);
    if elseT < 0 then
      RuntimeError(rmNoBranch, SimTime, [path], path);
    Exit(elseT);
  end;
  { probabilistic: the else branch takes what the others leave of 1; without one, the weights are
    made to sum to 1 }
  SetLength(probs, last - first + 1);
  sum := 0;
  for k := first to last do
  begin
    p := 0;
    if FD.Trans[k].IsElse then
    begin
      if elseT < 0 then
        elseT := k;
    end
    else if FD.Trans[k].Prob <> nil then
      p := FD.Trans[k].Prob();
    if IsNan(p) or (p < 0) then
      p := 0;
    probs[k - first] := p;
    sum := sum + p;
  end;
  if elseT >= 0 then
  begin
    if sum > 1 + ProbabilitySlack then
      RuntimeError(rmProbabilitySum, SimTime, [path], path);
    probs[elseT - first] := Max(0, 1 - sum);
    sum := sum + probs[elseT - first];
  end;
  if not (sum > 0) then
    RuntimeError(rmNoBranch, SimTime, [path], path);
  u := Uniform01 * sum;
  acc := 0;
  Result := -1;
  for k := first to last do
    if probs[k - first] > 0 then
    begin
      acc := acc + probs[k - first];
      Result := k;
      if u < acc then
        Exit;
    end;
end;

procedure TChartEngine.Follow(c, Target: LongInt);
var
  chain: Integer;
  b: LongInt;
begin
  chain := 0;
  while FD.Nodes[Target].Kind = ndBranch do
  begin
    FCurrent[c] := Target;
    Inc(chain);
    if chain > MaxBranchChain then
      RuntimeError(rmNoBranch, SimTime, [FD.Charts[c].Name + '.' + FD.Nodes[Target].Name],
        FD.Charts[c].Name + '.' + FD.Nodes[Target].Name);
    b := ChooseBranch(c, Target);
    Fired(c, b);
    if FD.Trans[b].Actions <> nil then
      FD.Trans[b].Actions();
    Target := FD.Trans[b].To_;
  end;
  EnterNode(c, Target);
end;

procedure TChartEngine.EnterNode(c, n: LongInt);
var
  a, k, h: LongInt;
  d: Double;
begin
  FCurrent[c] := n;
  FEntry[c] := SimTime;
  FEnteredIn[c] := FInstant;
  FFresh[c] := True;
  if (FD.Nodes[n].Kind = ndFinal) and FD.Charts[c].Root then
    FFinished := True;
  a := FD.Nodes[n].Activity;
  if a >= 0 then
  begin
    ActOn[a] := True;
    if FD.Activities[a].Activate <> nil then
      FD.Activities[a].Activate();
    for h in FHeld[a] do
      StartChart(h);
  end;
  if FD.Nodes[n].Entry <> nil then
    FD.Nodes[n].Entry();
  for k := FD.Nodes[n].FirstTrans to FD.Nodes[n].FirstTrans + FD.Nodes[n].TransCount - 1 do
  begin
    if FD.Trans[k].After <> nil then
    begin
      Inc(FStamp[k]);
      d := FD.Trans[k].After();
      if IsNan(d) then
        FDue[k] := NaN
      else
      begin
        FDue[k] := SimTime + Max(d, 0);
        if FDue[k] > SimTime then
          FTimers.Push(FDue[k], k, FStamp[k]);
      end;
    end;
    if FD.Trans[k].When <> nil then
      FWhenPrev[k] := FD.Trans[k].When();
  end;
end;

procedure TChartEngine.ExitNode(c: LongInt);
var
  n, a, k, h: LongInt;
begin
  n := FCurrent[c];
  a := FD.Nodes[n].Activity;
  if a >= 0 then
    for k := High(FHeld[a]) downto 0 do
    begin
      h := FHeld[a][k];
      if FCurrent[h] >= 0 then
      begin
        ExitNode(h);
        FCurrent[h] := -1;
        Inc(FEpoch[h]);
      end;
    end;
  if FD.Nodes[n].Exit_ <> nil then
    FD.Nodes[n].Exit_();
  if a >= 0 then
    ActOn[a] := False;
  for k := FD.Nodes[n].FirstTrans to FD.Nodes[n].FirstTrans + FD.Nodes[n].TransCount - 1 do
    if FD.Trans[k].After <> nil then
    begin
      FDue[k] := NaN;
      Inc(FStamp[k]);
    end;
end;

procedure TChartEngine.Fire(c, t: LongInt);
begin
  Fired(c, t);
  { the timer that made it fire is spent (an inner transition keeps its state's other timers) }
  if (FD.Trans[t].After <> nil) and not IsNan(FDue[t]) and (FDue[t] <= SimTime) then
  begin
    FDue[t] := NaN;
    Inc(FStamp[t]);
  end;
  if FD.Trans[t].Inner then
  begin
    if FD.Trans[t].Actions <> nil then
      FD.Trans[t].Actions();
    Exit;
  end;
  ExitNode(c);
  if FD.Trans[t].Actions <> nil then
    FD.Trans[t].Actions();
  Follow(c, FD.Trans[t].To_);
end;

procedure TChartEngine.Start;
var
  c: LongInt;
begin
  for c := 0 to High(FD.Charts) do
    if FD.Charts[c].Holder < 0 then
      StartChart(c);
end;

{ --- Microsteps --------------------------------------------------------------------------------------- }

function TChartEngine.Enabled(t, n: LongInt): Boolean;
var
  a, sc: LongInt;
  occurred, byTimer: Boolean;
begin
  if FD.Trans[t].IsElse then
    Exit(False);
  if (FD.Trans[t].When = nil) and (FD.Trans[t].After = nil) and (FD.Trans[t].Signal < 0) then
  begin
    if FD.Trans[t].Guard <> nil then
      Exit(FD.Trans[t].Guard());
    { completion }
    a := FD.Nodes[n].Activity;
    if a < 0 then
      Exit(True);
    sc := FD.Activities[a].SubChart;
    Exit(IsFinal(sc));
  end;
  occurred := (FD.Trans[t].When <> nil) and FWhenCur[t] and not FWhenPrev[t];
  byTimer := (FD.Trans[t].After <> nil) and not IsNan(FDue[t]) and (FDue[t] <= SimTime);
  occurred := occurred or byTimer or ((FD.Trans[t].Signal >= 0) and SigOn[FD.Trans[t].Signal]);
  if not occurred then
    Exit(False);
  if (FD.Trans[t].Guard <> nil) and not FD.Trans[t].Guard() then
  begin
    { the occurrence is lost }
    if byTimer then
    begin
      FDue[t] := NaN;
      Inc(FStamp[t]);
    end;
    Exit(False);
  end;
  Result := True;
end;

function TChartEngine.Select(c: LongInt): LongInt;
var
  n, k, first, last: LongInt;
begin
  n := FCurrent[c];
  FCandNode[c] := n;
  first := FD.Nodes[n].FirstTrans;
  last := first + FD.Nodes[n].TransCount - 1;
  for k := first to last do
    if FD.Trans[k].When <> nil then
      FWhenCur[k] := FD.Trans[k].When();
  for k := first to last do
    if Enabled(k, n) then
      Exit(k);
  Result := -1;
end;

procedure TChartEngine.RetakeWhen(c: LongInt);
var
  n, k: LongInt;
begin
  n := FCurrent[c];
  if n < 0 then
    Exit;
  for k := FD.Nodes[n].FirstTrans to FD.Nodes[n].FirstTrans + FD.Nodes[n].TransCount - 1 do
    if FD.Trans[k].When <> nil then
      FWhenPrev[k] := FD.Trans[k].When();
end;

function TChartEngine.Deliver: LongInt;
var
  route, k, sig, p, np: LongInt;
  args: TSignalArgs;
  slot: TSlotRef;
begin
  if FQueueHead >= FQueueCount then
    Exit(-1);
  route := FQueueRoutes[FQueueHead];
  args := FQueueArgs[FQueueHead];
  FQueueArgs[FQueueHead] := nil;
  Inc(FQueueHead);
  if FQueueHead = FQueueCount then
  begin
    FQueueHead := 0;
    FQueueCount := 0;
  end;
  for k := FD.Routes[route].First to FD.Routes[route].First + FD.Routes[route].Count - 1 do
  begin
    sig := FD.RouteTargets[k];
    SigOn[sig] := True;
    np := Min(FD.Signals[sig].ParamCount, Length(args));
    for p := 0 to np - 1 do
    begin
      slot := FD.SignalParams[FD.Signals[sig].FirstParam + p];
      case slot.Kind of
        skReal:
          if args[p].Kind = skInt then R[slot.Slot] := args[p].I else R[slot.Slot] := args[p].R;
        skInt:
          if args[p].Kind = skReal then Iv[slot.Slot] := Round(args[p].R) else Iv[slot.Slot] := args[p].I;
        skBool: Bv[slot.Slot] := args[p].B;
        skStr: Sv[slot.Slot] := args[p].S;
      end;
    end;
  end;
  Result := route;
end;

procedure TChartEngine.Undeliver(Route: LongInt);
var
  k: LongInt;
begin
  if Route < 0 then
    Exit;
  for k := FD.Routes[Route].First to FD.Routes[Route].First + FD.Routes[Route].Count - 1 do
    SigOn[FD.RouteTargets[k]] := False;
end;

procedure TChartEngine.Send(Route: LongInt; const Args: array of TSignalArg);
var
  k: Integer;
begin
  if (Route < 0) or (Route > High(FD.Routes)) then
    Exit;
  if FQueueCount = Length(FQueueRoutes) then
  begin
    SetLength(FQueueRoutes, Max(8, 2 * FQueueCount));
    SetLength(FQueueArgs, Length(FQueueRoutes));
  end;
  FQueueRoutes[FQueueCount] := Route;
  SetLength(FQueueArgs[FQueueCount], Length(Args));
  for k := 0 to High(Args) do
    FQueueArgs[FQueueCount][k] := Args[k];
  Inc(FQueueCount);
end;

procedure TChartEngine.BeginInstant;
begin
  Inc(FInstant);
end;

procedure TChartEngine.Iterate;
var
  c, k, steps: LongInt;
  route: LongInt;
  anyFired: Boolean;
  chart, state: string;
begin
  steps := 0;
  repeat
    route := Deliver;
    anyFired := False;
    for c := 0 to High(FD.Charts) do
    begin
      FCand[c] := -1;
      FCandNode[c] := -1;
      if Active(c) then
      begin
        FCand[c] := Select(c);
        FCandEpoch[c] := FEpoch[c];
      end;
    end;
    for c := 0 to High(FD.Charts) do
      if (FCand[c] >= 0) and Active(c) and (FEpoch[c] = FCandEpoch[c]) and (FCurrent[c] = FCandNode[c]) then
      begin
        Fire(c, FCand[c]);
        anyFired := True;
      end;
    Undeliver(route);
    FEvaluate();
    { the WHEN conditions as the selection saw them become the previous ones; the states entered
      meanwhile take theirs as they are now }
    for c := 0 to High(FD.Charts) do
      if FFresh[c] then
      begin
        FFresh[c] := False;
        RetakeWhen(c);
      end
      else if (FCandNode[c] >= 0) and (FCurrent[c] = FCandNode[c]) then
        for k := FD.Nodes[FCurrent[c]].FirstTrans to FD.Nodes[FCurrent[c]].FirstTrans +
            FD.Nodes[FCurrent[c]].TransCount - 1 do
          FWhenPrev[k] := FWhenCur[k];
    Inc(steps);
    Inc(FMicrosteps);
    if steps > MaxMicrosteps then
    begin
      chart := '';
      state := '';
      if FLastChart >= 0 then
        chart := FD.Charts[FLastChart].Name;
      if FLastNode >= 0 then
        state := FD.Nodes[FLastNode].Name;
      RuntimeError(rmEndlessTransitions, SimTime, [chart, state], chart);
    end;
  until not anyFired and (FQueueHead >= FQueueCount);
end;

procedure TChartEngine.RetakeEntered;
var
  c: LongInt;
begin
  for c := 0 to High(FD.Charts) do
    if (FEnteredIn[c] = FInstant) and Active(c) then
      RetakeWhen(c);
end;

function TChartEngine.NextTimeEvent: Double;
var
  e: TTimeEvent;
begin
  while not FTimers.Empty do
  begin
    e := FTimers.Top;
    if (e.Stamp <> FStamp[e.Id]) or IsNan(FDue[e.Id]) or (e.Time <= SimTime) then
    begin
      FTimers.Pop;
      Continue;
    end;
    Exit(e.Time);
  end;
  Result := Infinity;
end;

{ --- The generated units' routines ------------------------------------------------------------------- }

procedure SendSignal(Route: LongInt; const Args: array of TSignalArg);
begin
  if Engine <> nil then
    Engine.Send(Route, Args);
end;

function ArgR(x: Double): TSignalArg;
begin
  Result := Default(TSignalArg);
  Result.Kind := skReal;
  Result.R := x;
end;

function ArgI(x: Int64): TSignalArg;
begin
  Result := Default(TSignalArg);
  Result.Kind := skInt;
  Result.I := x;
end;

function ArgB(x: Boolean): TSignalArg;
begin
  Result := Default(TSignalArg);
  Result.Kind := skBool;
  Result.B := x;
end;

function ArgS(const x: string): TSignalArg;
begin
  Result := Default(TSignalArg);
  Result.Kind := skStr;
  Result.S := x;
end;

function LocalTimeOf(c: LongInt): Double;
begin
  if (c < 0) or (Engine = nil) then
    Result := SimTime - SimStart
  else
    Result := Engine.LocalTime(c);
end;

function ChartFinal(c: LongInt): Boolean;
begin
  Result := (Engine <> nil) and Engine.IsFinal(c);
end;

end.
