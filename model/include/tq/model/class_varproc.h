#pragma once
// The name context inside a class: besides the project's global constants and functions it holds
// the class's own and inherited variables and functions, those of its enclosing classes (a local
// class sees them, and its own of the same name hide them), the literals of its enumeration types,
// its component instances, and the compound names of their ports ("i1.in1") and of the parameters of
// signal ports ("i1.sig.p"), each standing for a qualified-variable node.
//
// Building the scope loads the class with its ancestors, enclosing classes and instances, so a
// caller builds it for one job and keeps it for the job's length. Everything a look-up hands out is
// borrowed from the scope and stays valid while it lives (unless a state the caller leaves took it:
// see TideBehavVarProc).
//
// The superclass and enclosing-class chains are walked one class after the other, each class once:
// a chain that loops ends where it comes back.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/model_class.h>

namespace tq {

class TQuaVar;
class TtqbExtObj;

class TideClassVarProc : public TideVarProc {
 public:
  // Tags of the instances: the class's own, and those it inherits.
  static constexpr std::uint8_t OwnInstanceTag = 4;
  static constexpr std::uint8_t InheritedInstanceTag = 1;
  // The deepest enclosing-class chain followed; deeper ones end there.
  static constexpr std::size_t MaxEnclosingDepth = 256;

  // The scope of a class that the caller keeps alive for the scope's life.
  explicit TideClassVarProc(TtqADOClass& cls);
  // The scope of a class it owns from now on.
  explicit TideClassVarProc(Owned<TtqADOClass> cls);
  // The scope of the class of an instance (loaded and owned), with the instance bound: a class
  // parameter's value is the instance's actual value for it. None when the instance's class does
  // not load.
  static std::unique_ptr<TideClassVarProc> CreateForInstance(TDevInst& instance);
  ~TideClassVarProc() override;

  TtqADOClass& Class() const { return *class_; }
  TtqADOClass* EnclosingClass() const { return enclosing_.get(); }
  TDevInst* Instance() const { return instance_; }
  const std::vector<Owned<TDevInst>>& Instances() const { return instances_; }
  // The ids the class's own lists of parameters, constants, inputs, outputs and states held when the
  // scope was built (null ones too), one vector a list in that order.
  const std::vector<std::vector<TOID>>& OwnListIds() const { return ownListIds_; }
  // The external reference through which the class reaches its nearest ancestor in another base;
  // none while every ancestor lies in the class's base.
  TtqbExtObj* LibraryReference() const { return libraryRef_.get(); }

  // --- Overridden operations of the name context -----------------------------------------------
  // The project scope's answer over the class's names; else the first instance of that exact name.
  d_Object* FindName(const std::string& name) override;
  // The package names; else the parts joined with "." among the compound names, whatever the case:
  // a new qualified variable like the name's own node, for one reference. A stored reference owns its
  // qualified-variable record (deleting the reference deletes it), so two references never share one.
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override;
  // The scope's own node of a compound name (borrowed); none when the name is not held.
  TQuaVar* FindCompoundNode(const std::vector<std::string>& parts) const;
  // objET for instances and other objects of the model; a qualified variable its member's type.
  TExpType GetVarType(d_Object* object) override;
  TypeDefPtr GetVarTypeDef(d_Object* object) override;
  int GetVarKind(d_Object* object) override;
  bool IsConstVar(d_Object* object) override;
  // A qualified variable: its owner's code name, "." and its member's.
  std::string GetCodeName(d_Object* object) override;
  // A class parameter while an instance is bound: the instance's actual value for it when it has
  // one; else the project scope's answer.
  ValuePtr GetValue(d_Object* object) override;
  // A function of the scope is not run while editing: nothing when an argument is missing or has
  // no value, else an unassigned value.
  ValuePtr EvalFunction(d_Object* function, const TArgList& args) override;
  // The class's own name (for anything but the class) and its enclosing class's; the project
  // scope's check; the names of local classes, chart states (hybrid) and instances (composite).
  bool CheckNewIdentifier(TNamedObject* object) override;
  // The object as this base refers to it through the library reference, loaded (kept by the scope).
  d_Object* GetExternalObject(d_Object* object) override;

