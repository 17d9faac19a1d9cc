{ What the runtime suites share: the files CTest names in the environment, and a list of failures
  that a table test fills row by row and reports at once. }
unit tqrt_testing;

{$mode objfpc}{$H+}

interface

uses
  SysUtils, Classes;

{ The value of an environment variable that CTest sets; fails the test when it is missing. }
function TestEnvironment(const Name: string): string;
{ The lines of a text file. }
function ReadLines(const FileName: string): TStringList;
{ The lines of a file of reference values written by the C++ side (in the folder TQRT_REFERENCE). }
function ReferenceLines(const Name: string): TStringList;

type
  { Mismatches collected over the rows of a table. }
  TFailures = class
  private
    FLines: TStringList;
  public
    constructor Create;
    destructor Destroy; override;
    procedure Add(const Text: string);
    { Fails the running test with every mismatch, when there is one. }
    procedure Check;
  end;

{ A folder of its own in the temporary folder for a suite's files, made now; RunSuite removes it. }
function ScratchFolder(const Prefix: string): string;
{ Runs the registered tests with the console runner, then removes the scratch folder and its files. }
procedure RunSuite(const Scratch: string);

{ |got - want| within Tolerance relative to max(1, |want|); NaN matches NaN, an infinity itself. }
function Near(Got, Want, Tolerance: Double): Boolean;

implementation

uses
  Math, fpcunit, consoletestrunner;

function ScratchFolder(const Prefix: string): string;
begin
  Result := IncludeTrailingPathDelimiter(GetTempDir(False)) + Prefix + '-' + IntToStr(GetProcessID) + PathDelim;
  ForceDirectories(Result);
end;

procedure RunSuite(const Scratch: string);
var
  app: TTestRunner;
  found: TSearchRec;
begin
  app := TTestRunner.Create(nil);
  try
    app.Initialize;
    app.Run;
  finally
    app.Free;
  end;
  if FindFirst(Scratch + '*', faAnyFile and not faDirectory, found) = 0 then
  begin
    repeat
      DeleteFile(Scratch + found.Name);
    until FindNext(found) <> 0;
    FindClose(found);
  end;
  RemoveDir(Scratch);
end;

function TestEnvironment(const Name: string): string;
begin
  Result := GetEnvironmentVariable(Name);
  if Result = '' then
    raise EAssertionFailedError.Create('the environment variable ' + Name + ' is not set (run the suite through CTest)');
end;

function ReadLines(const FileName: string): TStringList;
begin
  Result := TStringList.Create;
  try
    Result.LoadFromFile(FileName);
  except
    Result.Free;
    raise;
  end;
end;

function ReferenceLines(const Name: string): TStringList;
begin
  Result := ReadLines(IncludeTrailingPathDelimiter(TestEnvironment('TQRT_REFERENCE')) + Name);
end;

constructor TFailures.Create;
begin
  inherited Create;
  FLines := TStringList.Create;
end;

destructor TFailures.Destroy;
begin
  FLines.Free;
  inherited Destroy;
end;

procedure TFailures.Add(const Text: string);
begin
  FLines.Add(Text);
end;

procedure TFailures.Check;
begin
  if FLines.Count > 0 then
    raise EAssertionFailedError.Create(IntToStr(FLines.Count) + ' mismatch(es):' + LineEnding + FLines.Text);
end;

function Near(Got, Want, Tolerance: Double): Boolean;
begin
  if IsNan(Want) then
    Exit(IsNan(Got));
  if IsInfinite(Want) then
    Exit(Got = Want);
  Result := Abs(Got - Want) <= Tolerance * Max(1.0, Abs(Want));
end;

end.
