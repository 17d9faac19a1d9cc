// Hybrid models written as texts, compiled into a base by the text compiler, generated, compiled and
// run: the thermostat switches where its temperature crosses the thresholds, as the same model
// described to the runtime by hand does.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <tq/outside/diagnostics.h>
#include <tq/pascal/tool_run.h>
#include <tq/tqlc/compiler.h>

#include "port_server.h"
#include "simulation.h"

namespace tq::testing {
namespace {

class ChartTextRunBase : public SimulationTest {
 protected:
  std::vector<std::string> Lines(const std::string& path) const {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

class ChartTextRun : public ChartTextRunBase {};
TEST_F(ChartTextRun, ThermostatSwitchesAtTheCrossings) {
  ASSERT_NO_FATAL_FAILURE(Compile("thermostat"));
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=20", "OutputStep=0.1"}), 0) << TempDir::Read(dir / "project_model.log");
  // Heating from 15 towards 30 reaches 21 at 10 ln(15/9); each half period after it is 10 ln(11/9).
  std::vector<double> switches;
  for (double t = 10 * std::log(15.0 / 9); t < 20; t += 10 * std::log(11.0 / 9)) switches.push_back(t);
  ASSERT_EQ(switches.size(), 8u);
  std::vector<std::string> fired;
  std::vector<double> at;
  for (const std::string& line : Lines(dir / "project_events.csv")) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, ',');) f.push_back(part);
    if (f.size() < 3 || f[1] != "model" || f[2] == "_InitTran") continue;
    fired.push_back(f[2]);
    at.push_back(std::stod(f[0]));
  }
  ASSERT_EQ(at.size(), switches.size());
  for (std::size_t k = 0; k < at.size(); ++k) {
    EXPECT_NEAR(at[k], switches[k], 1e-8) << k;
    EXPECT_EQ(fired[k], k % 2 ? "SwitchOn" : "SwitchOff") << k;
  }
  const Results r = ReadRun();
  const int n = r.Column("n"), T = r.Column("T");
  ASSERT_TRUE(n > 0 && T > 0);
  EXPECT_EQ(r.rows.back()[n], 8);
  EXPECT_NEAR(r.At("T", 2), 30 - 15 * std::exp(-0.2), 1e-6);
  for (const auto& row : r.rows)
    if (row[0] > switches[0]) {
      EXPECT_GE(row[T], 19 - 1e-6) << row[0];
      EXPECT_LE(row[T], 21 + 1e-6) << row[0];
    }
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

struct TextCase {
  const char* model;
  int status;
  // A column of the last row and its value (none: "").
  const char* column;
  double last;
  // The transitions the events file lists (-1: not counted), and the time of the first one after the
  // initial transition (-1: none checked).
  int transitions;
  double first;
  // A line of the log.
  const char* logLine;
};

class ChartTextModels : public ChartTextRunBase, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ChartTextModels, RunAsTheirChartsSay) {
  const TextCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Compile(c.model));
  ASSERT_TRUE(Build());
  const int rc = Run({"[MODEL]", "StopTime=20", "OutputStep=1"});
  const std::string log = TempDir::Read(dir / "project_model.log");
  EXPECT_EQ(rc, c.status) << log;
  EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
  int transitions = 0;
  double first = -1;
  for (const std::string& line : Lines(dir / "project_events.csv")) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, ',');) f.push_back(part);
    if (f.size() < 3 || f[0] == "time" || f[2].empty()) continue;
    ++transitions;
    if (f[2] != "_InitTran" && first < 0) first = std::stod(f[0]);
  }
  if (c.transitions >= 0) {
    EXPECT_EQ(transitions, c.transitions);
  }
  if (c.first >= 0) {
    EXPECT_NEAR(first, c.first, 1e-8);
  }
  if (*c.column != '\0') {
    const Results r = ReadRun();
    const int k = r.Column(c.column);
    ASSERT_GE(k, 0) << c.column;
    EXPECT_NEAR(r.rows.back()[k], c.last, 1e-9);
  }
}

