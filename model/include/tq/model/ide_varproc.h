#pragma once
// The name context of the environment: the base of the project, class and behaviour-chart scopes.
// It resolves the model's variables and functions held in the context's local name list and function
// list, maps the stored variable type codes to value types, adds the built-in names TIME, LOCALTIME,
// DELAY, FINALIZED and INPUTVAR, and checks new identifiers.
//
// Ownership follows the expression layer: the lists own their entries (loaded objects), and a
// look-up hands out a borrowed entry that stays valid while the scope lives.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <tq/base/object.h>
#include <tq/lang/varprocessor.h>

namespace tq {

class TNamedObject;
class TTypeDef;

class TideVarProc : public TVarProcessor {
 public:
  // Codes of the built-in names.
  static constexpr int TimeCode = 101, LocalTimeCode = 102, DelayCode = 103, FinalizedCode = 104;
  static constexpr int InputVarCode = 401;

  explicit TideVarProc(d_Database* db);
  ~TideVarProc() override;

  // 1 doubleET ... 13 listET; any other code nullET. The inverse gives 0 for any other type.
  static TExpType VarTypeToExpType(int code);
  static int ExpTypeToVarType(TExpType type);
  // The stored type definition at id, loaded (nullptr for the null id or one that does not load).
  static TypeDefPtr LoadTypeDef(d_Database* db, TOID id);

  // Calls of user functions see through the functions' bodies: the collector (installed by the
  // statement language) gives the variables a function refers to, and CollectFunctionVars adds a
  // reference to each to the list. The scope keeps those references and variables while it lives.
  using FunctionVarsCollector = std::vector<Owned<d_Object>> (*)(d_Object* function);
  static void SetFunctionVarsCollector(FunctionVarsCollector collector);
  void CollectFunctionVars(d_Object* function, TtqExpList& list) override;
  // The entry loaded anew and kept by the scope (the entry itself when it is not stored): one copy
  // per entry, read again in place while no holder counts it, else replaced (its holders free it).
  d_Object* KeepFresh(d_Object* entry);

  // --- Overridden operations of the name context -------------------------------------------------
  // The inherited search first, then the local names from the last to the first: the first variable
  // of that exact name (while the scope is static only constants count).
  d_Object* FindName(const std::string& name) override;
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
  bool IsFunction(d_Object* object) override;
  // The name of a variable, function, instance or chart node; "?" for anything else.
  std::string GetCodeName(d_Object* object) override;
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
  // Remembers the current lengths of the local name list and the function list as the global part.
  void MarkGlobals();
  bool GlobalsMarked() const { return markedLocals_ >= 0; }
  // The global entry with the object's name and a different id: variables from the last down, then
  // functions; nullptr when none (borrowed).
  d_Object* FindMarked(TNamedObject* object);
  // Enumeration types whose literals are names in scope (the scope owns them).
  void AddEnumType(TTypeDef* type);
  // True when the variable is a signal whose stored type has a parameter of that name.
  static bool SignalHasParam(d_Object* variable, const std::string& name);

  const std::string& Message() const { return message_; }
  void SetMessage(std::string text) { message_ = std::move(text); }

 private:
  std::string message_;
  std::vector<TTypeDef*> enumTypes_;
  // Objects handed out by look-ups and collections, kept while the scope lives.
  std::vector<Owned<d_Object>> kept_;
  std::unordered_map<const d_Object*, Owned<d_Object>> fresh_;
  std::int64_t markedLocals_ = -1;
  std::int64_t markedFunctions_ = -1;
};

}  // namespace tq
