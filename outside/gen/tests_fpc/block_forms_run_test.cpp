// The small models of the sort's rules compiled and run: Newton blocks across instances and through a
// link, affine and non-affine scalar equations, vector equations and an element of a vector.
#include <algorithm>
#include <cmath>
#include <functional>

#include "causal_models.h"
#include "random_diagrams.h"
#include "simulation.h"

namespace tq::testing {
namespace {

struct RunCase {
  const char* name;
  std::function<void(ModelBuilder&)> build;
  // The row's column value and what it should be at time t, and the tolerance.
  std::vector<std::tuple<std::string, std::function<double(double)>, double>> checks;
};

class BlockFormsRun : public SimulationTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(BlockFormsRun, SolvesEveryRow) {
  ASSERT_NO_THROW(GetParam().build(*build));
  ASSERT_TRUE(Build());
  std::vector<std::string> settings = {"[MODEL]", "StopTime=2", "OutputStep=0.1", "[OUTPUT]"};
  for (std::size_t k = 0; k < GetParam().checks.size(); ++k)
    settings.push_back("Var" + std::to_string(k + 1) + "=" + std::get<0>(GetParam().checks[k]));
  ASSERT_EQ(Run(settings), 0) << TempDir::Read(dir / "project_model.log");
  const Results r = ReadRun();
  ASSERT_EQ(r.rows.size(), 21u);
  for (const auto& [name, want, tolerance] : GetParam().checks) {
    const int c = r.Column(name);
    ASSERT_GE(c, 0) << name;
    for (const auto& row : r.rows) EXPECT_NEAR(row[c], want(row[0]), tolerance) << name << " at t = " << row[0];
  }
}

double Cubic(double t) {
  // z*z*z + z = sin(t) + 2, by bisection.
  double lo = 0, hi = 2;
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2;
    (mid * mid * mid + mid < std::sin(t) + 2 ? lo : hi) = mid;
  }
  return lo;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BlockFormsRun,
    ::testing::Values(
        RunCase{"loop_across_instances",
                BuildLoop,
                {{"a.x", [](double) { return 1.0; }, 1e-10}, {"b.y", [](double) { return 1.0; }, 1e-10}}},
        RunCase{"loop_through_a_link", BuildFeedback, {{"g.y", [](double) { return 2.0; }, 1e-10}}},
        RunCase{"affine_and_newton",
                BuildScalarForms,
                {{"v", [](double t) { return std::exp(-t / 2); }, 1e-6},
                 {"w", [](double t) { return std::sin(t); }, 1e-12},
                 {"z", Cubic, 1e-8}}},
        RunCase{"vectors",
                BuildVectors,
                {{"v[1]", [](double t) { return std::exp(-t); }, 1e-6},
                 {"v[3]", [](double t) { return 3 * std::exp(-t); }, 3e-6},
                 {"w[2]", [](double t) { return 4 * std::exp(-t) + 1; }, 4e-6},
                 {"s", [](double t) { return 4 * std::exp(-t) + 1; }, 4e-6}}},
        RunCase{"names_and_texts", BuildNamesAndTexts, {{"путь", [](double t) { return 2 * std::exp(-t); }, 2e-6}}},
        RunCase{"user_functions",
                BuildFunctions,
                {{"y",
                  [](double t) {
                    const double x = t - 2;
                    return x * x + std::clamp(x, -1.0, 1.0) + 6;
                  },
                  1e-9}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// The units of random block diagrams compile: a compile failure is always the generator's fault.
class RandomDiagramCompiles : public SimulationTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomDiagramCompiles, Compiles) {
  ASSERT_NO_THROW(BuildRandomDiagram(*build, GetParam()));
  EXPECT_TRUE(Build());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDiagramCompiles, ::testing::Values(3u, 17u, 29u, 41u, 53u));

}  // namespace
}  // namespace tq::testing
