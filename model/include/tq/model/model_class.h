#pragma once
// The model class as every part of the environment sees it: a stored class of the project read
// through a subclass that gives meaning to its seven option letters (option_letters.h) and walks its
// element lists together with those it inherits from its superclass chain.
//
// The record is the stored class's unchanged (class code 3). In memory the class also holds its
// block layout (TDevClassEdInf), loaded with it and written before it.
//
// The superclass chain is walked one class after the other with a record of the classes met, never
// by recursion: a reference that comes back to a class already met, or that names no stored class
// (nothing stored, another kind of object, an external reference that does not resolve), ends the
// chain there. The lists and look-ups then answer for the part of the chain that is sound, and
// CheckSuperclassChain says where and why it ended, for the class check to report.
//
// Lists hand out new loaded objects that the caller owns; inherited objects carry tag 1, the class's
// own the tag the caller gives. Every walk leaves the stored lists' cursors where they were.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tq/model/class_records.h>
#include <tq/model/instances.h>
#include <tq/model/layouts.h>
#include <tq/model/option_letters.h>
#include <tq/model/variables.h>

namespace tq {

class TTQP;
class TtqbIcon;
class TFunction;

// How the superclass chain of a class ends.
enum class SuperclassChainEnd : std::uint8_t {
  Sound,     // at a class without superclass
  Cycle,     // at a reference to a class already met on the chain
  Dangling,  // at a reference that names no stored class
};

struct SuperclassChainCheck {
  SuperclassChainEnd end = SuperclassChainEnd::Sound;
  // For a fault: the class whose superclass reference ends the chain (its id in its own base), its
  // name, and the id the reference holds.
  TOID classId = NullOid;
  std::string className;
  TOID reference = NullOid;
  bool Sound() const { return end == SuperclassChainEnd::Sound; }
};

class TtqADOClass : public TActiveDynObjectClass {
  TQ_STORED_CLASS(TtqADOClass)

 public:
  // The option string of four blanks; no layout held.
  explicit TtqADOClass(d_Database* db);

  // The inherited load; the option string padded to seven letters; the layout fetched by its id, or
  // an empty, unstored one held when the id is null or names no stored layout (the id itself is
  // kept as it is).
  void Load() override;
  // The held layout first when it has an id, then the class.
  void Update() override;
  // The record cleared; the held layout becomes an empty, unstored one, in step with the null id.
  void Clear() override;
  // The record copied (the layout id of the copy names the copy's own stored layout, or the same one
  // while shallow copy is on); a model-class target then holds the layout its id names, carrying the
  // values of this class's held layout, so that neither class writes or deletes the other's layout.
  void CopyTo(d_Object* target) override;

  // The held layout (borrowed); none after SetIsolated or before the first load.
  TDevClassEdInf* EdInf() const { return edInf_.get(); }

  // --- The superclass chain ------------------------------------------------------------------------
  // The superclass, loaded as a model class of this class's kind (MakeModelClass); none when there
  // is none or the reference ends the chain.
  Owned<TtqADOClass> GetSuperclass();
  // True when an ancestor is the object: the same id in the same base.
  bool InheritsFrom(const d_Object* object);
  SuperclassChainCheck CheckSuperclassChain();

  // --- The enclosing-class chain ---------------------------------------------------------------------
  // Walked like the superclass chain: one class after the other, each met once, a reference that
  // comes back or names no stored class ending it (CheckEnclosingChain tells which).
  // The enclosing class, loaded as a model class of this class's kind; none for a global class or
  // when the reference ends the chain.
  Owned<TtqADOClass> GetEnclosingClass();
  // The enclosing classes, the nearest first.
  std::vector<Owned<TtqADOClass>> GetEnclosingClasses();
  SuperclassChainCheck CheckEnclosingChain();
  // A class that is not local (letter 3) gives its name; a local class its enclosing class's full
  // name, "." and its name.
  std::string GetFullName();
  // None for a global class; for a local class the nearest enclosing class whose letter 3 is 'G'.
  Owned<TtqADOClass> GetGlobalOwner();

