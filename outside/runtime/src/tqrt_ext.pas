{ The external functions a model calls: the libraries the list of the model folder names, loaded
  from beside the model program (or beside the model library, for the library build) when one of
  their functions is first called, and their entries found by name. A library stays loaded for the
  life of the process; a library or entry that cannot be found is a run-time error naming it, raised
  at the call that needed it. }
unit tqrt_ext;

{$mode objfpc}{$H+}

interface

{ The entry point Entry of the library File (a name of the model folder's list of libraries, found
  beside the program); Func names the model's function for the message. Raises ETqrtError. }
function ExternalEntry(const File_, Entry, Func: string): Pointer;

implementation

uses
  SysUtils, dynlibs, {$ifdef TQW_LIBRARY}dl,{$endif} tqrt_base;

type
  TLoaded = record
    Path: string;
    Handle: TLibHandle;
  end;

var
  Loaded: array of TLoaded;

{ The folder of the program, or of the shared object this unit is linked into. }
function ModuleFolder: string;
{$ifdef TQW_LIBRARY}
var
  info: dl_info;
begin
  info := Default(dl_info);
  { (inside a function its own name is its result: the address of another routine of this unit) }
  if (dladdr(@ExternalEntry, @info) <> 0) and (info.dli_fname <> nil) then
    Result := ExtractFilePath(ExpandFileName(string(info.dli_fname)))
  else
    Result := IncludeTrailingPathDelimiter(GetCurrentDir);
end;
{$else}
begin
  Result := ExtractFilePath(ExpandFileName(ParamStr(0)));
end;
{$endif}

function LibraryHandle(const Path, Func: string): TLibHandle;
var
  k: Integer;
  reason: string;
begin
  for k := 0 to High(Loaded) do
    if Loaded[k].Path = Path then
      Exit(Loaded[k].Handle);
  Result := NilHandle;
  reason := 'файла нет';
  if FileExists(Path) then
  begin
    Result := LoadLibrary(Path);
    if Result = NilHandle then
      reason := GetLoadErrorStr;
  end;
  if Result = NilHandle then
    RuntimeError(rmFunction, SimTime, ['Не загружается библиотека ' + Path + ' функции ' + Func + ': ' + reason], Func);
  SetLength(Loaded, Length(Loaded) + 1);
  Loaded[High(Loaded)].Path := Path;
  Loaded[High(Loaded)].Handle := Result;
end;

function ExternalEntry(const File_, Entry, Func: string): Pointer;
var
  path: string;
begin
  { the list's names may be written with the other platform's separators }
  path := ModuleFolder + StringReplace(File_, '\', '/', [rfReplaceAll]);
  Result := GetProcedureAddress(LibraryHandle(path, Func), Entry);
  if Result = nil then
    RuntimeError(rmFunction, SimTime, ['В библиотеке ' + path + ' нет точки входа ' + Entry + ' функции ' + Func], Func);
end;

end.
