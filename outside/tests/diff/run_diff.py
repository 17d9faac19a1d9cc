#!/usr/bin/env python3
"""The differential test of the whole chain: models written as text are compiled by tqlc, generated
by tqw_gen, compiled by Dcc32.exe and run by their model.exe, all from an installation; the same
equations are integrated in Python, and every output time (and every transition's time) must agree
within the bounds below. Prints which oracle ran; exit status 0 when everything agrees.

  run_diff.py --stage <installation> --work <folder> [--jobs N] [--sets a,b] [--programs a,b] [--fallback]
"""

import argparse
import concurrent.futures
import csv
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import diff_models  # noqa: E402
import diff_oracle  # noqa: E402

# The agreement asked of the model program run at RelTol, AbsTol: 50 (AbsTol + RelTol |y|) (500 on the
# stiff method: diff_models.STIFF_FACTOR), |y| the largest magnitude of the value over the run (its
# scale: where a swinging value passes through zero its error is that of its phase, not of its size);
# against the RK4 fallback 1e-6 absolute. Transition times within 1e-7.
EVENT_BOUND = 1e-7
FALLBACK_BOUND = 1e-6


def bound(y, abs_tol, factor):
    if not diff_oracle.HAVE_SCIPY:
        return FALLBACK_BOUND
    return factor * (abs_tol + diff_models.REL_TOL * abs(y))


def sets(names, only=()):
    """The sets named, each with its programs (only those named in only, when given)."""
    switching = lambda: diff_models.hybrid_set(20, 41003, well_posed=lambda s, t, levels:
                                               diff_oracle.extrema_clear_of(s, t, levels, 0.02))
    table = {
        "reference": [("pendulum", diff_models.pendulum), ("rlc", diff_models.rlc)],
        "linear": [("linear", lambda: diff_models.random_set("Linear", 40, 41001, diff_models.linear_system))],
        "polynomial": [("polynomial",
                        lambda: diff_models.random_set("Polynomial", 40, 41002, diff_models.polynomial_system))],
        "stiff": [("robertson", diff_models.robertson), ("chain", diff_models.stiff_chain)],
        "hybrid": [("thermostat", diff_models.thermostat), ("ball", diff_models.ball), ("switching", switching)],
    }
    unknown = [n for n in names if n not in table]
    if unknown:
        raise SystemExit("unknown sets: " + ", ".join(unknown))
    chosen = [(n, [make() for program, make in table[n] if not only or program in only]) for n in names]
    return [(n, programs) for n, programs in chosen if programs]


# --- The chain -------------------------------------------------------------------------------------

class Run:
    def __init__(self, program):
        self.program = program
        self.error = None
        self.rows = []
        self.names = []
        self.events = []  # (time, chart, transition)
        self.notes = []  # the run's own lines: start, solver rosenbrock, end
        self.seconds = 0.0


