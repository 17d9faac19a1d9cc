// Hybrid models written as texts, compiled into a base by the text compiler, generated, compiled and
// run: the thermostat switches where its temperature crosses the thresholds, as the same model
// described to the runtime by hand does.
#include <cmath>
#include <fstream>
#include <sstream>

#include <tq/outside/diagnostics.h>
#include <tq/tqlc/compiler.h>

#include "simulation.h"

namespace tq::testing {
namespace {

class ChartTextRun : public SimulationTest {
 protected:
  // The reference model's text built into the fixture's base.
  void Compile(const std::string& model) {
    outside::DiagnosticList list(nullptr, 100);
    tqlc::CompileRequest request;
    request.textFile = std::string(TQ_MODELS_DIR) + "/" + model + "/model.tql";
    ASSERT_TRUE(tqlc::BuildText(*db, TempDir::Read(request.textFile), request.textFile, request, list));
  }
  std::vector<std::string> Lines(const std::string& path) const {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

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
