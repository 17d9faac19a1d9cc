// The text compiler's command line and files: the switches, the search folders, the installation's
// template, the base and diagnostics files of a run, and the three command lines the environment
// starts the staged program with.
#include "tqlc_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <tq/outside/exit_codes.h>
#include <tq/outside/switches.h>

namespace tq::tqlc::testing {
namespace {

namespace fs = std::filesystem;

// The checks follow the parser's rules: quotes around a value are removed, a value may be joined
// to its switch or be the next argument, "-" serves as well as "/", and the case of a switch does
// not matter. Backslashes become slashes in the text's name, but the library list keeps them;
// SearchFolders converts those.
TEST(TqlcCommandLine, SwitchesOfTheThreeCallersAndUsageErrors) {
  const CompileRequest imported = ParseCommandLine({"/M\"/p/a b.tql\""});
  EXPECT_EQ(imported.textFile, "/p/a b.tql");
  EXPECT_FALSE(imported.strict);
  const CompileRequest rebuilt = ParseCommandLine({"/M/p/tmp.tql", "/L\"..\\pkg;/lib\"", "/H"});
  EXPECT_EQ(rebuilt.libraries, "..\\pkg;/lib");
  EXPECT_TRUE(rebuilt.strict);
  EXPECT_FALSE(rebuilt.tolerant);
  const CompileRequest changed = ParseCommandLine({"-m", "C:\\p\\tmp.tql", "/h", "/t"});
  EXPECT_EQ(changed.textFile, "C:/p/tmp.tql");
  EXPECT_TRUE(changed.strict && changed.tolerant);
  // In order: nothing at all, no text named, /M without its value, a stray argument, an unknown
  // switch, and /M given twice.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{}, {"/H"}, {"/M"}, {"/Mx", "extra"}, {"/Mx", "/Q"}, {"/Mx", "/Mx"}}) {
    EXPECT_THROW(ParseCommandLine(bad), outside::UsageError) << bad.size();
  }
  // The loop above already requires this command line to throw, so only the wording is checked
  // here.
  try {
    ParseCommandLine({"/H"});
  } catch (const outside::UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "Не задан текстовый файл (ключ /M)");
  }
}

// The list is split at ";", blanks around an entry and empty entries are dropped, and the
// installation's Lib goes last unless the list already has it.
TEST(TqlcCommandLine, SearchFoldersResolveTheParentOfTheTextsFolder) {
  const outside::InstallLayout install("/inst");
  auto folders = [&](const std::string& text, const std::string& libraries) {
    return SearchFolders(CompileRequest{text, libraries, false, false}, install);
  };
  // With no library switch the installation's Lib is still searched.
  EXPECT_EQ(folders("/w/prj/tmp.tql", ""), "/inst/Lib");
  EXPECT_EQ(folders("/w/prj/tmp.tql", "..\\Pkg;/d/Lib2/"), "/w/Pkg;/d/Lib2;/inst/Lib");
  // Only a leading ".." is resolved, against the text's folder /w/prj, giving /w; the inner ".."
  // stays as written, and so does the plain relative name x.
  EXPECT_EQ(folders("/w/prj/tmp.tql", " ../a/../b ; ;x"), "/w/a/../b;x;/inst/Lib");
  // The superclass change lists the installation's folder itself.
  EXPECT_EQ(folders("/w/prj/tmp.tql", "/inst/Lib;../Pkg"), "/inst/Lib;/w/Pkg");
  // A layout without a folder adds no Lib entry.
  EXPECT_EQ(SearchFolders(CompileRequest{"/w/t.tql", "a", false, false}, outside::InstallLayout()), "a");
}

class TqlcFiles : public TqlcTest {
 protected:
  const std::string good = "package t is\ncontinuous class A is\nend A;\nend t;\n";
  const std::string warned = "package t is\ncontinuous class A is\n  pragma frame(A);\nend A;\nend t;\n";
};

TEST_F(TqlcFiles, ACleanRunLeavesTheBaseAndNoDiagnostics) {
  // Old diagnostics are planted so that their absence below shows that a clean run deletes the
  // file, not merely that it writes none.
  work.Write("t.tql.err", "old lines");
  ASSERT_EQ(Compile(good).exitCode, 0);
  EXPECT_TRUE(fs::exists(textFile + ".tqb"));
  EXPECT_FALSE(fs::exists(textFile + ".err"));
  EXPECT_FALSE(fs::exists(textFile + ".tqb.part"));
  // A second run replaces the base.
  const auto first = fs::last_write_time(textFile + ".tqb");
  ASSERT_EQ(Compile(good).exitCode, 0);
  // Two quick runs can get the same time stamp, so equality must pass.
  EXPECT_GE(fs::last_write_time(textFile + ".tqb"), first);
  Open();
  EXPECT_EQ(db->CL()->Count(), 1);
}

TEST_F(TqlcFiles, WarningsStayBesideACompleteBase) {
  const Outcome run = Compile(warned);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(fs::exists(textFile + ".tqb"));
  EXPECT_NE(tq::testing::TempDir::Read(textFile + ".err").find(": warning: Неверная прагма"), std::string::npos);
}

TEST_F(TqlcFiles, AMissingTemplateIsAnInstallationError) {
  fs::remove(install / "Lib/new.tqb");
  // The stale base must go even though the run fails before it can build a new one; otherwise the
  // caller could load it as the result.
  work.Write("t.tql.tqb", "stale");
  const Outcome run = Compile(good);
  EXPECT_EQ(run.exitCode, outside::ExitInstallError);
  // The line has no line and column, since no place in the text is at fault.
  EXPECT_EQ(run.diagnostics, "t.tql: error: Не найден шаблон проекта: " + install / "Lib/new.tqb" + "\n");
  EXPECT_FALSE(fs::exists(textFile + ".tqb"));
  // A file that is no project base is no template either.
  work.Write("junk", "not a base");
  // copy_file throws when the target exists, so this relies on the template having been removed
  // above.
  fs::copy_file(work / "junk", install / "Lib/new.tqb");
  EXPECT_EQ(Compile(good).exitCode, outside::ExitInstallError);
  EXPECT_FALSE(fs::exists(textFile + ".tqb"));
}

