{ What a run writes: the results table (a header "time,<name>,..." and one row per output time and
  two at every event, reals with 12 significant digits and "." as decimal separator, booleans 0 and
  1, an empty field for a variable of an activity that is not active), the events table (a header
  "time,chart,transition,from,to", one line per transition that fired, and the lines of the run's
  start, its end and a change of the integration method) and the log of the run (the settings used,
  warnings, the error if any, the statistics). All are buffered and written out at least once per
  second of wall-clock time and at the end, so that a run that fails leaves everything written up to
  the failure. }
unit tqrt_out;

{$mode objfpc}{$H+}

interface

uses
  Classes;

type
  { A text file written through a buffer. }
  TBufferedText = class
  private
    FStream: TFileStream;
    FBuffer: string;
    FUsed: SizeInt;
    FLastFlush: QWord;
  public
    const
      BufferSize = 1 shl 16;
    { Creates (or empties) the file; raises EFCreateError when it cannot. }
    constructor Create(const FileName: string);
    destructor Destroy; override;
    procedure Write(const Text: string);
    procedure WriteLine(const Text: string);
    { Writes out what the buffer holds when a second has passed since the last time. }
    procedure FlushIfDue;
    procedure Flush;
  end;

  { The results table: Columns names the header's columns after "time". }
  TResultsWriter = class
  private
    FText: TBufferedText;
    FRow: string;
  public
    constructor Create(const FileName: string; const Columns: array of string);
    destructor Destroy; override;
    procedure BeginRow(t: Double);
    procedure AddReal(v: Double);
    procedure AddInt(v: Int64);
    procedure AddBool(v: Boolean);
    procedure AddEmpty;
    procedure EndRow;
    procedure Flush;
  end;

  { The events table. }
  TEventsWriter = class
  private
    FText: TBufferedText;
  public
    constructor Create(const FileName: string);
    destructor Destroy; override;
    { A transition that fired: the chart's path, the transition's name, the nodes it left and entered. }
    procedure Transition(t: Double; const Chart, Name, From, To_: string);
    { A line of the run itself ("start", "end", "solver rosenbrock"). }
    procedure Note(t: Double; const What: string);
  end;

{ A real as the results table writes it: as C's "%.12g", 12 significant digits, "." as decimal
  separator. }
function ResultText(v: Double): string;

implementation

uses
  SysUtils;

{ C's own conversion, so that the tables hold exactly what "%.12g" writes (a program of the runtime
  never changes the C locale, so the decimal separator is "."). }
function snprintf(Buffer: PChar; Size: SizeInt; Format: PChar): LongInt; cdecl; varargs; external 'c';

function ResultText(v: Double): string;
var
  buffer: array[0..39] of Char;
begin
  snprintf(@buffer[0], SizeOf(buffer), '%.12g', v);
  Result := StrPas(@buffer[0]);
end;

constructor TBufferedText.Create(const FileName: string);
begin
  inherited Create;
  FStream := TFileStream.Create(FileName, fmCreate);
  SetLength(FBuffer, BufferSize);
  FUsed := 0;
  FLastFlush := GetTickCount64;
end;

destructor TBufferedText.Destroy;
begin
  if FStream <> nil then
    Flush;
  FStream.Free;
  inherited Destroy;
end;

procedure TBufferedText.Write(const Text: string);
var
  n: SizeInt;
begin
  n := Length(Text);
  if n = 0 then
    Exit;
  if FUsed + n > BufferSize then
  begin
    Flush;
    if n > BufferSize then
    begin
      FStream.WriteBuffer(Text[1], n);
      Exit;
    end;
  end;
  Move(Text[1], FBuffer[FUsed + 1], n);
  Inc(FUsed, n);
end;

procedure TBufferedText.WriteLine(const Text: string);
begin
  Write(Text + #10);
end;

procedure TBufferedText.FlushIfDue;
begin
  if GetTickCount64 - FLastFlush >= 1000 then
    Flush;
end;

procedure TBufferedText.Flush;
begin
  if FUsed > 0 then
    FStream.WriteBuffer(FBuffer[1], FUsed);
  FUsed := 0;
  FLastFlush := GetTickCount64;
end;

constructor TResultsWriter.Create(const FileName: string; const Columns: array of string);
var
  header: string;
  k: Integer;
begin
  inherited Create;
  FText := TBufferedText.Create(FileName);
  header := 'time';
  for k := 0 to High(Columns) do
    header := header + ',' + Columns[k];
  FText.WriteLine(header);
end;

destructor TResultsWriter.Destroy;
begin
  FText.Free;
  inherited Destroy;
end;

procedure TResultsWriter.BeginRow(t: Double);
begin
  FRow := ResultText(t);
end;

procedure TResultsWriter.AddReal(v: Double);
begin
  FRow := FRow + ',' + ResultText(v);
end;

procedure TResultsWriter.AddInt(v: Int64);
begin
  FRow := FRow + ',' + IntToStr(v);
end;

procedure TResultsWriter.AddBool(v: Boolean);
begin
  if v then
    FRow := FRow + ',1'
  else
    FRow := FRow + ',0';
end;

procedure TResultsWriter.AddEmpty;
begin
  FRow := FRow + ',';
end;

procedure TResultsWriter.EndRow;
begin
  FText.WriteLine(FRow);
  FText.FlushIfDue;
end;

procedure TResultsWriter.Flush;
begin
  FText.Flush;
end;

{ A field of the events table: one that holds a comma or a quote is quoted. }
function Field(const s: string): string;
begin
  if (Pos(',', s) = 0) and (Pos('"', s) = 0) then
    Exit(s);
  Result := '"' + StringReplace(s, '"', '""', [rfReplaceAll]) + '"';
end;

constructor TEventsWriter.Create(const FileName: string);
begin
  inherited Create;
  FText := TBufferedText.Create(FileName);
  FText.WriteLine('time,chart,transition,from,to');
end;

destructor TEventsWriter.Destroy;
begin
  FText.Free;
  inherited Destroy;
end;

procedure TEventsWriter.Transition(t: Double; const Chart, Name, From, To_: string);
begin
  FText.WriteLine(ResultText(t) + ',' + Field(Chart) + ',' + Field(Name) + ',' + Field(From) + ',' + Field(To_));
  FText.FlushIfDue;
end;

procedure TEventsWriter.Note(t: Double; const What: string);
begin
  FText.WriteLine(ResultText(t) + ',' + Field(What) + ',,,');
  FText.FlushIfDue;
end;

end.