// INPUTVAR in actions: each call takes the next value the settings list for the variable; with none
// left the variable keeps its value.
TEST_F(ChartTextRun, InputVarTakesTheSettingsValuesInTurn) {
  ASSERT_NO_FATAL_FAILURE(Compile("input"));
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=3", "OutputStep=0.5", "[INPUTVAR]", "In1=k : 7"}), 0)
      << TempDir::Read(dir / "project_model.log");
  const Results r = ReadRun();
  ASSERT_GE(r.Column("k"), 0);
  EXPECT_EQ(r.At("k", 0.5), 0);
  EXPECT_EQ(r.At("k", 1.5), 7);
  EXPECT_EQ(r.rows.back()[r.Column("k")], 7);
}

// DELAY(x, 0.5) of x = sin(TIME): x's initial value for the first half second, then sin(t - 0.5).
TEST_F(ChartTextRun, DelayReadsThePastOfItsVariable) {
  ASSERT_NO_FATAL_FAILURE(Compile("delay"));
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=6", "OutputStep=0.25"}), 0) << TempDir::Read(dir / "project_model.log");
  const Results r = ReadRun();
  const int x = r.Column("x"), y = r.Column("y");
  ASSERT_TRUE(x > 0 && y > 0);
  ASSERT_GE(r.rows.size(), 24u);
  for (const auto& row : r.rows) {
    const double t = row[0];
    EXPECT_NEAR(row[x], std::sin(t), 1e-6) << t;
    EXPECT_NEAR(row[y], t < 0.5 ? 0 : std::sin(t - 0.5), 1e-5) << t;
  }
}

// The ball falls from 10 m: its first impact at sqrt(2 * 10 / 9.81); the impacts come faster until
// they accumulate, which ends the run with its error.
const double kImpact = std::sqrt(2 * 10 / 9.81);
const char* const kZeno = "Накопление событий (поведение Зенона) при t = 12.8507";

INSTANTIATE_TEST_SUITE_P(
    References, ChartTextModels,
    ::testing::Values(
        TextCase{"ball", 1, "", 0, -1, kImpact, kZeno}, TextCase{"ball_selfloop", 1, "", 0, -1, kImpact, kZeno},
        TextCase{"ball_state_vars", 1, "", 0, -1, kImpact, kZeno},
        // seeded: the same tosses on every run
        TextCase{"coin", 0, "tails", 15, 61, 1, "События: 20"},
        TextCase{"final", 0, "time", 3, 2, 3, "Модель перешла в конечное состояние при t = 3"},
        // FINALIZED(p) turns true when the part's chart ends, at 2
        TextCase{"finalized", 0, "b", 2, 4, 2, "переходы: 4"}, TextCase{"nested", 0, "", 0, 4, 1, "переходы: 4"},
        // LOCALTIME 1.5 after entering A, 2.25 after entering B: 10 switches before 20
        TextCase{"localtime", 0, "count", 10, 11, 1.5, "переходы: 11"}, TextCase{"saw", 0, "", 0, 11, 2, "События: 10"},
        // a SEND of 3 at 1, 2, .., 20 along the link: each one fires the receiver's inner transition
        TextCase{"signals", 0, "rcv.total", 60, 42, 1, "переходы: 42"},
        TextCase{"switch3", 0, "chosen", 1, 2, 0, "переходы: 2"},
        // after 1 from A, after 0.5 from B: 13 periods of 1.5 before 20
        TextCase{"timer", 0, "count", 26, 27, 1, "События: 26"}),
    [](const auto& info) { return std::string(info.param.model); });

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// A model that cannot run on: its error output and its log name the fault (and the time, in a
// range), the results stand as written up to it, the end line carries the status the exit code does.
// A settings error comes before the log and the results, whose folder the settings could name.
struct FailCase {
  const char* name;
  const char* model;
  std::vector<std::string> settings;
  int status;
  const char* message;  // the start of the error's line, up to " при t = " when it has a time
  const char* detail;   // further on the same line ("": nothing checked)
  double tMin, tMax;    // the range of that time (tMin < 0: no time)
  double lastRow;       // the last results row at or after this time (< 0: no row written)
};

