// The code generator and the programs it makes, each beside its baseline in the same run:
//   - tqw_gen's work (open the base, flatten, sort, write the units) on 10^3 instances of 10 equations
//     each, every instance of a class of its own, beside the check of the classes the model uses,
//     which the environment runs before every build; and on 10^3 instances of one class;
//   - the compile of those 10^4 generated equations by the staged compiler step (goal: under 10 s,
//     the compiler under 200 MB) beside the compile of a model of one equation;
//   - the generated RC ladder of 1000 stages simulated for 1 s of model time beside the same ladder
//     written by hand over the same integrator with the same tolerances, and (1 s, and 5 s in steps
//     of at most 1e-3) beside SciPy's RK45 on the same equations, tolerances and output times.
// The projects are built once per process, in a child process (so that building never counts in
// this process's memory); the programs run from the development installation of this build.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <tq/gen/generator.h>
#include <tq/lang/ambient.h>
#include <tq/model/model.h>
#include <tq/pascal/tool_run.h>
#include <tq/project/tide_base.h>
#include <tq/testing/model_builder.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>

#include "scratch_project.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

constexpr int kInstances = 1000;
constexpr int kStages = 1000;

// The development installation beside this program's folder.
std::string StageDir() { return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "stage").string(); }

// A project file written from the template with what build makes in it.
bool InProject(const std::string& path, const std::function<void(testing::ModelBuilder&)>& build) {
  WriteProjectTemplate(path);
  TideBase db;
  db.Open(path);
  {
    testing::ModelBuilder b(db);
    build(b);
  }
  db.CloseBase(true);
  return true;
}

// A class of 10 equations: a chain of five lags driven by its input, their sums as its output.
TOID ChainClass(testing::ModelBuilder& b, const std::string& name) {
  return b.Continuous(
      name, {.parameters = {"k: double := 1;"},
             .inputs = {"u: double;"},
             .outputs = {"y: double;"},
             .states = {"x1: double;", "x2: double;", "x3: double;", "x4: double;", "x5: double;", "a1: double;",
                        "a2: double;", "a3: double;", "a4: double;"},
             .equations = {"x1' = -x1 + u;", "x2' = -x2 + x1;", "x3' = -x3 + x2;", "x4' = -x4 + x3;", "x5' = -x5 + x4;",
                           "a1 = k*x1;", "a2 = a1 + x2;", "a3 = a2 + x3;", "a4 = a3 + x4;", "y = a4 + x5;",
                           "unknown x1, x2, x3, x4, x5, a1, a2, a3, a4, y;"}});
}

// 10^3 instances chained output to input: each of a class of its own (distinct) or all of one.
bool BuildChainProject(const std::string& path, bool distinct) {
  return InProject(path, [distinct](testing::ModelBuilder& b) {
    const TOID shared = distinct ? NullOid : ChainClass(b, "Stage");
    std::vector<testing::ModelBuilder::Part> parts;
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 0; i < kInstances; ++i) {
      parts.push_back({"s" + std::to_string(i), distinct ? ChainClass(b, "Stage" + std::to_string(i)) : shared});
      if (i > 0) links.push_back({"s" + std::to_string(i - 1) + ".y", "s" + std::to_string(i) + ".u"});
    }
    b.Diagram("Chain", parts, links);
  });
}

bool BuildPendulum(const std::string& path) {
  return InProject(path, [](testing::ModelBuilder& b) {
    b.SetModel(b.Continuous("Pendulum", {.parameters = {"g: double := 9.81;"},
                                         .states = {"phi: double := 0.1;"},
                                         .equations = {"phi'' = -g*sin(phi);", "unknown phi;"}}));
  });
}

// The RC ladder: a unit source, then per stage a resistor from the node before and a capacitor whose
// current is what flows in minus what flows on; the last stage's outflow open.
bool BuildLadder(const std::string& path) {
  return InProject(path, [](testing::ModelBuilder& b) {
    const TOID source = b.Continuous("Source", {.outputs = {"v: double;"}, .equations = {"v = 1;"}});
    const TOID resistor = b.Continuous("Resistor", {.parameters = {"R: double := 1;"},
                                                    .inputs = {"va: double;", "vb: double;"},
                                                    .outputs = {"i: double;"},
                                                    .equations = {"i = (va - vb)/R;"}});
    const TOID node = b.Continuous("Node", {.parameters = {"C: double := 1;"},
                                            .inputs = {"iin: double;", "iout: double := 0;"},
                                            .outputs = {"v: double := 0;"},
                                            .equations = {"C*v' = iin - iout;", "unknown v;"}});
    std::vector<testing::ModelBuilder::Part> parts{{"src", source}};
    std::vector<std::pair<std::string, std::string>> links;
    for (int k = 1; k <= kStages; ++k) {
      const std::string r = "r" + std::to_string(k), c = "c" + std::to_string(k);
      parts.push_back({r, resistor});
      parts.push_back({c, node});
      links.push_back({k == 1 ? "src.v" : "c" + std::to_string(k - 1) + ".v", r + ".va"});
      links.push_back({c + ".v", r + ".vb"});
      links.push_back({r + ".i", c + ".iin"});
      if (k < kStages) links.push_back({"r" + std::to_string(k + 1) + ".i", c + ".iout"});
    }
    b.Diagram("Ladder", parts, links);
  });
}