def step(argv, cwd, log):
    with open(log, "w") as out:
        return subprocess.run(argv, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def compiler_config(folder, stage):
    q = '"%s"' % folder
    folders = '%s;"%s/Units";"%s/D3"' % (q, stage, stage)
    return ("/B\r\n/L\r\n/Dwin32\r\n/E%s\r\n/I%s\r\n/U%s\r\n/R%s\r\n"
            "/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,U-,V+,W+,X+,Y-,Z1\r\n"
            "/$MINSTACKSIZE $00004000}\r\n/$MAXSTACKSIZE $00100000}\r\n/$IMAGEBASE $00400000}\r\n"
            "/$APPTYPE GUI}\r\n") % (q, q, folders, folders)


def build_and_run(program, stage, work):
    """The program through the installation as the environment runs it: the text compiled into the
    project base, the base copied into the model folder, generated, compiled and run there."""
    folder = os.path.join(work, program.name)
    shutil.rmtree(folder, ignore_errors=True)
    tmp = os.path.join(folder, "Tmp")
    os.makedirs(tmp)
    run = Run(program)
    start = time.monotonic()
    with open(os.path.join(folder, "model.tql"), "w", encoding="utf-8") as f:
        f.write(program.text)
    project = os.path.join(folder, "project.tqb")
    steps = [
        ("tqlc", [os.path.join(stage, "bin", "tqlc.exe"), "/M", "model.tql"], folder, "model.tql.err"),
        ("tqw_gen", [os.path.join(stage, "bin", "tqw_gen.exe"), os.path.join(tmp, "tmp.tqb"), "no"], tmp,
         "tqw_gen.log"),
        ("Dcc32.exe", [os.path.join(stage, "D3", "Dcc32.exe"), "model.dpr"], tmp, None),
        ("model.exe", [os.path.join(tmp, "model.exe"), "-N", "1", "-P", project], tmp, None),
    ]
    for name, argv, cwd, detail in steps:
        if name == "tqw_gen":
            shutil.copyfile(os.path.join(folder, "model.tql.tqb"), project)
            shutil.copyfile(project, os.path.join(tmp, "tmp.tqb"))
        elif name == "Dcc32.exe":
            with open(os.path.join(tmp, "Dcc32.cfg"), "w") as f:
                f.write(compiler_config(tmp, stage))
        elif name == "model.exe":
            with open(os.path.join(folder, "project_em.ini"), "w") as f:
                f.write("\n".join(program.settings) + "\n")
        log = os.path.join(folder, name + ".out")
        code = step(argv, cwd, log)
        if code != 0:
            text = open(log, errors="replace").read()
            for extra in (detail, "project_model.log"):
                if extra and os.path.exists(os.path.join(cwd, extra)):
                    text += open(os.path.join(cwd, extra), errors="replace").read()
            run.error = "%s exited with %d:\n%s" % (name, code, text[-3000:])
            return run
    run.seconds = time.monotonic() - start
    with open(os.path.join(folder, "project_results.csv")) as f:
        table = list(csv.reader(f))
    run.names = table[0]
    run.rows = [[float(v) if v != "" else float("nan") for v in row] for row in table[1:]]
    with open(os.path.join(folder, "project_events.csv")) as f:
        for row in list(csv.reader(f))[1:]:
            if len(row) >= 3 and row[2]:
                run.events.append((float(row[0]), row[1], row[2]))
            elif len(row) >= 2:
                run.notes.append(row[1])
    return run


# --- The comparison --------------------------------------------------------------------------------

class Verdict:
    def __init__(self):
        self.failures = []
        self.worst = {}  # per program, the largest difference over its bound
        self.values = 0
        self.events = 0
        self.event_worst = 0.0  # the largest difference of a transition's time


def compare(run, abs_tol, verdict):
    program = run.program
    if run.error:
        verdict.failures.append("%s: %s" % (program.name, run.error))
        return
    if program.stiff and "solver rosenbrock" not in run.notes:
        verdict.failures.append("%s: the run never switched to the stiff method (%s)" % (program.name, run.notes))
    times = program.times()
    method, rtol, atol = program.oracle
    factor = diff_models.STIFF_FACTOR if program.stiff else diff_models.CONTINUOUS_FACTOR
    grid = {}
    for row in run.rows:
        k = round(row[0] / program.step)
        if abs(row[0] - k * program.step) <= 1e-9 * max(1.0, abs(row[0])):
            grid.setdefault(k, []).append(row)
    for system in program.systems:
        traj = diff_oracle.integrate(system, times, program.t_end, method, rtol, atol)
        ours = [(t, tr) for t, chart, tr in run.events if chart == system.chart and tr != "_InitTran"]
        if system.chart is not None:
            verdict.events += len(traj.events)
            if len(ours) != len(traj.events):
                verdict.failures.append("%s %s: %d transitions, the oracle %d: %s / %s" % (
                    program.name, system.chart, len(ours), len(traj.events), ours, traj.events))
            for (t, name), (te, oname) in zip(ours, traj.events):
                verdict.event_worst = max(verdict.event_worst, abs(t - te))
                if name != oname or abs(t - te) > EVENT_BOUND:
                    verdict.failures.append("%s %s: transition %s at %.12g, the oracle %s at %.12g" % (
                        program.name, system.chart, name, t, oname, te))
        columns = system.columns + list(system.outputs)
        missing = [c for c in columns if c not in run.names]
        if missing:
            verdict.failures.append("%s: no columns %s in %s" % (program.name, missing, run.names[:8]))
            continue
        index = [run.names.index(c) for c in columns]
        event_times = [t for t, _ in traj.events]
        scales = [max(abs(v[i]) for v in traj.values.values()) for i in range(len(columns))]
        for k, t in enumerate(times):
            rows = grid.get(k, [])
            if len(rows) != 1:
                if not rows:
                    verdict.failures.append("%s: no row at t = %g" % (program.name, t))
                continue  # an event at an output time: the left and the right limit
            if any(abs(t - te) < 1e-6 for te in event_times):
                continue
            for c, i, want, scale in zip(columns, index, traj.values[t], scales):
                got = rows[0][i]
                ratio = abs(got - want) / bound(scale, abs_tol, factor)
                verdict.values += 1
                verdict.worst[program.name] = max(verdict.worst.get(program.name, 0.0), ratio)
                if not ratio <= 1:
                    verdict.failures.append("%s: %s at t = %g is %.12g, the oracle %.12g" % (
                        program.name, c, t, got, want))


def abs_tolerance(program):
    return float(dict(line.split("=", 1) for line in program.settings if "=" in line)["AbsTol"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stage", required=True, help="the installation whose programs are run")
    parser.add_argument("--work", required=True, help="a folder for the models and their results")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--sets", default="reference,linear,polynomial,stiff,hybrid")
    parser.add_argument("--programs", default="", help="only the programs named (pendulum, ball, linear...)")
    parser.add_argument("--fallback", action="store_true", help="use the RK4 oracle even where SciPy is installed")
    args = parser.parse_args()
    if args.fallback:
        diff_oracle.HAVE_SCIPY = False
    print("oracle: " + diff_oracle.oracle_name(), flush=True)
    chosen = sets([s for s in args.sets.split(",") if s], [p for p in args.programs.split(",") if p])
    os.makedirs(args.work, exist_ok=True)
    programs = [p for _, ps in chosen for p in ps]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = dict(zip([p.name for p in programs],
                        pool.map(lambda p: build_and_run(p, os.path.abspath(args.stage), os.path.abspath(args.work)),
                                 programs)))
    failed = False
    for name, ps in chosen:
        verdict = Verdict()
        started = time.monotonic()
        for p in ps:
            compare(runs[p.name], abs_tolerance(p), verdict)
        systems = sum(len(p.systems) for p in ps)
        worst = ", ".join("%s %.3f" % w for w in verdict.worst.items())
        print("%-10s %3d systems, %6d values, %3d transitions (times within %.1e); the largest difference "
              "over its bound: %s; chain %.1f s, oracle %.1f s: %s" % (
                  name, systems, verdict.values, verdict.events, verdict.event_worst, worst,
                  sum(runs[p.name].seconds for p in ps), time.monotonic() - started,
                  "FAILED" if verdict.failures else "ok"), flush=True)
        for f in verdict.failures[:20]:
            print("  " + f)
        if len(verdict.failures) > 20:
            print("  ... and %d more" % (len(verdict.failures) - 20))
        failed = failed or bool(verdict.failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
