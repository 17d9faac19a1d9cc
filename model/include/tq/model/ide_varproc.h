#pragma once
// The name context of the environment: the base of the project, class and behaviour-chart scopes.
// It resolves the model's variables and functions held in the context's local name list and function
// list, maps the stored variable type codes to value types, adds the built-in names TIME, LOCALTIME,
// DELAY, FINALIZED and INPUTVAR, and checks new identifiers.
//
// Ownership follows the expression layer: the lists own their entries (loaded objects), and a
// look-up hands out a borrowed entry that stays valid while the scope lives. Objects loaded for
// two-part names of imported packages are kept among the scope's external objects.
//
// Values: a variable's value is the value of its initial-value expression, evaluated when asked. A
// variable whose value is already being worked out further up answers "no value", so constants
// defined by each other end in the cycle check's report instead of endless recursion; so does a
// chain of values nested deeper than MaxValueNesting.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/flat_map.hpp>

#include <tq/base/object.h>
#include <tq/base/switches.h>
#include <tq/lang/varprocessor.h>

namespace tq {

class d_List;
class TExpression;
class TNamedObject;
class TTQP;
class TTypeDef;
class TVariable;

class TideVarProc : public TVarProcessor {
 public:
  // Codes of the built-in names.
  static constexpr int TimeCode = 101, LocalTimeCode = 102, DelayCode = 103, FinalizedCode = 104;
  static constexpr int InputVarCode = 401;
  // Initial values that use other variables' values, nested deeper than this, give no value.
  static constexpr int MaxValueNesting = 128;

  explicit TideVarProc(d_Database* db);
  ~TideVarProc() override;

  // 1 doubleET ... 13 listET; any other code nullET. The inverse gives 0 for any other type.
  static TExpType VarTypeToExpType(int code);
  static int ExpTypeToVarType(TExpType type);
  // The stored type definition at id, loaded (nullptr for the null id or one that does not load).
  static TypeDefPtr LoadTypeDef(d_Database* db, TOID id);

  // The entry loaded anew and kept by the scope (the entry itself when it is not stored): one copy
  // per entry, read again in place while no holder counts it, else replaced (its holders free it).
  d_Object* KeepFresh(d_Object* entry);

  // --- Overridden operations of the name context -------------------------------------------------
  // The inherited search first, then the local names from the last to the first: the first variable
  // of that exact name (while the scope is static only constants count).
  d_Object* FindName(const std::string& name) override;
  // Two parts whose first begins an entry of the project's library list (the package name before
  // "|", letter case ignored): the imported constant, else the imported function, named exactly by
  // the parts joined with "."; nullptr otherwise.
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override;
  TExpType GetVarType(d_Object* object) override;
  TypeDefPtr GetVarTypeDef(d_Object* object) override;
  // 2 for parameters, constants and inputs; 3 for outputs; 1 otherwise.
  int GetVarKind(d_Object* object) override;
  // The first function of the function list with that exact name, loaded anew from its base (a
  // function being compiled reads with the parameters it has now). The scope keeps what it hands
  // out, as an instance its holders count: a call node that holds it releases its count only.
  d_Object* FindFunction(const std::string& name) override;
  TExpType GetFunctionType(d_Object* function) override;
  TypeDefPtr GetFunctionTypeDef(d_Object* function) override;
  // One formal per stored parameter; a procedure raises the expression layer's message 0.
  TFormalParamList GetFormalParams(d_Object* function) override;
  // The variables a function (or an external reference to one) refers to, through the installed
  // loop finder, each added to the list as a variable-reference node the scope keeps; nothing while
  // none is installed.
  void CollectFunctionVars(d_Object* function, TtqExpList& list) override;
  bool IsFunction(d_Object* object) override;
  // The name of a variable, function, instance or chart node; "?" for anything else. While
  // QualifyGlobals is on, a constant of its project's global constants and a function of its global
  // functions get the project's name and "." in front. An external reference gives the code name of
  // its target; a failure gives an empty text.
  std::string GetCodeName(d_Object* object) override;
  // The inherited answer first; then a formal parameter gives an unassigned value, a variable the
  // value of its initial-value expression (nullptr without one, while it is being evaluated already,
  // or past MaxValueNesting).
  ValuePtr GetValue(d_Object* object) override;
  // True for parameters, constants and formal parameters.
  bool IsConstVar(d_Object* object) override;
  int FindPredefFunction(const std::string& name) override;
  int FindPredefProc(const std::string& name) override;
  TExpType GetPredefType(int index) override;
  TypeDefPtr GetPredefTypeDef(int index, const TArgList& args) override;
  TFormalParamList GetPredefParams(int index) override;
  std::string GetPredefCodeName(int index, int argCount) override;
  std::string GetPredefProcCodeName(int code) override;
  bool NeedsProcArgCheck(int code) override;
  // INPUTVAR takes exactly one plain reference to something other than a parameter.
  bool CheckProcArgs(int code, const TArgList& args) override;

