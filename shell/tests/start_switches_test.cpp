// The command line of the environment: the trace log switch, the version query and the project.
#include <gtest/gtest.h>

#include <tq/shell/start_switches.h>

namespace tq {
namespace {

struct SwitchCase {
  TStrings args;
  bool log;
  bool versionQuery;
  WindowId target;
  std::string project;
};

class StartSwitchesTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(StartSwitchesTest, ReadsTheLogTheVersionQueryAndTheLastPlainArgument) {
  const SwitchCase& c = GetParam();
  const StartSwitches s = ReadStartSwitches(c.args);
  EXPECT_EQ(s.log, c.log);
  EXPECT_EQ(s.versionQuery, c.versionQuery);
  EXPECT_EQ(s.versionTarget, c.target);
  EXPECT_EQ(s.project, c.project);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartSwitchesTest,
    ::testing::Values(SwitchCase{{"tqide"}, false, false, NoWindow, ""},
                      SwitchCase{{"tqide", "/log"}, true, false, NoWindow, ""},
                      SwitchCase{{"tqide", "-LOG"}, true, false, NoWindow, ""},
                      SwitchCase{{"tqide", "/LOG=TRUE"}, true, false, NoWindow, ""},
                      SwitchCase{{"tqide", "/log:true"}, true, false, NoWindow, ""},
                      SwitchCase{{"tqide", "/LOG=1"}, false, false, NoWindow, ""},
                      SwitchCase{{"tqide", "-LOG1"}, false, false, NoWindow, ""},
                      SwitchCase{{"tqide", "/VER=123456"}, false, true, 123456, ""},
                      SwitchCase{{"tqide", "-ver:77", "a.tqb"}, false, true, 77, "a.tqb"},
                      // A value that is no number asks for the version of nobody.
                      SwitchCase{{"tqide", "/VER=abc"}, false, true, NoWindow, ""},
                      SwitchCase{{"tqide", "/VER=-5"}, false, true, NoWindow, ""},
                      SwitchCase{{"tqide", "a.tqb", "b.tqb"}, false, false, NoWindow, "b.tqb"},
                      SwitchCase{{"tqide", "a.tqb", "/log", "c d.tqb"}, true, false, NoWindow, "c d.tqb"},
                      // The program itself is no project.
                      SwitchCase{{"/opt/tq/bin/tqide", "/LOG"}, true, false, NoWindow, ""},
                      // A path is a project, never a switch, wherever it lies.
                      SwitchCase{{"tqide", "/home/p/a.tqb"}, false, false, NoWindow, "/home/p/a.tqb"},
                      SwitchCase{{"tqide", "/version/p.tqb"}, false, false, NoWindow, "/version/p.tqb"},
                      SwitchCase{{"tqide", "/logs/p.tqb", "/log"}, true, false, NoWindow, "/logs/p.tqb"}));

}  // namespace
}  // namespace tq
