#pragma once
// Models generated, compiled with the runtime of the development installation and run: the results
// table read back, the end line received.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gen_fixture.h"

namespace tq::testing {

// The results table: the header's names and the rows.
struct Results {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  int Column(const std::string& name) const;
  // The value of a column at the row whose time is t (within 1e-9), NaN when none.
  double At(const std::string& name, double t) const;
};
Results ReadResults(const std::string& path);

// The compiler configuration the environment writes beside the model (its twelve lines); units is
// the installation's units folder, "Units" for the program and "UnitsHM" for the model library.
std::string CompilerConfig(const std::string& modelFolder, const std::string& installation,
                           const std::string& units = "Units");

class SimulationTest : public GenTest {
 protected:
  // Builds the model as the environment does, through the programs of the development installation:
  // the base saved as tmp.tqb in the model folder, bin/tqw_gen.exe run on it, D3/brcc32.exe on the
  // resource script when the generator wrote one, the compiler configuration written, D3/Dcc32.exe run on model.dpr (or, for the model library, tqw_hmod.dpr
  // over UnitsHM). False (with the reasons as test failures) when a step fails.
  bool Build(bool library = false);
  // A C source compiled into a shared object at path (without the sanitizers of the tests: a model
  // program or model library loads it).
  void BuildCLibrary(const std::string& source, const std::string& path);
  // A model text built into the fixture's base by the text compiler (packages imported from the
  // folders of libraries).
  void CompileText(const std::string& text, const std::string& libraries = "");
  // Runs model.exe with the settings lines as the project's settings file and -P naming the project;
  // its exit code.
  int Run(const std::vector<std::string>& settings, const std::vector<std::string>& extraArgs = {});
  // The reference model outside/tests/models/<model>/model.tql compiled into the fixture's base by
  // the text compiler.
  void Compile(const std::string& model);
  std::string ResultsPath() const { return dir / "project_results.csv"; }
  Results ReadRun() const { return ReadResults(ResultsPath()); }
};

}  // namespace tq::testing
