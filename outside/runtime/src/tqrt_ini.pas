{ The settings of a run of the model program, read from the visual-model settings file: the times,
  the integrator's tolerances and limits, the seed, parameters overridden by their dotted names, and
  what the outputs hold. A missing file means every default; a value that cannot be read is the
  settings error (R9), which ends the run with status 2. }
unit tqrt_ini;

{$mode objfpc}{$H+}

interface

uses
  tqrt_base, tqrt_ode;

const
  MaxPlotCurves = 8;
  { The plot's size in pixels: the smallest that still holds its labels, the largest kept in memory. }
  MinPlotSize = 100;
  MaxPlotSize = 10000;

type
  { A settings error: the run ends before it starts, with status 2. }
  ESettingsError = class(ETqrtError);

  TParamOverride = record
    Name: string;
    Value: Double;
  end;

  { The values INPUTVAR gives a variable, in the order of its calls. }
  TInputList = record
    Name: string;
    Values: array of string;
    Next: Integer;
  end;
  TInputLists = array of TInputList;

  TRunSettings = record
    StartTime, StopTime: Double;
    { The distance of the rows of the results file; 0 in the file means (StopTime - StartTime) / 500. }
    OutputStep: Double;
    Ode: TOdeSettings;
    Seed: QWord;
    Overrides: array of TParamOverride;
    { Where the outputs go ('' for the project file's folder) and which are written. }
    Folder: string;
    Results, Events, Plot: Boolean;
    { The columns of the results file by dotted name; none: every variable and output. }
    Columns: array of string;
    { [PLOT]: the curves by dotted name (at most MaxPlotCurves; none: the first four columns of the
      results), the picture's size in pixels, and whether the desktop's viewer opens it at the end. }
    PlotCurves: array of string;
    PlotWidth, PlotHeight: Integer;
    PlotOpen: Boolean;
    { [INPUTVAR]: the lists "In<n>=<dotted name> : v1; v2; ...", and whether the values are read
      from standard input instead. }
    Inputs: TInputLists;
    Interactive: Boolean;
  end;

{ StartTime 0, StopTime 10, the integrator's defaults, seed 1, every output on. }
function DefaultRunSettings: TRunSettings;

{ The settings of the file (every default for a file that does not exist), with the limits that
  depend on the times worked out (the output step, the longest step). Raises ESettingsError. }
function ReadRunSettings(const FileName: string): TRunSettings;
{ The settings as the file gives them: an output step and a longest step of 0 where it gives none. }
function ReadGivenRunSettings(const FileName: string): TRunSettings;
{ Checks the times, tolerances and limits of settings read from FileName, and works out the output
  step and the longest step where they are 0 from the span of the times. Raises ESettingsError. }
procedure CompleteRunSettings(var S: TRunSettings; const FileName: string);

implementation

uses
  SysUtils, Classes, Math, IniFiles, tqrt_text;

function DefaultRunSettings: TRunSettings;
begin
  Result := Default(TRunSettings);
  Result.StartTime := 0;
  Result.StopTime := 10;
  Result.OutputStep := 0;
  Result.Ode := DefaultOdeSettings;
  Result.Seed := 1;
  Result.Folder := '';
  Result.Results := True;
  Result.Events := True;
  Result.Plot := True;
  Result.PlotWidth := 900;
  Result.PlotHeight := 560;
end;

procedure Fail(const FileName, Detail: string);
begin
  raise ESettingsError.CreateAt(RuntimeMessage(rmSettings, [FileName, Detail], []), NaN);
end;

{ The key's value without surrounding blanks; False when it is missing or empty (the default then
  holds). }
function Given(Ini: TMemIniFile; const Section, Key: string; out Text: string): Boolean;
begin
  Text := Trim(Ini.ReadString(Section, Key, ''));
  Result := Text <> '';
end;

function ReadReal(Ini: TMemIniFile; const FileName, Section, Key: string; Default: Double): Double;
var
  text: string;
begin
  Result := Default;
  if Given(Ini, Section, Key, text) and not ReadDecimalReal(text, Result) then
    Fail(FileName, Key + '=' + text);
end;

function ReadInt(Ini: TMemIniFile; const FileName, Section, Key: string; Default: Int64): Int64;
var
  text: string;
begin
  Result := Default;
  if Given(Ini, Section, Key, text) and not TryStrToInt64(text, Result) then
    Fail(FileName, Key + '=' + text);
end;

function ReadFlag(Ini: TMemIniFile; const FileName, Section, Key: string; Default: Boolean): Boolean;
var
  text: string;
begin
  Result := Default;
  if not Given(Ini, Section, Key, text) then
    Exit;
  if (text <> '0') and (text <> '1') then
    Fail(FileName, Key + '=' + text);
  Result := text = '1';
end;

{ The names of the keys Var1, Var2, ... of Section, up to the first that is missing or empty; more
  than Limit of them is a settings error. }
function ReadNames(Ini: TMemIniFile; const FileName, Section: string; Limit: Integer): TStringArray;
var
  k: Integer;
  name: string;
begin
  Result := nil;
  k := 1;
  while True do
  begin
    name := Trim(Ini.ReadString(Section, 'Var' + IntToStr(k), ''));
    if name = '' then
      Break;
    if k > Limit then
      Fail(FileName, 'Var' + IntToStr(k) + '=' + name);
    SetLength(Result, k);
    Result[k - 1] := name;
    Inc(k);
  end;
end;

function ReadSize(Ini: TMemIniFile; const FileName, Key: string; Default: Integer): Integer;
begin
  Result := ReadInt(Ini, FileName, 'PLOT', Key, Default);
  if (Result < MinPlotSize) or (Result > MaxPlotSize) then
    Fail(FileName, Key + '=' + IntToStr(Result));
end;

{ "<dotted name> := <number>" }
procedure ReadOverride(const FileName, Key, Text: string; out O: TParamOverride);
var
  at: Integer;
  value: string;
begin
  at := Pos(':=', Text);
  if at = 0 then
    Fail(FileName, Key + '=' + Text);
  O.Name := Trim(Copy(Text, 1, at - 1));
  value := Trim(Copy(Text, at + 2, MaxInt));
  if (O.Name = '') or not ReadDecimalReal(value, O.Value) then
    Fail(FileName, Key + '=' + Text);
end;

{ "<dotted name> : v1; v2; ...": the values in their order (blank ones left out). }
procedure ReadInputList(const FileName, Key, Text: string; var Lists: TInputLists);
var
  at, k, n: Integer;
  rest, item: string;
  list: TInputList;
begin
  at := Pos(':', Text);
  if at = 0 then
    Fail(FileName, Key + '=' + Text);
  list := Default(TInputList);
  list.Name := Trim(Copy(Text, 1, at - 1));
  if list.Name = '' then
    Fail(FileName, Key + '=' + Text);
  rest := Copy(Text, at + 1, MaxInt);
  n := 0;
  while rest <> '' do
  begin
    k := Pos(';', rest);
    if k = 0 then
      k := Length(rest) + 1;
    item := Trim(Copy(rest, 1, k - 1));
    Delete(rest, 1, k);
    if item = '' then
      Continue;
    SetLength(list.Values, n + 1);
    list.Values[n] := item;
    Inc(n);
  end;
  SetLength(Lists, Length(Lists) + 1);
  Lists[High(Lists)] := list;
end;

function ReadGivenRunSettings(const FileName: string): TRunSettings;
var
  ini: TMemIniFile;
  keys: TStringList;
  solver: string;
  k: Integer;
begin
  Result := DefaultRunSettings;
  if (FileName <> '') and FileExists(FileName) then
  begin
    ini := nil;
    keys := TStringList.Create;
    try
      try
        ini := TMemIniFile.Create(FileName);
      except
        on E: Exception do
          Fail(FileName, E.Message);
      end;
      Result.StartTime := ReadReal(ini, FileName, 'MODEL', 'StartTime', Result.StartTime);
      Result.StopTime := ReadReal(ini, FileName, 'MODEL', 'StopTime', Result.StopTime);
      Result.OutputStep := ReadReal(ini, FileName, 'MODEL', 'OutputStep', 0);
      Result.Ode.RelTol := ReadReal(ini, FileName, 'MODEL', 'RelTol', Result.Ode.RelTol);
      Result.Ode.AbsTol := ReadReal(ini, FileName, 'MODEL', 'AbsTol', Result.Ode.AbsTol);
      Result.Ode.MaxStep := ReadReal(ini, FileName, 'MODEL', 'MaxStep', 0);
      Result.Ode.MaxSteps := ReadInt(ini, FileName, 'MODEL', 'MaxSteps', Result.Ode.MaxSteps);
      Result.Seed := QWord(ReadInt(ini, FileName, 'MODEL', 'Seed', 1));
      solver := LowerCase(Trim(ini.ReadString('MODEL', 'Solver', 'auto')));
      if solver = 'auto' then
        Result.Ode.Solver := scAuto
      else if solver = 'dopri5' then
        Result.Ode.Solver := scDopri5
      else if solver = 'rosenbrock' then
        Result.Ode.Solver := scRosenbrock
      else
        Fail(FileName, 'Solver=' + solver);
      ini.ReadSection('PARAMETERS', keys);
      SetLength(Result.Overrides, keys.Count);
      for k := 0 to keys.Count - 1 do
        ReadOverride(FileName, keys[k], Trim(ini.ReadString('PARAMETERS', keys[k], '')), Result.Overrides[k]);
      Result.Folder := Trim(ini.ReadString('OUTPUT', 'Folder', ''));
      Result.Results := ReadFlag(ini, FileName, 'OUTPUT', 'Results', True);
      Result.Events := ReadFlag(ini, FileName, 'OUTPUT', 'Events', True);
      Result.Plot := ReadFlag(ini, FileName, 'OUTPUT', 'Plot', True);
      keys.Clear;
      ini.ReadSection('INPUTVAR', keys);
      for k := 0 to keys.Count - 1 do
        if SameText(keys[k], 'Interactive') then
          Result.Interactive := ReadFlag(ini, FileName, 'INPUTVAR', keys[k], False)
        else
          ReadInputList(FileName, keys[k], Trim(ini.ReadString('INPUTVAR', keys[k], '')), Result.Inputs);
      Result.Columns := ReadNames(ini, FileName, 'OUTPUT', MaxInt);
      Result.PlotCurves := ReadNames(ini, FileName, 'PLOT', MaxPlotCurves);
      Result.PlotWidth := ReadSize(ini, FileName, 'Width', Result.PlotWidth);
      Result.PlotHeight := ReadSize(ini, FileName, 'Height', Result.PlotHeight);
      Result.PlotOpen := ReadFlag(ini, FileName, 'PLOT', 'Open', False);
    finally
      keys.Free;
      ini.Free;
    end;
  end;
end;

procedure CompleteRunSettings(var S: TRunSettings; const FileName: string);
var
  span: Double;
begin
  span := S.StopTime - S.StartTime;
  if IsNan(span) or (span <= 0) then
    Fail(FileName, 'StopTime=' + FormatReal(S.StopTime, ffGeneral, 15, 0));
  if not (S.Ode.RelTol > 0) then
    Fail(FileName, 'RelTol=' + FormatReal(S.Ode.RelTol, ffGeneral, 15, 0));
  if not (S.Ode.AbsTol > 0) then
    Fail(FileName, 'AbsTol=' + FormatReal(S.Ode.AbsTol, ffGeneral, 15, 0));
  if S.OutputStep < 0 then
    Fail(FileName, 'OutputStep=' + FormatReal(S.OutputStep, ffGeneral, 15, 0));
  if S.Ode.MaxStep < 0 then
    Fail(FileName, 'MaxStep=' + FormatReal(S.Ode.MaxStep, ffGeneral, 15, 0));
  if S.Ode.MaxSteps <= 0 then
    Fail(FileName, 'MaxSteps=' + IntToStr(S.Ode.MaxSteps));
  if S.OutputStep = 0 then
    S.OutputStep := span / 500;
  if S.Ode.MaxStep = 0 then
    S.Ode.MaxStep := span / 50;
end;

function ReadRunSettings(const FileName: string): TRunSettings;
begin
  Result := ReadGivenRunSettings(FileName);
  CompleteRunSettings(Result, FileName);
end;

end.
