{ The ground of the model runtime: vector types, the run-time error with the simulated time and the
  element it concerns, the table of run-time messages, the tables a generated model describes itself
  by (variables, states, blocks, relations, behaviour charts, signals, delays), and the state every
  unit of a model program shares (the slots, the stored values of the relations, which activities
  are active, which signals are present, the window id of -H, the project folder).

  A rule for every comparison of reals in the runtime: Free Pascal compiles "not (a > b)" as
  "a <= b", which is false for a NaN where the negation is true, so a test that must see a NaN names
  it (IsNan). }
unit tqrt_base;

{$mode objfpc}{$H+}

interface

uses
  SysUtils;

type
  TRealVector = array of Double;
  TIntVector = array of LongInt;

  { A run-time error: the message text, the simulated time at which it happened (NaN when no time
    applies) and the dotted path of the model element it concerns ('' when none). }
  ETqrtError = class(Exception)
  private
    FTime: Double;
    FPath: string;
    FNumber: Integer;
  public
    { An error without a time yet (the caller that knows the time may add it). }
    constructor Create(const Msg: string);
    constructor CreateAt(const Msg: string; ATime: Double; const APath: string = '');
    property Time: Double read FTime;
    property Path: string read FPath;
    { The number of its run-time message (R1..R10); 0 for an error raised with a text of its own. }
    property Number: Integer read FNumber write FNumber;
  end;

const
  { The run-time messages, by number (R1..R10). The %s and %g places are filled by RuntimeError. }
  RuntimeMessageCount = 10;
  RuntimeMessages: array[1..RuntimeMessageCount] of string = (
    'Шаг интегрирования меньше допустимого при t = %g',
    'Алгебраические уравнения не решаются при t = %g для: %s',
    'Бесконечная цепочка переходов при t = %g (карта %s, состояние %s)',
    'Накопление событий (поведение Зенона) при t = %g',
    'Ни одна ветвь точки ветвления %s не выполнима при t = %g',
    'Сумма вероятностей ветвления %s больше 1 при t = %g',
    'Значение %s не является конечным числом при t = %g',
    '%s при t = %g',
    'Ошибка в файле настроек %s: %s',
    'Условие начального перехода карты %s ложно');

  rmStepTooSmall = 1;
  rmAlgebraicFailed = 2;
  rmEndlessTransitions = 3;
  rmZeno = 4;
  rmNoBranch = 5;
  rmProbabilitySum = 6;
  rmNotFinite = 7;
  rmFunction = 8;
  rmSettings = 9;
  rmInitialGuard = 10;