  // The local variables named name (compared exactly, or ASCII-case-insensitively when exact is
  // off), borrowed, in list order.
  std::vector<d_Object*> FindVarsByName(const std::string& name, bool exact);

  // Every compound name the scope holds, in the order they were added (for tests and dialogs).
  std::vector<std::string> CompoundNames() const;

 protected:
  // The variables, enumeration types, functions and port names of one class (and its ancestors).
  void AddClassElements(TtqADOClass& cls);
  // The port names of the instances of one class (and its ancestors).
  void AddInstanceComponents(TtqADOClass& cls);
  // The external reference of the first ancestor reached through one; none when there is none.
  Owned<TtqbExtObj> FindLibraryReference(TtqADOClass& cls);
  // The project's global constants and functions, appended to the local names and the function list
  // before the global part is marked.
  virtual void LoadProjectGlobals();

  // A compound name standing for node (the scope owns node from now on).
  TQuaVar* AddCompoundName(const std::string& text, Owned<TQuaVar> node);
  // Takes out and frees every compound name whose node's owner is owner.
  void RemoveCompoundNamesOf(const d_Object* owner);
  // The qualified variables whose owner is owner, in the order they were added.
  std::vector<TQuaVar*> CompoundNodesOf(const d_Object* owner) const;
  // Keeps a loaded object alive for the scope's life.
  d_Object* Hold(Owned<d_Object> object);
  // The parameters (TSParam) of a signal variable's stored type, loaded and held; none for any
  // other variable or a type that does not read.
  std::vector<d_Object*> SignalParams(TVariable& signal);

 private:
  void Build();
  // The enclosing classes, the nearest first, at most MaxEnclosingDepth of them.
  std::vector<Owned<TtqADOClass>> EnclosingChain();
  struct Compound {
    std::string text;
    Owned<TQuaVar> node;
  };

  TtqADOClass* class_ = nullptr;
  Owned<TtqADOClass> ownedClass_;
  Owned<TtqADOClass> enclosing_;
  TDevInst* instance_ = nullptr;
  std::vector<Owned<TDevInst>> instances_;
  std::vector<std::vector<TOID>> ownListIds_;
  // The first of the instances of each name.
  std::unordered_map<std::string, TDevInst*> instanceNamed_;
  Owned<TtqbExtObj> libraryRef_;
  std::vector<Owned<d_Object>> held_;
  // The objects of other bases as this base refers to them (none when it cannot), by base and id.
  std::map<std::pair<const void*, TOID>, d_Object*> externalOf_;
  // The parameters whose actual values are being evaluated (base and id, or the object itself).
  std::set<std::pair<const void*, TOID>> evaluating_;
  // The ports of the instances of one class, loaded once for all of them, with the parameters of
  // each signal port (none for the others).
  struct PortGroup {
    std::pair<const void*, TOID> classKey;
    std::vector<TVariable*> ports;
    std::vector<std::vector<d_Object*>> params;
  };
  // The instances whose ports' compound names are not made yet, in order: they are made when a
  // compound name is first asked for or added, so a job that names no port makes none (not even their
  // texts). The instance's name is kept as it was when the scope was built; the ports and their
  // parameters are the scope's own, which nothing renames.
  struct PendingOwner {
    TDevInst* instance;
    std::string name;
    std::size_t group;  // in portGroups_
  };
  void MakePendingCompounds() const;

  // Declared last, so that they go first also when building fails midway: the qualified variables
  // borrow their owners and members from what the scope holds. Mutable: the pending ones are made on
  // the first look-up.
  mutable std::vector<PortGroup> portGroups_;
  mutable std::vector<PendingOwner> pending_;
  mutable std::vector<Compound> compounds_;
  // Upper-cased text -> the nodes of that text, the first added first.
  mutable std::map<std::string, std::vector<TQuaVar*>> compoundIndex_;
};

}  // namespace tq