  // --- Lists ----------------------------------------------------------------------------------------
  // The component instances of the structure, each loaded as InstanceClass(); the ancestors' first.
  virtual std::vector<Owned<TDevInst>> GetInstances(std::uint8_t tag);
  // Parameters, constants, inputs, outputs, states, in this order within each class of the chain.
  // ownIds, when given, receives the ids the class's own five lists hold (null ones too), in that
  // order, one vector a list.
  std::vector<Owned<TVariable>> GetVariables(std::uint8_t tag, std::vector<std::vector<TOID>>* ownIds = nullptr);
  // The inputs and outputs among them, in the same order (only those lists are read).
  std::vector<Owned<TVariable>> GetPorts(std::uint8_t tag);
  std::vector<Owned<TFunction>> GetFunctions(std::uint8_t tag);
  std::vector<Owned<d_Object>> GetExtraItems(std::uint8_t tag);
  // The local classes whose effective behaviour letter is 'H' ('C'), loaded as model classes; the
  // ancestors' first (tag 1) only for mode 1 or 4, else the own ones only (tag 0). Block-diagram
  // local classes are in neither list.
  std::vector<Owned<TtqADOClass>> GetHybridLocalClasses(int mode);
  std::vector<Owned<TtqADOClass>> GetContinuousLocalClasses(int mode);
  // True when an instance, own or inherited, is of the class: the same id in the class's base.
  bool HasInstanceOf(const d_Object* cls);

  // --- Look-ups (names compared exactly) -----------------------------------------------------------
  // The variable of that name in the list of that class (TParameter, TInput, TOutput, TState,
  // TConstant), the own list first, then along the chain; null when none or for any other class.
  TOID FindVariableOidByKind(std::string_view name, const ClassInfo* variableClass);
  // Parameters, then inputs, outputs, states and constants, each kind along the whole chain first.
  TOID FindVariableOid(std::string_view name);
  TOID FindFunctionOid(std::string_view name);
  // The own icon (with tag), else the nearest ancestor's (tag 1), else none. An icon id that names
  // no stored memo counts as none.
  Owned<TtqbIcon> GetIcon(std::uint8_t tag);

  // --- Options ----------------------------------------------------------------------------------------
  // The effective option string (seven letters): the own one when the class has no superclass or
  // holds its own (OwnOptionsBit), else the superclass's effective one. A chain that loops or
  // dangles ends at the last sound class, whose own string then counts.
  std::string GetOptions();
  // With a superclass and without OwnOptionsBit: the effective string becomes the own one and the
  // bit is set. Otherwise nothing.
  void MakeOptionsOwn();

  bool IsHybrid() { return Option(options::Behaviour) == 'H'; }
  bool IsContinuous() { return Option(options::Behaviour) == 'C'; }
  bool IsBlockDiagram() { return Option(options::Behaviour) == ' '; }
  bool IsElementary() { return Option(options::Structure) == 'E'; }
  bool IsComposite() { return Option(options::Structure) == 'C'; }
  bool IsLocal() { return Option(options::Scope) == 'L'; }
  bool IsGlobal() { return Option(options::Scope) == 'G'; }
  bool IsOpen() { return Option(options::Interface) == 'O'; }
  bool IsIsolated() { return Option(options::Interface) == 'I'; }
  bool IsPrivate() { return Option(options::Access) == 'R'; }
  bool IsPublic() { return Option(options::Access) == 'P'; }
  bool IsCompositeBlockDiagram();

  // Each setter makes the options own, pads the own string to seven letters and writes one letter;
  // a false flag calls the paired setter with true. They change the object only, except that
  // SetOpen stores a new layout and SetIsolated deletes the stored one.
  void SetHybrid(bool on);
  void SetContinuous(bool on);
  void SetBlockDiagram(bool on);
  void SetElementary(bool on);
  void SetComposite(bool on);
  void SetLocal(bool on);
  void SetGlobal(bool on);
  // 'O'; without a layout id a new layout is stored at once and its id recorded in the class.
  void SetOpen(bool on);
  // 'I'; a held layout is deleted from the base (when stored) and released, and the id set null.
  void SetIsolated(bool on);
  void SetPublic(bool on);
  void SetPrivate(bool on);

 protected:
  ~TtqADOClass() override = default;

  // The object for a superclass or a local class; subclasses give their own kind.
  virtual Owned<TtqADOClass> MakeModelClass(d_Database* db) const;
  // The class the instances are loaded as (a descendant of TDevInst).
  virtual const ClassInfo* InstanceClass() const;

 private:
  char Option(int position) { return options::LetterOf(GetOptions(), position); }
  void WriteOwnLetter(int position, char letter);
  std::vector<Owned<TtqADOClass>> LocalClassesOfKind(int mode, char behaviour);

  Owned<TDevClassEdInf> edInf_;
};

// True when a class of the project's class list names cls as its superclass (the same id in cls's
// base). The one-argument form asks the environment's project base; false while none is installed.
bool IsSuperclassInProject(TTQP* project, const d_Object* cls);
bool IsSuperclassInProject(const d_Object* cls);

}  // namespace tq
