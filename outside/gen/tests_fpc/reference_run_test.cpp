// The reference models simulated end to end against their analytical values.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

#include "reference_models.h"
#include "simulation.h"

namespace tq::testing {
namespace {

// The upward zero crossings of a column, by linear interpolation between rows.
std::vector<double> UpwardCrossings(const Results& r, const std::string& name) {
  const int c = r.Column(name);
  std::vector<double> times;
  for (std::size_t k = 1; k < r.rows.size(); ++k) {
    const double a = r.rows[k - 1][c], b = r.rows[k][c];
    if (a < 0 && b >= 0) times.push_back(r.rows[k - 1][0] + (r.rows[k][0] - r.rows[k - 1][0]) * (-a) / (b - a));
  }
  return times;
}

TEST_F(SimulationTest, PendulumPeriodAndOutput) {
  BuildPendulum(*build, "0.01");
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=20", "OutputStep=0.001"}), 0);
  const Results r = ReadRun();
  ASSERT_GE(r.Column("phi"), 0);
  const std::vector<double> up = UpwardCrossings(r, "phi");
  ASSERT_GE(up.size(), 3u);
  const double period = (up.back() - up.front()) / static_cast<double>(up.size() - 1);
  EXPECT_NEAR(period, 2.0060792186992, 1e-6);
  EXPECT_NEAR(period, 2 * std::numbers::pi * std::sqrt(1 / 9.81), 2e-5);
  for (const auto& row : r.rows) EXPECT_NEAR(row[r.Column("x")], std::sin(row[r.Column("phi")]), 1e-12);
}

TEST_F(SimulationTest, PendulumPeriodAndEnergyAtThirtyDegrees) {
  BuildPendulum(*build, "0.5235987755982988");
  ASSERT_TRUE(Build());
  // At the default tolerances the integrator keeps the energy to about 2e-5 over 20 s (its error
  // grows with the swings); the bound of 1e-6 needs a hundredth of the relative tolerance.
  ASSERT_EQ(Run({"[MODEL]", "StopTime=20", "OutputStep=0.001", "RelTol=1e-8", "[OUTPUT]", "Var1=phi", "Var2=phi'"}), 0);
  const Results r = ReadRun();
  ASSERT_EQ(r.names, (std::vector<std::string>{"time", "phi", "phi'"}));
  const std::vector<double> up = UpwardCrossings(r, "phi");
  ASSERT_GE(up.size(), 3u);
  EXPECT_NEAR((up.back() - up.front()) / static_cast<double>(up.size() - 1), 2.0409898895191, 1e-6);
  // The energy of the swing (L = 1) stays what it was at the start.
  auto energy = [](const std::vector<double>& row) { return 0.5 * row[2] * row[2] + 9.81 * (1 - std::cos(row[1])); };
  const double e0 = energy(r.rows.front());
  double drift = 0;
  for (const auto& row : r.rows) drift = std::max(drift, std::fabs(energy(row) - e0) / e0);
  EXPECT_LE(drift, 1e-6);
}

TEST_F(SimulationTest, RCStepResponse) {
  BuildRC(*build);
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=5"}), 0);
  const Results r = ReadRun();
  for (const auto& [t, want] : {std::pair{1.0, 3.1606027941428}, {2.0, 4.3233235838169}, {5.0, 4.9663102650046}})
    EXPECT_NEAR(r.At("vc", t), want, 1e-6 * want) << "t = " << t;
  EXPECT_NEAR(r.At("r.i", 0), 5e-3, 1e-9);
  for (const auto& row : r.rows) EXPECT_EQ(row[r.Column("vc")], row[r.Column("c.v")]);
}

TEST_F(SimulationTest, RLCSeriesCircuit) {
  BuildRLC(*build);
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=10", "OutputStep=0.001"}), 0);
  const Results r = ReadRun();
  for (const auto& [t, vc, i] : {std::tuple{1.0, 0.3402998466083, 0.5335071951147},
                                 {2.0, 0.8494256348541, 0.4192796296663},
                                 {5.0, 1.0745905665950, -0.0879424207325}}) {
    EXPECT_NEAR(r.At("vc", t), vc, 1e-6) << "t = " << t;
    EXPECT_NEAR(r.At("ind.i", t), i, 1e-6) << "t = " << t;
  }
  const int c = r.Column("vc");
  std::size_t peak = 0;
  for (std::size_t k = 0; k < r.rows.size(); ++k)
    if (r.rows[k][c] > r.rows[peak][c]) peak = k;
  EXPECT_NEAR(r.rows[peak][c], 1.1630335348216, 1e-6);
  EXPECT_NEAR(r.rows[peak][0], 3.6275987284684, 1e-3);
}

}  // namespace
}  // namespace tq::testing
