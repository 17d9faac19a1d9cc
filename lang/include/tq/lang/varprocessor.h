#pragma once
// The name context: every parse, type check, evaluation and rendering of an expression asks the
// current context what a name stands for, its type, value and code name, and what the predefined
// functions and procedures are. The base class knows only the local names the language introduces
// itself (iteration parameters, independent variables of numerical methods) and the predefined
// functions; clients derive their own contexts. The current context sits on the stack kept by
// TExpression (PushVarProcessor...); change it through VarProcessorScope.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <tq/base/values.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exptype.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/typeptr.h>

namespace tq {

class d_Database;
class d_Object;
class TExpression;
struct TEvalValue;

// The name of an iteration parameter of an iterative literal, with its current value while the
// literal is evaluated.
class TIterParam : public d_String {
  TQ_STORED_CLASS(TIterParam)
 public:
  using d_String::d_String;
  std::int32_t value = 0;
};

// The independent variable of a numerical-method call, with its current value while the method runs.
// Stored as the name followed by "$IV"; in memory the name stays without it.
class TIndependentVar : public d_String {
  TQ_STORED_CLASS(TIndependentVar)
 public:
  using d_String::d_String;
  TValueVariant value;

  void Load() override;    // cuts the stored text at its first "$"
  void Update() override;  // stores name + "$IV"
  void Insert() override;
  void CopyTo(d_Object* target) override;
};

class TVarProcessor {
 public:
  TVarProcessor();
  TVarProcessor(const TVarProcessor&) = delete;
  TVarProcessor& operator=(const TVarProcessor&) = delete;
  // Takes the context off the context stack when it is there, then releases the local names and
  // the user functions.
  virtual ~TVarProcessor();

  // --- Non-virtual operations ------------------------------------------------------------------
  // The local names own their entries: an entry still present when the context dies is released.
  // RemoveLocal hands the entry back to the caller (not released). Both keep the index of the
  // entries by name in step (IndexedName).
  void AddLocal(d_Object* object);
  // Room for that many more locals, so that a scope that knows how many it adds grows once.
  void ReserveLocals(std::size_t more);
  void RemoveLocal(d_Object* object);
  const std::vector<d_Object*>& Locals() const { return locals_; }
  void AddFunction(d_Object* function);
  const std::vector<d_Object*>& Functions() const { return functions_; }
  void SetStatic(bool on) { static_ = on; }
  bool Static() const { return static_; }
  void SetIterParams(TIterParam* i, TIterParam* j) {
    iterI_ = i;
    iterJ_ = j;
  }
  TIterParam* IterParamI() const { return iterI_; }
  TIterParam* IterParamJ() const { return iterJ_; }
  d_Database* Database() const { return database_; }
  void SetDatabase(d_Database* db) { database_ = db; }
  d_Object* BasicObject() const { return basicObject_; }
  bool OnStack() const { return onStack_; }

  // Raises TExpError "Функция <code name> не определена для значения аргумента <value as text>".
  [[noreturn]] void RaiseArgError(int function, const TtqValue& value);
  [[noreturn]] void RaiseArgError(int function, double value);
  // The lines joined with ".".
  static std::string JoinName(const std::vector<std::string>& parts);

  // --- Virtual operations, in slot order --------------------------------------------------------
  // The newest local iteration parameter or independent variable of that exact name, or nullptr.
  // Client contexts ask this first, so that the independent variable x of INTEGRAL or an iteration
  // parameter i is not hidden by a model variable of the same name.
  virtual d_Object* FindName(const std::string& name);
  virtual d_Object* FindCompoundName(const std::vector<std::string>& parts);
  virtual TExpType GetVarType(d_Object* object);
  virtual TExpType GetElemType(d_Object* object);
  virtual TypeDefPtr GetVarTypeDef(d_Object* object);
  virtual TypeDefPtr GetElemTypeDef(d_Object* object);
  // 1 ordinary variable (model scopes: 2 parameter, constant or input; 3 output).
  virtual int GetVarKind(d_Object* object);
  virtual d_Object* FindFunction(const std::string& name);
  virtual TExpType GetFunctionType(d_Object* function);
  virtual TypeDefPtr GetFunctionTypeDef(d_Object* function);
  virtual TFormalParamList GetFormalParams(d_Object* function);
  virtual void CollectFunctionVars(d_Object* function, TtqExpList& list);
  virtual bool IsFunction(d_Object* object);
  virtual std::string GetCodeName(d_Object* object);
  virtual ValuePtr GetValue(d_Object* object);
  // The value of a variable that holds a real, written in place: true with value set, false to have
  // the caller ask GetValue. A context that can answer without making a value overrides it (it must
  // agree with GetValue). Base: false.
  virtual bool GetRealValue(d_Object* object, double& value);
  // Likewise for a variable whose value is a 32-bit integer (GetValue's value holds an int32).
  virtual bool GetIntValue(d_Object* object, std::int32_t& value);
  // Either number in place into out, as a variable reference evaluates it: true with out set, false
  // to have the caller ask GetValue. A context that tells the kind of a name once overrides it (it
  // must agree with the two above). Base: GetRealValue's, else GetIntValue's.
  virtual bool GetNumber(d_Object* object, TEvalValue& out);
  virtual bool IsConstVar(d_Object* object);
  virtual ValuePtr EvalFunction(d_Object* function, const TArgList& args);
  // EvalFunction's value into out, where the context can give it without making a value: true with
  // out set (it must agree with EvalFunction), false to have the caller ask EvalFunction. Base: false.
  virtual bool EvalFunctionInto(d_Object* function, const TArgList& args, TEvalValue& out);
  // 1..68, compared upper-cased (ASCII); 0 when absent.
  virtual int FindPredefFunction(const std::string& name);
  // 301 MESSAGE .. 305 MATRIXTOFILE; 0 otherwise.
  virtual int FindPredefProc(const std::string& name);
  virtual TExpType GetPredefType(int index);
  virtual TypeDefPtr GetPredefTypeDef(int index, const TArgList& args);
  virtual TFormalParamList GetPredefParams(int index);
  // Evaluates the predefined function over the argument nodes: nullptr for no value. A call with
  // fewer arguments than the function requires, or more than it takes, raises the bad-call error
  // before any argument is read.
  virtual ValuePtr EvalPredef(int index, const TArgList& args);
  // EvalPredef with the first argument already evaluated (x its value, nullptr for none).
  ValuePtr EvalPredefOver(int index, const TArgList& args, ValuePtr x);
  // The call node evaluates the scalar functions of one real argument in place (PredefRealBodyOf),
  // without EvalPredef; a context that must see every call of a predefined function returns false.
  virtual bool PredefInPlace() { return true; }
  virtual std::string GetPredefCodeName(int index, int argCount);
  virtual std::string GetPredefProcCodeName(int code);
  virtual bool NeedsProcArgCheck(int code);
  virtual bool CheckProcArgs(int code, const TArgList& args);
  virtual std::string GetProcCallCode(int code, const TArgList& args);
  virtual ValuePtr TranslateCode(ValuePtr value);
  virtual bool IsDerivativeAllowed(TExpression* derivative);
  virtual void SetBasicObject(d_Object* object) { basicObject_ = object; }
  // An object the context holds already for the stored record id of db, which a reference that
  // loads its target shares (counted) instead of loading a copy of its own; none to have it load.
  virtual d_Object* HeldObject(const d_Database* db, TOID id);

