{ DELAY(x, tau): the value x had at t - tau. The run keeps samples of every delayed variable, eight
  per accepted step (from the dense output) and both sides of every event, as far back as the
  longest delay asked for, and interpolates cubically through the four samples nearest the time
  asked for (linearly next to an event, where two samples share their time). Before the start of
  the run x had its initial value. The run limits its steps to the shortest delay asked for, so that
  the time asked for never lies inside the step being taken. }
unit tqrt_delay;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base, tqrt_mat;

type
  TDelayLine = class
  private
    FSlot, FSize: LongInt;
    FTimes: TRealVector;
    FValues: TRealVector;
    FFirst, FCount: Integer;
    function Index(Time: Double): Integer;
    function ValueAt(Element: Integer; Time: Double): Double;
  public
    constructor Create(Slot, Size: LongInt);
    { A sample of the slots at time t. }
    procedure Record_(t: Double);
    { Samples older than Before (all but the last one before it) are dropped. }
    procedure Drop(Before: Double);
    { Element Element of the variable at time t. }
    function Value(Element: Integer; t: Double): Double;
    property Count: Integer read FCount;
  end;

  TDelays = class
  private
    FLines: array of TDelayLine;
    FLongest, FShortest: Double;
    FRecorded: Int64;
  public
    constructor Create(const D: TModelDescription);
    destructor Destroy; override;
    { Every line samples its variable at time t (the slots hold the model's values there). }
    procedure Record_(t: Double);
    function Empty: Boolean;
    { Line k at t - tau: a scalar, and a vector as a matrix of one column. }
    function Scalar(k: Integer; tau: Double): Double;
    function Vector(k: Integer; tau: Double): TMatrix;
    { The shortest positive delay asked for (Infinity before any): the longest step the run may take. }
    property Shortest: Double read FShortest;
  end;

var
  Delays: TDelays = nil;

{ --- Called by the generated units ---------------------------------------------------------------- }
function DelayValue(k: LongInt; tau: Double): Double;
function DelayVector(k: LongInt; tau: Double): TMatrix;

implementation

uses
  Math;

constructor TDelayLine.Create(Slot, Size: LongInt);
begin
  inherited Create;
  FSlot := Slot;
  FSize := Size;
end;

procedure TDelayLine.Record_(t: Double);
var
  k, n: Integer;
begin
  n := FFirst + FCount;
  if n >= Length(FTimes) then
  begin
    { the dropped samples' room is taken back before the arrays grow }
    if FFirst > FCount then
    begin
      for k := 0 to FCount - 1 do
        FTimes[k] := FTimes[FFirst + k];
      Move(FValues[FFirst * FSize], FValues[0], FCount * FSize * SizeOf(Double));
      FFirst := 0;
      n := FCount;
    end
    else
    begin
      SetLength(FTimes, Max(64, 2 * Length(FTimes)));
      SetLength(FValues, Length(FTimes) * FSize);
    end;
  end;
  FTimes[n] := t;
  for k := 0 to FSize - 1 do
    FValues[n * FSize + k] := R[FSlot + k];
  Inc(FCount);
end;

procedure TDelayLine.Drop(Before: Double);
begin
  { four samples stay before the time: the interpolation takes two on each side }
  while (FCount > 4) and (FTimes[FFirst + 3] < Before) do
  begin
    Inc(FFirst);
    Dec(FCount);
  end;
end;

{ The last sample at or before Time (FFirst - 1 when none is). }
function TDelayLine.Index(Time: Double): Integer;
var
  lo, hi, mid: Integer;
begin
  lo := FFirst;
  hi := FFirst + FCount - 1;
  if Time < FTimes[lo] then
    Exit(lo - 1);
  while lo < hi do
  begin
    mid := (lo + hi + 1) div 2;
    if FTimes[mid] <= Time then
      lo := mid
    else
      hi := mid - 1;
  end;
  Result := lo;
end;

function TDelayLine.ValueAt(Element: Integer; Time: Double): Double;
var
  i, j, m, last: Integer;
  w: Double;
begin
  last := FFirst + FCount - 1;
  i := Index(Time);
  if i < FFirst then
    Exit(FValues[FFirst * FSize + Element]);
  if i >= last then
    Exit(FValues[last * FSize + Element]);
  { FTimes[i] <= Time < FTimes[i + 1] (of two samples of one event, i is the later): the two
    samples on each side, unless an event or the end of the history stands next to them }
  if (i = FFirst) or (i + 1 = last) or (FTimes[i - 1] >= FTimes[i]) or (FTimes[i + 1] >= FTimes[i + 2]) then
  begin
    w := (Time - FTimes[i]) / (FTimes[i + 1] - FTimes[i]);
    Exit(FValues[i * FSize + Element] + w * (FValues[(i + 1) * FSize + Element] - FValues[i * FSize + Element]));
  end;
  Result := 0;
  for j := i - 1 to i + 2 do
  begin
    w := 1;
    for m := i - 1 to i + 2 do
      if m <> j then
        w := w * (Time - FTimes[m]) / (FTimes[j] - FTimes[m]);
    Result := Result + w * FValues[j * FSize + Element];
  end;
end;

function TDelayLine.Value(Element: Integer; t: Double): Double;
begin
  if FCount = 0 then
    Exit(R[FSlot + Element]);
  Result := ValueAt(Element, t);
end;

constructor TDelays.Create(const D: TModelDescription);
var
  k: Integer;
begin
  inherited Create;
  SetLength(FLines, Length(D.Delays));
  for k := 0 to High(D.Delays) do
    FLines[k] := TDelayLine.Create(D.Delays[k].Slot, D.Delays[k].Size);
  FLongest := 0;
  FShortest := Infinity;
end;

destructor TDelays.Destroy;
var
  k: Integer;
begin
  for k := 0 to High(FLines) do
    FLines[k].Free;
  inherited Destroy;
end;

function TDelays.Empty: Boolean;
begin
  Result := Length(FLines) = 0;
end;

procedure TDelays.Record_(t: Double);
var
  k: Integer;
begin
  Inc(FRecorded);
  for k := 0 to High(FLines) do
  begin
    FLines[k].Record_(t);
    { now and then the samples no delay can reach any more go }
    if FRecorded mod 64 = 0 then
      FLines[k].Drop(t - FLongest);
  end;
end;

function TDelays.Scalar(k: Integer; tau: Double): Double;
begin
  if IsNan(tau) or (tau <= 0) then
    Exit(R[FLines[k].FSlot]);
  if tau > FLongest then
    FLongest := tau;
  if tau < FShortest then
    FShortest := tau;
  Result := FLines[k].Value(0, SimTime - tau);
end;

function TDelays.Vector(k: Integer; tau: Double): TMatrix;
var
  e: Integer;
begin
  Result.Rows := FLines[k].FSize;
  Result.Cols := 1;
  SetLength(Result.Data, FLines[k].FSize);
  if IsNan(tau) or (tau <= 0) then
  begin
    for e := 0 to FLines[k].FSize - 1 do
      Result.Data[e] := R[FLines[k].FSlot + e];
    Exit;
  end;
  if tau > FLongest then
    FLongest := tau;
  if tau < FShortest then
    FShortest := tau;
  for e := 0 to FLines[k].FSize - 1 do
    Result.Data[e] := FLines[k].Value(e, SimTime - tau);
end;

function DelayValue(k: LongInt; tau: Double): Double;
begin
  if Delays = nil then
    Exit(R[0]);
  Result := Delays.Scalar(k, tau);
end;

function DelayVector(k: LongInt; tau: Double): TMatrix;
begin
  Result := Delays.Vector(k, tau);
end;

end.
