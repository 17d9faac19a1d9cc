#pragma once
// A class copied from another class object by object, from any base into this one: plain fields are
// copied, while everything that holds names (initial values, sizes of vectors and matrices,
// functions, equations, chart actions, guards, actual values) is written as modeling-language text in
// the source class's name scope and read again in the copy's, so that the copy's references are
// bound to the objects of its own base.
//
// Classes the source builds on come first: its superclass, and the classes of its chart states'
// activities and of its component instances, are imported through the project base (a class already
// there is reused); local classes are copied as local classes of the copy. Every step raises on
// failure; the copy runs inside one temporary level of the target base, so a failed copy leaves
// nothing behind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tq/project/ide_class.h>

namespace tq {

class TBChartNode;
class TTransition;
class TVarProcessor;
class TideBehavVarProc;
class TideClassVarProc;
class TLibBChart;
class UserNotice;

// Which new node stands for which node of the source chart.
struct TStateAssociation {
  TOID sourceNode = NullOid;
  TOID newNode = NullOid;
};

class TLibDevClass : public TideADOClass {
  TQ_STORED_CLASS(TLibDevClass)

 public:
  // Imports nest (a superclass, the classes of activities and instances, local classes, and theirs):
  // one nested deeper than this is refused.
  static constexpr std::size_t MaxNesting = 64;

  explicit TLibDevClass(d_Database* db);

  // The inherited insert; the chart, the equation system and the structure take the class as their
  // owner; the options "CEGI"; a frame layout of six zeros is stored and referred to when the class
  // has none; the class is written.
  void Insert() override;

  // The copy becomes an ordinary class of the project (CL), and the classes it builds on are
  // imported the same way; off, they become library classes (CCL) under qualified names.
  bool AsProjectClass() const { return asProjectClass_; }
  void SetAsProjectClass(bool on) { asProjectClass_ = on; }
  // Where the boxes of the imports this copy starts go (borrowed; nullptr: nowhere).
  void SetPrompter(UserNotice* prompter) { prompter_ = prompter; }

  // Fills this copy (made and inserted by the caller) from source, inside one temporary level of
  // the base: kept on success (true); any failure drops it and passes on, the base as it was. The
  // copy takes the source's name when it has none, its superclass (imported), attribute, options,
  // comment, frame layout and icon; readOnlyMark goes into the Imported byte. Then the variables,
  // functions, initial values, local classes, structure, equations and chart. Raises TideException
  // (or the parser's or compiler's message) when a text does not read back, "Undeclared variable "
  // and the name for a signal the copy does not know.
  bool Import(TideADOClass& source, bool readOnlyMark);

  // The node copied for the source node (by its id); none before it was copied.
  Owned<TBChartNode> FindCopiedNode(TOID sourceNode);

 protected:
  ~TLibDevClass() override = default;

 private:
  struct Run;

  // The superclass, the classes of activities and instances: each imported (global) or found
  // among the copy's local classes (local); the class of this base that stands for it.
  void ImportSuperclass(TideADOClass& source);
  // The class of this base for a global class the id of from leads to (the class itself when it is
  // of this base); none for a local class.
  Owned<TideADOClass> ImportGlobalClass(TOID classRef, d_Database& from);
  Owned<TideADOClass> ResolveUsedClass(TOID classRef, TActiveDynObjectClass& source);

  // The copies of the source's variables in the lists of the same kind, and their values and sizes.
  void CopyVariables(d_List* from, d_List* to);
  // A new variable of the source's class with its fields; its type definition copied too unless
  // withTypeDef is off (a port record that shares its class port's).
  Owned<TVariable> CopyVariable(TVariable& source, bool withTypeDef = true);
  void CopySignalType(TVariable& source, TVariable& copy);
  void CopyValues(Run& run, d_List* from, d_List* to);
  void CopyFunctions(TideADOClass& source);
  void ImportLocalClasses(TideADOClass& source);
  void ImportEquations(TideADOClass& source);

  // The structure: instances with their actual values and ports, then the links between them.
  void ImportStructure(Run& run, TideADOClass& source);
  // A new activity or instance of cls whose actual values are those of the source instance's.
  void CopyActualParams(TActiveDynObject& source, TActiveDynObject& copy, TtqADOClass& cls, TVarProcessor* sourceScope,
                        TVarProcessor* copyScope);

  // The chart: its nodes, then its transitions.
  void ImportChart(TideADOClass& source);
  Owned<TBChartNode> CopyNode(TBChartNode& source, TLibBChart& lookup, TideBehavVarProc& target,
                              TideBehavVarProc& sourceScope);
  Owned<TTransition> CopyTransition(TTransition& source, TLibBChart& lookup, TideBehavVarProc& target,
                                    TideBehavVarProc& sourceScope);
  // The copy of the node a transition of the source names: the one copied for it, else the node of
  // that name in the copy's chart or the charts it inherits; raises when there is none.
  TOID CopiedEnd(TOID sourceNode, d_Database& from, TLibBChart& lookup);

  bool asProjectClass_ = false;
  UserNotice* prompter_ = nullptr;
  std::vector<TStateAssociation> associations_;
};

}  // namespace tq