type
  { What a generated model program describes of itself: its slots, the names and roles of its
    variables, its states with their derivatives, the algebraic blocks solved by Newton's method (or
    in affine form, whose names the message of a failure needs), and the procedures that initialize
    and evaluate it. The tables are typed constants of the generated units. }
  TPlainProc = procedure;
  TBoolFunc = function: Boolean;
  TRealFunc = function: Double;
  { The residuals F of a block's equations with its unknowns set to z. }
  TResidualFunc = procedure(const z: TRealVector; var F: TRealVector);
  { The crossing functions z of the relations at the current slots, and the sizes s of their operands
    (the scale of what counts as zero). }
  TCrossingsProc = procedure(var z, s: TRealVector);

  TVarDesc = record
    Name: string;
    { skReal .. skStr: the slot array; vrConstant .. vrDiscrete: the role. }
    Kind: Byte;
    Slot: LongInt;
    Rows, Cols: LongInt;
    Role: Byte;
    { A column of the results file when the settings name none. }
    Column: Boolean;
    { The activity whose node the variable belongs to (-1: none): its field of the results is empty
      while the activity is not active. }
    Act: LongInt;
  end;
  TStateDesc = record
    Slot, Derivative: LongInt;
  end;
  PStateDesc = ^TStateDesc;
  TBlockDesc = record
    { The reals solved for; 0 for an affine block (one unknown, no residual procedure). }
    Size: LongInt;
    Residual: TResidualFunc;
    { Where its unknowns' slots begin in the table of block slots. }
    First: LongInt;
    Names: string;
  end;

  { A relation on continuous values: it changes only at events, where its crossing function changes
    sign. Op tells how the relation follows from its crossing function z (see RelationValue). }
  TRelationDesc = record
    Op: Byte;
    Text: string;
  end;

  { One behaviour chart instance. Its nodes are FirstNode .. FirstNode + NodeCount - 1 of the node
    table; Holder is the activity inside which it lives (-1: the chart is always active); the root
    chart is the model class's: a final state of it ends the run. Charts come in the pre-order of the
    instance tree: a chart before the charts inside its states' activities. }
  TChartDesc = record
    Name: string;
    FirstNode, NodeCount: LongInt;
    Initial: LongInt;
    Holder: LongInt;
    Root: Boolean;
  end;
  { A node of a chart: its kind (ndInitial .. ndBranch), its activity (-1: none), its entry and exit
    actions (nil: none) and its outgoing transitions FirstTrans .. FirstTrans + TransCount - 1 of the
    transition table, in the order of their priority. }
  TNodeDesc = record
    Chart: LongInt;
    Kind: Byte;
    Probabilistic: Boolean;
    Name: string;
    Activity: LongInt;
    Entry, Exit_: TPlainProc;
    FirstTrans, TransCount: LongInt;
  end;
  { A transition: from and to (node indexes), an inner transition (only its actions run), the else
    branch of a branch point, and what makes it fire (nil or -1 where it has none): its guard, the
    probability of a branch of a probabilistic branch point, its WHEN condition, its AFTER delay, the
    signal that triggers it. Without any of them it is a completion transition. }
  TTransDesc = record
    Name: string;
    From, To_: LongInt;
    Inner, IsElse: Boolean;
    Guard: TBoolFunc;
    Prob: TRealFunc;
    When: TBoolFunc;
    After: TRealFunc;
    Signal: LongInt;
    Actions: TPlainProc;
  end;
  { The activity of a state: the node it belongs to, the procedure that gives its variables their
    values on every entry, and its own chart when its class is hybrid (-1: none; a state whose
    activity has no chart is never complete). }
  TActivityDesc = record
    Name: string;
    Node: LongInt;
    Activate: TPlainProc;
    SubChart: LongInt;
  end;
  { A signal variable: its presence flag is SigOn of its index; its parameters are the slots
    FirstParam .. FirstParam + ParamCount - 1 of the parameter table. }
  TSignalDesc = record
    Name: string;
    FirstParam, ParamCount: LongInt;
  end;
  TSlotRef = record
    Kind: Byte;
    Slot: LongInt;
  end;
  { Where one SEND delivers: the signals RouteTargets[First .. First + Count - 1]. }
  TRouteDesc = record
    First, Count: LongInt;
  end;
  { A variable whose past values DELAY reads: its slots (reals). }
  TDelayDesc = record
    Name: string;
    Slot, Size: LongInt;
  end;

  TModelDescription = record
    Name: string;
    RealCount, IntCount, BoolCount, StrCount: LongInt;
    Vars: array of TVarDesc;
    States: array of TStateDesc;
    Blocks: array of TBlockDesc;
    BlockSlots: TIntVector;
    { Constants and parameters; the other initial values; every block in order. }
    InitParameters, InitVariables, Evaluate: TPlainProc;
    Relations: array of TRelationDesc;
    Crossings: TCrossingsProc;
    Charts: array of TChartDesc;
    Nodes: array of TNodeDesc;
    Trans: array of TTransDesc;
    Activities: array of TActivityDesc;
    Signals: array of TSignalDesc;
    SignalParams: array of TSlotRef;
    Routes: array of TRouteDesc;
    RouteTargets: TIntVector;
    Delays: array of TDelayDesc;
  end;
  TDescribeProc = procedure(var D: TModelDescription);

const
  skReal = 0; skInt = 1; skBool = 2; skStr = 3;
  vrConstant = 0; vrParameter = 1; vrState = 2; vrAlgebraic = 3; vrInput = 4; vrDiscrete = 5;
  ndInitial = 0; ndState = 1; ndFinal = 2; ndBranch = 3;
  { How a relation follows from its crossing function z: a < b and a > b hold where z > 0, a <= b and
    a >= b where z >= 0 (z is b - a for < and <=, a - b for > and >=). }
  roStrict = 0; roNonStrict = 1;

var
  { The slots of the running model: reals, integers, booleans, strings. }
  R: TRealVector;
  Iv: TIntVector;
  Bv: array of Boolean;
  Sv: array of string;
  { The stored values of the relations, which activities are active, which signals are present (in
    the microstep that delivers them), and the start values of the unknowns of the Newton block being
    solved (what an equation that is not active holds its unknown to). }
  Rel: array of Boolean;
  ActOn: array of Boolean;
  SigOn: array of Boolean;
  BlockHold: TRealVector;
  { The simulated time, and the start and stop times of the run. }
  SimTime: Double = 0;
  SimStart: Double = 0;
  SimStop: Double = 0;

  { The window id given with -H (0 without it): what MAINWINHANDLE gives. }
  MainWinHandle: LongInt = 0;
  { The folder of the project file given with -P ('' without it): relative table-file names are read
    from there. }
  ProjectFolder: string = '';

{ The text of run-time message n with its places filled in order: each %s takes the next text of
  Texts and each %g the next time of Times (written in the general number format). }
function RuntimeMessage(n: Integer; const Texts: array of string; const Times: array of Double): string;
{ Raises ETqrtError with message n at time t. }
procedure RuntimeError(n: Integer; t: Double; const Texts: array of string; const APath: string = '');

{ A time as run-time messages write it: at most 6 significant digits, "." as decimal separator. }
function TimeText(t: Double): string;

{ True when every element is a finite number; Index is then -1, else the first one that is not. }
function AllFinite(const v: TRealVector; n: Integer; out Index: Integer): Boolean;

{ The description's tables copied from the typed constants of a generated unit. }
procedure SetVarTable(var D: TModelDescription; const T: array of TVarDesc; Count: Integer);
procedure SetStateTable(var D: TModelDescription; const T: array of TStateDesc; Count: Integer);
procedure SetBlockTable(var D: TModelDescription; const T: array of TBlockDesc; Count: Integer;
  const Slots: array of LongInt; SlotCount: Integer);
procedure SetRelationTable(var D: TModelDescription; const T: array of TRelationDesc; Count: Integer);
procedure SetChartTables(var D: TModelDescription; const Charts: array of TChartDesc; ChartCount: Integer;
  const Nodes: array of TNodeDesc; NodeCount: Integer; const Trans: array of TTransDesc; TransCount: Integer;
  const Acts: array of TActivityDesc; ActCount: Integer);
procedure SetSignalTables(var D: TModelDescription; const Signals: array of TSignalDesc; SignalCount: Integer;
  const Params: array of TSlotRef; ParamCount: Integer; const Routes: array of TRouteDesc; RouteCount: Integer;
  const Targets: array of LongInt; TargetCount: Integer);
procedure SetDelayTable(var D: TModelDescription; const T: array of TDelayDesc; Count: Integer);
{ The slot arrays sized for the model, every slot 0, False or ''; no relation holds, no activity is
  active, no signal present. }
procedure AllocateSlots(const D: TModelDescription);
{ Whether the relation holds for the value z of its crossing function. }
function RelationValue(Op: Byte; z: Double): Boolean; inline;

implementation

uses
  Math, tqrt_text;

constructor ETqrtError.Create(const Msg: string);
begin
  CreateAt(Msg, NaN);
end;

constructor ETqrtError.CreateAt(const Msg: string; ATime: Double; const APath: string);
begin
  inherited Create(Msg);
  FTime := ATime;
  FPath := APath;
end;

function TimeText(t: Double): string;
begin
  Result := FormatReal(t, ffGeneral, 6, 0);
end;

function RuntimeMessage(n: Integer; const Texts: array of string; const Times: array of Double): string;
var
  pattern: string;
  k, nextText, nextTime: Integer;
begin
  if (n < 1) or (n > RuntimeMessageCount) then
    Exit('');
  pattern := RuntimeMessages[n];
  Result := '';
  nextText := 0;
  nextTime := 0;
  k := 1;
  while k <= Length(pattern) do
  begin
    if (pattern[k] = '%') and (k < Length(pattern)) and (pattern[k + 1] in ['s', 'g']) then
    begin
      if pattern[k + 1] = 's' then
      begin
        if nextText <= High(Texts) then
          Result := Result + Texts[nextText];
        Inc(nextText);
      end
      else
      begin
        if nextTime <= High(Times) then
          Result := Result + TimeText(Times[nextTime]);
        Inc(nextTime);
      end;
      Inc(k, 2);
    end
    else
    begin
      Result := Result + pattern[k];
      Inc(k);
    end;
  end;
end;

procedure RuntimeError(n: Integer; t: Double; const Texts: array of string; const APath: string);
var
  E: ETqrtError;
begin
  E := ETqrtError.CreateAt(RuntimeMessage(n, Texts, [t]), t, APath);
  E.Number := n;
  raise E;
end;

function AllFinite(const v: TRealVector; n: Integer; out Index: Integer): Boolean;
const
  ExponentBits = QWord($7FF0000000000000);
var
  i: Integer;
begin
  { a NaN or an infinity has every exponent bit set }
  for i := 0 to n - 1 do
    if (PQWord(@v[i])^ and ExponentBits) = ExponentBits then
    begin
      Index := i;
      Exit(False);
    end;
  Index := -1;
  Result := True;
end;

procedure SetVarTable(var D: TModelDescription; const T: array of TVarDesc; Count: Integer);
var
  k: Integer;
begin
  SetLength(D.Vars, Count);
  for k := 0 to Count - 1 do
    D.Vars[k] := T[k];
end;

procedure SetStateTable(var D: TModelDescription; const T: array of TStateDesc; Count: Integer);
var
  k: Integer;
begin
  SetLength(D.States, Count);
  for k := 0 to Count - 1 do
    D.States[k] := T[k];
end;

procedure SetBlockTable(var D: TModelDescription; const T: array of TBlockDesc; Count: Integer;
  const Slots: array of LongInt; SlotCount: Integer);
var
  k: Integer;
begin
  SetLength(D.Blocks, Count);
  for k := 0 to Count - 1 do
    D.Blocks[k] := T[k];
  SetLength(D.BlockSlots, SlotCount);
  for k := 0 to SlotCount - 1 do
    D.BlockSlots[k] := Slots[k];
end;

procedure SetRelationTable(var D: TModelDescription; const T: array of TRelationDesc; Count: Integer);
var
  k: Integer;
begin
  SetLength(D.Relations, Count);
  for k := 0 to Count - 1 do
    D.Relations[k] := T[k];
end;

procedure SetChartTables(var D: TModelDescription; const Charts: array of TChartDesc; ChartCount: Integer;
  const Nodes: array of TNodeDesc; NodeCount: Integer; const Trans: array of TTransDesc; TransCount: Integer;
  const Acts: array of TActivityDesc; ActCount: Integer);
var
  k: Integer;
begin
  SetLength(D.Charts, ChartCount);
  for k := 0 to ChartCount - 1 do
    D.Charts[k] := Charts[k];
  SetLength(D.Nodes, NodeCount);
  for k := 0 to NodeCount - 1 do
    D.Nodes[k] := Nodes[k];
  SetLength(D.Trans, TransCount);
  for k := 0 to TransCount - 1 do
    D.Trans[k] := Trans[k];
  SetLength(D.Activities, ActCount);
  for k := 0 to ActCount - 1 do
    D.Activities[k] := Acts[k];
end;

procedure SetSignalTables(var D: TModelDescription; const Signals: array of TSignalDesc; SignalCount: Integer;
  const Params: array of TSlotRef; ParamCount: Integer; const Routes: array of TRouteDesc; RouteCount: Integer;
  const Targets: array of LongInt; TargetCount: Integer);
var
  k: Integer;
begin
  SetLength(D.Signals, SignalCount);
  for k := 0 to SignalCount - 1 do
    D.Signals[k] := Signals[k];
  SetLength(D.SignalParams, ParamCount);
  for k := 0 to ParamCount - 1 do
    D.SignalParams[k] := Params[k];
  SetLength(D.Routes, RouteCount);
  for k := 0 to RouteCount - 1 do
    D.Routes[k] := Routes[k];
  SetLength(D.RouteTargets, TargetCount);
  for k := 0 to TargetCount - 1 do
    D.RouteTargets[k] := Targets[k];
end;

procedure SetDelayTable(var D: TModelDescription; const T: array of TDelayDesc; Count: Integer);
var
  k: Integer;
begin
  SetLength(D.Delays, Count);
  for k := 0 to Count - 1 do
    D.Delays[k] := T[k];
end;

procedure AllocateSlots(const D: TModelDescription);
begin
  R := nil;
  Iv := nil;
  Bv := nil;
  Sv := nil;
  Rel := nil;
  ActOn := nil;
  SigOn := nil;
  SetLength(R, D.RealCount);
  SetLength(Iv, D.IntCount);
  SetLength(Bv, D.BoolCount);
  SetLength(Sv, D.StrCount);
  SetLength(Rel, Length(D.Relations));
  SetLength(ActOn, Length(D.Activities));
  SetLength(SigOn, Length(D.Signals));
end;

function RelationValue(Op: Byte; z: Double): Boolean;
begin
  if Op = roNonStrict then
    Result := z >= 0
  else
    Result := z > 0;
end;

initialization
  { The numbers of a model follow IEEE arithmetic: an overflow gives an infinity and an invalid
    operation a NaN, which the integrator reports by name (R7), instead of a processor trap that
    would end the program without a message. }
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
end.
