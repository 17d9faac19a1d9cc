{ The events of a run: where a relation on continuous values changes inside an accepted step, the
  value a relation takes at an event instant, and the queue of time events.

  A relation changes only where its crossing function z changes sign. After every accepted step the
  functions are sampled at a quarter, a half, three quarters and the end of the step on the dense
  output (the end points alone would miss a function that goes and comes back inside a step, as the
  height of a ball after a bounce does); the first quarter in which a relation no longer has its
  stored value is searched by the Illinois variant of regula falsi until its bracket is at most
  1e-12 max(1, |t|) wide, or the function is exactly zero with the new value. The event is at the
  bracket's right end, where the new value holds; the earliest over all relations wins, and every
  relation with a root up to ten brackets later changes at the same instant.

  At an event instant a relation takes the value of its function's sign; where the function is
  numerically zero (a ball restarted at height 0 with upward speed), the sign of its rate along the
  vector field decides, and where that is zero too it keeps the value it had. }
unit tqrt_event;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base;

type
  { The crossing functions z and the sizes s of their operands at time t, the model evaluated at its
    state there. }
  TCrossingSample = procedure(t: Double; var z, s: TRealVector) of object;

  TCrossingSearch = class
  private
    FN: Integer;
    FOps: array of Byte;
    FZLeft, FZ, FS, FZc: TRealVector;
    FDiffers, FHeld: array of Boolean;
    FLeftHeld: Boolean;
    FEvaluations: Int64;
    function Root(i: Integer; a, fa, b, fb: Double; Stored: Boolean; Sample: TCrossingSample): Double;
  public
    const
      { Samples per step, and how many brackets after the earliest root another root still changes
        its relation at the same instant. }
      SamplesPerStep = 4;
      Spread = 10;
      MaxIterations = 200;
    { Ops: how each relation follows from its function (roStrict, roNonStrict). }
    constructor Create(const Ops: array of Byte);
    { The earliest time in (t0, t1] at which a relation no longer has its Stored value (False when
      there is none), with Changed telling which relations change then. The model is left evaluated
      at some time of the step. }
    function Find(t0, t1: Double; const Stored: array of Boolean; Sample: TCrossingSample; out TEvent: Double;
      var Changed: array of Boolean): Boolean;
    { Relation i was restarted against its function's sign (numerically zero, moving towards the
      stored value): until a sample shows the function on the side of its stored value, samples that
      are still numerically zero on the other side are no change. Leaving the zero band on the other
      side without reaching the stored one is: LeftHeld then tells the run that the relation's next
      crossing lies closer than anything it can resolve (events accumulate there). }
    procedure Hold(i: Integer; Held: Boolean);
    { Whether the change Find reported is of a held relation leaving its zero band. }
    property LeftHeld: Boolean read FLeftHeld;
    property Count: Integer read FN;
  public
    { The tolerances of the integration, which tell what is numerically zero (none: exact zero). }
    AbsTol, RelTol: Double;
    { How often the functions were sampled. }
    property Evaluations: Int64 read FEvaluations;
  end;

{ The width to which the time of an event is bracketed. }
function EventTolerance(t: Double): Double;
{ |z| <= 10 (AbsTol + RelTol s): zero as far as the tolerances of the integration can tell. }
function NumericallyZero(z, s, AbsTol, RelTol: Double): Boolean;
{ The value of a relation at an event instant: as its function's sign tells, or, where the function
  is numerically zero, as the sign of its rate dz tells (Before where dz is zero or no number). }
function RestartValue(Op: Byte; z, s, dz: Double; Before: Boolean; AbsTol, RelTol: Double): Boolean;

type
  TTimeEvent = record
    Time: Double;
    Id: LongInt;
    Stamp: LongWord;
  end;

  { The time events to come, earliest first (a binary heap). An event is named by an id and a stamp;
    its owner tells whether it still stands (an AFTER timer is cancelled by a new stamp). }
  TTimeQueue = class
  private
    FItems: array of TTimeEvent;
    FCount: Integer;
    function Less(a, b: Integer): Boolean; inline;
    procedure Swap(a, b: Integer); inline;
  public
    procedure Push(t: Double; Id: LongInt; Stamp: LongWord);
    function Empty: Boolean;
    function Top: TTimeEvent;
    procedure Pop;
    procedure Clear;
    property Count: Integer read FCount;
  end;

implementation

uses
  Math;

function EventTolerance(t: Double): Double;
begin
  Result := 1E-12 * Max(1, Abs(t));
end;

function NumericallyZero(z, s, AbsTol, RelTol: Double): Boolean;
begin
  Result := Abs(z) <= 10 * (AbsTol + RelTol * Abs(s));
end;

function RestartValue(Op: Byte; z, s, dz: Double; Before: Boolean; AbsTol, RelTol: Double): Boolean;
begin
  if IsNan(z) then
    Exit(Before);
  if not NumericallyZero(z, s, AbsTol, RelTol) then
    Exit(RelationValue(Op, z));
  if IsNan(dz) or (dz = 0) then
    Result := Before
  else
    Result := dz > 0;
end;

{ --- The search ------------------------------------------------------------------------------------ }

constructor TCrossingSearch.Create(const Ops: array of Byte);
var
  k: Integer;
begin
  inherited Create;
  FN := Length(Ops);
  SetLength(FOps, FN);
  for k := 0 to FN - 1 do
    FOps[k] := Ops[k];
  SetLength(FZLeft, FN);
  SetLength(FZ, FN);
  SetLength(FS, FN);
  SetLength(FZc, FN);
  SetLength(FDiffers, FN);
  SetLength(FHeld, FN);
