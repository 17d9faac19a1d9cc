#pragma once
// Bases of the previous major version (3), written with our own object base in the old layout: no
// original files exist, so the test data are made here. A version-3 base has
//   - a version record of the old layout (never the current signature: opened as a project it is
//     refused with error 81);
//   - a header of version 3.2 and the roots PrjH, CL, CNL, FPL, TL and LL (no CCL), and no schema
//     records;
//   - classes stored as TDevClass, whose behaviour is a main chart, further charts and continuous
//     functions (equation groups), each with parameters, variables and functions of its own; chart
//     nodes naming those behaviours; equations of the kinds 'A', 'D' and 'F' whose left side, for
//     'D' and 'F', is the variable itself;
//   - the root class "CDevice" of the system library and its node "Init" reached through external
//     references, listed under "__EXOL".
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/model/chart.h>
#include <tq/model/class_records.h>
#include <tq/model/equations.h>
#include <tq/model/project.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>

namespace tq::testing {

// The version record of the old layout: the rows of the current classes followed by those of the
// four version-3 classes (TDevClass, TBehavior, TBChart, TCFunction).
std::vector<std::uint8_t> V3VersionRecord();

class V3BaseWriter {
 public:
  // A new base at path (one there is replaced) with the header named title; libraryFolder holds
  // the system library base (empty: the root class is not reached, and no class is put under it).
  // The expression language must be installed.
  V3BaseWriter(const std::string& path, const std::string& title, const std::string& libraryFolder);
  // Closes without saving when Save was not called.
  ~V3BaseWriter();
  V3BaseWriter(const V3BaseWriter&) = delete;
  V3BaseWriter& operator=(const V3BaseWriter&) = delete;

  TSchemaDatabase& Db() { return db_; }
  TProject& Header() { return *header_; }
  d_List& CL() { return *lists_[0]; }
  d_List& CNL() { return *lists_[1]; }
  d_List& TL() { return *lists_[3]; }

  // The external references to the root class and to its node "Init" (made on first use).
  TOID RootClass();
  TOID RootInit();

  // A class listed in list (none: listed nowhere), under the root class when underRoot.
  Owned<TDevClass> NewClass(const std::string& name, bool underRoot, d_List* list);
  // The class becomes the header's model class; its top-level instance gets the name.
  void SetModel(TDevClass& cls, const std::string& instanceName);
  Owned<TCFunction> AddContinuousFunction(TDevClass& cls, const std::string& name);
  Owned<TBChart> AddChart(TDevClass& cls, const std::string& name);
  // The main chart (made on first use).
  Owned<TBChart> MainChart(TDevClass& cls);

  // A stored variable of class T (type double) appended to list; value, when given, is parsed with
  // the variables named so far in that behaviour or class (see Scope).
  template <class T>
  TOID AddVariable(d_List& list, const std::string& name, const std::string& value = "") {
    return AddVariableOf(T::StaticClass(), list, name, value);
  }
  TOID AddVariableOf(const ClassInfo& cls, d_List& list, const std::string& name, const std::string& value);
  // A function "name(in param: double) return double" whose body returns the expression.
  TOID AddFunction(d_List& list, const std::string& name, const std::string& param, const std::string& result);
  // An equation of the kind: 'D' and 'F' name their variable on the left (by id); 'A' has the left
  // side text, or none when it is empty. The texts are parsed in the current scope.
  void AddEquation(TCFunction& function, char kind, TOID leftVariable, const std::string& leftText,
                   const std::string& right);
  Owned<TBChartNode> AddNode(TBChart& chart, const std::string& name, int left, int top, TOID behaviour);
  // A transition; after, when given, is the AFTER delay's text.
  TOID AddTransition(TBChart& chart, TOID from, TOID to, const std::string& after = "");
  // A component instance of cls in owner's structure, with actual parameters (parameter, value text).
  TOID AddInstance(TDevClass& owner, const std::string& name, TOID cls,
                   const std::vector<std::pair<TOID, std::string>>& actuals = {});

  // The names expressions are parsed with from now on: these variables (and functions) by name.
  void Scope(const std::vector<TOID>& names);
  // A stored expression of the text under the current scope.
  TOID Expression(const std::string& text);

  // Writes the base and closes it.
  void Save();

 private:
  TSchemaDatabase db_;
  std::string path_;
  Owned<TProject> header_;
  std::vector<Owned<d_List>> lists_;
  std::vector<TOID> scope_;
  TOID rootClass_ = NullOid;
  TOID rootInit_ = NullOid;
};

// The bases kept as test data (the generator program writes them at build time):
// a project whose model is one instance of an isolated class, with classes of continuous functions,
// charts naming them, a main chart of one state whose activity is a chart, the root class's node
// "Init", a global constant and a library class in TL;
void WriteV3ProjectBase(const std::string& path, const std::string& libraryFolder);
// a model class of one continuous function and no chart, outside the root class.
void WriteV3TankBase(const std::string& path, const std::string& libraryFolder);
// n classes, each a main chart of two states naming two continuous functions of two equations each,
// under the root and reached from its "Init" when a library folder is given (benchmarks and fuzz
// targets).
void WriteV3ChainBase(const std::string& path, const std::string& libraryFolder, int n);
// n classes outside the root, each a main chart of one state naming one continuous function: every
// class becomes continuous (benchmarks: the worst case of the conversion's last step).
void WriteV3SingleStateBase(const std::string& path, int n);

}  // namespace tq::testing
