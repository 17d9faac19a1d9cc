// External functions end to end: a model text whose functions live in a small C library built here,
// generated (the library named in dll.tmp), compiled and run with the library copied beside the
// program as the environment copies it; a library or an entry that is not there is a clear run-time
// error.
#include <cmath>
#include <filesystem>

#include <tq/pascal/tool_run.h>

#include "simulation.h"

namespace tq::testing {
namespace {

constexpr const char* kModel =
    "package Ext is\n"
    "  function twice(in x: double) return double is\n"
    "    external \"extlib.dll\" name \"ext_twice\";\n"
    "  function cube(in x: double) return double is\n"
    "    external \"extlib.dll\";\n"
    "  function scaled(in x: double; in k: integer) return double is\n"
    "    external \"extlib.dll\" name \"ext_scaled\";\n"
    "  function viaUser(in x: double) return double is\n"
    "  begin\n"
    "    return twice(x) + 1;\n"
    "  end viaUser;\n"
    "  continuous class Model is\n"
    "    parameter n: integer := 3;\n"
    "    y: double := 1;\n"
    "    output a: double;\n"
    "    output b: double;\n"
    "    output c: double;\n"
    "    output d: double;\n"
    "    equations {\n"
    "      y' = -y;\n"
    "      a = twice(y);\n"
    "      b = cube(time);\n"
    "      c = scaled(y, n);\n"
    "      d = viaUser(time);\n"
    "      unknown y, a, b, c, d;\n"
    "    };\n"
    "  end Model;\n"
    "  static model: Model;\n"
    "end Ext;\n";

constexpr const char* kLibrary =
    "double ext_twice(double x) { return 2 * x; }\n"
    "double cube(double x) { return x * x * x; }\n"
    "double ext_scaled(double x, int k) { return x * k; }\n";

class ExternalRun : public SimulationTest {
 protected:
  std::string Log() const { return TempDir::Read(dir / "project_model.log"); }
};

TEST_F(ExternalRun, TheLibrarysFunctionsGiveTheModelsValues) {
  ASSERT_NO_FATAL_FAILURE(CompileText(kModel));
  ASSERT_TRUE(Build());
  EXPECT_EQ(Read("dll.tmp"), "extlib.dll\n");
  ASSERT_NO_FATAL_FAILURE(BuildCLibrary(kLibrary, ModelFile("extlib.dll")));
  ASSERT_EQ(Run({"[MODEL]", "StopTime=2", "OutputStep=0.5"}), 0) << Log();
  const Results r = ReadRun();
  ASSERT_EQ(r.rows.size(), 5u);
  for (const auto& row : r.rows) {
    const double t = row[0], y = std::exp(-t);
    EXPECT_NEAR(row[r.Column("a")], 2 * y, 1e-6) << t;
    EXPECT_NEAR(row[r.Column("b")], t * t * t, 1e-12) << t;
    EXPECT_NEAR(row[r.Column("c")], 3 * y, 1e-6) << t;
    EXPECT_NEAR(row[r.Column("d")], 2 * t + 1, 1e-12) << t;
  }
}

struct MissingCase {
  const char* name;
  const char* library;  // nullptr: no library beside the program
  bool compiled;        // the library is C source to compile, else the file's bytes
  const char* message;
};

class ExternalMissing : public ExternalRun, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(ExternalMissing, IsARunTimeErrorNamingIt) {
  ASSERT_NO_FATAL_FAILURE(CompileText(kModel));
  ASSERT_TRUE(Build());
  if (GetParam().library != nullptr && GetParam().compiled)
    ASSERT_NO_FATAL_FAILURE(BuildCLibrary(GetParam().library, ModelFile("extlib.dll")));
  else if (GetParam().library != nullptr)
    dir.Write("Tmp/extlib.dll", GetParam().library);
  EXPECT_EQ(Run({"[MODEL]", "StopTime=1"}), 1);
  const std::string log = Log();
  EXPECT_NE(log.find(GetParam().message), std::string::npos) << log;
  EXPECT_NE(log.find(ModelFile("extlib.dll")), std::string::npos) << log;
  EXPECT_NE(log.find("при t = 0"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExternalMissing,
                         ::testing::Values(MissingCase{"no_library", nullptr, false, "Не загружается библиотека"},
                                           MissingCase{"not_a_library", "this is no object file", false,
                                                       "Не загружается библиотека"},
                                           MissingCase{"no_entry", "double ext_twice(double x) { return 2 * x; }\n",
                                                       true, "нет точки входа cube функции cube"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A package's external function: its line in dll.tmp names the package, and the library the
// environment copies from beside the package serves the model.
TEST_F(ExternalRun, APackagesFunctionNamesItsPackage) {
  // The text compiler writes the base under the text's name and ".tqb".
  dir.Write("PKG",
            "package PKG is\n  function half(in x: double) return double is\n"
            "    external \"pkglib.dll\" name \"pkg_half\";\nend PKG;\n");
  const std::string stage = TQ_STAGE_DIR;
  const pascal::ToolRun tqlc =
      pascal::RunTool({stage + "/bin/tqlc.exe", "/M" + (dir / "PKG")}, dir.path(), dir / "tqlc.txt");
  ASSERT_EQ(tqlc.exitCode, 0) << TempDir::Read(dir / "tqlc.txt");
  ASSERT_NO_FATAL_FAILURE(CompileText(
      "package P is\n  import PKG;\n  function h(in x: double) return double is\n  begin\n    return PKG.half(x);\n"
      "  end h;\n  continuous class Model is\n    y: double := 1;\n    output a: double;\n    output b: double;\n"
      "    equations {\n      y' = -y;\n      a = PKG.half(y);\n      b = h(y);\n      unknown y, a, b;\n    };\n"
      "  end Model;\n"
      "  static model: Model;\nend P;\n",
      dir.path()));
  ASSERT_TRUE(Build());
  EXPECT_EQ(Read("dll.tmp"), "PKG|pkglib.dll\n");
  ASSERT_NO_FATAL_FAILURE(BuildCLibrary("double pkg_half(double x) { return x / 2; }\n", ModelFile("pkglib.dll")));
  ASSERT_EQ(Run({"[MODEL]", "StopTime=1", "OutputStep=0.5"}), 0) << Log();
  const Results r = ReadRun();
  ASSERT_EQ(r.rows.size(), 3u);
  for (const auto& row : r.rows) {
    EXPECT_NEAR(row[r.Column("a")], std::exp(-row[0]) / 2, 1e-6) << row[0];
    EXPECT_EQ(row[r.Column("b")], row[r.Column("a")]) << row[0];
  }
}

}  // namespace
}  // namespace tq::testing