end;

procedure TCrossingSearch.Hold(i: Integer; Held: Boolean);
begin
  FHeld[i] := Held;
end;

function TCrossingSearch.Root(i: Integer; a, fa, b, fb: Double; Stored: Boolean; Sample: TCrossingSample): Double;
var
  iteration, side: Integer;
  c, fc: Double;
begin
  { [a, b]: the relation has its stored value at a (but for a restart whose value the rule chose
    against the sign) and the new one at b }
  side := 0;
  for iteration := 1 to MaxIterations do
  begin
    if b - a <= EventTolerance(b) then
      Break;
    if fb <> fa then
      c := b - fb * (b - a) / (fb - fa)
    else
      c := NaN;
    { outside the bracket (or on one of its ends, where one function value is exactly zero): halve it }
    if IsNan(c) or not (c > a) or not (c < b) then
      c := a + 0.5 * (b - a);
    Sample(c, FZc, FS);
    Inc(FEvaluations);
    fc := FZc[i];
    if RelationValue(FOps[i], fc) <> Stored then
    begin
      if fc = 0 then
        Exit(c);
      b := c;
      fb := fc;
      { the same end kept twice: its weight halved }
      if side = -1 then
        fa := fa / 2;
      side := -1;
    end
    else
    begin
      a := c;
      fa := fc;
      if side = 1 then
        fb := fb / 2;
      side := 1;
    end;
  end;
  Result := b;
end;

function TCrossingSearch.Find(t0, t1: Double; const Stored: array of Boolean; Sample: TCrossingSample;
  out TEvent: Double; var Changed: array of Boolean): Boolean;
var
  k, i: Integer;
  tLeft, tk, limit: Double;
  any, haveLeft, value: Boolean;
  roots: TRealVector;
begin
  TEvent := NaN;
  Result := False;
  FLeftHeld := False;
  if (FN = 0) or not (t1 > t0) then
    Exit;
  tLeft := t0;
  haveLeft := False;
  for k := 1 to SamplesPerStep do
  begin
    if k = SamplesPerStep then
      tk := t1
    else
      tk := t0 + (t1 - t0) * k / SamplesPerStep;
    Sample(tk, FZ, FS);
    Inc(FEvaluations);
    any := False;
    for i := 0 to FN - 1 do
    begin
      value := RelationValue(FOps[i], FZ[i]);
      if FHeld[i] then
        if value = Stored[i] then
          FHeld[i] := False
        else if NumericallyZero(FZ[i], FS[i], AbsTol, RelTol) then
          value := Stored[i];
      FDiffers[i] := value <> Stored[i];
      any := any or FDiffers[i];
    end;
    if any then
    begin
      if not haveLeft then
      begin
        Sample(tLeft, FZLeft, FS);
        Inc(FEvaluations);
      end;
      SetLength(roots, FN);
      { (Root samples into a vector of its own: FZ and FZLeft keep the bracket's ends) }
      for i := 0 to FN - 1 do
        if FDiffers[i] then
        begin
          roots[i] := Root(i, tLeft, FZLeft[i], tk, FZ[i], Stored[i], Sample);
          if not Result or (roots[i] < TEvent) then
            TEvent := roots[i];
          Result := True;
        end;
      limit := TEvent + Spread * EventTolerance(TEvent);
      for i := 0 to FN - 1 do
      begin
        Changed[i] := FDiffers[i] and (roots[i] <= limit);
        FLeftHeld := FLeftHeld or (Changed[i] and FHeld[i]);
      end;
      Exit;
    end;
    { the right end is the next quarter's left end }
    tLeft := tk;
    for i := 0 to FN - 1 do
      FZLeft[i] := FZ[i];
    haveLeft := True;
  end;
end;

{ --- Time events ----------------------------------------------------------------------------------- }

function TTimeQueue.Less(a, b: Integer): Boolean;
begin
  Result := FItems[a].Time < FItems[b].Time;
end;

procedure TTimeQueue.Swap(a, b: Integer);
var
  t: TTimeEvent;
begin
  t := FItems[a];
  FItems[a] := FItems[b];
  FItems[b] := t;
end;

procedure TTimeQueue.Push(t: Double; Id: LongInt; Stamp: LongWord);
var
  k, parent: Integer;
begin
  if FCount = Length(FItems) then
    SetLength(FItems, Max(16, 2 * FCount));
  FItems[FCount].Time := t;
  FItems[FCount].Id := Id;
  FItems[FCount].Stamp := Stamp;
  k := FCount;
  Inc(FCount);
  while k > 0 do
  begin
    parent := (k - 1) div 2;
    if not Less(k, parent) then
      Break;
    Swap(k, parent);
    k := parent;
  end;
end;

function TTimeQueue.Empty: Boolean;
begin
  Result := FCount = 0;
end;

function TTimeQueue.Top: TTimeEvent;
begin
  Result := FItems[0];
end;

procedure TTimeQueue.Pop;
var
  k, child: Integer;
begin
  if FCount = 0 then
    Exit;
  Dec(FCount);
  FItems[0] := FItems[FCount];
  k := 0;
  while True do
  begin
    child := 2 * k + 1;
    if child >= FCount then
      Break;
    if (child + 1 < FCount) and Less(child + 1, child) then
      Inc(child);
    if not Less(child, k) then
      Break;
    Swap(k, child);
    k := child;
  end;
end;

procedure TTimeQueue.Clear;
begin
  FCount := 0;
end;

end.
