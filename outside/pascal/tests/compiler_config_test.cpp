// The compiler configuration the environment writes, as Free Pascal's arguments: the twelve lines
// with blanks and quotes in folders, folder lists, the option letters and the directives that have
// no counterpart.
#include <gtest/gtest.h>

#include <tq/pascal/compiler_config.h>

namespace tq::pascal {
namespace {

using Args = std::vector<std::string>;

// The twelve lines, as the environment writes them for a model folder, units folder and compiler
// folder (each quoted when it holds a blank, an apostrophe or a semicolon).
std::vector<std::string> TwelveLines(const std::string& model, const std::string& units, const std::string& d3) {
  const std::string folders = model + ";" + units + ";" + d3;
  return {"/B\r",
          "/L\r",
          "/Dwin32\r",
          "/E" + model + "\r",
          "/I" + model + "\r",
          "/U" + folders + "\r",
          "/R" + folders + "\r",
          "/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,U-,V+,W+,X+,Y-,Z1\r",
          "/$MINSTACKSIZE $00004000}\r",
          "/$MAXSTACKSIZE $00100000}\r",
          "/$IMAGEBASE $00400000}\r",
          "/$APPTYPE GUI}\r"};
}

TEST(CompilerConfig, TheTwelveLinesBecomeFpcArguments) {
  struct Case {
    std::string model, units, d3;           // as written in the file
    std::string modelDir, unitsDir, d3Dir;  // as fpc gets them
  };
  const std::vector<Case> cases = {
      {"/p/Tmp", "/i/Units", "/i/D3", "/p/Tmp", "/i/Units", "/i/D3"},
      {"\"/my p/Tmp\"", "\"/my inst/UnitsHM\"", "\"/my inst/D3\"", "/my p/Tmp", "/my inst/UnitsHM", "/my inst/D3"},
      {"\"/p;q/Tmp\"", "/i/Units", "\"/i's/D3\"", "/p;q/Tmp", "/i/Units", "/i's/D3"},
      {"C:\\p\\Tmp", "C:\\i\\Units", "C:\\i\\D3", "C:/p/Tmp", "C:/i/Units", "C:/i/D3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const CompilerConfig config = ReadCompilerConfig(TwelveLines(c.model, c.units, c.d3));
    EXPECT_EQ(FpcArguments(config, SourceKind::Program, "/cwd", "/cwd/.dcu-1", "model.dpr"),
              (Args{"-B", "-dwin32", "-dTQW_LINUX", "-FE" + c.modelDir, "-Fi" + c.modelDir, "-Fu" + c.modelDir,
                    "-Fu" + c.unitsDir, "-Fu" + c.d3Dir, "-Sh", "-O2", "-FU/cwd/.dcu-1", "-omodel.exe", "model.dpr"}));
    EXPECT_EQ(
        FpcArguments(config, SourceKind::Library, "/cwd", "/u", "tqw_hmod.dpr"),
        (Args{"-B", "-dwin32", "-dTQW_LINUX", "-FE" + c.modelDir, "-Fi" + c.modelDir, "-Fu" + c.modelDir,
              "-Fu" + c.unitsDir, "-Fu" + c.d3Dir, "-Sh", "-O2", "-FU/u", "-otqw_hmod.dll", "-Cg", "tqw_hmod.dpr"}));
  }
}

TEST(CompilerConfig, EmptyOrPartialConfigurations) {
  // Without /B, /$ H+ and /E: the model folder is the output folder and no long strings are asked.
  EXPECT_EQ(FpcArguments(ReadCompilerConfig({"", "  ", "/L", "/Da;b", "-Uu1", "/$H-", "junk"}), SourceKind::Other,
                         "/cwd", "/s", "x.dpr"),
            (Args{"-da", "-db", "-dTQW_LINUX", "-FE/cwd", "-Fuu1", "-O2", "-FU/s", "x.dpr"}));
  EXPECT_FALSE(ReadCompilerConfig({"/$MINSTACKSIZE H+}"}).longStrings);
  EXPECT_TRUE(ReadCompilerConfig({"/$h+"}).longStrings);
}

TEST(CompilerConfig, FolderLists) {
  EXPECT_EQ(SplitFolderList("a;\"b c\";;\"d;e\" ; f\\g"), (Args{"a", "b c", "d;e", "f/g"}));
  EXPECT_EQ(SplitFolderList(""), Args{});
}

TEST(CompilerConfig, TheKindOfASourceIsItsFirstWord) {
  const std::vector<std::pair<std::string, SourceKind>> cases = {
      {"program model;", SourceKind::Program},
      {"\xEF\xBB\xBF  PROGRAM model;", SourceKind::Program},
      {"{$mode objfpc}\r\n// made by the generator\n(* x *) Library tqw_hmod;", SourceKind::Library},
      {"unit u;", SourceKind::Other},
      {"{ never closed", SourceKind::Other},
      {"(* never closed", SourceKind::Other},
      {"// only a comment", SourceKind::Other},
      {"", SourceKind::Other},
      {"programs", SourceKind::Other},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(ReadSourceKind(text), kind) << text;
  EXPECT_EQ(ResultName(SourceKind::Program), "model.exe");
  EXPECT_EQ(ResultName(SourceKind::Library), "tqw_hmod.dll");
  EXPECT_EQ(ResultName(SourceKind::Other), "");
}

}  // namespace
}  // namespace tq::pascal
