/*
 * Takes a model from its base or text to a compiled program, runs it and reads its results back as
 * numbers. A test fills the base, directly or through CompileText, then calls Build, Run and
 * ReadRun in that order, since each step works on files left by the one before. The steps meet in
 * the fixture's folders: generated sources and tool output in the model folder, settings and
 * results beside the project.
 */
#include "simulation.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <tq/base/process.h>
#include <tq/outside/diagnostics.h>
#include <tq/pascal/tool_run.h>
#include <tq/tqlc/compiler.h>

namespace tq::testing {

// The first match wins when a name occurs twice; callers must test for -1 before indexing a row.
int Results::Column(const std::string& name) const {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  return -1;
}

double Results::At(const std::string& name, double t) const {
  const int c = Column(name);
  if (c < 0) return std::numeric_limits<double>::quiet_NaN();
  // Rows are tried in file order, so where an event wrote two rows at one time, the earlier one,
  // the left limit, is returned.
  for (const auto& row : rows)
    if (std::fabs(row[0] - t) <= 1e-9) return row[static_cast<std::size_t>(c)];
  return std::numeric_limits<double>::quiet_NaN();
}

Results ReadResults(const std::string& path) {
  Results r;
  std::ifstream in(path);
  std::string line;
  // A file that is missing or empty gives empty Results, without a test failure here.
  if (!std::getline(in, line)) return r;
  std::stringstream header(line);
  for (std::string name; std::getline(header, name, ',');) r.names.push_back(name);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream cells(line);
    // std::stod throws on a cell that does not start with a number.
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    r.rows.push_back(std::move(row));
  }
  return r;
}

std::string CompilerConfig(const std::string& modelFolder, const std::string& installation, const std::string& units) {
  const std::string q = "\"" + modelFolder + "\"";
  // With model folder m, installation s and units Units this is "m";"s/Units";"s/D3", quotes
  // included, so paths may hold spaces.
  const std::string folders = q + ";\"" + installation + "/" + units + "\";\"" + installation + "/D3\"";
  return "/B\r\n/L\r\n/Dwin32\r\n/E" + q + "\r\n/I" + q + "\r\n/U" + folders + "\r\n/R" + folders +
         "\r\n/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,U-,V+,W+,X+,Y-,Z1\r\n"
         "/$MINSTACKSIZE $00004000}\r\n/$MAXSTACKSIZE $00100000}\r\n/$IMAGEBASE $00400000}\r\n/$APPTYPE GUI}\r\n";
}

void SimulationTest::Compile(const std::string& model) {
  CompileText(TempDir::Read(std::string(TQ_MODELS_DIR) + "/" + model + "/model.tql"));
}

bool SimulationTest::Build(bool library) {
  db->SaveTo(ModelFile("tmp.tqb"));
  const std::string stage = TQ_STAGE_DIR;
  const pascal::ToolRun gen =
      pascal::RunTool({stage + "/bin/tqw_gen.exe", ModelFile("tmp.tqb"), "no"}, modelDir, ModelFile("gen.txt"));
  EXPECT_TRUE(gen.started);
  EXPECT_EQ(gen.exitCode, 0) << TempDir::Read(ModelFile("gen.txt"));
  // EXPECT_EQ only records the failure, so the return is what stops the later steps.
  if (gen.exitCode != 0) return false;
  // The model's icon through the resource step, as the environment runs it when the script exists.
  if (Exists("modimage.rc")) {
    const pascal::ToolRun rc =
        pascal::RunTool({stage + "/D3/brcc32.exe", ModelFile("modimage.rc")}, modelDir, ModelFile("rc.txt"));
    EXPECT_EQ(rc.exitCode, 0) << TempDir::Read(ModelFile("rc.txt"));
    if (!Exists("modimage.res")) return false;
  }
  // Dcc32 gets just the project name as argument; its switches come from this file, which must
  // exist first.
  dir.Write("Tmp/Dcc32.cfg", CompilerConfig(modelDir, stage, library ? "UnitsHM" : "Units"));
  const pascal::ToolRun dcc = pascal::RunTool({stage + "/D3/Dcc32.exe", library ? "tqw_hmod.dpr" : "model.dpr"},
                                              modelDir, ModelFile("dcc.txt"));
  EXPECT_EQ(dcc.exitCode, 0) << TempDir::Read(ModelFile("dcc.txt"));
  return dcc.exitCode == 0 && Exists(library ? "tqw_hmod.dll" : "model.exe");
}

void SimulationTest::BuildCLibrary(const std::string& source, const std::string& path) {
  dir.Write("library.c", source);
  int code = -1;
  ASSERT_TRUE(ExecArgvAndWait({"cc", "-shared", "-fPIC", "-O1", "-o", path, dir / "library.c"}, code));
  ASSERT_EQ(code, 0);
}

// A failed ASSERT leaves only this function; callers that must stop wrap the call in
// ASSERT_NO_FATAL_FAILURE.
void SimulationTest::CompileText(const std::string& text, const std::string& libraries) {
  outside::DiagnosticList list(nullptr, 100);
  tqlc::CompileRequest request;
  request.textFile = dir / "model.tql";
  request.libraries = libraries;
  if (!libraries.empty()) db->SetSearchFolders(libraries);
  ASSERT_TRUE(tqlc::BuildText(*db, text, request.textFile, request, list)) << list.Text();
}

int SimulationTest::Run(const std::vector<std::string>& settings, const std::vector<std::string>& extraArgs) {
  std::string ini;
  for (const std::string& s : settings) ini += s + "\n";
  dir.Write("project_em.ini", ini);
  TStrings argv = {ModelFile("model.exe"), "-N", "1", "-P", path};
  // Extra arguments follow the defaults, so a later "-N 3" overrides "-N 1".
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  int code = -1;
  EXPECT_TRUE(ExecArgvAndWait(argv, code));
  return code;
}

}  // namespace tq::testing
