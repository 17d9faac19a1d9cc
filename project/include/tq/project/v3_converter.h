#pragma once
// The conversion of a project base of the previous major version (3), once the base copier has put
// its records into a base of the current record format. Version 3 kept a class's behaviour as a
// main chart, further charts and continuous functions (equation groups), each with parameters,
// variables and functions of its own; chart nodes named those behaviours; equations carried a kind
// letter. The conversion rebuilds the model in place: every behaviour becomes a local class, chart
// nodes get activities of those classes, equation groups become equation systems with unknown
// lists, the elements get their current kind letters, and a model made of one instance of one
// isolated class is promoted so that this class becomes the model.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/oid.h>

namespace tq {

class TtqlBase;
class TBChart;
class TBehavChart;
class TBehavior;
class TCFunction;
class TEquationsSet;
class TActiveDynObjectClass;
class TideADOClass;

class v3v4Convertor {
 public:
  // The base (borrowed) is open as a project: its version and schema records are the current ones
  // (the copier's work), its classes still the version-3 ones.
  explicit v3v4Convertor(TtqlBase& base);

  // The whole conversion; raises on the first failure (the caller drops what it wrote).
  void Convert();
  // The old name of the model's instance when the model was promoted; else empty.
  const std::string& Result() const { return result_; }

  // One class (a version-3 class, or a class already of the current form, of which only the owners,
  // option letters and kind letters are set); nothing for the null id.
  void ConvertClass(TOID classId);
  void MoveEquations(TCFunction& function, TEquationsSet& system);
  void MoveChart(TBChart& from, TBehavChart& to);
  // Every node of the chart that names a version-3 behaviour gets an activity of the class made for
  // it.
  void MakeActivityInstances(TBehavChart& chart);
  void MoveBehaviorLists(TBehavior& behaviour, TActiveDynObjectClass& cls);
  void MergeSingleStateChart(TideADOClass& cls);
  void AddInitialNode(TBehavChart& chart);
  void SetElementKinds(TActiveDynObjectClass& cls);

 private:
  // The class made for each version-3 behaviour, by the behaviour's id.
  TOID ClassMadeFor(TOID behaviour) const;
  void ReplaceRootInit(TideADOClass& cls);
  void PromoteModel();
  void DropRootReferences();

  TtqlBase& base_;
  std::string result_;
  std::vector<std::pair<TOID, TOID>> made_;
  std::set<TOID> converted_;
  // The classes that classes of the project name as superclass.
  std::set<TOID> superclasses_;
  // The external references to the root class and to its node "Init", which the conversion
  // replaces by objects of the base itself.
  std::set<TOID> rootReferences_;
};

// Converts the opened base inside one temporary level: kept on success, dropped on any failure,
// which then passes on with the base as it was. The old name of the promoted model's instance, or
// empty.
std::string ConvertProjectV3ToV4(TtqlBase& base);

}  // namespace tq
