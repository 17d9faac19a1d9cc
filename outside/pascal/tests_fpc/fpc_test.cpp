// The Pascal steps over the real Free Pascal: a two-unit program and a library compiled in a model
// folder whose path holds a blank, the results named as the environment expects and nothing of the
// compile left behind; a syntax error; a missing compiler; and the staged programs run as processes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <tq/outside/exit_codes.h>
#include <tq/outside/switches.h>
#include <tq/pascal/wrappers.h>
#include <tq/testing/temp_dir.h>

namespace tq::pascal {
namespace {

namespace fs = std::filesystem;

// An empty path or one holding "NOTFOUND", the mark CMake leaves for a program it did not find,
// counts as not installed.
bool Installed(const std::string& path) { return !path.empty() && path.find("NOTFOUND") == std::string::npos; }

// Used by both the program and the library, so each compile has to find and build a second unit.
const char* const kUnit =
    "unit greet;\n{$mode objfpc}{$H+}\ninterface\nfunction Greeting: string;\nimplementation\n"
    "function Greeting: string;\nbegin\n  Greeting := 'hello';\nend;\nend.\n";
const char* const kProgram = "program model;\n{$mode objfpc}{$H+}\nuses greet;\nbegin\n  writeln(Greeting);\nend.\n";
// Calls the unit's function as well, so the library cannot be linked without greet.
const char* const kLibrary =
    "library tqw_hmod;\n{$mode objfpc}{$H+}\nuses greet;\nfunction Run: longint; cdecl;\nbegin\n"
    "  Run := Length(Greeting);\nend;\nexports Run;\nbegin\nend.\n";

// Gives each test a temporary folder of its own with a model folder holding greet.pas. The tests
// add a configuration and a source as they need them, then run the step through Dcc32 and look at
// its exit code, the two captured streams and the files left in the folder.
class FpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running.
    if (!Installed(TQ_FPC)) GTEST_SKIP() << "fpc is not installed";
    fs::create_directories(model);
    dir.Write("model f/greet.pas", kUnit);
  }
  // The twelve lines the environment writes, over this model folder and an installation.
  void WriteConfig(const std::string& installation = "") {
    // By default Units and D3 are named under the temporary folder, where no test creates them, so
    // only the model folder has units to offer.
    const std::string inst = installation.empty() ? dir.path() : installation;
    // The quotes are needed because the folder's name, "model f", holds a blank.
    const std::string q = "\"" + model + "\"";
    const std::string folders = q + ";\"" + inst + "/Units\";\"" + inst + "/D3\"";
    dir.Write("model f/Dcc32.cfg", "/B\r\n/L\r\n/Dwin32\r\n/E" + q + "\r\n/I" + q + "\r\n/U" + folders + "\r\n/R" +
                                       folders +
                                       "\r\n/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,"
                                       "U-,V+,W+,X+,Y-,Z1\r\n/$MINSTACKSIZE $00004000}\r\n/$MAXSTACKSIZE $00100000}"
                                       "\r\n/$IMAGEBASE $00400000}\r\n/$APPTYPE GUI}\r\n");
  }
  int Dcc32(const std::string& source, const std::string& fpc = TQ_FPC) {
    // Cleared before each run, so a test that compiles twice compares only the last run's text.
    out.str("");
    err.str("");
    return RunDcc32({source}, ToolSetup{model, fpc, &out, &err});
  }
  // Only what the environment expects may stay: no compiled unit, object file or scratch folder.
  void ExpectNoCompileLeftovers() {
    // Looks at the top level only, which is enough: any folder at all, such as a ".dcu-" one,
    // fails the check.
    for (const auto& e : fs::directory_iterator(model)) {
      const std::string ext = e.path().extension().string();
      EXPECT_TRUE(ext != ".o" && ext != ".ppu" && !e.is_directory()) << e.path();
    }
  }

  // Must be declared before model, whose initial value is built from it.
  testing::TempDir dir{"tq-fpc"};
  std::string model = dir / "model f";
  std::ostringstream out, err;
};