// The same ladder written by hand over the runtime's integrator: the same tolerances, the same
// output rows of the last node's voltage.
constexpr const char* kHandLadder = R"(program model;
{$mode objfpc}{$H+}
uses SysUtils, tqrt_base, tqrt_ode, tqrt_out;
const Stages = 1000;
type TLadder = class
  Currents: TRealVector;
  procedure Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
end;
procedure TLadder.Rhs(t: Double; const y: TRealVector; var dy: TRealVector);
var k: Integer;
begin
  Currents[0] := 1 - y[0];
  for k := 1 to Stages - 1 do Currents[k] := y[k - 1] - y[k];
  Currents[Stages] := 0;
  for k := 0 to Stages - 1 do dy[k] := Currents[k] - Currents[k + 1];
end;
var l: TLadder; o: TOdeIntegrator; s: TOdeSettings; y: TRealVector; w: TResultsWriter; k: Integer;
begin
  l := TLadder.Create; SetLength(l.Currents, Stages + 1); SetLength(y, Stages);
  s := DefaultOdeSettings; s.MaxStep := 1 / 50;
  o := TOdeIntegrator.Create(Stages, @l.Rhs, s);
  w := TResultsWriter.Create('hand_results.csv', ['c1000.v']);
  o.Start(0, y, 1);
  w.BeginRow(0); w.AddReal(0); w.EndRow;
  for k := 1 to 500 do begin
    while o.T < k / 500 do o.Step(1);
    o.Dense(k / 500, y);
    w.BeginRow(k / 500); w.AddReal(y[Stages - 1]); w.EndRow;
  end;
  w.Free; o.Free; l.Free;
end.
)";

