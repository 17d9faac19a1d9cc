#pragma once
// The class as the environment edits it: a model class that knows whether it came from a library
// package, finds its elements by name, invents free names for local classes, builds new classes
// with their default contents, deletes everything it owns and gives the layout of its block.
//
// Walks over the superclass chain and over enclosing classes meet each class once: a damaged base
// whose chain loops ends the walk where it comes back.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <tq/model/class_records.h>
#include <tq/model/diagnostics.h>
#include <tq/model/model_class.h>

namespace tq {

class TExpression;
class UserNotice;
class TLibDevClass;

// The block of a class: left, top, height, width and where they come from.
struct BoxLayout {
  enum Origin : int {
    Own = 0,             // no superclass; the class's own values
    FromSuperclass = 1,  // the values of a composite superclass
    OwnWithSuper = 3,    // a superclass, but the class's own values
  };
  int left = 0, top = 0, height = 0, width = 0;
  int origin = Own;
};

class TideADOClass : public TtqADOClass {
  TQ_STORED_CLASS(TideADOClass)

 public:
  // Attribute bit of a class that keeps its own block layout under a composite superclass.
  static constexpr std::int32_t OwnLayoutBit = 0x4;
  static constexpr std::string_view LocalClassBaseName = "Локальный_класс_1";

  explicit TideADOClass(d_Database* db);

  // The inherited load, then the library flag: the class is in the project's CCL, or its enclosing
  // class is a library class.
  void Load() override;
  // DeleteContents, then the record with its parts.
  void Delete() override;
  // As inherited, each instance a TideDevInst; empty for the root class "CDevice" of the system library.
  std::vector<Owned<TDevInst>> GetInstances(std::uint8_t tag) override;

  bool IsLibraryClass() const { return library_; }

  // --- Look-ups and lists (names compared exactly) -----------------------------------------------
  // The variables (own and inherited, from the last), then the functions (from the last), then the
  // own hybrid and then the own continuous local class of that name; none when nothing is found.
  Owned<d_Object> FindElement(std::string_view name);
  TOID FindHybridLocalClass(std::string_view name);
  TOID FindContinuousLocalClass(std::string_view name);
  // The inputs and outputs of the superclass chain (tag 1), those of the enclosing classes (built
  // the same way, own ports tag 0), then the own ones (tag).
  std::vector<Owned<TVariable>> GetPortList(std::uint8_t tag);
  // Parameters, inputs and outputs of the superclass chain (tag 1), then the own (tag), each class
  // in that order.
  std::vector<Owned<TVariable>> GetParamAndPortList(std::uint8_t tag);
  // The links of the structure loaded as TideLink, the ancestors' first (tag 1); empty for "CDevice".
  std::vector<Owned<TLink>> GetLinks(std::uint8_t tag);
  // Every local class, the ancestors' first.
  std::vector<Owned<TideADOClass>> GetLocalClassesAll();
  // The local class a dotted path names: the first part among the local classes (own or
  // inherited), each further part inside the class found; none when a part is missing.
  Owned<TideADOClass> FindLocalClassByPath(std::string_view path);
  // A global class's name; for a local class, the enclosing class's full name, "." and its name.
  std::string GetFullName();
  // None for a global class; for a local class the nearest enclosing global class.
  Owned<TideADOClass> GetGlobalOwner();
  BoxLayout GetBoxLayout();
  // True when the port is among the unknowns of the class's equations, as itself or, with an
  // instance, as the qualified variable of that instance and port; else the same question for each
  // own local class (and theirs). Any failure gives false.
  bool EquationsUsePort(TDevInst* instance, TVariable* port);
  // True when the initial values of the own parameters, constants, inputs, outputs and states form a
  // cycle; message is then "Начальные присваивания содержат цикл: " and the names on the cycle
  // joined by " => ", else empty.
  bool CheckInitCycles(std::string& message);
  // The same over the class's own variables already loaded, in the order of its lists (parameters,
  // constants, inputs, outputs, states).
  bool CheckInitCycles(std::string& message, const std::vector<TVariable*>& variables);
  // The same with the variables' value trees loaded already, one a variable (none: loaded by id).
  bool CheckInitCycles(std::string& message, const std::vector<TVariable*>& variables,
                       const std::vector<TExpression*>& values);
  // Every instance of the structure of the given class loses the port records whose class port is
  // no longer an input or output of that class.
  void PurgeInstancePortsOf(TtqADOClass& cls);