TEST_F(FpcTest, AProgramAndALibraryCompileUnderTheirExpectedNames) {
  WriteConfig();
  dir.Write("model f/model.dpr", kProgram);
  dir.Write("model f/tqw_hmod.dpr", kLibrary);
  ASSERT_EQ(Dcc32("model.dpr"), 0) << out.str() << err.str();
  EXPECT_TRUE(fs::is_regular_file(model + "/model.exe"));
  EXPECT_NE(out.str().find("Compiling model.dpr"), std::string::npos) << out.str();
  // With a configuration present and a successful compile, the step adds no line of its own, so
  // the log and the output are the same text.
  EXPECT_EQ(testing::TempDir::Read(model + "/dcc.log"), out.str());
  // The second compile in the same folder also shows that a program and a library can stand side
  // by side under their different names.
  ASSERT_EQ(Dcc32("tqw_hmod.dpr"), 0) << out.str() << err.str();
  EXPECT_TRUE(fs::is_regular_file(model + "/tqw_hmod.dll"));
  ExpectNoCompileLeftovers();
  // The program runs.
  const std::string run = "\"" + model + "/model.exe\" > \"" + model + "/run.txt\"";
  // Runs through the shell, hence the quoted paths in the command.
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(testing::TempDir::Read(model + "/run.txt"), "hello\n");
}

TEST_F(FpcTest, ASyntaxErrorFailsWithTheCompilersMessages) {
  WriteConfig();
  // The faulty assignment is on the third line of the source, which is why the message is looked
  // for as "model.dpr(3,".
  dir.Write("model f/model.dpr", "program model;\nbegin\n  x := ;\nend.\n");
  // The exit code is fpc's own, so the test asks only that it is not 0.
  EXPECT_NE(Dcc32("model.dpr"), 0);
  EXPECT_NE(out.str().find("model.dpr(3,"), std::string::npos) << out.str();
  EXPECT_FALSE(fs::exists(model + "/model.exe"));
  ExpectNoCompileLeftovers();
}

TEST_F(FpcTest, WithoutConfigurationTheFolderServes) {
  // Without WriteConfig the unit list starts out empty, and greet is found because RunDcc32 puts
  // the model folder there.
  dir.Write("model f/model.dpr", kProgram);
  ASSERT_EQ(Dcc32("model.dpr"), 0) << out.str() << err.str();
  EXPECT_EQ(err.str(), "Файл Dcc32.cfg не найден; компиляция с ключами по умолчанию\n");
  EXPECT_TRUE(fs::is_regular_file(model + "/model.exe"));
}

TEST_F(FpcTest, MissingCompilerOrSourceAreNamed) {
  WriteConfig();
  dir.Write("model f/model.dpr", kProgram);
  // A name with a '/' is started as a path, without a search in PATH; the bare name further down
  // covers that search.
  EXPECT_EQ(Dcc32("model.dpr", dir / "no/fpc"), outside::ExitInstallError);
  EXPECT_EQ(err.str(), "Не найден компилятор Free Pascal: " + dir / "no/fpc" + ": No such file or directory\n");
  EXPECT_EQ(Dcc32("model.dpr", "tq-no-such-fpc"), outside::ExitInstallError);
  // The source is checked before anything else, so this ends in an exception and not in an exit
  // code.
  EXPECT_THROW(Dcc32("other.dpr"), outside::UsageError);
  // Called directly, since the Dcc32 helper passes one argument in every case.
  EXPECT_THROW(RunDcc32({}, ToolSetup{model, TQ_FPC, &out, &err}), outside::UsageError);
  // The scratch folder is made before the start is tried, so it must be gone after a failed start
  // too.
  ExpectNoCompileLeftovers();
}

TEST_F(FpcTest, TheStagedRuntimeUnitsAreUsedPrecompiled) {
  // The units folder of the development installation holds the runtime's compiled units only (their
  // sources lie elsewhere): building everything must not try to compile them again.
  if (!fs::exists(std::string(TQ_STAGE_DIR) + "/Units/tqrt_base.ppu")) GTEST_SKIP() << "no staged runtime units";
  // Puts the staged Units folder on the unit list, while /B in the same configuration asks for
  // everything to be built.
  WriteConfig(TQ_STAGE_DIR);
  dir.Write("model f/model.dpr",
            "program model;\n{$mode objfpc}{$H+}\nuses tqrt_base, greet;\nbegin\n"
            "  writeln(Greeting);\nend.\n");
  // The program names tqrt_base in its uses clause, so the compile succeeds only if that compiled
  // unit is found and accepted.
  ASSERT_EQ(Dcc32("model.dpr"), 0) << out.str() << err.str();
  EXPECT_TRUE(fs::is_regular_file(model + "/model.exe"));
  ExpectNoCompileLeftovers();
}

