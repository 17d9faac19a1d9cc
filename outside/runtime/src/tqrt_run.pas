{ The model program: TqrtMain reads the command line and the settings, initializes the model the
  generated units describe, integrates it from StartTime to StopTime writing the results and events
  tables, and ends by writing the log and sending the end line. Beside it, the routines the generated
  units call: vector and matrix values in slots, the affine and Newton solution of algebraic blocks,
  indexes checked at run time, the powers of the "**" operator and INPUTVAR.

  A run: the parameters and variables take their initial values; the charts take their initial
  transitions; the relations take their values and the charts their first microsteps; the first row
  is written. Then the integrator takes one accepted step at a time, never past the next time event
  (an AFTER timer, StopTime) nor longer than the shortest delay the model reads; inside each step the
  relations' crossing functions are searched. At an event (a relation that changes, a time event)
  the row of its left limit is written, the relations that crossed change, the charts take their
  microsteps, the relations take their values again by the restart rule (and the charts go on when
  that changed one), the row of the right limit is written and the integrator starts again from the
  state as the actions left it. More than MaxCloseEvents event instants in a row, each within ten
  brackets of an event time of the one before, are the accumulation of events (R4). The run ends at
  StopTime, or after the instant in which the root chart reached a final state.

  Command line: -H <window id> (the end line goes to that window), -N <runs> (the runs one after
  another; run k > 1 takes the seed Seed + k - 1 and adds "_k" to the name of every file it writes),
  -P "<project file>" (it names the settings file, "<project>_em.ini", and the folder and base name of
  the outputs),
  /R+ (nothing to register on this platform: the program ends at once). Exit code and end status:
  0 a normal end, 1 a run-time error, 2 a settings error. }
unit tqrt_run;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base, tqrt_mat, tqrt_ini;

{ Runs the model; never returns (the process ends with the exit code). }
procedure TqrtMain(Describe: TDescribeProc);
{ One whole run of the model as the model library makes it: no file written, no end line sent; the
  variables keep their values at its end in the slots. 0 for a run that reached its end, else the
  number of the run-time message (R1..R10; R8 for a failure of its own text), with Message its text. }
function RunQuietly(const D: TModelDescription; const Settings: TRunSettings; out Message: string): Integer;

