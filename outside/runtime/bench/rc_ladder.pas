{ Benchmark of the integrator: an RC ladder of 1000 stages driven by a unit step, integrated by the
  runtime's Dormand-Prince integrator and, beside it, by a fixed-step RK4 loop written by hand over
  the same right-hand side. Each case runs the whole interval several times; the median is reported
  with the right-hand sides and the steps per second, and the cost of one evaluation and of one step
  beside the hand-written loop's.

  Run by scripts/bench with the benchmarks of bench/: it reads their switch
  --benchmark_repetitions=N and passes over the others. }
program rc_ladder;

{$mode objfpc}{$H+}

uses
  SysUtils, Math, BaseUnix, Linux, tqrt_base, tqrt_ode, tqrt_bench;

const
  Stages = 1000;
  Resistance = 1.0;
  Capacitance = 1.0;
  { The ladder's eigenvalues lie in (-4 / RC, 0): RK4 is stable up to h = 0.69. }
  Rk4Step = 0.5;
  TEnd = 4000.0;

type
  TLadder = class
    Currents: TRealVector;
    Evaluations: Int64;
    constructor Create;
    { The ladder as a generated model computes it: the current of every resistor from the node
      voltages, then the voltage derivative of every capacitor from the currents around it. }
    procedure Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
  end;

  TRun = record
    Seconds: Double;
    Steps, Evaluations: Int64;
    Final: Double;
  end;

constructor TLadder.Create;
begin
  inherited Create;
  SetLength(Currents, Stages + 1);
end;

procedure TLadder.Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
var
  k: Integer;
  source: Double;
begin
  Inc(Evaluations);
  if t >= 0 then
    source := 1
  else
    source := 0;
  Currents[0] := (source - y[0]) / Resistance;
  for k := 1 to Stages - 1 do
    Currents[k] := (y[k - 1] - y[k]) / Resistance;
  Currents[Stages] := 0; { the open end }
  for k := 0 to Stages - 1 do
    dy[k] := (Currents[k] - Currents[k + 1]) / Capacitance;
end;

{ The processor time of this thread: on a machine shared with other work, the time the case itself
  took, without the waits while others ran. }
function Now: Double;
var
  ts: TTimeSpec;
begin
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, @ts);
  Result := ts.tv_sec + ts.tv_nsec * 1E-9;
end;

function RunRuntime: TRun;
var
  ladder: TLadder;
  o: TOdeIntegrator;
  s: TOdeSettings;
  y0: TRealVector;
  start: Double;
begin
  ladder := TLadder.Create;
  s := DefaultOdeSettings;
  { Dormand-Prince throughout: the ladder is stiff over this interval, and the automatic choice
    would go over to the Rosenbrock pair, whose dense Jacobian of 1000 x 1000 is another cost }
  s.Solver := scDopri5;
  o := TOdeIntegrator.Create(Stages, @ladder.Rhs, s);
  try
    y0 := nil;
    SetLength(y0, Stages);
    start := Now;
    o.Start(0, y0, TEnd);
    o.Integrate(TEnd);
    Result.Seconds := Now - start;
    Result.Steps := o.Stats.Accepted + o.Stats.Rejected;
    Result.Evaluations := ladder.Evaluations;
    Result.Final := o.Y[49];
  finally
    o.Free;
    ladder.Free;
  end;
end;

function RunRk4: TRun;
var
  ladder: TLadder;
  y, yt, k1, k2, k3, k4: TRealVector;
  t, h, start: Double;
  i: Integer;
  steps, n: Int64;
begin
  ladder := TLadder.Create;
  y := nil;
  yt := nil;
  k1 := nil;
  k2 := nil;
  k3 := nil;
  k4 := nil;
  SetLength(y, Stages);
  SetLength(yt, Stages);
  SetLength(k1, Stages);
  SetLength(k2, Stages);
  SetLength(k3, Stages);
  SetLength(k4, Stages);
  h := Rk4Step;
  steps := Round(TEnd / h);
  start := Now;
  for n := 0 to steps - 1 do
  begin
    t := n * h;
    ladder.Rhs(t, y, k1);
    for i := 0 to Stages - 1 do
      yt[i] := y[i] + 0.5 * h * k1[i];
    ladder.Rhs(t + 0.5 * h, yt, k2);
    for i := 0 to Stages - 1 do
      yt[i] := y[i] + 0.5 * h * k2[i];
    ladder.Rhs(t + 0.5 * h, yt, k3);
    for i := 0 to Stages - 1 do
      yt[i] := y[i] + h * k3[i];
    ladder.Rhs(t + h, yt, k4);
    for i := 0 to Stages - 1 do
      y[i] := y[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
  end;
  Result.Seconds := Now - start;
  Result.Steps := steps;
  Result.Evaluations := ladder.Evaluations;
  Result.Final := y[49];
  ladder.Free;
end;

type
  TCase = (cRuntime, cRk4);

var
  reps, k: Integer;
  times: array[TCase] of TRealVector;
  runs: array[TCase] of TRun;
  med, perEval, perStep: array[TCase] of Double;
  which: TCase;
  names: array[TCase] of string = ('runtime_dopri5', 'handwritten_rk4');
begin
  reps := Repetitions;
  for which in TCase do
  begin
    times[which] := nil;
    SetLength(times[which], reps);
  end;
  { interleaved, so that a change of the machine's load falls on both cases alike }
  for k := 0 to reps - 1 do
    for which in TCase do
    begin
      if which = cRuntime then
        runs[which] := RunRuntime
      else
        runs[which] := RunRk4;
      times[which][k] := runs[which].Seconds;
    end;
  WriteLn(Format('RC ladder of %d stages to t = %g, %d repetitions (median of the processor time)', [Stages, TEnd, reps]));
  WriteLn(Format('%-18s %10s %8s %10s %14s %12s %12s %12s',
    ['case', 'time ms', 'steps', 'rhs', 'rhs/s', 'steps/s', 'us/rhs', 'us/step']));
  for which in TCase do
  begin
    med[which] := Median(times[which]);
    perEval[which] := med[which] / runs[which].Evaluations;
    perStep[which] := med[which] / runs[which].Steps;
    WriteLn(Format('%-18s %10.1f %8d %10d %14.0f %12.0f %12.3f %12.2f',
      [names[which], med[which] * 1E3, runs[which].Steps, runs[which].Evaluations, runs[which].Evaluations / med[which],
       runs[which].Steps / med[which], perEval[which] * 1E6, perStep[which] * 1E6]));
  end;
  WriteLn(Format('runtime beside the hand-written loop: %.2f x per right-hand side, %.2f x per step ' +
    '(a Dormand-Prince step takes 6 right-hand sides, an RK4 step 4)',
    [perEval[cRuntime] / perEval[cRk4], perStep[cRuntime] / perStep[cRk4]]));
  WriteLn(Format('stage 50 at the end: %.9f (runtime), %.9f (RK4)', [runs[cRuntime].Final, runs[cRk4].Final]));
end.