// A 16 x 16 icon of one colour, as a resource script names it.
std::string TinyIcon() {
  std::string ico("\0\0\1\0\1\0\20\20\0\0\1\0\40\0", 14);
  // The length of what follows the directory: 40 for the header, 1024 for the pixels at 4 bytes
  // each and 64 for the mask, 1128 in all. It must agree with the pieces joined in the return
  // below.
  const std::uint32_t image = 40 + 16 * 16 * 4 + 16 * 4;
  // Appends the length with its lowest byte first: 1128 is 0x468, written as 68 04 00 00.
  for (int i = 0; i < 4; ++i) ico.push_back(static_cast<char>((image >> (8 * i)) & 0xFF));
  ico += std::string("\26\0\0\0", 4);
  std::string header(40, '\0');
  header[0] = 40;
  header[4] = 16;
  // The height in an icon's header counts the colour rows and the mask rows together, 16 + 16.
  header[8] = 32;
  header[12] = 1;
  header[14] = 32;
  return ico + header + std::string(16 * 16 * 4, '\x7f') + std::string(16 * 4, '\0');
}

TEST_F(FpcTest, TheResourceStepWritesTheResFileBesideTheScript) {
  if (!Installed(TQ_FPCRES)) GTEST_SKIP() << "fpcres is not installed";
  dir.Write("model f/modimage.ico", TinyIcon());
  dir.Write("model f/modimage.rc", "MAINICON ICON \"modimage.ico\"\n");
  // The script is given by its absolute path here and by a bare name below, so both forms of
  // SourceArgument are used.
  EXPECT_EQ(RunBrcc32({model + "/modimage.rc"}, ToolSetup{model, TQ_FPCRES, &out, &err}), 0) << err.str();
  EXPECT_TRUE(fs::is_regular_file(model + "/modimage.res"));
  dir.Write("model f/bad.rc", "MAINICON ICON \"missing.ico\"\n");
  EXPECT_NE(RunBrcc32({"bad.rc"}, ToolSetup{model, TQ_FPCRES, &out, &err}), 0);
  // A failed run must not leave a resource file that a later step could pick up.
  EXPECT_FALSE(fs::exists(model + "/bad.res"));
  EXPECT_EQ(RunBrcc32({"bad.rc"}, ToolSetup{model, dir / "no/fpcres", &out, &err}), outside::ExitInstallError);
}

// The staged program, started as the environment starts it: in the model folder, with the source.
int RunStaged(const std::string& program, const std::string& folder, const std::string& arg,
              const std::string& env = "") {
  // The step takes its folder from the current one, so the shell changes there first; staged.txt
  // therefore lands in the model folder as well. The env text stands before the program as
  // NAME=value and holds for that one command.
  const std::string command = "cd \"" + folder + "\" && " + env + " \"" + std::string(TQ_STAGE_DIR) + "/" + program +
                              "\" " + arg + " > staged.txt 2>&1";
  const int status = std::system(command.c_str());
  // system returns a wait status, not an exit code; -1 stands for a shell that did not exit
  // normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FpcTest, TheStagedProgramsRunAsTheEnvironmentStartsThem) {
  WriteConfig();
  dir.Write("model f/model.dpr", kProgram);
  EXPECT_EQ(RunStaged("D3/Dcc32.exe", model, "model.dpr"), 0) << testing::TempDir::Read(model + "/staged.txt");
  EXPECT_TRUE(fs::is_regular_file(model + "/model.exe"));
  // The model.exe of the run before is still there, so the exit code alone shows that this start
  // failed.
  EXPECT_EQ(RunStaged("D3/Dcc32.exe", model, "model.dpr", "TQW_FPC=/nonexistent/fpc"), outside::ExitInstallError);
  EXPECT_NE(testing::TempDir::Read(model + "/staged.txt").find("Не найден компилятор Free Pascal"), std::string::npos);
  // To SourceArgument "/Q" is an absolute path that names no regular file.
  EXPECT_EQ(RunStaged("D3/Dcc32.exe", model, "/Q"), outside::ExitUsageError);
  // The empty text is not quoted in the command, so the program gets no argument at all.
  EXPECT_EQ(RunStaged("D3/brcc32.exe", model, ""), outside::ExitUsageError);
}

}  // namespace
}  // namespace tq::pascal
