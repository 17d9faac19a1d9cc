{ Benchmark of events: the thermostat model program (described to the runtime as the generator
  describes a hybrid model) run over 10^4 switches, each located on the dense output, handled as an
  event instant (two rows, the chart's microsteps, the restart rule, a line of the events file) and
  followed by a restart of the integrator; beside it the same model over the same time with Thigh
  out of reach, so that it never switches: the continuous-only run. Each case is a whole run of the
  model program, repeated; the median of the wall-clock times is reported with the events per
  second.

  Run by scripts/bench with the benchmarks of bench/: it reads their switch
  --benchmark_repetitions=N and passes over the others. }
program thermostat_events;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, Math, DateUtils, Process, tqrt_base, tqrt_bench;

const
  Switches = 10000;
  { the first switch at 10 ln(15/9), then one every 10 ln(11/9) }
  StopTime = 5.108256237660 + (Switches - 0.5) * 2.006706954622;

type
  TCase = (cEvents, cContinuous);

var
  Folder, Model: string;

{ One run of the model program; its wall-clock seconds. }
function RunCase(which: TCase; out Events: Integer): Double;
var
  text, lines: TStringList;
  p: TProcess;
  start: TDateTime;
  k: Integer;
begin
  text := TStringList.Create;
  try
    text.Add('[MODEL]');
    text.Add('StopTime=' + FloatToStr(StopTime, DefaultFormatSettings));
    text.Add('OutputStep=100');
    { the run itself is measured, not the drawing of its plot }
    text.Add('[OUTPUT]');
    text.Add('Plot=0');
    if which = cContinuous then
    begin
      text.Add('[PARAMETERS]');
      text.Add('P1=Thigh := 1000');
    end;
    text.SaveToFile(Folder + 'thermo_em.ini');
  finally
    text.Free;
  end;
  p := TProcess.Create(nil);
  try
    p.Executable := Model;
    p.Parameters.Add('-P');
    p.Parameters.Add(Folder + 'thermo.tqp');
    p.Options := [poWaitOnExit];
    start := Now;
    p.Execute;
    Result := MilliSecondsBetween(Now, start) / 1000;
    if p.ExitStatus <> 0 then
      raise Exception.Create('the model program ended with status ' + IntToStr(p.ExitStatus));
  finally
    p.Free;
  end;
  Events := 0;
  lines := TStringList.Create;
  try
    lines.LoadFromFile(Folder + 'thermo_events.csv');
    for k := 1 to lines.Count - 1 do
      if Pos(',model,Switch', lines[k]) > 0 then
        Inc(Events);
  finally
    lines.Free;
  end;
end;

var
  reps, k: Integer;
  times: array[TCase] of TRealVector;
  events: array[TCase] of Integer;
  med: array[TCase] of Double;
  which: TCase;
  names: array[TCase] of string = ('thermostat_events', 'continuous_only');
  fs: TFormatSettings;
  info: TSearchRec;
begin
  fs := DefaultFormatSettings;
  fs.DecimalSeparator := '.';
  DefaultFormatSettings := fs;
  Model := ExtractFilePath(ParamStr(0)) + 'thermostat_model';
  Folder := IncludeTrailingPathDelimiter(GetTempDir(False)) + 'tqrt-bench-' + IntToStr(GetProcessID) + PathDelim;
  ForceDirectories(Folder);
  reps := Repetitions;
  for which in TCase do
  begin
    times[which] := nil;
    SetLength(times[which], reps);
  end;
  { interleaved, so that a change of the machine's load falls on both cases alike }
  for k := 0 to reps - 1 do
    for which in TCase do
      times[which][k] := RunCase(which, events[which]);
  WriteLn(Format('Thermostat to t = %.1f, %d repetitions (median of the wall-clock time of a whole run)', [StopTime, reps]));
  WriteLn(Format('%-18s %10s %8s %12s %14s', ['case', 'time ms', 'events', 'events/s', 'us/sim. second']));
  for which in TCase do
  begin
    med[which] := Median(times[which]);
    WriteLn(Format('%-18s %10.1f %8d %12.0f %14.2f', [names[which], med[which] * 1E3, events[which],
      IfThen(events[which] > 0, events[which] / Max(med[which], 1E-6), 0), med[which] / StopTime * 1E6]));
  end;
  WriteLn(Format('the run with events beside the continuous-only run: %.2f x', [med[cEvents] / Max(med[cContinuous], 1E-6)]));
  if FindFirst(Folder + '*', faAnyFile, info) = 0 then
  begin
    repeat
      if (info.Attr and faDirectory) = 0 then
        DeleteFile(Folder + info.Name);
    until FindNext(info) <> 0;
    FindClose(info);
  end;
  RemoveDir(Folder);
end.
