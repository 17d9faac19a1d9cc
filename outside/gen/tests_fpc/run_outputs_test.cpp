// What a run leaves besides its values: the same results file from two runs, and the end line on the
// socket of the window that started it, carrying how the run ended.
#include "port_server.h"
#include "reference_models.h"
#include "simulation.h"

namespace tq::testing {
namespace {

TEST_F(SimulationTest, TwoRunsWriteTheSameResults) {
  BuildRC(*build);
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=5"}), 0);
  const std::string first = TempDir::Read(ResultsPath());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=5"}), 0);
  EXPECT_EQ(TempDir::Read(ResultsPath()), first);
  EXPECT_GT(first.size(), 10000u);
}

struct EndCase {
  const char* name;
  bool failingModel;  // x*x = -1 has no real solution
  std::vector<std::string> settings;
  int status;
};

class EndLine : public SimulationTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndLine, CarriesTheEndStatus) {
  if (GetParam().failingModel) {
    const TOID m = build->Class("NoRoot");
    build->Declare(m, ModelBuilder::Kind::State, {"x: double := 1;"});
    build->Equations(m, {"x*x = -1;", "unknown x;"});
    build->SetModel(m);
  } else {
    BuildRC(*build);
  }
  ASSERT_TRUE(Build());
  PortServer server(4711);
  EXPECT_EQ(Run(GetParam().settings, {"-H", "4711"}), GetParam().status);
  EXPECT_EQ(server.Receive(5000), "993 1 " + std::to_string(GetParam().status) + "\n");
  // Without a window, no line.
  Run(GetParam().settings);
  EXPECT_EQ(server.Receive(200), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Runs, EndLine,
                         ::testing::Values(EndCase{"normal", false, {"[MODEL]", "StopTime=1"}, 0},
                                           EndCase{"runtime_error", true, {"[MODEL]", "StopTime=1"}, 1},
                                           EndCase{"settings_error", false, {"[MODEL]", "RelTol=abc"}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq::testing
