// Bad input through the installed programs one after another, as a modeler runs them from the
// command line: the text compiler, the generator, the Pascal step and the model program. Each case
// stops at the program that must refuse it, with that program's exit code and a message that says
// what is wrong, and nothing after it runs.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <tq/gen/generator.h>
#include <tq/gen/messages.h>
#include <tq/pascal/tool_run.h>

#include "simulation.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

// One parameterized test takes a model text through up to four separate programs, each reading
// what the one before it left in a temporary work folder. A case names the stage that must fail:
// the stages before it have to exit with 0, and the test returns right after checking the failing
// one. Each check covers the exit code, the message and the files that must or must not exist. The
// values are in the order the programs run, and the test body follows the same order.
enum class Stage { Text, Generator, Pascal, Model };

// A row gives either a model folder or a text of its own; when the folder is given, the text is
// ignored. The settings are read only by cases that reach the model program.
struct BadCase {
  const char* name;
  const char* model;  // a reference model's folder, or "" for text
  const char* text;
  std::vector<std::string> settings;
  Stage fails;
  int exitCode;
  std::string message;  // in the failing program's output or log
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::string Package(const std::string& body) {
  return "package Bad is\n" + body + "\n  static model: Model;\nend Bad;\n";
}

class StagedBadInput : public ::testing::TestWithParam<BadCase> {
 protected:
  // A staged program, run in the work folder with its output in out.txt.
  pascal::ToolRun Start(const std::vector<std::string>& argv, const std::string& folder) {
    // Removed first, so that a program that fails to start cannot be judged by the output of the
    // one before it.
    fs::remove(dir / "out.txt");
    return pascal::RunTool(argv, folder, dir / "out.txt");
  }
  std::string Output() const { return fs::exists(dir / "out.txt") ? TempDir::Read(dir / "out.txt") : ""; }

