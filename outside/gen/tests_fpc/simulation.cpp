#include "simulation.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <tq/base/process.h>

namespace tq::testing {

int Results::Column(const std::string& name) const {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  return -1;
}

double Results::At(const std::string& name, double t) const {
  const int c = Column(name);
  if (c < 0) return std::numeric_limits<double>::quiet_NaN();
  for (const auto& row : rows)
    if (std::fabs(row[0] - t) <= 1e-9) return row[static_cast<std::size_t>(c)];
  return std::numeric_limits<double>::quiet_NaN();
}

Results ReadResults(const std::string& path) {
  Results r;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return r;
  std::stringstream header(line);
  for (std::string name; std::getline(header, name, ',');) r.names.push_back(name);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    r.rows.push_back(std::move(row));
  }
  return r;
}

bool SimulationTest::Build() {
  const gen::GenerateResult g = Generate();
  EXPECT_TRUE(g.ok) << ::testing::PrintToString(g.errors);
  if (!g.ok) return false;
  int code = -1;
  const TStrings argv = {TQ_FPC, "-O2", "-l-", "-v0ew", "-Fu" + std::string(TQ_STAGE_DIR) + "/Units",
                         "-FU" + modelDir, "-o" + ModelFile("model.exe"), ModelFile("model.dpr")};
  EXPECT_TRUE(ExecArgvAndWait(argv, code));
  EXPECT_EQ(code, 0) << "fpc failed on the generated units in " << modelDir;
  return code == 0;
}

int SimulationTest::Run(const std::vector<std::string>& settings, const std::vector<std::string>& extraArgs) {
  std::string ini;
  for (const std::string& s : settings) ini += s + "\n";
  dir.Write("project_em.ini", ini);
  TStrings argv = {ModelFile("model.exe"), "-N", "1", "-P", path};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  int code = -1;
  EXPECT_TRUE(ExecArgvAndWait(argv, code));
  return code;
}

}  // namespace tq::testing