class ChartTextFailures : public ChartTextRunBase, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ChartTextFailures, StopWithTheirMessage) {
  const FailCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Compile(c.model));
  ASSERT_TRUE(Build());
  std::string ini;
  for (const std::string& s : c.settings) ini += s + "\n";
  dir.Write("project_em.ini", ini);
  PortServer server(4712);
  const std::string output = dir / "run_output.txt";
  const pascal::ToolRun run =
      pascal::RunTool({ModelFile("model.exe"), "-N", "1", "-P", path, "-H", "4712"}, dir.path(), output);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, c.status);
  EXPECT_EQ(server.Receive(5000), "993 1 " + std::to_string(c.status) + "\n");
  const std::string errors = TempDir::Read(output);
  const std::size_t at = errors.find(c.message);
  ASSERT_NE(at, std::string::npos) << errors;
  const std::string line = errors.substr(at, errors.find('\n', at) - at);
  EXPECT_NE(line.find(c.detail), std::string::npos) << line;
  const std::string log = dir / "project_model.log";
  if (c.status == 2) {
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(ResultsPath()));
    return;
  }
  EXPECT_NE(TempDir::Read(log).find("Ошибка: " + line), std::string::npos) << TempDir::Read(log);
  double t = -1;
  if (c.tMin >= 0) {
    const std::size_t k = line.find("при t = ");
    ASSERT_NE(k, std::string::npos) << line;
    t = std::stod(line.substr(k + std::string("при t = ").size()));
    EXPECT_GE(t, c.tMin) << line;
    EXPECT_LE(t, c.tMax) << line;
  }
  const Results r = ReadRun();
  ASSERT_FALSE(r.names.empty());
  if (c.lastRow < 0) {
    EXPECT_TRUE(r.rows.empty()) << r.rows.size();
    return;
  }
  ASSERT_FALSE(r.rows.empty());
  EXPECT_GE(r.rows.back()[0], c.lastRow - 1e-9);
  EXPECT_LE(r.rows.back()[0], t + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Models, ChartTextFailures,
                         ::testing::Values(
                             // x' = x*x from 1: x = 1/(1 - t) escapes at 1
                             FailCase{"divergence",
                                      "diverge",
                                      {"[MODEL]", "StopTime=2", "OutputStep=0.1"},
                                      1,
                                      "Шаг интегрирования меньше допустимого",
                                      "",
                                      0.99,
                                      1.0001,
                                      0.9},
                             FailCase{"no_real_solution",
                                      "noroot",
                                      {"[MODEL]", "StopTime=1"},
                                      1,
                                      "Алгебраические уравнения не решаются",
                                      "для: x",
                                      0,
                                      0,
                                      -1},
                             // at 2 neither x > 1 nor x > 0 holds for x = -1
                             FailCase{"no_applicable_guard",
                                      "noguard",
                                      {"[MODEL]", "StopTime=5", "OutputStep=0.5"},
                                      1,
                                      "Ни одна ветвь точки ветвления model.Choose не выполнима",
                                      "",
                                      2,
                                      2,
                                      2},
                             FailCase{"true_both_ways",
                                      "truetrue",
                                      {"[MODEL]", "StopTime=1"},
                                      1,
                                      "Бесконечная цепочка переходов",
                                      "(карта model, состояние",
                                      0,
                                      0,
                                      -1},
                             FailCase{"zeno",
                                      "ball",
                                      {"[MODEL]", "StopTime=20", "OutputStep=0.5"},
                                      1,
                                      "Накопление событий",
                                      "",
                                      12.8,
                                      12.86,
                                      12.5},
                             FailCase{"stop_before_start",
                                      "timer",
                                      {"[MODEL]", "StartTime=5", "StopTime=1"},
                                      2,
                                      "Ошибка в файле настроек",
                                      "StopTime=1",
                                      -1,
                                      -1,
                                      -1},
                             FailCase{"bad_tolerance",
                                      "timer",
                                      {"[MODEL]", "RelTol=abc"},
                                      2,
                                      "Ошибка в файле настроек",
                                      "RelTol=abc",
                                      -1,
                                      -1,
                                      -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The coin's tosses come from the seed of the settings: the same seed repeats the results byte for
// byte, another one changes them.
TEST_F(ChartTextRun, CoinFollowsItsSeed) {
  ASSERT_NO_FATAL_FAILURE(Compile("coin"));
  ASSERT_TRUE(Build());
  const auto results = [&](const char* seed) {
    EXPECT_EQ(Run({"[MODEL]", "StopTime=200", "OutputStep=1", seed}), 0) << TempDir::Read(dir / "project_model.log");
    return TempDir::Read(ResultsPath());
  };
  const std::string first = results("Seed=7");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(results("Seed=7"), first);
  EXPECT_NE(results("Seed=8"), first);
}

}  // namespace
}  // namespace tq::testing