  TempDir dir{"tq-bad"};
  const std::string stage = TQ_STAGE_DIR;
};

TEST_P(StagedBadInput, StopsWithAClearMessage) {
  const BadCase& c = GetParam();
  const std::string text =
      *c.model ? TempDir::Read(std::string(TQ_MODELS_DIR) + "/" + c.model + "/model.tql") : Package(c.text);
  const std::string source = dir.Write("model.tql", text);
  // the text compiler writes "<text>.tqb"; the project is that base under the name a modeler gives it
  const std::string built = source + ".tqb";
  // The built base is needed twice: under this name for the model program's -P argument, and as
  // Tmp/tmp.tqb for the generator.
  const std::string base = dir / "model.tqb";
  const std::string tmp = dir / "Tmp";
  fs::create_directories(tmp);

  pascal::ToolRun run = Start({stage + "/bin/tqlc.exe", "/M" + source}, dir.path());
  ASSERT_TRUE(run.started);
  // Read before the stage is looked at, because it also explains an unexpected failure in a case
  // meant for a later stage.
  const std::string err = fs::exists(source + ".err") ? TempDir::Read(source + ".err") : "";
  if (c.fails == Stage::Text) {
    EXPECT_EQ(run.exitCode, c.exitCode) << Output();
    // The message may be in the program's output or in its .err file, so the two are searched as
    // one text.
    EXPECT_NE((Output() + err).find(c.message), std::string::npos) << Output() << err;
    EXPECT_FALSE(fs::exists(built));
    return;
  }
  // From here on a failure is fatal to the case: going on would blame a later program for a base
  // that was never built.
  ASSERT_EQ(run.exitCode, 0) << Output() << err;
  ASSERT_TRUE(fs::exists(built));
  fs::copy_file(built, base);
  fs::copy_file(built, tmp + "/tmp.tqb");

  run = Start({stage + "/bin/tqw_gen.exe", tmp + "/tmp.tqb", "no"}, tmp);
  const std::string genLog =
      fs::exists(tmp + "/" + gen::LogFileName) ? TempDir::Read(tmp + "/" + gen::LogFileName) : "";
  if (c.fails == Stage::Generator) {
    EXPECT_EQ(run.exitCode, c.exitCode) << Output();
    EXPECT_NE(genLog.find(c.message), std::string::npos) << genLog;
    EXPECT_FALSE(fs::exists(tmp + "/model.dpr"));
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << Output() << genLog;

  // Both uses of the Pascal step below run in Tmp, so the configuration has to be there before
  // either of them.
  dir.Write("Tmp/Dcc32.cfg", CompilerConfig(tmp, stage));
  if (c.fails == Stage::Pascal) {
    // the compiler the step calls is missing
    setenv("TQW_FPC", (dir / "no/fpc").c_str(), 1);
    run = Start({stage + "/D3/Dcc32.exe", "model.dpr"}, tmp);
    // Cleared before the checks, since later cases in the same process need the real compiler.
    unsetenv("TQW_FPC");
    EXPECT_EQ(run.exitCode, c.exitCode) << Output();
    EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(tmp + "/model.exe"));
    return;
  }
  run = Start({stage + "/D3/Dcc32.exe", "model.dpr"}, tmp);
  ASSERT_EQ(run.exitCode, 0) << Output();

  // One setting a line, in the row's order, so the section name must come first: {"[MODEL]",
  // "StopTime=2"} becomes "[MODEL]\nStopTime=2\n".
  std::string ini;
  for (const std::string& line : c.settings) ini += line + "\n";
  dir.Write("model_em.ini", ini);
  // Run from the work folder, where the settings file and the base are, and not from Tmp, where
  // the program itself was built.
  run = Start({tmp + "/model.exe", "-N", "1", "-P", base}, dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << Output();
  EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
  // Exit code 2 means the settings were refused before the run began. With code 1 the run did
  // begin, so its results file must exist and its log must hold the message after the error
  // prefix.
  if (c.exitCode == 2) {
    // a settings error writes nothing: the settings name where the files go
    EXPECT_FALSE(fs::exists(dir / "model_results.csv"));
    EXPECT_FALSE(fs::exists(dir / "model_model.log"));
  } else {
    EXPECT_NE(TempDir::Read(dir / "model_model.log").find("Ошибка: " + c.message), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "model_results.csv"));
  }
}

// Gives the fixed words of a message up to its first place, so a row need not know the names
// filled in there. A message with no '%' is kept whole, because find then returns npos.
std::string GenText(gen::msg::Number message) {
  const std::string text = gen::Message(message, {});
  return text.substr(0, text.find('%'));
}

// A new row needs a unique name made of letters, digits and underscores, as it becomes part of the
// test's name. Its message must be text the failing program really writes: generator rows take
// theirs from the message table through GenText, the others quote it. A generator row must also be
// a text the compiler accepts, such as two links into c.u, or the case stops one stage too early.
INSTANTIATE_TEST_SUITE_P(
    Table, StagedBadInput,
    ::testing::Values(
        BadCase{"malformed_text",
                "",
                "  continuous class Model is\n    x: ;\n  end Model;",
                {},
                Stage::Text,
                1,
                "model.tql:3:"},
        BadCase{"overdetermined",
                "",
                "  continuous class Model is\n    x: double;\n    equations {\n      x = 1;\n      x = 2;\n"
                "      unknown x;\n    };\n  end Model;",
                {},
                Stage::Text,
                1,
                "Переопределенная система уравнений для неизвестных [x]"},
        BadCase{"structurally_singular",
                "",
                "  continuous class Model is\n    x: double := 0;\n    y: double := 0;\n    z: double := 0;\n"
                "    equations {\n      x = 1;\n      2*x = 3;\n      y + z = x;\n    };\n  end Model;",
                {},
                Stage::Text,
                1,
                "Система уравнений структурно вырождена."},
        BadCase{"two_links_into_one_input",
                "",
                "  continuous class Src is\n    output y: double;\n    equations {\n      y = 1;\n      unknown y;\n"
                "    };\n  end Src;\n  continuous class Sink is\n    input u: double;\n    output w: double;\n"
                "    equations {\n      w = u;\n      unknown w;\n    };\n  end Sink;\n"
                "  continuous class Model is\n    static a: Src;\n    static b: Src;\n    static c: Sink;\n"
                "    link L1 from a.y to c.u;\n    link L2 from b.y to c.u;\n    equations {\n      unknown ;\n"
                "    };\n  end Model;",
                {},
                Stage::Generator,
                1,
                GenText(gen::msg::DefinedTwice)},
        BadCase{"recursive_structure",
                "",
                "  continuous class Node is\n    static child: Node;\n  end Node;\n"
                "  continuous class Model is\n    static top: Node;\n  end Model;",
                {},
                Stage::Generator,
                1,
                GenText(gen::msg::RecursiveStructure)},
        BadCase{"needs_differentiation",
                "",
                "  continuous class Model is\n    x: double;\n    output y: double;\n    equations {\n"
                "      x = sin(Time);\n      y = x';\n      unknown x, y;\n    };\n  end Model;",
                {},
                Stage::Generator,
                1,
                GenText(gen::msg::NeedsDifferentiation)},
        BadCase{"unsupported_function",
                "",
                "  continuous class Model is\n    output y: double;\n    equations {\n"
                "      y = integral(t, t*t, 0, Time, 1E-6);\n      unknown y;\n    };\n  end Model;",
                {},
                Stage::Generator,
                1,
                GenText(gen::msg::UnsupportedFunction)},
        BadCase{"compiler_missing", "rc", "", {}, Stage::Pascal, 3, "fpc"},
        BadCase{"divergence",
                "diverge",
                "",
                {"[MODEL]", "StopTime=2"},
                Stage::Model,
                1,
                "Шаг интегрирования меньше допустимого"},
        BadCase{"no_real_solution",
                "noroot",
                "",
                {"[MODEL]", "StopTime=1"},
                Stage::Model,
                1,
                "Алгебраические уравнения не решаются"},
        BadCase{"no_applicable_guard",
                "noguard",
                "",
                {"[MODEL]", "StopTime=5"},
                Stage::Model,
                1,
                "Ни одна ветвь точки ветвления"},
        BadCase{"true_both_ways",
                "truetrue",
                "",
                {"[MODEL]", "StopTime=1"},
                Stage::Model,
                1,
                "Бесконечная цепочка переходов"},
        BadCase{"accumulating_events", "ball", "", {"[MODEL]", "StopTime=20"}, Stage::Model, 1, "Накопление событий"},
        BadCase{"stop_before_start",
                "rc",
                "",
                {"[MODEL]", "StartTime=5", "StopTime=1"},
                Stage::Model,
                2,
                "Ошибка в файле настроек"},
        BadCase{"tolerance_not_a_number", "rc", "", {"[MODEL]", "RelTol=abc"}, Stage::Model, 2, "RelTol=abc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq::testing