{ --- Called by the generated units --------------------------------------------------------------- }
function ToReal(x: Double): Double; inline;
{ A vector or matrix variable's slots as a value, and a value into them (sizes checked). }
function SlotsMat(Base, Rows, Cols: LongInt): TMatrix;
procedure MatToSlots(const M: TMatrix; Base, Rows, Cols: LongInt);
{ The elements of a residual that is a matrix, from F[Offset] on. }
procedure ResidualMat(var F: TRealVector; Offset: LongInt; const M: TMatrix);
function ScalarMat(x: Double): TMatrix;
function MatScalar(const M: TMatrix): Double;
function MatEqual(const a, b: TMatrix): Boolean;
{ The 0-based offset of element i (i, j) of a variable of Rows (x Cols); the index error outside. }
function IndexOf(i, Rows: LongInt): LongInt;
function IndexOf2(i, j, Rows, Cols: LongInt): LongInt;
{ The "**" operator: integer powers of integers, integer and real powers of reals. A real power of a
  negative base (and a negative power of 0) has no value: NaN, which the run reports. }
function PowII(x, n: LongInt): LongInt;
function PowRI(x: Double; n: LongInt): Double;
function PowRR(x, e: Double): Double;
{ -b / a for the affine block Block; R2 naming its unknown when a is 0 (or no number). }
function AffineSolve(a, b: Double; Block: LongInt): Double; inline;
{ The failure of an affine block (AffineSolve's other path). }
procedure AffineFailed(Block: LongInt);
{ The Newton block Block solved from the values its unknowns hold, which take the solution (the
  values they held are BlockHold meanwhile). }
procedure SolveBlock(Block: LongInt);
{ Count reals from slot Base set to 0 (the derivatives of a state that no active equation defines). }
procedure ZeroSlots(Base, Count: LongInt);
{ The crossing function a - b of relation k (a > b, a >= b; b < a, b <= a) and the size of its
  operands, what counts as zero beside them. Not inline: Free Pascal 3.2.2 stops with internal error
  200402222 when it inlines this with a number as the first operand (x < 0.5 gives SetCrossing(z, s,
  k, 0.5, x)). }
procedure SetCrossing(var z, s: TRealVector; k: LongInt; a, b: Double);
{ INPUTVAR: the variable in slot Slot of the array of Kind, named Name, takes its next value from the
  settings (or a line of standard input); none left: it keeps its value, and the log tells once. }
procedure InputVar(Kind: Byte; Slot: LongInt; const Name: string);

implementation

uses
  SysUtils, Math, Process, tqrt_lin, tqrt_ode, tqrt_rng, tqrt_out, tqrt_port, tqrt_text, tqrt_event,
  tqrt_chart, tqrt_delay, tqrt_plot;

function CPow(x, y: Double): Double; cdecl; external 'm' name 'pow';

type
  { A Newton block's residual procedure as the solver takes it (a method). }
  TBlockResidual = class
    Proc: TResidualFunc;
    procedure Call(const z: TRealVector; var F: TRealVector);
  end;

  TRun = class
    D: TModelDescription;
    Settings: TRunSettings;
    Solvers: array of TNewtonBlock;
    Residuals: array of TBlockResidual;
    { Per column of the results: the variable, the offset of its element, the header's name. }
    Columns: array of Integer;
    ColumnElement: array of Integer;
    ColumnNames: array of string;
    Results: TResultsWriter;
    Events: TEventsWriter;
    { The plot's curves (variable and element, as the columns) and the rows it draws. }
    Curves, CurveElement: array of Integer;
    Plot: TPlotData;
    PlotRow: array of Double;
    Log: TBufferedText;
    SettingsFile: string;
    { The slots of the states and algebraic variables, and the variable of each. }
    FiniteSlots, FiniteVars: TIntVector;
    YOut, YNow: TRealVector;
    Ode: TOdeIntegrator;
    Search: TCrossingSearch;
    { The crossing functions and sizes at the current point, and a little way along the vector field. }
    Z, S, Z2, S2: TRealVector;
    Changed: array of Boolean;
    Ops: array of Byte;
    { The output times: the next one's number, how many there are, their distance. }
    NextOut, OutCount: Integer;
    OutStep: Double;
    LastEvent: Double;
    CloseEvents, EventCount: Int64;
    InputWarned: array of Boolean;
    Finished: Boolean;
    procedure Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
    function StateName(Index: Integer): string;
    procedure SetStates(const y: TRealVector);
    procedure StatesFromSlots(var y: TRealVector);
    procedure WriteRow;
    procedure CheckFinite;
    function Resolve(const Name: string; out v, Element: Integer): Boolean;
    function CurveValue(v, Element: Integer): Double;
    procedure ChooseColumns;
    procedure ChooseCurves;
    procedure ApplyOverrides;
    procedure Sample(t: Double; var zs, ss: TRealVector);
    procedure AtDense(t: Double);
    function RestartRelations(Initial: Boolean): Boolean;
    procedure Instant;
    procedure Event(t: Double; Crossed: Boolean);
    procedure WriteRowsUpTo(t: Double; EventThere: Boolean);
    procedure RecordDelays(t0, t1: Double);
    procedure TransitionFired(Chart, Trans: LongInt);
    procedure Switched(t: Double);
    procedure Initialize;
    procedure Integrate;
    procedure WriteStatistics;
    procedure InputValue(Kind: Byte; Slot: LongInt; const Name: string);
    { A line of the log; nothing without one (the model library keeps none). }
    procedure Note(const Line: string);
    { Slots, initial values, the algebraic solvers, the chart engine, the delays and the relations'
      search, from the description and the settings. }
    procedure Prepare;
    { The whole run: Prepare, Initialize, Integrate. }
    procedure Simulate;
    destructor Destroy; override;
  end;

const
  SolverNames: array[TSolverChoice] of string = ('auto', 'dopri5', 'rosenbrock');
  { Event instants in a row closer than ten brackets to the one before: the accumulation of events. }
  MaxCloseEvents = 100;
  { Rounds of the restart rule and the microsteps it makes necessary at one instant. }
  MaxRestartRounds = 100;

var
  Current: TRun = nil;

procedure TBlockResidual.Call(const z: TRealVector; var F: TRealVector);
begin
  Proc(z, F);
end;

{ --- Values in slots --------------------------------------------------------------------------------- }

function ToReal(x: Double): Double;
begin
  Result := x;
end;

function SlotsMat(Base, Rows, Cols: LongInt): TMatrix;
begin
  Result.Rows := Rows;
  Result.Cols := Cols;
  Result.Data := Copy(R, Base, Rows * Cols);
end;

procedure SizeError;
begin
  RuntimeError(rmFunction, SimTime, [MatrixSizesMessage]);
end;

procedure MatToSlots(const M: TMatrix; Base, Rows, Cols: LongInt);
var
  k: Integer;
begin
  if (M.Rows <> Rows) or (M.Cols <> Cols) then
    SizeError;
  for k := 0 to Rows * Cols - 1 do
    R[Base + k] := M.Data[k];
end;

procedure ResidualMat(var F: TRealVector; Offset: LongInt; const M: TMatrix);
var
  k: Integer;
begin
  for k := 0 to M.Rows * M.Cols - 1 do
    F[Offset + k] := M.Data[k];
end;

function ScalarMat(x: Double): TMatrix;
begin
  Result := MatrixOf(1, 1, [x]);
end;

function MatScalar(const M: TMatrix): Double;
begin
  if (M.Rows <> 1) or (M.Cols <> 1) then
    SizeError;
  Result := M.Data[0];
end;

function MatEqual(const a, b: TMatrix): Boolean;
var
  k: Integer;
begin
  if (a.Rows <> b.Rows) or (a.Cols <> b.Cols) then
    SizeError;
  for k := 0 to a.Rows * a.Cols - 1 do
    if a.Data[k] <> b.Data[k] then
      Exit(False);
  Result := True;
end;

function IndexOf(i, Rows: LongInt): LongInt;
begin
  if (i < 1) or (i > Rows) then
    RuntimeError(rmFunction, SimTime, [IndexRangeMessage]);
  Result := i - 1;
end;

function IndexOf2(i, j, Rows, Cols: LongInt): LongInt;
begin
  if (i < 1) or (i > Rows) or (j < 1) or (j > Cols) then
    RuntimeError(rmFunction, SimTime, [IndexRangeMessage]);
  Result := (i - 1) + (j - 1) * Rows;
end;

{ --- Powers ------------------------------------------------------------------------------------------ }

function RealPowInt(x: Double; n: Int64): Double;
var
  k: Int64;
  b: Double;
begin
  if n <= 64 then
  begin
    Result := x;
    for k := 2 to n do
      Result := Result * x;
    Exit;
  end;
  Result := 1;
  b := x;
  while n > 0 do
  begin
    if Odd(n) then
      Result := Result * b;
    b := b * b;
    n := n shr 1;
  end;
end;

function PowII(x, n: LongInt): LongInt;
var
  p: Double;
begin
  if n >= 1 then
  begin
    p := RealPowInt(x, n);
    if Abs(p) > 2147483647.0 then
      RuntimeError(rmFunction, SimTime, ['Целое значение выходит за допустимый диапазон']);
    Exit(Round(p));
  end;
  if n = 0 then
    Exit(1);
  { a negative power of an integer is an integer only for 1 and -1 }
  if x = 1 then
    Exit(1);
  if x = -1 then
    if Odd(n) then Exit(-1) else Exit(1);
  RuntimeError(rmFunction, SimTime, ['Целое значение выходит за допустимый диапазон']);
  Result := 0;
end;

function PowRI(x: Double; n: LongInt): Double;
begin
  if n > 1 then
    Exit(RealPowInt(x, n));
  if n = 1 then
    Exit(x);
  if n = 0 then
    Exit(1);
  if x > 0 then
    Exit(CPow(x, n));
  Result := NaN;
end;

function PowRR(x, e: Double): Double;
begin
  if IsNan(x) or (x < 0) or ((x = 0) and (e < 0)) then
    Exit(NaN);
  Result := CPow(x, e);
end;

{ --- Blocks ------------------------------------------------------------------------------------------ }

procedure AffineFailed(Block: LongInt);
begin
  RuntimeError(rmAlgebraicFailed, SimTime, [Current.D.Blocks[Block].Names], Current.D.Blocks[Block].Names);
end;

function AffineSolve(a, b: Double; Block: LongInt): Double;
begin
  { "not (|a| > 1E-300)" is true for a NaN too; the bound a Double, as a bare literal would be an
    Extended and take the comparison out of the SSE registers }
  if not (Abs(a) > Double(1E-300)) then
    AffineFailed(Block);
  Result := -b / a;
end;

procedure SolveBlock(Block: LongInt);
var
  z: TRealVector;
  k, first, n: Integer;
begin
  first := Current.D.Blocks[Block].First;
  n := Current.D.Blocks[Block].Size;
  SetLength(z, n);
  for k := 0 to n - 1 do
    z[k] := R[Current.D.BlockSlots[first + k]];
  BlockHold := Copy(z);
  Current.Solvers[Block].Solve(z, SimTime);
  for k := 0 to n - 1 do
    R[Current.D.BlockSlots[first + k]] := z[k];
end;

procedure ZeroSlots(Base, Count: LongInt);
var
  k: Integer;
begin
  for k := Base to Base + Count - 1 do
    R[k] := 0;
end;

procedure SetCrossing(var z, s: TRealVector; k: LongInt; a, b: Double);
begin
  z[k] := a - b;
  s[k] := Max(Abs(a), Abs(b));
end;

procedure InputVar(Kind: Byte; Slot: LongInt; const Name: string);
begin
  if Current <> nil then
    Current.InputValue(Kind, Slot, Name);
end;

{ --- The run ----------------------------------------------------------------------------------------- }

destructor TRun.Destroy;
var
  k: Integer;
begin
  for k := 0 to High(Solvers) do
    Solvers[k].Free;
  for k := 0 to High(Residuals) do
    Residuals[k].Free;
  if Engine <> nil then
    FreeAndNil(Engine);
  FreeAndNil(Delays);
  Ode.Free;
  Search.Free;
  Results.Free;
  Events.Free;
  Plot.Free;
  Log.Free;
  inherited Destroy;
end;

procedure TRun.InputValue(Kind: Byte; Slot: LongInt; const Name: string);
var
  k, found: Integer;
  text: string;
  real: Double;
  i: Int64;
  have: Boolean;
begin
  found := -1;
  for k := 0 to High(Settings.Inputs) do
    if Settings.Inputs[k].Name = Name then
    begin
      found := k;
      Break;
    end;
  have := False;
  if Settings.Interactive then
  begin
    if not EOF(Input) then
    begin
      ReadLn(Input, text);
      text := Trim(text);
      have := True;
    end;
  end
  else if (found >= 0) and (Settings.Inputs[found].Next <= High(Settings.Inputs[found].Values)) then
  begin
    text := Settings.Inputs[found].Values[Settings.Inputs[found].Next];
    Inc(Settings.Inputs[found].Next);
    have := True;
  end;
  if not have then
  begin
    if found < 0 then
    begin
      SetLength(Settings.Inputs, Length(Settings.Inputs) + 1);
      found := High(Settings.Inputs);
      Settings.Inputs[found].Name := Name;
      Settings.Inputs[found].Next := 0;
    end;
    if Length(InputWarned) <= found then
      SetLength(InputWarned, found + 1);
    if not InputWarned[found] then
    begin
      InputWarned[found] := True;
      Note('Предупреждение: нет значения INPUTVAR для ' + Name + ' при t = ' + TimeText(SimTime) +
        '; значение не изменено');
    end;
    Exit;
  end;
  case Kind of
    skReal:
      if ReadDecimalReal(text, real) then R[Slot] := real else have := False;
    skInt:
      if TryStrToInt64(text, i) and (i >= Low(LongInt)) and (i <= High(LongInt)) then Iv[Slot] := i else have := False;
    skBool:
      if (text = '1') or SameText(text, 'true') then Bv[Slot] := True
      else if (text = '0') or SameText(text, 'false') then Bv[Slot] := False
      else have := False;
    skStr: Sv[Slot] := text;
  end;
  if not have then
    raise ESettingsError.CreateAt(RuntimeMessage(rmSettings, [SettingsFile, '[INPUTVAR] ' + Name + ': ' + text], []),
      SimTime);
end;

{ Both passes run once per right-hand side over every state: through local pointers, which the
  compiler keeps in registers, rather than through the arrays, which it loads anew at every element. }
procedure TRun.SetStates(const y: TRealVector);
var
  k: Integer;
  st: PStateDesc;
  slots, src: PDouble;
begin
  if D.States = nil then
    Exit;
  st := @D.States[0];
  slots := @R[0];
  src := @y[0];
  for k := 0 to High(D.States) do
    slots[st[k].Slot] := src[k];
end;

procedure TRun.Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
var
  k: Integer;
  st: PStateDesc;
  slots, dst: PDouble;
begin
  SimTime := t;
  SetStates(y);
  D.Evaluate();
  if D.States = nil then
    Exit;
  st := @D.States[0];
  slots := @R[0];
  dst := @dy[0];
  for k := 0 to High(D.States) do
    dst[k] := slots[st[k].Derivative];
end;

function TRun.StateName(Index: Integer): string;
var
  k: Integer;
begin
  for k := 0 to High(D.Vars) do
    if (D.Vars[k].Kind = skReal) and (D.Vars[k].Role = vrState) and (D.Vars[k].Slot <= D.States[Index].Slot) and
       (D.States[Index].Slot < D.Vars[k].Slot + D.Vars[k].Rows * D.Vars[k].Cols) then
      Exit(D.Vars[k].Name);
  Result := 'y[' + IntToStr(Index + 1) + ']';
end;

procedure TRun.CheckFinite;
const
  ExponentBits = QWord($7FF0000000000000);
var
  k, v, n: Integer;
  slots: PQWord;
  at: PLongInt;
begin
  if FiniteSlots = nil then
  begin
    n := 0;
    for v := 0 to High(D.Vars) do
      if (D.Vars[v].Kind = skReal) and (D.Vars[v].Role in [vrState, vrAlgebraic]) then
        Inc(n, D.Vars[v].Rows * D.Vars[v].Cols);
    SetLength(FiniteSlots, n);
    SetLength(FiniteVars, n);
    n := 0;
    for v := 0 to High(D.Vars) do
      if (D.Vars[v].Kind = skReal) and (D.Vars[v].Role in [vrState, vrAlgebraic]) then
        for k := 0 to D.Vars[v].Rows * D.Vars[v].Cols - 1 do
        begin
          FiniteSlots[n] := D.Vars[v].Slot + k;
          FiniteVars[n] := v;
          Inc(n);
        end;
  end;
  if FiniteSlots = nil then
    Exit;
  { a NaN or an infinity has every exponent bit set; the pass runs at every output row, through
    local pointers (see SetStates) }
  slots := PQWord(@R[0]);
  at := @FiniteSlots[0];
  for k := 0 to High(FiniteSlots) do
    if (slots[at[k]] and ExponentBits) = ExponentBits then
      RuntimeError(rmNotFinite, SimTime, [D.Vars[FiniteVars[k]].Name], D.Vars[FiniteVars[k]].Name);
end;

{ The value of element Element of variable v as the plot draws it: NaN while its activity is not
  active. }
function TRun.CurveValue(v, Element: Integer): Double;
begin
  if (D.Vars[v].Act >= 0) and not ActOn[D.Vars[v].Act] then
    Exit(NaN);
  case D.Vars[v].Kind of
    skReal: Result := R[D.Vars[v].Slot + Element];
    skInt: Result := Iv[D.Vars[v].Slot];
    skBool: Result := Ord(Bv[D.Vars[v].Slot]);
  else
    Result := NaN;
  end;
end;

procedure TRun.WriteRow;
var
  c, v, e: Integer;
begin
  if Plot <> nil then
  begin
    for c := 0 to High(Curves) do
      PlotRow[c] := CurveValue(Curves[c], CurveElement[c]);
    Plot.AddRow(SimTime, PlotRow);
  end;
  if Results = nil then
    Exit;
  Results.BeginRow(SimTime);
  for c := 0 to High(Columns) do
  begin
    v := Columns[c];
    e := ColumnElement[c];
    if (D.Vars[v].Act >= 0) and not ActOn[D.Vars[v].Act] then
    begin
      Results.AddEmpty;
      Continue;
    end;
    case D.Vars[v].Kind of
      skReal: Results.AddReal(R[D.Vars[v].Slot + e]);
      skInt: Results.AddInt(Iv[D.Vars[v].Slot]);
      skBool: Results.AddBool(Bv[D.Vars[v].Slot]);
    end;
  end;
  Results.EndRow;
end;

{ The variable a name of the settings stands for, and the offset of its element: a variable's own
  name (a scalar's), or "v[i]" and "m[i,j]" for an element of a vector or matrix. }
function TRun.Resolve(const Name: string; out v, Element: Integer): Boolean;
var
  open, comma, i, j, c: Integer;
  base: string;
begin
  v := -1;
  Element := 0;
  for c := 0 to High(D.Vars) do
    if D.Vars[c].Name = Name then
    begin
      v := c;
      Exit(True);
    end;
  Result := False;
  open := Pos('[', Name);
  if (open < 2) or (Name[Length(Name)] <> ']') then
    Exit;
  base := Copy(Name, 1, open - 1);
  comma := Pos(',', Name);
  j := 1;
  if comma > 0 then
  begin
    if not TryStrToInt(Copy(Name, open + 1, comma - open - 1), i) or
       not TryStrToInt(Copy(Name, comma + 1, Length(Name) - comma - 1), j) then
      Exit;
  end
  else if not TryStrToInt(Copy(Name, open + 1, Length(Name) - open - 1), i) then
    Exit;
  for c := 0 to High(D.Vars) do
    if (D.Vars[c].Name = base) and (D.Vars[c].Kind = skReal) and (i >= 1) and (i <= D.Vars[c].Rows) and
       (j >= 1) and (j <= D.Vars[c].Cols) and ((comma = 0) = (D.Vars[c].Cols = 1)) then
    begin
      v := c;
      Element := (i - 1) + (j - 1) * D.Vars[c].Rows;
      Exit(True);
    end;
end;

procedure TRun.ChooseColumns;
var
  k, e, n, element: Integer;
  wanted: string;

  procedure Add(v, element: Integer; const Name: string);
  begin
    SetLength(Columns, n + 1);
    SetLength(ColumnElement, n + 1);
    SetLength(ColumnNames, n + 1);
    Columns[n] := v;
    ColumnElement[n] := element;
    ColumnNames[n] := Name;
    Inc(n);
  end;

  procedure AddVar(v: Integer);
  var
    i, j: Integer;
  begin
    if D.Vars[v].Kind = skStr then
      Exit;
    if (D.Vars[v].Rows = 1) and (D.Vars[v].Cols = 1) then
      Add(v, 0, D.Vars[v].Name)
    else
      for i := 1 to D.Vars[v].Rows do
        for j := 1 to D.Vars[v].Cols do
          if D.Vars[v].Cols = 1 then
            Add(v, i - 1, D.Vars[v].Name + '[' + IntToStr(i) + ']')
          else
            Add(v, (i - 1) + (j - 1) * D.Vars[v].Rows, D.Vars[v].Name + '[' + IntToStr(i) + ',' + IntToStr(j) + ']');
  end;

begin
  n := 0;
  if Length(Settings.Columns) = 0 then
  begin
    for k := 0 to High(D.Vars) do
      if D.Vars[k].Column then
        AddVar(k);
  end
  else
    for e := 0 to High(Settings.Columns) do
    begin
      wanted := Settings.Columns[e];
      if not Resolve(wanted, k, element) then
        raise ESettingsError.CreateAt(RuntimeMessage(rmSettings, ['[OUTPUT]', 'Var' + IntToStr(e + 1) + '=' + wanted], []), NaN);
      if (element = 0) and (D.Vars[k].Name = wanted) then
        AddVar(k)
      else
        Add(k, element, wanted);
    end;
end;

{ The curves of the plot: the variables [PLOT] names (a scalar each, not a string), else the first
  four columns of the results. }
procedure TRun.ChooseCurves;
var
  k, v, element: Integer;
  names: array of string;
begin
  names := nil;
  if Length(Settings.PlotCurves) = 0 then
  begin
    k := Min(4, Length(Columns));
    SetLength(Curves, k);
    SetLength(CurveElement, k);
    SetLength(names, k);
    for k := 0 to High(Curves) do
    begin
      Curves[k] := Columns[k];
      CurveElement[k] := ColumnElement[k];
      names[k] := ColumnNames[k];
    end;
  end
  else
  begin
    SetLength(Curves, Length(Settings.PlotCurves));
    SetLength(CurveElement, Length(Settings.PlotCurves));
    names := Copy(Settings.PlotCurves);
    for k := 0 to High(Settings.PlotCurves) do
    begin
      if not Resolve(Settings.PlotCurves[k], v, element) or (D.Vars[v].Kind = skStr) or
         ((element = 0) and (D.Vars[v].Rows * D.Vars[v].Cols > 1)) then
        raise ESettingsError.CreateAt(RuntimeMessage(rmSettings, ['[PLOT]', 'Var' + IntToStr(k + 1) + '=' +
          Settings.PlotCurves[k]], []), NaN);
      Curves[k] := v;
      CurveElement[k] := element;
    end;
  end;
  SetLength(PlotRow, Length(Curves));
  { bins of a third of a pixel: within each the drawing keeps what all the rows would show }
  Plot := TPlotData.Create(names, Settings.StartTime, Settings.StopTime, 3 * Settings.PlotWidth);
end;

procedure TRun.ApplyOverrides;
var
  k, v: Integer;
  found: Boolean;
begin
  for k := 0 to High(Settings.Overrides) do
  begin
    found := False;
    for v := 0 to High(D.Vars) do
      if (D.Vars[v].Name = Settings.Overrides[k].Name) and (D.Vars[v].Role = vrParameter) then
      begin
        case D.Vars[v].Kind of
          skReal: R[D.Vars[v].Slot] := Settings.Overrides[k].Value;
          skInt: Iv[D.Vars[v].Slot] := Round(Settings.Overrides[k].Value);
          skBool: Bv[D.Vars[v].Slot] := Settings.Overrides[k].Value <> 0;
        end;
        found := True;
        Break;
      end;
    if not found then
      raise ESettingsError.CreateAt(RuntimeMessage(rmSettings, ['[PARAMETERS]', Settings.Overrides[k].Name], []), NaN);
  end;
end;

procedure TRun.StatesFromSlots(var y: TRealVector);
var
  k: Integer;
begin
  SetLength(y, Length(D.States));
  for k := 0 to High(D.States) do
    y[k] := R[D.States[k].Slot];
end;

{ The model at time t inside the last step: its state from the dense output, its algebraic blocks
  solved. }
procedure TRun.AtDense(t: Double);
begin
  Ode.Dense(t, YOut);
  SetStates(YOut);
  SimTime := t;
  D.Evaluate();
end;

procedure TRun.Sample(t: Double; var zs, ss: TRealVector);
begin
  AtDense(t);
  D.Crossings(zs, ss);
end;

function TRun.RestartRelations(Initial: Boolean): Boolean;
var
  i, k: Integer;
  delta, t: Double;
  before, value, rate: Boolean;
begin
  Result := False;
  if Length(D.Relations) = 0 then
    Exit;
  D.Crossings(Z, S);
  rate := False;
  for i := 0 to High(D.Relations) do
    rate := rate or NumericallyZero(Z[i], S[i], Settings.Ode.AbsTol, Settings.Ode.RelTol);
  if rate then
  begin
    { the functions a little way along the vector field: the sign of their rate }
    t := SimTime;
    StatesFromSlots(YNow);
    delta := 1E-8 * Max(1, Abs(t));
    for k := 0 to High(D.States) do
      R[D.States[k].Slot] := YNow[k] + delta * R[D.States[k].Derivative];
    SimTime := t + delta;
    D.Evaluate();
    D.Crossings(Z2, S2);
    SimTime := t;
    SetStates(YNow);
    D.Evaluate();
  end;
  for i := 0 to High(D.Relations) do
  begin
    before := Rel[i];
    if Initial then
      before := RelationValue(D.Relations[i].Op, Z[i]);
    if rate then
      value := RestartValue(D.Relations[i].Op, Z[i], S[i], Z2[i] - Z[i], before, Settings.Ode.AbsTol, Settings.Ode.RelTol)
    else
      value := RestartValue(D.Relations[i].Op, Z[i], S[i], 0, before, Settings.Ode.AbsTol, Settings.Ode.RelTol);
    Search.Hold(i, value <> RelationValue(D.Relations[i].Op, Z[i]));
    if value <> Rel[i] then
    begin
      Rel[i] := value;
      Result := True;
    end;
  end;
end;

{ The microsteps of an instant, and the relations' values by the restart rule, until they agree. }
procedure TRun.Instant;
var
  rounds: Integer;
begin
  Engine.Iterate;
  rounds := 0;
  while RestartRelations(False) do
  begin
    Engine.RetakeEntered;
    Inc(rounds);
    if rounds > MaxRestartRounds then
      RuntimeError(rmEndlessTransitions, SimTime, ['', '']);
    Engine.Iterate;
  end;
  Engine.RetakeEntered;
  if Engine.Finished and not Finished then
  begin
    Finished := True;
    Note('Модель перешла в конечное состояние при t = ' + TimeText(SimTime));
  end;
end;

procedure TRun.Initialize;
begin
  Engine.BeginInstant;
  if Events <> nil then
    Events.Note(SimTime, 'start');
  Engine.Start;
  D.Evaluate();
  RestartRelations(True);
  Engine.RetakeEntered;
  Instant;
  if Delays <> nil then
    Delays.Record_(SimTime);
  CheckFinite;
  WriteRow;
end;

procedure TRun.TransitionFired(Chart, Trans: LongInt);
var
  t: TTransDesc;
  target: string;
begin
  if Events = nil then
    Exit;
  t := D.Trans[Trans];
  if t.Inner then
    target := D.Nodes[t.From].Name
  else
    target := D.Nodes[t.To_].Name;
  Events.Transition(SimTime, D.Charts[Chart].Name, t.Name, D.Nodes[t.From].Name, target);
end;

procedure TRun.Switched(t: Double);
begin
  if Events <> nil then
    Events.Note(t, 'solver rosenbrock');
end;

{ The rows of the output times up to t (an output time at t itself only when no event is there: the
  event writes its two rows). }
procedure TRun.WriteRowsUpTo(t: Double; EventThere: Boolean);
var
  tout: Double;
begin
  while NextOut <= OutCount do
  begin
    if NextOut = OutCount then
      tout := Settings.StopTime
    else
      tout := Settings.StartTime + NextOut * OutStep;
    if tout > t then
      Break;
    if (tout < t) or not EventThere then
    begin
      AtDense(tout);
      CheckFinite;
      WriteRow;
    end;
    Inc(NextOut);
  end;
end;

{ Eight samples per step for the delays, up to t1. }
procedure TRun.RecordDelays(t0, t1: Double);
var
  k: Integer;
  t: Double;
begin
  if (Delays = nil) or Delays.Empty then
    Exit;
  for k := 1 to 8 do
  begin
    t := t0 + (Ode.T - t0) * k / 8;
    if k = 8 then
      t := Ode.T;
    if t > t1 then
      Break;
    AtDense(t);
    Delays.Record_(t);
  end;
end;

procedure TRun.Event(t: Double; Crossed: Boolean);
var
  i: Integer;
  h: Double;
begin
  Inc(EventCount);
  if Plot <> nil then
    Plot.AddEvent(t);
  { the left limit }
  AtDense(t);
  CheckFinite;
  WriteRow;
  if Delays <> nil then
    Delays.Record_(t);
  Engine.BeginInstant;
  if Crossed then
    for i := 0 to High(D.Relations) do
      if Changed[i] then
        Rel[i] := not Rel[i];
  for i := 0 to High(Solvers) do
    if Solvers[i] <> nil then
      Solvers[i].ForgetJacobian;
  D.Evaluate();
  Instant;
  if Delays <> nil then
    Delays.Record_(t);
  { the right limit }
  CheckFinite;
  WriteRow;
  if t - LastEvent < TCrossingSearch.Spread * EventTolerance(t) then
  begin
    Inc(CloseEvents);
    if CloseEvents > MaxCloseEvents then
      RuntimeError(rmZeno, t, []);
  end
  else
    CloseEvents := 0;
  LastEvent := t;
  { on from the state the actions left, with the step that reached the event (not much shorter than
    the last one) }
  h := Max(t - Ode.TPrev, 1E-3 * Ode.LastStep);
  StatesFromSlots(YNow);
  Ode.Restart(t, YNow, h);
end;

procedure TRun.Integrate;
var
  y0: TRealVector;
  n: Integer;
  span, limit, te, tstar: Double;
  atTimeEvent: Boolean;
begin
  n := Length(D.States);
  SetLength(YOut, n);
  span := Settings.StopTime - Settings.StartTime;
  OutStep := Settings.OutputStep;
  OutCount := Ceil(span / OutStep - 1E-9);
  NextOut := 1;
  LastEvent := -Infinity;
  StatesFromSlots(y0);
  Ode := TOdeIntegrator.Create(n, @Rhs, Settings.Ode);
  Ode.StateName := @StateName;
  Ode.OnSwitch := @Switched;
  Ode.Start(Settings.StartTime, y0, Settings.StopTime);
  while not Finished and (Ode.T < Settings.StopTime) do
  begin
    SimTime := Ode.T;
    te := Engine.NextTimeEvent;
    limit := Min(te, Settings.StopTime);
    if Delays <> nil then
      Ode.StepLimit := Delays.Shortest;
    Ode.Step(limit);
    if Search.Find(Ode.TPrev, Ode.T, Rel, @Sample, tstar, Changed) then
    begin
      if Search.LeftHeld then
      begin
        { a relation restarted at its zero comes back through it before it could leave: its events
          accumulate closer than they can be told apart }
        WriteRowsUpTo(tstar, False);
        RuntimeError(rmZeno, tstar, []);
      end;
      WriteRowsUpTo(tstar, True);
      RecordDelays(Ode.TPrev, tstar);
      Event(tstar, True);
      Continue;
    end;
    atTimeEvent := Ode.T = te;
    WriteRowsUpTo(Ode.T, atTimeEvent);
    RecordDelays(Ode.TPrev, Ode.T);
    if atTimeEvent then
      Event(Ode.T, False);
  end;
  SimTime := Ode.T;
  if Events <> nil then
    Events.Note(SimTime, 'end');
end;

{ The statistics of the run, also of one that failed: as far as it came. }
procedure TRun.WriteStatistics;
begin
  if (Log = nil) or (Ode = nil) then
    Exit;
  Log.WriteLine('Шаги: ' + IntToStr(Ode.Stats.Accepted) + ' принято, ' + IntToStr(Ode.Stats.Rejected) + ' отвергнуто');
  Log.WriteLine('Правые части: ' + IntToStr(Ode.Stats.RhsEvals) + ', якобианы: ' + IntToStr(Ode.Stats.Jacobians));
  if (Engine <> nil) and (Search <> nil) then
    Log.WriteLine('События: ' + IntToStr(EventCount) + ', переходы: ' + IntToStr(Engine.FiredCount) + ', микрошаги: ' +
      IntToStr(Engine.Microsteps) + ', вычисления функций пересечения: ' + IntToStr(Search.Evaluations));
  if Ode.Stats.Switched then
    Note('Переход к методу Розенброка при t = ' + TimeText(Ode.Stats.SwitchTime));
end;

procedure TRun.Note(const Line: string);
begin
  if Log <> nil then
    Log.WriteLine(Line);
end;

procedure TRun.Prepare;
var
  k: Integer;
begin
  RngSeed(Settings.Seed);
  AllocateSlots(D);
  SimStart := Settings.StartTime;
  SimStop := Settings.StopTime;
  SimTime := SimStart;
  D.InitParameters();
  ApplyOverrides;
  D.InitVariables();
  SetLength(Solvers, Length(D.Blocks));
  SetLength(Residuals, Length(D.Blocks));
  for k := 0 to High(D.Blocks) do
    if D.Blocks[k].Size > 0 then
    begin
      Residuals[k] := TBlockResidual.Create;
      Residuals[k].Proc := D.Blocks[k].Residual;
      Solvers[k] := TNewtonBlock.Create(D.Blocks[k].Size, @Residuals[k].Call, D.Blocks[k].Names);
    end;
  Engine := TChartEngine.Create(D, D.Evaluate);
  Engine.OnFired := @TransitionFired;
  if Length(D.Delays) > 0 then
    Delays := TDelays.Create(D);
  SetLength(Z, Length(D.Relations));
  SetLength(S, Length(D.Relations));
  SetLength(Z2, Length(D.Relations));
  SetLength(S2, Length(D.Relations));
  SetLength(Changed, Length(D.Relations));
  SetLength(Ops, Length(D.Relations));
  for k := 0 to High(D.Relations) do
    Ops[k] := D.Relations[k].Op;
  Search := TCrossingSearch.Create(Ops);
  Search.AbsTol := Settings.Ode.AbsTol;
  Search.RelTol := Settings.Ode.RelTol;
  D.Evaluate();
end;

procedure TRun.Simulate;
begin
  Prepare;
  Initialize;
  Integrate;
end;

function RunQuietly(const D: TModelDescription; const Settings: TRunSettings; out Message: string): Integer;
var
  run: TRun;
begin
  Result := 0;
  Message := '';
  run := TRun.Create;
  Current := run;
  try
    try
      run.D := D;
      run.Settings := Settings;
      run.Simulate;
    except
      on E: ESettingsError do
      begin
        Result := rmSettings;
        Message := E.Message;
      end;
      on E: ETqrtError do
      begin
        Result := E.Number;
        if Result = 0 then
          Result := rmFunction;
        Message := E.Message;
      end;
      on E: Exception do
      begin
        Result := rmFunction;
        Message := E.Message;
      end;
    end;
  finally
    Current := nil;
    run.Free;
  end;
end;

{ --- The command line -------------------------------------------------------------------------------- }

type
  TSwitches = record
    Window: LongInt;
    HasWindow: Boolean;
    Runs: LongInt;
    ProjectFile: string;
    Register: Boolean;
  end;

function StripQuotes(const s: string): string;
begin
  Result := s;
  if (Length(Result) >= 2) and (Result[1] = '"') and (Result[Length(Result)] = '"') then
    Result := Copy(Result, 2, Length(Result) - 2);
end;

function CommandLineText: string;
var
  k: Integer;
begin
  Result := '';
  for k := 1 to ParamCount do
    Result := Result + ' ' + ParamStr(k);
  Result := Trim(Result);
end;

function ReadSwitches(out S: TSwitches): Boolean;
var
  k: Integer;
  arg, value: string;
  letter: Char;
begin
  S := Default(TSwitches);
  S.Runs := 1;
  k := 1;
  while k <= ParamCount do
  begin
    arg := ParamStr(k);
    Inc(k);
    if (Length(arg) < 2) or not (arg[1] in ['-', '/']) then
      Exit(False);
    letter := UpCase(arg[2]);
    if (letter = 'R') and (Copy(arg, 3, MaxInt) = '+') then
    begin
      S.Register := True;
      Continue;
    end;
    if not (letter in ['H', 'N', 'P']) then
      Exit(False);
    value := Copy(arg, 3, MaxInt);
    if value = '' then
    begin
      if k > ParamCount then
        Exit(False);
      value := ParamStr(k);
      Inc(k);
    end;
    value := StripQuotes(value);
    case letter of
      'H':
        begin
          if not TryStrToInt(value, S.Window) then
            Exit(False);
          S.HasWindow := True;
        end;
      'N':
        if not TryStrToInt(value, S.Runs) or (S.Runs < 1) then
          Exit(False);
      'P': S.ProjectFile := value;
    end;
  end;
  Result := True;
end;

{ Where the outputs of a run go and what they are called: the folder of the settings, else the
  project file's, else the current one; the project file's name ("model" without one) and, for run
  k > 1 of several, "_k". }
function OutputPrefix(const S: TRunSettings; const sw: TSwitches; Index: Integer): string;
var
  folder, base: string;
begin
  folder := S.Folder;
  if folder = '' then
    if sw.ProjectFile <> '' then
      folder := ProjectFolder
    else
      folder := GetCurrentDir;
  if sw.ProjectFile <> '' then
    base := ChangeFileExt(ExtractFileName(sw.ProjectFile), '')
  else
    base := 'model';
  if Index > 1 then
    base := base + '_' + IntToStr(Index);
  Result := IncludeTrailingPathDelimiter(folder) + base;
end;

{ The desktop's viewer on the plot, not waited for; a failure is a line of the log. }
procedure OpenPlot(const FileName: string; Log: TBufferedText);
var
  viewer: TProcess;
begin
  viewer := TProcess.Create(nil);
  try
    viewer.Executable := 'xdg-open';
    viewer.Parameters.Add(FileName);
    viewer.Options := [];
    try
      viewer.Execute;
    except
      on E: Exception do
        Log.WriteLine('График не открыт: ' + E.Message);
    end;
  finally
    viewer.Free;
  end;
end;

{ Run Index of the program's runs: its status (0, 1 or 2) and the message of its error. }
function RunOnce(Describe: TDescribeProc; const sw: TSwitches; const SettingsFile: string; Index: Integer;
  out Message: string): Integer;
var
  run: TRun;
  prefix, font, error: string;
  started: QWord;
  k: Integer;
begin
  started := GetTickCount64;
  Result := 0;
  Message := '';
  prefix := '';
  run := TRun.Create;
  Current := run;
  try
    try
      Describe(run.D);
      run.Settings := ReadRunSettings(SettingsFile);
      run.SettingsFile := SettingsFile;
      run.Settings.Seed := run.Settings.Seed + QWord(Index - 1);
      prefix := OutputPrefix(run.Settings, sw, Index);
      if not DirectoryExists(ExtractFileDir(prefix)) then
        raise ESettingsError.CreateAt(RuntimeMessage(rmSettings, [SettingsFile, 'Folder=' + run.Settings.Folder], []),
          NaN);
      run.Log := TBufferedText.Create(prefix + '_model.log');
      run.Log.WriteLine('Модель ' + run.D.Name);
      run.Log.WriteLine('Настройки: ' + SettingsFile);
      if sw.Runs > 1 then
        run.Log.WriteLine('Прогон ' + IntToStr(Index) + ' из ' + IntToStr(sw.Runs));
      run.Log.WriteLine('StartTime=' + ResultText(run.Settings.StartTime) + ' StopTime=' +
        ResultText(run.Settings.StopTime) + ' OutputStep=' + ResultText(run.Settings.OutputStep) + ' RelTol=' +
        ResultText(run.Settings.Ode.RelTol) + ' AbsTol=' + ResultText(run.Settings.Ode.AbsTol) + ' MaxStep=' +
        ResultText(run.Settings.Ode.MaxStep));
      run.Log.WriteLine('Solver=' + SolverNames[run.Settings.Ode.Solver] + ' MaxSteps=' +
        IntToStr(run.Settings.Ode.MaxSteps) + ' Seed=' + IntToStr(run.Settings.Seed));
      for k := 0 to High(run.Settings.Overrides) do
        run.Log.WriteLine('Параметр ' + run.Settings.Overrides[k].Name + ' := ' +
          ResultText(run.Settings.Overrides[k].Value));
      run.ChooseColumns;
      if run.Settings.Plot then
        run.ChooseCurves;
      if run.Settings.Results then
      begin
        run.Results := TResultsWriter.Create(prefix + '_results.csv', run.ColumnNames);
        run.Log.WriteLine('Файл результатов: ' + prefix + '_results.csv');
      end;
      if run.Settings.Events then
      begin
        run.Events := TEventsWriter.Create(prefix + '_events.csv');
        run.Log.WriteLine('Файл событий: ' + prefix + '_events.csv');
      end;
      run.Simulate;
    except
      on E: ESettingsError do
      begin
        Result := 2;
        Message := E.Message;
      end;
      on E: Exception do
      begin
        Result := 1;
        Message := E.Message;
      end;
    end;
    if Message <> '' then
    begin
      WriteLn(StdErr, Message);
      if run.Log <> nil then
        run.Log.WriteLine('Ошибка: ' + Message);
    end;
    run.WriteStatistics;
    { The files are complete before the environment hears of the end; a run that failed still draws
      what it computed. }
    FreeAndNil(run.Results);
    FreeAndNil(run.Events);
    if (run.Plot <> nil) and (run.Plot.Count > 0) then
      try
        WritePlot(prefix + '_plot.png', ExtractFileName(prefix), run.Plot, run.Settings.PlotWidth, run.Settings.PlotHeight,
          run.Settings.StartTime, run.Settings.StopTime, font);
        run.Log.WriteLine('График: ' + prefix + '_plot.png (шрифт: ' + font + ')');
        if run.Settings.PlotOpen then
          OpenPlot(prefix + '_plot.png', run.Log);
      except
        on E: Exception do
        begin
          WriteLn(StdErr, 'График не записан: ' + E.Message);
          run.Log.WriteLine('График не записан: ' + E.Message);
          if Result = 0 then
            Result := 1;
        end;
      end;
    { the last run, or the one that failed, tells the environment how the program ends }
    if sw.HasWindow and ((Result <> 0) or (Index = sw.Runs)) and not SendEndLine(sw.Window, 1, Result, error) then
    begin
      WriteLn(StdErr, error);
      if run.Log <> nil then
        run.Log.WriteLine('Сообщение о завершении не отправлено: ' + error);
    end;
    if run.Log <> nil then
      run.Log.WriteLine('Время счёта: ' + IntToStr(GetTickCount64 - started) + ' мс');
  finally
    Current := nil;
    run.Free;
  end;
end;

procedure TqrtMain(Describe: TDescribeProc);
var
  sw: TSwitches;
  status, k: Integer;
  settingsFile, message: string;
begin
  if not ReadSwitches(sw) then
  begin
    WriteLn(StdErr, RuntimeMessage(rmSettings, ['(командная строка)', CommandLineText], []));
    Halt(2);
  end;
  if sw.Register then
    Halt(0);
  if sw.ProjectFile <> '' then
  begin
    settingsFile := ChangeFileExt(sw.ProjectFile, '') + '_em.ini';
    ProjectFolder := ExtractFileDir(ExpandFileName(sw.ProjectFile));
  end
  else
    settingsFile := ExtractFilePath(ParamStr(0)) + 'model.ini';
  MainWinHandle := sw.Window;
  { the runs one after another, each with its own seed and files; the first that fails ends them }
  status := 0;
  for k := 1 to sw.Runs do
  begin
    status := RunOnce(Describe, sw, settingsFile, k, message);
    if status <> 0 then
      Break;
  end;
  Halt(status);
end;

end.
