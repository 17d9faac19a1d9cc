// Relations of continuous values in equations change only at events: the run locates the instant
// where the crossing function changes sign and writes the rows of both limits there; an equality of
// reals locates nothing and is warned of.
#include <cmath>

#include <tq/gen/messages.h>

#include "simulation.h"

namespace tq::testing {
namespace {

// x' = 1 from 0, y a step of x at 1.25 (strict or not), z a step back of y through a second relation.
void BuildSteps(ModelBuilder& b, const std::string& op) {
  using K = ModelBuilder::Kind;
  const TOID m = b.Class("Steps");
  b.Declare(m, K::State, {"x: double := 0;"});
  b.Declare(m, K::Output, {"y: double;", "z: double;"});
  b.Equations(
      m, {"x' = 1;", "y = if x " + op + " 1.25 then 2 else 0;", "z = if 0.5 < y then x else -x;", "unknown x, y, z;"});
  b.SetModel(m);
}

class RelationEvents : public SimulationTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RelationEvents, StepAtTheCrossingWithBothLimits) {
  ASSERT_NO_THROW(BuildSteps(*build, GetParam()));
  ASSERT_TRUE(Build());
  const std::string desc = Read("mdl_desc.pas");
  EXPECT_NE(desc.find("RelationCount = 2;"), std::string::npos) << desc;
  EXPECT_NE(desc.find(std::string("(Op: ") + (GetParam()[1] == '=' ? "1" : "0") + "; Text: 'x" + GetParam() + "1.25')"),
            std::string::npos)
      << desc;
  ASSERT_EQ(Run({"[MODEL]", "StopTime=2", "OutputStep=0.5", "[OUTPUT]", "Var1=x", "Var2=y", "Var3=z"}), 0)
      << TempDir::Read(dir / "project_model.log");
  const Results r = ReadRun();
  const int x = r.Column("x"), y = r.Column("y"), z = r.Column("z");
  ASSERT_TRUE(x >= 0 && y >= 0 && z >= 0);
  std::vector<std::vector<double>> at;
  for (const auto& row : r.rows) {
    EXPECT_NEAR(row[x], row[0], 1e-9);
    if (std::abs(row[0] - 1.25) < 1e-7)
      at.push_back(row);
    else {
      EXPECT_EQ(row[y], row[0] < 1.25 ? 0.0 : 2.0) << "t = " << row[0];
      EXPECT_NEAR(row[z], row[0] < 1.25 ? -row[0] : row[0], 1e-9) << "t = " << row[0];
    }
  }
  // The left limit, then the right one.
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0][y], 0.0);
  EXPECT_NEAR(at[0][z], -1.25, 1e-7);
  EXPECT_EQ(at[1][y], 2.0);
  EXPECT_NEAR(at[1][z], 1.25, 1e-7);
  EXPECT_EQ(r.rows.size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Ops, RelationEvents, ::testing::Values(">", ">="),
                         [](const auto& info) { return info.param[1] == '=' ? "non_strict" : "strict"; });

// A real number on the side of a relation that its crossing function subtracts from (x < 1.25 is
// 1.25 - x, 1.75 > x is 1.75 - x): the generated crossings pass the number itself to the runtime, which
// the Pascal compiler must take as well as a slot.
TEST_F(SimulationTest, RelationsWithANumberOnEitherSide) {
  using K = ModelBuilder::Kind;
  const TOID m = build->Class("Sides");
  build->Declare(m, K::State, {"x: double := 0;"});
  build->Declare(m, K::Output, {"y: double;", "z: double;"});
  build->Equations(m,
                   {"x' = 1;", "y = if x < 1.25 then 0 else 2;", "z = if 1.75 > x then 0 else 1;", "unknown x, y, z;"});
  build->SetModel(m);
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=2", "OutputStep=0.5", "[OUTPUT]", "Var1=y", "Var2=z"}), 0)
      << TempDir::Read(dir / "project_model.log");
  const Results r = ReadRun();
  const int y = r.Column("y"), z = r.Column("z");
  ASSERT_TRUE(y > 0 && z > 0);
  // The five output times and both limits at each crossing.
  ASSERT_EQ(r.rows.size(), 9u);
  for (std::size_t k = 0; k < r.rows.size(); ++k) {
    const double t = r.rows[k][0];
    const bool right = k + 1 == r.rows.size() || r.rows[k + 1][0] > t + 1e-7;  // the last row at its time
    EXPECT_EQ(r.rows[k][y], t < 1.25 - 1e-7 || (t < 1.25 + 1e-7 && !right) ? 0.0 : 2.0) << "t = " << t;
    EXPECT_EQ(r.rows[k][z], t < 1.75 - 1e-7 || (t < 1.75 + 1e-7 && !right) ? 0.0 : 1.0) << "t = " << t;
  }
}

TEST_F(SimulationTest, RealEqualityIsWarnedAndComparedDirectly) {
  using K = ModelBuilder::Kind;
  const TOID m = build->Class("Eq");
  build->Declare(m, K::State, {"x: double := 0;"});
  build->Declare(m, K::Output, {"y: double;"});
  build->Equations(m, {"x' = 1;", "y = if x = 1 then 1 else 0;", "unknown x, y;"});
  build->SetModel(m);
  const gen::GenerateResult g = Generate();
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.warnings.size(), 1u);
  EXPECT_EQ(g.warnings[0].Text(true), "model: warning: " + gen::Message(gen::msg::RealEquality, {"x=1"}));
  EXPECT_NE(Read("mdl_desc.pas").find("RelationCount = 0;"), std::string::npos);
  EXPECT_NE(Read(gen::ListingFileName).find(gen::Message(gen::msg::RealEquality, {"x=1"})), std::string::npos);
}

}  // namespace
}  // namespace tq::testing
