{ The ground of the model runtime: vector types, the run-time error with the simulated time and the
  element it concerns, the table of run-time messages, and the state every unit of a model program
  shares (the window id of -H, the project folder).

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
  public
    { An error without a time yet (the caller that knows the time may add it). }
    constructor Create(const Msg: string);
    constructor CreateAt(const Msg: string; ATime: Double; const APath: string = '');
    property Time: Double read FTime;
    property Path: string read FPath;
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
  { The residuals F of a block's equations with its unknowns set to z. }
  TResidualFunc = procedure(const z: TRealVector; var F: TRealVector);

  TVarDesc = record
    Name: string;
    { skReal .. skStr: the slot array; vrConstant .. vrDiscrete: the role. }
    Kind: Byte;
    Slot: LongInt;
    Rows, Cols: LongInt;
    Role: Byte;
    { A column of the results file when the settings name none. }
    Column: Boolean;
  end;
  TStateDesc = record
    Slot, Derivative: LongInt;
  end;
  TBlockDesc = record
    { The reals solved for; 0 for an affine block (one unknown, no residual procedure). }
    Size: LongInt;
    Residual: TResidualFunc;
    { Where its unknowns' slots begin in the table of block slots. }
    First: LongInt;
    Names: string;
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
  end;
  TDescribeProc = procedure(var D: TModelDescription);

const
  skReal = 0; skInt = 1; skBool = 2; skStr = 3;
  vrConstant = 0; vrParameter = 1; vrState = 2; vrAlgebraic = 3; vrInput = 4; vrDiscrete = 5;

var
  { The slots of the running model: reals, integers, booleans, strings. }
  R: TRealVector;
  Iv: TIntVector;
  Bv: array of Boolean;
  Sv: array of string;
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
{ The slot arrays sized for the model, every slot 0, False or ''. }
procedure AllocateSlots(const D: TModelDescription);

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
begin
  raise ETqrtError.CreateAt(RuntimeMessage(n, Texts, [t]), t, APath);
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

procedure AllocateSlots(const D: TModelDescription);
begin
  R := nil;
  Iv := nil;
  Bv := nil;
  Sv := nil;
  SetLength(R, D.RealCount);
  SetLength(Iv, D.IntCount);
  SetLength(Bv, D.BoolCount);
  SetLength(Sv, D.StrCount);
end;

initialization
  { The numbers of a model follow IEEE arithmetic: an overflow gives an infinity and an invalid
    operation a NaN, which the integrator reports by name (R7), instead of a processor trap that
    would end the program without a message. }
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
end.