  // --- Names ---------------------------------------------------------------------------------------
  // A name that FindElement does not find: the base name itself (empty: "Локальный_класс_1"), else
  // that followed by "_" and 1, 2 ... (2, 3 ... for the automatic name).
  std::string NewContinuousLocalClassName(std::string_view baseName = {});
  std::string NewHybridLocalClassName(std::string_view baseName = {});
  // True when FindElement finds nothing; else the prompter (when given) shows the error
  // "Такое имя уже используется: <name>" captioned "Ошибка", and false.
  bool CheckNameFree(std::string_view name, UserNotice* prompter);

  // --- Creation and deletion -----------------------------------------------------------------------
  // A stored class with the options "CEGI", no name and no superclass; its equation system, chart
  // and structure refer to it as their owner.
  static Owned<TideADOClass> NewClass(d_Database* db);
  // NewClass; when hybrid, letter 1 'H', an initial node "I" at (20,40) of 20x20 (the chart's
  // initial node), a state "S1" "O" at (80,40) of 20x40 with its label 15 above, and a transition
  // from the first to the second made by the chart services.
  static Owned<TideADOClass> NewClassWithChart(d_Database* db, bool hybrid);
  // Deletes everything the class owns: variables, functions, the chart's contents, the equations
  // (the unknowns are only unlisted), local classes with their contents, the extra items and the
  // structure (actual parameters, port records, instances, links); a type definition that a port
  // record shares with its class port stays with the class port. Then reloads the class.
  void DeleteContents();

  // A new library copy of this class in the same base (not listed anywhere), filled from this class
  // by the class import (TLibDevClass::Import); its references are bound to its own elements.
  Owned<TLibDevClass> MakeLibraryCopy();

  // --- Kind conversions (ide_class_conversions.cpp) ----------------------------------------------
  // Each conversion runs in one temporary level of the base: kept when it succeeds, dropped on any
  // failure, which makes it answer false with the base and this object as they were. Nothing is
  // shown to the user.
  //
  // True when the class has no superclass, or its superclass is the root class "CDevice" of the
  // library base "DuvUvo" (reached through an external reference, or in that base itself). Stores
  // nothing.
  bool DerivesFromRoot();
  // A class that is not continuous, has no superclass, at most two chart nodes, at most one
  // transition and fewer than two local classes. A hybrid class besides: no class of the project
  // names it as superclass; its one transition leaves the initial node without a WHEN condition,
  // signal, AFTER condition, guard or actions; its state (the first node, or the second when the
  // first is the initial node) has no entry or exit actions; and the activity of that state, when it
  // has one, is of a continuous, elementary class whose contents can all move into this class: it
  // has no superclass but the root, no inputs, outputs, local classes or extra items, and every
  // actual parameter of the activity sets one of its parameters.
  bool CanConvertToContinuous();
  // The same where the caller knows the classes that classes of the project name as superclass
  // (the ids in this class's base): the conversion of a whole base asks it of every class.
  bool CanConvertToContinuous(const std::set<TOID>& namedAsSuperclass);
  // A composite class, continuous without equations or hybrid with exactly one chart node.
  bool CanConvertToBlockDiagram();
  // Refused (false) for a continuous class or when CanConvertToContinuous is false. The activity of
  // the first state that has one is pulled into the class (its class's content moved in when it is
  // one of this class's local classes, else from a library copy of it) and deleted; the chart is
  // emptied (also when no state has an activity); then letter 1 'C' and no superclass.
  bool ConvertToContinuous();
  bool ConvertToContinuous(const std::set<TOID>& namedAsSuperclass);
  // Refused for a hybrid class or one that does not derive from the root. The equations, unknowns
  // and initial values move to a new local class "CELI" (named as NewContinuousLocalClassName gives),
  // when there are equations; the chart gets an initial node at (20,80) of 20x20, a state "S1" at
  // (80,80) of 20x40 with its label 15 above and, when a local class was made, an activity of it,
  // and a transition between them; then letter 1 'H'.
  bool ConvertToHybrid();
  // Refused when CanConvertToBlockDiagram is false. For a hybrid class the chart's nodes and
  // transitions go, with the activity of the node and its class when that class is one of this
  // class's local classes and no instance of the structure uses it; then letter 1 ' '.
  bool ConvertToBlockDiagram();
  // Pulls the content of source (a local class of this class, or a library copy) into this class:
  // the source leaves the local classes; its equations, unknowns and initial values join this
  // class's; each actual parameter's value becomes the initial value of the source's parameter it
  // sets (for a library copy, the copy's parameter of the same name); its parameters, states and
  // constants join this class's lists and its functions this class's functions, each renamed to the
  // source's name, "_" and its own name when this class already has a variable (a function) of that
  // name (with "_2", "_3" ... after it while that is taken too); then the source is deleted with
  // whatever it still holds. Raises on failure: the caller runs it inside its level.
  void MoveLocalClassContent(TideADOClass& source, d_List* actualParams);
  // The same from a library copy of a global class (MakeLibraryCopy); the global class is unchanged.
  void MoveGlobalClassContent(TideADOClass& global, d_List* actualParams);

