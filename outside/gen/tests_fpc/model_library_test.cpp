// The model library: the same model built as tqw_hmod.dll, loaded through dlopen and driven through
// its C interface as the optimiser drives it: parameters set, runs to a stop time, values read; the
// values match the model program's for the same settings, runs are independent, and failures come
// back through tqw_LastError.
#include <dlfcn.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <string>

#include "simulation.h"

namespace tq::testing {
namespace {

constexpr const char* kModel =
    "package Lib is\n"
    "  continuous class Model is\n"
    "    parameter k: double := 1;\n"
    "    parameter d: double := 10;\n"
    "    parameter n: integer := 3;\n"
    "    parameter on: boolean := true;\n"
    "    y: double := 1;\n"
    "    output z: double;\n"
    "    equations {\n"
    "      y' = -k*y;\n"
    "      z = sqrt(d - time) + n;\n"
    "      unknown y, z;\n"
    "    };\n"
    "  end Model;\n"
    "  static model: Model;\n"
    "end Lib;\n";

// The library's interface, looked up by name.
struct ModelLibrary {
  void* handle = nullptr;
  int (*Version)() = nullptr;
  int (*Open)(const char*) = nullptr;
  int (*ParamCount)() = nullptr;
  int (*ParamName)(int, char*, int) = nullptr;
  int (*SetParam)(const char*, double) = nullptr;
  int (*Run)(double) = nullptr;
  int (*Value)(const char*, double*) = nullptr;
  int (*LastError)(char*, int) = nullptr;
  void (*Close)() = nullptr;

  template <class F>
  void Find(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    EXPECT_NE(reinterpret_cast<void*>(f), nullptr) << name;
  }
  bool Load(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle == nullptr) return false;
    Find(Version, "tqw_Version");
    Find(Open, "tqw_Open");
    Find(ParamCount, "tqw_ParamCount");
    Find(ParamName, "tqw_ParamName");
    Find(SetParam, "tqw_SetParam");
    Find(Run, "tqw_Run");
    Find(Value, "tqw_Value");
    Find(LastError, "tqw_LastError");
    Find(Close, "tqw_Close");
    return Close != nullptr && Version != nullptr && Open != nullptr && ParamCount != nullptr && ParamName != nullptr &&
           SetParam != nullptr && Run != nullptr && Value != nullptr && LastError != nullptr;
  }
  std::string Error() const {
    char buffer[512];
    LastError(buffer, sizeof buffer);
    return buffer;
  }
  double ValueOf(const char* name) const {
    double v = NAN;
    EXPECT_EQ(Value(name, &v), 0) << name << ": " << Error();
    return v;
  }
};

class ModelLibraryTest : public SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(CompileText(kModel));
  }
  // Built as the library, loaded; the model's settings file beside the project.
  void LoadLibrary(const std::vector<std::string>& settings) {
    ASSERT_TRUE(Build(true));
    std::string ini;
    for (const std::string& s : settings) ini += s + "\n";
    dir.Write("project_em.ini", ini);
    ASSERT_TRUE(lib.Load(ModelFile("tqw_hmod.dll")));
  }
  ModelLibrary lib;
};

TEST_F(ModelLibraryTest, RunsLikeTheModelProgramAndRunsAreIndependent) {
  const std::vector<std::string> settings = {"[MODEL]", "StopTime=2", "RelTol=1e-8", "[PARAMETERS]", "P1=d := 5"};
  ASSERT_NO_FATAL_FAILURE(LoadLibrary(settings));
  // Loading the library leaves the process's floating-point traps as they were.
  EXPECT_EQ(fegetexcept(), 0);
  EXPECT_EQ(lib.Version(), 1);
  ASSERT_EQ(lib.Open(path.c_str()), 0) << lib.Error();
  ASSERT_EQ(lib.ParamCount(), 4);
  std::vector<std::string> names;
  for (int k = 0; k < lib.ParamCount(); ++k) {
    char buffer[64];
    EXPECT_EQ(lib.ParamName(k, buffer, sizeof buffer), 1 + (k == 3));
    names.emplace_back(buffer);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"k", "d", "n", "on"}));

  ASSERT_EQ(lib.SetParam("k", 0.5), 0);
  ASSERT_EQ(lib.Run(2), 0) << lib.Error();
  const double first = lib.ValueOf("y");
  EXPECT_NEAR(first, std::exp(-1.0), 1e-7);
  EXPECT_NEAR(lib.ValueOf("z"), std::sqrt(3.0) + 3, 1e-12);  // d from the settings
  EXPECT_EQ(lib.ValueOf("n"), 3);
  EXPECT_EQ(lib.ValueOf("on"), 1);

  // The model program with the same settings and parameter ends where the library's run ended.
  std::vector<std::string> programSettings = settings;
  programSettings.push_back("P2=k := 0.5");
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run(programSettings), 0) << TempDir::Read(dir / "project_model.log");
  const Results r = ReadRun();
  ASSERT_FALSE(r.rows.empty());
  // (the results table holds 12 significant digits)
  EXPECT_NEAR(r.rows.back()[static_cast<std::size_t>(r.Column("y"))], first, 1e-12);

  ASSERT_EQ(lib.SetParam("k", 2), 0);
  ASSERT_EQ(lib.SetParam("n", 7), 0);
  ASSERT_EQ(lib.Run(1), 0) << lib.Error();
  EXPECT_NEAR(lib.ValueOf("y"), std::exp(-2.0), 1e-7);
  EXPECT_NEAR(lib.ValueOf("z"), 2 + 7, 1e-12);
  // Back to the first parameter: the first result again, nothing left over from the runs between.
  ASSERT_EQ(lib.SetParam("k", 0.5), 0);
  ASSERT_EQ(lib.SetParam("n", 3), 0);
  ASSERT_EQ(lib.Run(2), 0) << lib.Error();
  EXPECT_EQ(lib.ValueOf("y"), first);
  // The library wrote nothing of its own.
  EXPECT_FALSE(std::filesystem::exists(dir / "project_model.log.part"));
  lib.Close();
}