  // --- Operations of the environment's scopes -----------------------------------------------------
  // May the object's name be introduced here; on refusal Message() holds the reason (left as it was
  // on acceptance).
  virtual bool CheckNewIdentifier(TNamedObject* object);
  // An object of another base; none in this scope.
  virtual d_Object* GetExternalObject(d_Object* /*object*/) { return nullptr; }
  // The text parsed as one expression with this scope current and evaluated: its value, or nullptr
  // for an empty text or a failure, whose reason Message() then holds.
  ValuePtr EvaluateText(const std::string& text);
  // The value's text; empty when there is none.
  std::string EvaluateToText(const std::string& text);
  // Whether the expression fits the variable's value type and type definition; an exception counts
  // as false. The expression is checked with this scope current (CheckValueInScope: with scope).
  bool CheckValueType(d_Object* variable, TExpression* expression);
  static bool CheckValueInScope(d_Object* variable, TExpression* expression, TVarProcessor* scope);
  // Every element of the stored list loaded, tagged and appended, the list's cursor left where it
  // was; the target owns what is appended.
  static void AppendStoredList(d_List* list, std::vector<Owned<d_Object>>& target, std::uint8_t tag);
  // The objects loaded for two-part names (owned by the scope).
  const std::vector<Owned<d_Object>>& ExternalObjects() const { return externals_; }
  // The scope of an element's context: a class gives its class scope (TideClassVarProc), a
  // behaviour its chart scope (TideBehavVarProc) over the class that owns it; anything else none.
  // A stored class is loaded anew and owned by the scope; a model class not stored yet is borrowed
  // (the caller keeps it alive for the scope's life), as is the behaviour. None when the class does
  // not load as a model class.
  static std::unique_ptr<TideVarProc> CreateForContext(d_Object* object);

  // Class-wide switch, off at start: while on, code names of a project's global constants and
  // functions are qualified with the project's name. Change it through QualifyGlobalsScope.
  static bool QualifyGlobals();
  static void SetQualifyGlobals(bool on) noexcept;
  // Remembers the locals and functions in scope now as the global part.
  void MarkGlobals();
  bool GlobalsMarked() const { return markedLocals_ >= 0; }
  // The global entry with the object's name and a different id: variables from the last down, then
  // functions; nullptr when none (borrowed).
  d_Object* FindMarked(TNamedObject* object);
  // Enumeration types whose literals are names in scope (the scope owns them).
  void AddEnumType(TTypeDef* type);
  // An enumeration type whose literals are names in scope until it is given back (the caller keeps
  // it alive meanwhile): a declaration's value names its own new literals (e : (lo, hi) := lo).
  void LendEnumType(const TTypeDef* type);
  void ReturnEnumType(const TTypeDef* type);
  // While on, references that load a variable of the scope's base that the scope holds share the
  // scope's entry (HeldObject) instead of loading their own: a check that loads a class's trees in
  // its scope reads each variable once. Off at start.
  void SetLendsVariables(bool on) { lends_ = on; }
  d_Object* HeldObject(const d_Database* db, TOID id) override;
  // Initial-value trees loaded already under this scope, lent by the caller, who keeps each alive
  // until it is given back: the value of a variable whose stored tree is lent evaluates that tree
  // instead of loading its own copy (a class check reads each tree once). Known by base and id.
  void LendValueTree(const d_Database* db, TOID treeId, TExpression* tree);
  void ReturnValueTrees() { lentValues_.clear(); }
  // True when the variable is a signal whose stored type has a parameter of that name.
  static bool SignalHasParam(d_Object* variable, const std::string& name);

  const std::string& Message() const { return message_; }
  void SetMessage(std::string text) { message_ = std::move(text); }

 protected:
  // The project whose library list and global lists this scope's names are read against: the
  // scope's base when it is a project base, else the environment's project base.
  TTQP* Project() const;
  // A variable's type definition: none for a signal (its parameters are names of their own).
  static TypeDefPtr VarTypeDef(TVariable& variable);
  // Named elements (variables, functions and the other named objects among the locals) are
  // indexed by their names.
  const std::string* IndexedName(const d_Object* object) const override;

 private:
  std::vector<Owned<d_Object>> externals_;
  // The variable-reference nodes made by CollectFunctionVars and the variables they borrow.
  std::vector<Owned<d_Object>> collected_;
  std::string message_;
  std::vector<TTypeDef*> enumTypes_;
  std::vector<const TTypeDef*> lentEnumTypes_;
  // The members of the enumeration types by their texts, in the order they were added.
  std::unordered_map<std::string, std::vector<d_Object*>> enumMembers_;
  std::unordered_map<const d_Object*, Owned<d_Object>> fresh_;
  // The locals numbered below markedLocals_ and the functions before markedFunctions_ are the
  // global part; -1 while none is marked.
  std::int64_t markedLocals_ = -1;
  std::int64_t markedFunctions_ = -1;
  // The variables lent by id, made when first asked and made again once the local names changed
  // (the number of the next local and how many there are, when it was made).
  bool lends_ = false;
  // By id, the first of equal ids first (the one lent).
  std::vector<std::pair<TOID, d_Object*>> lent_;
  std::pair<std::uint64_t, std::size_t> lentAt_{~std::uint64_t{0}, 0};
  // Makes lent_ again from the locals of db. Apart from the look-up, which every reference a check
  // loads asks, so that the look-up stays a few steps.
  [[gnu::noinline]] void RelendVariables(const d_Database* db);
  // The lent value trees by id (the first lent of equal ids first), each with its base.
  boost::container::flat_multimap<TOID, std::pair<const d_Database*, TExpression*>> lentValues_;
};

struct QualifyGlobalsSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TideVarProc.QualifyGlobals";
  static Type Get() { return TideVarProc::QualifyGlobals(); }
  static void Set(Type on) noexcept { TideVarProc::SetQualifyGlobals(on); }
  static constexpr Type ScopeDefault = true;
};
using QualifyGlobalsScope = SwitchScope<QualifyGlobalsSwitch>;

}  // namespace tq
