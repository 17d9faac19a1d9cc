#pragma once
// The files of the generated model: the Pascal units (the model's description, its initialization
// and its evaluation in block order, cut into procedures the compiler builds quickly), the program
// model.dpr and the library tqw_hmod.dpr over the same units, the list of libraries dll.tmp, the
// model's icon with its resource script (modimage.ico, modimage.rc) when the model class has one,
// and the listing model.lst.
#include <string>
#include <vector>

namespace tq::gen {

class Flattener;
struct FlatModel;
struct Warning;

struct OutputFile {
  std::string name;
  std::string content;
};

struct EmitOptions {
  // A checked build: the units check ranges and overflows.
  bool checked = false;
  // The most statements in one procedure and procedures in one unit.
  int statementsPerProcedure = 500;
  int proceduresPerUnit = 20;
};

// The Pascal sources and the program; raises GenError for a hole it cannot fill. What the filling
// warns of (an equality of reals that makes no event) is added to warnings.
std::vector<OutputFile> EmitPascal(const Flattener& flat, const FlatModel& model, const EmitOptions& options,
                                   std::vector<Warning>& warnings);
// The listing: the nodes, every variable with its slots and role, the links, the blocks in order
// with their form and their equations, and the warnings.
std::string Listing(const Flattener& flat, const FlatModel& model, const std::vector<Warning>& warnings);

}  // namespace tq::gen