TEST_F(TqlcFiles, AMissingTextIsAUsageError) {
  outside::DiagnosticList list;
  // The qualified name reaches the compiler's own function rather than the helper the other tests
  // pass a text to.
  EXPECT_THROW(
      tqlc::Compile(CompileRequest{work / "none.tql", "", false, false}, outside::InstallLayout(install.path()), list),
      outside::UsageError);
  std::ostringstream err;
  EXPECT_THROW(Main({"/M" + work / "none.tql"}, outside::InstallLayout(install.path()), err), outside::UsageError);
}

TEST_F(TqlcFiles, ByteOrderMarkAndLineEndsOfWindows) {
  const Outcome run =
      Compile("\xEF\xBB\xBFpackage t is\r\ncontinuous class A is\r\n  x: real;\r\nend A;\r\nend t;\r\n");
  EXPECT_EQ(run.diagnostics, "t.tql:3:10: error: Неверное указание типа\n");
  ASSERT_EQ(Compile("\xEF\xBB\xBF"
                    "package t is\r\n-- Имя\r\ncontinuous class A is\r\n  -- c\r\nend A;\r\nend t;\r\n")
                .exitCode,
            0);
  Open();
  // The comment right after the package line becomes the project's name, without the carriage
  // return that ended it.
  EXPECT_EQ(db->PrjH()->Name()->Value(), "Имя");
}

// The staged program started as the environment starts it, in the project's folder.
int RunStaged(const std::string& folder, const std::string& args, const std::string& env = "") {
  // The folder is entered first because the library paths are relative, the variable is set for
  // this one command, and out.txt in that folder takes both output streams.
  const std::string command = "cd \"" + folder + "\" && " + env + " \"" + std::string(TQ_STAGE_DIR) +
                              "/bin/tqlc.exe\" " + args + " > out.txt 2>&1";
  const int status = std::system(command.c_str());
  // A shell that did not exit normally gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TqlcFiles, TheEnvironmentsThreeCommandLines) {
  const std::string prj = work / "prj";
  fs::create_directories(prj);
  fs::create_directories(work / "Pkg");
  const std::string text =
      "package tmp is\ncontinuous class A extends CDevice is\n  x: double := 1;\n  equations {\n    x' = -x;\n"
      "    unknown x;\n  };\nend A;\nhybrid class H is\n  bchart {\n    initial state _InitState;\n    state S do A;\n"
      "    transition _InitTran from _InitState to S;\n  };\nend H;\nend tmp;\n";
  tq::testing::TempDir::Read(work.Write("prj/tmp.tql", text));
  work.Write("prj/chosen text.tql", text);
  // Import from text: the chosen file, no library switch; the staged installation's own Lib.
  EXPECT_EQ(RunStaged(prj, "\"/M" + prj + "/chosen text.tql\""), 0) << tq::testing::TempDir::Read(prj + "/out.txt");
  EXPECT_TRUE(fs::exists(prj + "/chosen text.tql.tqb"));
  // Rebuild: "/L" with the project's library path, "/H".
  EXPECT_EQ(RunStaged(prj, "\"/M" + prj + "/tmp.tql\" \"/L..\\Pkg\" /H"), 0)
      << tq::testing::TempDir::Read(prj + "/out.txt");
  EXPECT_TRUE(fs::exists(prj + "/tmp.tql.tqb"));
  // Superclass change: the installation's Lib first, "/H /T"; the installation given by the variable.
  fs::remove(prj + "/tmp.tql.tqb");
  // The "/" operator binds tighter than "+", so the installation's path is joined to the whole
  // literal after it, closing quote and switches included. The quotes also keep the shell from
  // ending the command at ";".
  EXPECT_EQ(RunStaged(prj, "\"/M" + prj + "/tmp.tql\" \"/L" + install / "Lib;..\\Pkg\" /H /T",
                      "TQW_INSTALL_DIR=\"" + install.path() + "\""),
            0)
      << tq::testing::TempDir::Read(prj + "/out.txt");
  EXPECT_TRUE(fs::exists(prj + "/tmp.tql.tqb"));
  EXPECT_EQ(IntegrityOf(prj + "/tmp.tql.tqb"), "ok");
  // A faulty text: exit code 1 and the lines on standard error.
  work.Write("prj/tmp.tql", "package tmp is\nend other;\n");
  EXPECT_EQ(RunStaged(prj, "/M" + prj + "/tmp.tql /H"), 1);
  // The whole output is compared, so a stray line on standard output would fail too.
  EXPECT_EQ(tq::testing::TempDir::Read(prj + "/out.txt"),
            prj + "/tmp.tql:2:5: error: Имя после end (other) не совпадает с именем tmp\n");
  EXPECT_FALSE(fs::exists(prj + "/tmp.tql.tqb"));
  EXPECT_EQ(RunStaged(prj, "/Q"), outside::ExitUsageError);
  // /M is missing as well, but the unknown switch is what gets reported.
  EXPECT_EQ(tq::testing::TempDir::Read(prj + "/out.txt"), "Неизвестный ключ: /Q\n");
  // An installation without its template.
  EXPECT_EQ(RunStaged(prj, "/M" + prj + "/tmp.tql", "TQW_INSTALL_DIR=\"" + work.path() + "\""),
            outside::ExitInstallError);
}

}  // namespace
}  // namespace tq::tqlc::testing