TEST_F(ModelLibraryTest, ErrorsComeBackThroughLastError) {
  ASSERT_NO_FATAL_FAILURE(LoadLibrary({"[MODEL]", "StopTime=2"}));
  // Nothing before the model is open.
  EXPECT_EQ(lib.Run(1), -1);
  EXPECT_NE(lib.Error().find("tqw_Open"), std::string::npos);
  ASSERT_EQ(lib.Open(path.c_str()), 0) << lib.Error();
  double v = 0;
  EXPECT_EQ(lib.Value("y", &v), -1);
  EXPECT_EQ(lib.Error(), "Нет завершённого расчёта модели");
  EXPECT_EQ(lib.SetParam("nope", 1), -1);
  EXPECT_EQ(lib.Error(), "Нет параметра nope");
  EXPECT_EQ(lib.ParamName(4, nullptr, 0), -1);
  // A stop time before the start is the settings error.
  EXPECT_EQ(lib.Run(-1), 9);
  EXPECT_NE(lib.Error().find("StopTime"), std::string::npos) << lib.Error();
  // The square root of a negative number at t = 1.5: the function's run-time error, R8.
  ASSERT_EQ(lib.SetParam("d", 1.5), 0);
  EXPECT_EQ(lib.Run(2), 8);
  const std::string error = lib.Error();
  EXPECT_NE(error.find("sqrt"), std::string::npos) << error;
  EXPECT_EQ(lib.Value("y", &v), -1);
  // A run after the failure starts afresh.
  ASSERT_EQ(lib.SetParam("d", 10), 0);
  ASSERT_EQ(lib.Run(2), 0) << lib.Error();
  EXPECT_NEAR(lib.ValueOf("y"), std::exp(-2.0), 1e-5);
  // A short buffer holds whole characters only; the result is the whole length.
  char small[6];
  EXPECT_EQ(lib.SetParam("x", 1), -1);
  EXPECT_EQ(lib.LastError(small, sizeof small), static_cast<int>(std::string("Нет параметра x").size()));
  EXPECT_EQ(std::string(small), "Не");
  lib.Close();
  EXPECT_EQ(lib.Run(1), -1);
}

// External functions in the model library: their libraries are found beside the library itself.
TEST_F(SimulationTest, TheModelLibraryCallsExternalFunctionsBesideIt) {
  ASSERT_NO_FATAL_FAILURE(
      CompileText("package LibExt is\n  function twice(in x: double) return double is\n"
                  "    external \"extlib.dll\" name \"ext_twice\";\n  continuous class Model is\n"
                  "    parameter k: double := 1;\n    y: double := 1;\n    output a: double;\n"
                  "    equations {\n      y' = -k*y;\n      a = twice(y);\n      unknown y, a;\n    };\n  end Model;\n"
                  "  static model: Model;\nend LibExt;\n"));
  ASSERT_TRUE(Build(true));
  ModelLibrary lib;
  ASSERT_TRUE(lib.Load(ModelFile("tqw_hmod.dll")));
  ASSERT_EQ(lib.Open(path.c_str()), 0) << lib.Error();
  // Not there yet: the run fails naming the library where it was looked for.
  EXPECT_EQ(lib.Run(1), 8);
  EXPECT_NE(lib.Error().find(ModelFile("extlib.dll")), std::string::npos) << lib.Error();
  ASSERT_NO_FATAL_FAILURE(BuildCLibrary("double ext_twice(double x) { return 2 * x; }\n", ModelFile("extlib.dll")));
  ASSERT_EQ(lib.SetParam("k", 2), 0);
  ASSERT_EQ(lib.Run(1), 0) << lib.Error();
  EXPECT_NEAR(lib.ValueOf("a"), 2 * std::exp(-2.0), 1e-5);
  lib.Close();
}

}  // namespace
}  // namespace tq::testing