 protected:
  // An entry of the index by name: the object and when it joined (a local's number counts every
  // local ever added, so it orders entries across removals; a function's is its position).
  struct NamedEntry {
    d_Object* object;
    std::uint64_t order;
  };
  // Mostly one entry a name: held in place.
  using NamedEntries = boost::container::small_vector<NamedEntry, 1>;
  // The name under which a local or a function is indexed, or none for an entry that no look-up by
  // name finds (base: none; the language's own local names are kept apart). Asked once, when the
  // entry joins: entries join while a derived scope is being built too, so an override must not rely
  // on a class derived further than its own. A look-up compares the entry's name again, so an entry
  // renamed meanwhile is never found under its old name.
  virtual const std::string* IndexedName(const d_Object* object) const;
  // The entries indexed under name, the oldest first.
  const NamedEntries& LocalsNamed(const std::string& name) const;
  const NamedEntries& FunctionsNamed(const std::string& name) const;
  // The number the next local added will get.
  std::uint64_t NextLocalOrder() const { return nextLocalOrder_; }

 private:
  friend class TExpression;
  // Entries by the name they joined with. Joining copies the name only: many scopes are built for a
  // job that never looks a name up (a check reads its trees by id), so the table is made, sized for
  // every name, when a look-up or a removal first needs it, and the entries that join later are
  // moved in likewise.
  class NameIndex {
   public:
    void Add(const std::string& name, d_Object* object, std::uint64_t order);
    void Remove(const std::string& name, const d_Object* object);
    const NamedEntries& Find(const std::string& name) const;
    void Reserve(std::size_t more) { joining_.reserve(joining_.size() + more); }

   private:
    struct Joining {
      std::string name;
      NamedEntry entry;
    };
    void Flush() const;
    mutable std::vector<Joining> joining_;
    mutable std::unordered_map<std::string, NamedEntries> index_;
  };
  bool onStack_ = false;
  std::vector<d_Object*> locals_;
  std::vector<d_Object*> functions_;
  // The iteration parameters and independent variables among the locals, the oldest first: the
  // only entries the base look-up finds, so it never walks the scope's other names.
  std::vector<d_Object*> ownNames_;
  NameIndex localIndex_;
  NameIndex functionIndex_;
  std::uint64_t nextLocalOrder_ = 0;
  d_Database* database_ = nullptr;
  d_Object* basicObject_ = nullptr;
  bool static_ = false;
  TIterParam* iterI_ = nullptr;
  TIterParam* iterJ_ = nullptr;
};

// VarProcessorScope (<tq/lang/ambient.h>) makes a context current for its lifetime (nullptr: no
// context) and takes it off again, also when an exception passes.

// Adds a local name to a context for its lifetime; on exit it is removed and handed back (released
// unless Keep took it).
class LocalNameScope {
 public:
  LocalNameScope(TVarProcessor* context, d_Object* object);
  ~LocalNameScope();
  LocalNameScope(const LocalNameScope&) = delete;
  LocalNameScope& operator=(const LocalNameScope&) = delete;
  // Removes the name now and gives it to the caller.
  d_Object* Keep();

 private:
  TVarProcessor* context_;
  d_Object* object_;
};

}  // namespace tq
