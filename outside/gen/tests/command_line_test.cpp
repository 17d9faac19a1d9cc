// The program's command line as the environment gives it ("<model folder>/tmp.tqb" and "no"), its
// exit codes, and what it leaves in the model folder.
#include <gtest/gtest.h>

#include <sstream>

#include <tq/gen/messages.h>
#include <tq/outside/exit_codes.h>
#include <tq/outside/install_layout.h>
#include <tq/outside/program.h>

#include "gen_fixture.h"
#include "reference_models.h"

namespace tq::testing {
namespace {

// These tests call the program's entry point in-process with a given argument list, then look at
// the returned exit code and at the files in the model folder. A test first fills the base through
// the builder, then saves it with Tmp(), then calls Run(), since the generator reads the saved
// copy and not the open base.
class CommandLine : public GenTest {
 protected:
  int Run(const std::vector<std::string>& args) {
    // A test may call Run several times; without this, a failure would print the text of earlier
    // runs too.
    err.str("");
    return outside::RunProgram(args, err, [](const std::vector<std::string>& a) {
      std::ostringstream echo;
      return gen::Main(a, outside::InstallLayout(), echo);
    });
  }
  std::string Tmp() {
    db->SaveTo(ModelFile("tmp.tqb"));
    return ModelFile("tmp.tqb");
  }
  std::ostringstream err;
};

TEST_F(CommandLine, ExitCodesOfTheArguments) {
  BuildRC(*build);
  const std::string tmp = Tmp();
  struct Row {
    std::vector<std::string> args;
    int code;
  };
  // The rows run in order on one folder. Only the last two succeed: a path still in its quotes is
  // accepted, and so is a path without the second argument.
  for (const Row& row :
       {Row{{}, outside::ExitUsageError}, Row{{tmp, "no", "extra"}, outside::ExitUsageError},
        Row{{tmp, "maybe"}, outside::ExitUsageError}, Row{{ModelFile("missing.tqb"), "no"}, outside::ExitUsageError},
        Row{{"\"" + tmp + "\"", "no"}, outside::ExitSuccess}, Row{{tmp}, outside::ExitSuccess}}) {
    EXPECT_EQ(Run(row.args), row.code) << ::testing::PrintToString(row.args) << err.str();
  }
  EXPECT_TRUE(Exists("model.dpr"));
  EXPECT_TRUE(Exists("dll.tmp"));
  EXPECT_EQ(Read("dll.tmp"), "");
}

TEST_F(CommandLine, ACheckedBuildChecksRangesAndOverflows) {
  BuildRC(*build);
  const std::string tmp = Tmp();
  ASSERT_EQ(Run({tmp, "no"}), outside::ExitSuccess);
  EXPECT_EQ(Read("mdl_eqs1.pas").find("{$R+}{$Q+}"), std::string::npos);
  // an unchecked build reaches the slots through a pointer; a checked one keeps the checked array
  const std::string slotPointer = "R: PDouble;";
  // Finding the text here proves it is the right one to look for, so its absence after the checked
  // build below means something.
  EXPECT_NE(Read("mdl_eqs1.pas").find(slotPointer), std::string::npos);
  ASSERT_EQ(Run({tmp, "yes"}), outside::ExitSuccess);
  for (const char* unit : {"mdl_eqs1.pas", "mdl_init1.pas", "mdl_desc.pas", "model.dpr"}) {
    EXPECT_NE(Read(unit).find("{$R+}{$Q+}"), std::string::npos) << unit;
    EXPECT_EQ(Read(unit).find(slotPointer), std::string::npos) << unit;
  }
}

TEST_F(CommandLine, ARefusedModelExitsWithOneAndLeavesItsReasons) {
  const TOID m = build->Class("Model");
  build->Declare(m, ModelBuilder::Kind::Output, {"y: double;"});
  build->Equations(m, {"y = root(x, x*x - 2, 0, 2, 1E-9);", "unknown y;"});
  build->SetModel(m);
  ASSERT_EQ(Run({Tmp(), "no"}), outside::ExitInputError);
  EXPECT_FALSE(Exists("model.dpr"));
  // The whole log is compared, so a second message would fail too; the function appears in
  // capitals though the equation has it in small letters.
  EXPECT_EQ(Read(gen::LogFileName),
            "model (Model): error: " + gen::Message(gen::msg::UnsupportedFunction, {"ROOT"}) + "\n");
}

TEST_F(CommandLine, ABaseThatDoesNotOpenIsRefused) {
  // The file exists but cannot be read as a base, which gives the input error; a missing file
  // gives the usage error.
  dir.Write("Tmp/tmp.tqb", "not a base");
  EXPECT_EQ(Run({ModelFile("tmp.tqb"), "no"}), outside::ExitInputError);
  EXPECT_FALSE(Exists("model.dpr"));
  EXPECT_NE(Read(gen::LogFileName).find(": error: "), std::string::npos);
}

}  // namespace
}  // namespace tq::testing
