{ The model library: the C interface through which another program (the optimiser) opens the model
  with a project's settings, changes its parameters, runs it from StartTime to a stop time of its
  choice as often as it likes and reads the values the variables reached. A run writes no file and
  sends no end line; each run starts from the initial values again, with the parameters the settings
  and the calls since tqw_Open gave, so runs are independent of each other. Compiled only into the
  library's units (TQW_LIBRARY); one caller at a time (the model's slots are the process's).

  Results: 0 for success; a run's failure gives the number of its run-time message (R1..R10) and a
  settings error 9; a call that cannot be served (no tqw_Open yet, an unknown name, an index out of
  range, no finished run to read) gives -1. The text of the last failure is tqw_LastError's. Texts
  are UTF-8; a text returned into a buffer is cut to the buffer (whole characters, ended by a zero)
  and the result is its whole length in bytes. }
unit tqrt_lib;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base;

{ Called by the library's initialization with the generated model's description. }
procedure TqrtLibInit(Describe: TDescribeProc);

{ 1: the version of this interface. }
function tqw_Version: LongInt; cdecl;
{ Reads "<project>_em.ini" for the settings (a missing file: every default; nil or empty: no
  project, every default) and forgets the parameters set before. }
function tqw_Open(ProjectFile: PChar): LongInt; cdecl;
{ The scalar parameters of the model, by their dotted names, from index 0. }
function tqw_ParamCount: LongInt; cdecl;
function tqw_ParamName(Index: LongInt; Buffer: PChar; Size: LongInt): LongInt; cdecl;
{ The value the parameter takes in the next runs (over the settings' own). }
function tqw_SetParam(Name: PChar; Value: Double): LongInt; cdecl;
{ A whole run from StartTime to StopTime. }
function tqw_Run(StopTime: Double): LongInt; cdecl;
{ The value of a real, integer or boolean (1 or 0) variable or parameter at the end of the last
  run, which must have succeeded. }
function tqw_Value(Name: PChar; Value: PDouble): LongInt; cdecl;
function tqw_LastError(Buffer: PChar; Size: LongInt): LongInt; cdecl;
procedure tqw_Close; cdecl;

implementation

uses
  SysUtils, Math, tqrt_ini, tqrt_run;

const
  Refused = -1;
  AllMasked = [exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision];

var
  Model: TModelDescription;
  Opened: Boolean = False;
  Given: TRunSettings;
  SettingsFile: string = '';
  Parameters: array of Integer;
  SetValues: array of TParamOverride;
  LastError: string = '';
  HaveValues: Boolean = False;

function CopyOut(const S: string; Buffer: PChar; Size: LongInt): LongInt;
var
  n: Integer;
begin
  Result := Length(S);
  if (Buffer = nil) or (Size <= 0) then
    Exit;
  n := Min(Length(S), Size - 1);
  { never half a UTF-8 character }
  while (n > 0) and (n < Length(S)) and ((Ord(S[n + 1]) and $C0) = $80) do
    Dec(n);
  if n > 0 then
    Move(S[1], Buffer^, n);
  Buffer[n] := #0;
end;

function Fail(const Text: string; Code: LongInt = Refused): LongInt;
begin
  LastError := Text;
  Result := Code;
end;

{ A text the caller gave; nil is the empty text. }
function TextOf(P: PChar): string;
begin
  if P = nil then
    Result := ''
  else
    Result := string(P);
end;

function FindVar(const Name: string): Integer;
var
  k: Integer;
begin
  for k := 0 to High(Model.Vars) do
    if Model.Vars[k].Name = Name then
      Exit(k);
  Result := -1;
end;

procedure TqrtLibInit(Describe: TDescribeProc);
var
  k: Integer;
begin
  Model := Default(TModelDescription);
  Describe(Model);
  SetLength(Parameters, 0);
  for k := 0 to High(Model.Vars) do
    if (Model.Vars[k].Role = vrParameter) and (Model.Vars[k].Kind in [skReal, skInt, skBool]) and
       (Model.Vars[k].Rows * Model.Vars[k].Cols = 1) then
    begin
      SetLength(Parameters, Length(Parameters) + 1);
      Parameters[High(Parameters)] := k;
    end;
end;

function tqw_Version: LongInt; cdecl;
begin
  Result := 1;
end;

function tqw_Open(ProjectFile: PChar): LongInt; cdecl;
var
  saved: TFPUExceptionMask;
  project: string;
begin
  saved := SetExceptionMask(AllMasked);
  try
    Opened := False;
    HaveValues := False;
    SetLength(SetValues, 0);
    project := TextOf(ProjectFile);
    if project <> '' then
    begin
      SettingsFile := ChangeFileExt(project, '') + '_em.ini';
      ProjectFolder := ExtractFileDir(ExpandFileName(project));
    end
    else
      SettingsFile := '';
    try
      Given := ReadGivenRunSettings(SettingsFile);
      Opened := True;
      Result := 0;
    except
      on E: Exception do
        Result := Fail(E.Message, rmSettings);
    end;
  finally
    SetExceptionMask(saved);
  end;
end;

function tqw_ParamCount: LongInt; cdecl;
begin
  Result := Length(Parameters);
end;

function tqw_ParamName(Index: LongInt; Buffer: PChar; Size: LongInt): LongInt; cdecl;
begin
  if (Index < 0) or (Index > High(Parameters)) then
    Exit(Fail('Нет параметра с номером ' + IntToStr(Index)));
  Result := CopyOut(Model.Vars[Parameters[Index]].Name, Buffer, Size);
end;

function tqw_SetParam(Name: PChar; Value: Double): LongInt; cdecl;
var
  k: Integer;
  wanted: string;
begin
  if not Opened then
    Exit(Fail('Модель не открыта (tqw_Open)'));
  wanted := TextOf(Name);
  for k := 0 to High(Parameters) do
    if Model.Vars[Parameters[k]].Name = wanted then
    begin
      SetLength(SetValues, Length(SetValues) + 1);
      SetValues[High(SetValues)].Name := wanted;
      SetValues[High(SetValues)].Value := Value;
      Exit(0);
    end;
  Result := Fail('Нет параметра ' + wanted);
end;

function tqw_Run(StopTime: Double): LongInt; cdecl;
var
  saved: TFPUExceptionMask;
  settings: TRunSettings;
  k, n: Integer;
  message: string;
begin
  if not Opened then
    Exit(Fail('Модель не открыта (tqw_Open)'));
  saved := SetExceptionMask(AllMasked);
  try
    HaveValues := False;
    settings := Given;
    settings.StopTime := StopTime;
    settings.Results := False;
    settings.Events := False;
    settings.Plot := False;
    { the parameters set through the interface after the settings' own: the later one wins }
    n := Length(settings.Overrides);
    SetLength(settings.Overrides, n + Length(SetValues));
    for k := 0 to High(SetValues) do
      settings.Overrides[n + k] := SetValues[k];
    try
      CompleteRunSettings(settings, SettingsFile);
      Result := RunQuietly(Model, settings, message);
    except
      on E: Exception do
      begin
        Result := rmSettings;
        message := E.Message;
      end;
    end;
    if Result = 0 then
      HaveValues := True
    else
      LastError := message;
  finally
    SetExceptionMask(saved);
  end;
end;

function tqw_Value(Name: PChar; Value: PDouble): LongInt; cdecl;
var
  v: Integer;
  wanted: string;
begin
  if not HaveValues then
    Exit(Fail('Нет завершённого расчёта модели'));
  if Value = nil then
    Exit(Fail('Нет места для значения'));
  wanted := TextOf(Name);
  v := FindVar(wanted);
  if (v < 0) or (Model.Vars[v].Rows * Model.Vars[v].Cols <> 1) or (Model.Vars[v].Kind = skStr) then
    Exit(Fail('Нет числовой переменной ' + wanted));
  case Model.Vars[v].Kind of
    skReal: Value^ := R[Model.Vars[v].Slot];
    skInt: Value^ := Iv[Model.Vars[v].Slot];
    skBool: Value^ := Ord(Bv[Model.Vars[v].Slot]);
  end;
  Result := 0;
end;

function tqw_LastError(Buffer: PChar; Size: LongInt): LongInt; cdecl;
begin
  Result := CopyOut(LastError, Buffer, Size);
end;

procedure tqw_Close; cdecl;
begin
  Opened := False;
  HaveValues := False;
  SetLength(SetValues, 0);
  Given := Default(TRunSettings);
  SettingsFile := '';
  LastError := '';
end;

end.