  // --- Check (ide_class_check.cpp) ----------------------------------------------------------------
  // The deepest nesting of local classes the check follows; a class nested deeper is reported
  // ("Слишком глубокая вложенность локальных классов"), as is a local class met before in the same
  // check (a damaged base: "Некорректный класс"), and neither is followed.
  static constexpr std::size_t MaxLocalClassDepth = 64;
  // The class reloaded and checked: its superclass chain (one that dangles gives "Указанного
  // суперкласса не существует", one that loops "Некорректный класс", and the check ends), then with
  // the class scope current its own variables (a name hiding an inherited one, the type, the initial
  // value; a refused name is reported with the scope's reason), the cycles of initial values, the
  // functions, the local classes (their names, then each one's check), the equation section, the
  // chart, the instances and links, and for "Model" the project's root instance. One item for the class (its id) gathers what was found; it is appended
  // to items only when it holds something. True when the class passes. Never raises; the name
  // context is the same afterwards.
  bool Check(TErrorList& items);
  // Check for a class its caller has just fetched from the base and not changed since: the same
  // check, without reloading what was loaded just now.
  bool CheckAsLoaded(TErrorList& items);
  // The class scope's check of a new identifier for the object; its message on refusal. Any failure
  // gives false.
  bool CheckNewElement(TNamedObject* object, std::string& message);

 protected:
  ~TideADOClass() override = default;
  Owned<TtqADOClass> MakeModelClass(d_Database* db) const override;
  // Instances are loaded as TideDevInst.
  const ClassInfo* InstanceClass() const override;

 private:
  std::string NewLocalClassName(std::string_view baseName);
  // The contents of this class alone; the local classes are left to DeleteContents.
  void DeleteOwnContents();
  // The check of one class at a nesting depth of local classes, within one run of Check.
  struct CheckRun;
  bool CheckClass(TErrorList& items, CheckRun& run, std::size_t depth, bool reload);
  bool CanConvertToContinuousIn(const std::set<TOID>* namedAsSuperclass);
  bool ConvertToContinuousIn(const std::set<TOID>* namedAsSuperclass);

  bool library_ = false;
};

// The superclass of a class as the environment's class; none at the end of the chain.
Owned<TideADOClass> IdeSuperclass(TtqADOClass& cls);

}  // namespace tq
