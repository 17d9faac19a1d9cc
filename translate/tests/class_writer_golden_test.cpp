// The written text of small classes, one fixture class per case: headers, declarations, charts,
// states, transitions, structures and links, equation sections, and every layout pragma.
#include <gtest/gtest.h>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

TEST_F(WriterTest, HybridClassWithChartAndNoLayoutWriter) {
  const TOID c = NewClass("C", "HEGI");
  Var<TParameter>(c, "p", "0");
  const TOID init = State(c, "", "I ");
  const TOID s = State(c, "S");
  Transition(c, "", "IU", init, s);
  EXPECT_EQ(Write(c),
            "hybrid class C is\n"
            "  parameter p: double := 0;\n"
            "  bchart {\n"
            "    initial state _InitState;\n"
            "    state S;\n"
            "    transition _InitTran from _InitState to S;\n"
            "  };\n"
            "end C;\n");
}

TEST_F(WriterTest, ContinuousClassWithNoUnknownsWritesAnEmptyUnknownLine) {
  const TOID k = NewClass("K", "CEGI");
  Var<TState>(k, "x", "0");
  ASSERT_EQ(Compile(k, {"x' = -x;"}), -1) << message;
  Change<TActiveDynObjectClass>(k, [](TActiveDynObjectClass& cls) { cls.Equations()->Unknowns()->Clear(); });
  EXPECT_EQ(Write(k),
            "continuous class K is\n"
            "  x: double := 0;\n"
            "  equations {\n"
            "    x' = -x;\n"
            "    unknown ;\n"
            "  };\n"
            "end K;\n");
}

}  // namespace
}  // namespace tq::testing