// A project file built in a child process, once per process and kind.
std::string Built(const std::string& name, const std::function<bool(const std::string&)>& build) {
  static bench::ScratchFolder scratch("tqbench-generator");
  const std::string path = scratch.path() + "/" + name + "/" + name + ".tqb";
  if (fs::exists(path)) return path;
  fs::create_directories(fs::path(path).parent_path());
  const pid_t child = fork();
  if (child == 0) _exit(build(path) ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return path;
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}
double ChildrenPeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::string ModelFolder(const std::string& project) { return (fs::path(project).parent_path() / "Tmp").string(); }

// Generates into the project's model folder; false when the generator refuses.
bool GenerateInto(const std::string& project, std::size_t* equations = nullptr) {
  const std::string folder = ModelFolder(project);
  fs::create_directories(folder);
  fs::copy_file(project, folder + "/tmp.tqb", fs::copy_options::overwrite_existing);
  const gen::GenerateResult r = gen::GenerateFromFile(folder + "/tmp.tqb", "");
  if (equations != nullptr) *equations = r.model.equations.size();
  return r.ok;
}

void WriteConfig(const std::string& folder) {
  const std::string q = "\"" + folder + "\"", stage = StageDir();
  const std::string folders = q + ";\"" + stage + "/Units\";\"" + stage + "/D3\"";
  std::ofstream(folder + "/Dcc32.cfg")
      << "/B\r\n/L\r\n/Dwin32\r\n/E" << q << "\r\n/I" << q << "\r\n/U" << folders << "\r\n/R" << folders
      << "\r\n/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,U-,V+,W+,X+,Y-,Z1\r\n"
         "/$MINSTACKSIZE $00004000}\r\n/$MAXSTACKSIZE $00100000}\r\n/$IMAGEBASE $00400000}\r\n/$APPTYPE GUI}\r\n";
}

bool Compile(const std::string& folder) {
  WriteConfig(folder);
  const pascal::ToolRun r = pascal::RunTool({StageDir() + "/D3/Dcc32.exe", "model.dpr"}, folder, folder + "/dcc.txt");
  return r.exitCode == 0;
}

// --- tqw_gen -----------------------------------------------------------------------------------------

void Generation(benchmark::State& state, bool distinct) {
  const std::string project =
      Built(distinct ? "distinct" : "one", [distinct](const std::string& p) { return BuildChainProject(p, distinct); });
  if (project.empty()) return state.SkipWithError("the project could not be built");
  std::size_t equations = 0;
  for (auto _ : state)
    if (!GenerateInto(project, &equations)) return state.SkipWithError("the generator refused the model");
  state.counters["equations"] = static_cast<double>(equations);
  state.counters["peak_rss_MB"] = PeakRssMb();
}
void BM_Generate_1000InstancesOfDistinctClasses(benchmark::State& state) { Generation(state, true); }
void BM_Generate_1000InstancesOfOneClass(benchmark::State& state) { Generation(state, false); }

void BM_Baseline_CheckUsedClasses_1000DistinctClasses(benchmark::State& state) {
  const std::string project = Built("distinct", [](const std::string& p) { return BuildChainProject(p, true); });
  if (project.empty()) return state.SkipWithError("the project could not be built");
  bool ok = true;
  for (auto _ : state) {
    TideBase db;
    db.Open(project);
    TErrorList items;
    {
      SilentModeScope silent;
      FullCheckModeScope full;
      ok = db.CheckUsedClasses(items);
    }
    db.CloseBase(false);
  }
  state.counters["peak_rss_MB"] = PeakRssMb();
  if (!ok) state.SkipWithError("the check found faults");
}

// --- The compile of the generated units -----------------------------------------------------------

void Compilation(benchmark::State& state, const std::string& name,
                 const std::function<bool(const std::string&)>& build) {
  const std::string project = Built(name, build);
  if (project.empty() || !GenerateInto(project)) return state.SkipWithError("no model to compile");
  for (auto _ : state)
    if (!Compile(ModelFolder(project))) return state.SkipWithError("the compile failed");
  state.counters["compiler_peak_MB"] = ChildrenPeakRssMb();
}
void BM_Compile_10000Equations(benchmark::State& state) {
  Compilation(state, "distinct", [](const std::string& p) { return BuildChainProject(p, true); });
}
void BM_Baseline_Compile_OneEquation(benchmark::State& state) { Compilation(state, "pendulum", BuildPendulum); }

// --- The RC ladder ------------------------------------------------------------------------------------

// A run of the ladder: its model time and, for the long run, a step limit that makes it tens of
// thousands of right-hand sides, so that the program's start and its output count for little; the
// long run keeps to Dormand-Prince, as SciPy's RK45 does.
struct LadderRun {
  double stop, maxStep;
};
constexpr LadderRun kShortRun{1, 0}, kLongRun{5, 1e-3};

bool RunModel(const std::string& folder, const std::string& project, const LadderRun& run) {
  std::ofstream ini(fs::path(project).replace_extension("").string() + "_em.ini");
  ini << "[MODEL]\nStopTime=" << run.stop << "\n";
  if (run.maxStep > 0) ini << "MaxStep=" << run.maxStep << "\nSolver=dopri5\n";
  ini << "[OUTPUT]\nVar1=c1000.v\nPlot=0\n";  // the simulation is measured, not its plot
  ini.close();
  const pascal::ToolRun r =
      pascal::RunTool({folder + "/model.exe", "-N", "1", "-P", project}, folder, folder + "/run.txt");
  return r.exitCode == 0;
}

// The right-hand sides the model program's log counts ("Правые части: N, ...").
double LoggedRhsEvaluations(const std::string& project) {
  std::ifstream in(fs::path(project).replace_extension("").string() + "_model.log");
  const std::string key = "Правые части: ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  return 0;
}

void BM_Simulate_GeneratedRCLadder1000(benchmark::State& state, LadderRun run) {
  const std::string project = Built("ladder", BuildLadder);
  static const bool ready = !project.empty() && GenerateInto(project) && Compile(ModelFolder(project));
  if (!ready) return state.SkipWithError("the ladder could not be built");
  for (auto _ : state)
    if (!RunModel(ModelFolder(project), project, run)) return state.SkipWithError("the run failed");
  state.counters["rhs_per_second"] = benchmark::Counter(
      LoggedRhsEvaluations(project) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same ladder in SciPy: solve_ivp's RK45 (Dormand-Prince 5(4) as well) with the model program's
// tolerances, step limit and output times. The right-hand side either vectorized with NumPy or
// written out equation by equation as the generator flattens the ladder (each resistor's current,
// then each capacitor's derivative). Only the solve is timed, inside the interpreter.
constexpr const char* kScipyLadder = R"(
import sys, time
import numpy as np
from scipy.integrate import solve_ivp
n, stop, max_step, form = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
if form == "vectorized":
    current = np.zeros(n + 1)
    def f(t, v):
        current[0] = 1 - v[0]
        current[1:n] = v[:-1] - v[1:]
        return current[:-1] - current[1:]
else:
    body = ["def f(t, v):", "    d = [0.0] * %d" % n, "    i1 = (1.0 - v[0]) / 1.0"]
    for k in range(1, n + 1):
        if k < n:
            body.append("    i%d = (v[%d] - v[%d]) / 1.0" % (k + 1, k - 1, k))
        body.append("    d[%d] = (i%d - %s) / 1.0" % (k - 1, k, "i%d" % (k + 1) if k < n else "0.0"))
    body.append("    return d")
    exec("\n".join(body))
start = time.perf_counter()
sol = solve_ivp(f, (0, stop), np.zeros(n), method="RK45", rtol=1e-6, atol=1e-8,
                max_step=max_step if max_step > 0 else stop / 50, t_eval=np.linspace(0, stop, 501))
print(time.perf_counter() - start, sol.nfev, int(sol.success))
)";

void BM_Baseline_SciPy_RK45_RCLadder1000(benchmark::State& state, LadderRun run, std::string form) {
  static bench::ScratchFolder scratch("tqbench-scipyladder");
  const std::string script = scratch.path() + "/ladder.py";
  std::ofstream(script) << kScipyLadder;
  double evaluations = 0, seconds = 0;
  for (auto _ : state) {
    const std::string command = std::string(TQ_PYTHON3) + " " + script + " " + std::to_string(kStages) + " " +
                                std::to_string(run.stop) + " " + std::to_string(run.maxStep) + " " + form + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    double elapsed = 0, nfev = 0;
    int success = 0;
    const bool read = out != nullptr && std::fscanf(out, "%lf %lf %d", &elapsed, &nfev, &success) == 3;
    if (out != nullptr) pclose(out);
    if (!read || success != 1) return state.SkipWithError("SciPy's solve_ivp did not run (python3-scipy installed?)");
    state.SetIterationTime(elapsed);
    evaluations += nfev;
    seconds += elapsed;
  }
  state.counters["rhs_per_second"] = seconds > 0 ? evaluations / seconds : 0;
}

void BM_Baseline_Simulate_HandWrittenRCLadder1000_1s(benchmark::State& state) {
  static bench::ScratchFolder scratch("tqbench-handladder");
  static const bool ready = [] {
    std::ofstream(scratch.path() + "/model.dpr") << kHandLadder;
    return Compile(scratch.path());
  }();
  if (!ready) return state.SkipWithError("the hand-written ladder did not compile");
  for (auto _ : state) {
    const pascal::ToolRun r =
        pascal::RunTool({scratch.path() + "/model.exe"}, scratch.path(), scratch.path() + "/run.txt");
    if (r.exitCode != 0) return state.SkipWithError("the hand-written ladder failed");
  }
}

#define TQ_ROW ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_CheckUsedClasses_1000DistinctClasses) TQ_ROW;
BENCHMARK(BM_Generate_1000InstancesOfDistinctClasses) TQ_ROW;
BENCHMARK(BM_Generate_1000InstancesOfOneClass) TQ_ROW;
BENCHMARK(BM_Baseline_Compile_OneEquation) TQ_ROW->Iterations(1);
BENCHMARK(BM_Compile_10000Equations) TQ_ROW->Iterations(1);
BENCHMARK(BM_Baseline_Simulate_HandWrittenRCLadder1000_1s) TQ_ROW->Iterations(2);
BENCHMARK_CAPTURE(BM_Simulate_GeneratedRCLadder1000, 1s, kShortRun) TQ_ROW->Iterations(2);
BENCHMARK_CAPTURE(BM_Simulate_GeneratedRCLadder1000, 5s_MaxStep1e-3, kLongRun) TQ_ROW->Iterations(1);
#define TQ_SCIPY_ROW ->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK_CAPTURE(BM_Baseline_SciPy_RK45_RCLadder1000, vectorized_1s, kShortRun, "vectorized")
TQ_SCIPY_ROW->Iterations(2);
BENCHMARK_CAPTURE(BM_Baseline_SciPy_RK45_RCLadder1000, equations_1s, kShortRun, "equations")
TQ_SCIPY_ROW->Iterations(2);
BENCHMARK_CAPTURE(BM_Baseline_SciPy_RK45_RCLadder1000, vectorized_5s_MaxStep1e - 3, kLongRun, "vectorized")
TQ_SCIPY_ROW->Iterations(1);
BENCHMARK_CAPTURE(BM_Baseline_SciPy_RK45_RCLadder1000, equations_5s_MaxStep1e - 3, kLongRun, "equations")
TQ_SCIPY_ROW->Iterations(1);

}  // namespace
}  // namespace tq

#include "language_main.h"
