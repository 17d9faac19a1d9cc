#pragma once
// One SELECT of an OQL statement (nested ones included): its range variables, its result
// definition, its condition and the name context the condition reads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tq/base/collection.h>
#include <tq/base/user_object.h>
#include <tq/lang/expression.h>
#include <tq/lang/oql_processor.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>

#include "oql_functions.h"

namespace tq {

class TSelStatement;

// Raise ToqlError with message n, and with " --> " and the suffix after it.
[[noreturn]] void OqlFail(int n);
[[noreturn]] void OqlFail(int n, const std::string& suffix);
// The class an attribute leads to for a further step: a reference's element class, an embedded
// object's class; 0 for anything else.
std::uint8_t StepClass(const TtqbAttr* attr);

// A range variable: where its elements come from (the first object of its path and the attributes
// after it), its quantifier, and while the statement runs the collection opened for it and the
// current element.
struct TSelVar {
  enum class Head { SchemaVar, ThisAttr, RangeVar, Nested, ThisCollection };
  enum Quantifier { None = 0, Exists = 1, ForAll = 2 };

  std::string name;
  Head head = Head::SchemaVar;
  TtqbVar* schemaVar = nullptr;
  TtqbAttr* thisAttr = nullptr;
  TSelVar* rangeVar = nullptr;
  std::unique_ptr<TSelStatement> nested;
  std::vector<TtqbAttr*> steps;
  std::vector<std::string> names;
  int quantifier = None;
  d_Class element;        // the kind and class index of one element
  std::uint8_t code = 0;  // the attribute code that stands for an element
  TExpType type = nullET;

  // While running.
  Owned<d_Object> opened;  // what the opening made (a stored list, a nested result)
  d_Collection* collection = nullptr;
  d_List* list = nullptr;        // the opened collection when it is a stored list
  Owned<s_user_d_Object> bound;  // bound to each element of a list of user objects in turn
  Owned<d_Object> owned;         // the current element when the walk made it
  d_Object* current = nullptr;
};

// A compound name of the condition: the range variable, then attributes.
class TWhereVar : public d_Object {
  TQ_STORED_CLASS(TWhereVar)
 public:
  TWhereVar(d_Database* db) : d_Object(db) {}
  TSelVar* var = nullptr;
  std::vector<TtqbAttr*> path;
  std::vector<std::string> parts;
  std::uint8_t code = 0;
  // Resolved once for the condition's reads of each element: the name stands for one attribute
  // whose value GetValue reads from the record (not a list, not code 31), of this expression type;
  // the attribute is the element class's own at its position, so the record that the walk binds
  // for an element of a stored list is read in place.
  bool ownAttr = false;
  TExpType ownType = nullET;
  bool elementLayout = false;

 protected:
  ~TWhereVar() override = default;
};

// The name context of a statement's condition.
class TSelAttrProcessor : public TVarProcessor {
 public:
  explicit TSelAttrProcessor(TSelStatement* statement);
  ~TSelAttrProcessor() override;

  d_Object* FindName(const std::string& name) override;
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override;
  TExpType GetVarType(d_Object* object) override;
  std::string GetCodeName(d_Object* object) override;
  ValuePtr GetValue(d_Object* object) override;
  // A number in place for a name that stands for one integer or real attribute of the current
  // element (what GetValue gives for it).
  bool GetIntValue(d_Object* object, std::int32_t& value) override;
  bool GetRealValue(d_Object* object, double& value) override;
  // Either of them, the name's type telling which.
  bool GetNumber(d_Object* object, TEvalValue& out) override;
  d_Object* FindFunction(const std::string& name) override;
  TExpType GetFunctionType(d_Object* function) override;
  TFormalParamList GetFormalParams(d_Object* function) override;
  ValuePtr EvalFunction(d_Object* function, const TArgList& args) override;
  bool EvalFunctionInto(d_Object* function, const TArgList& args, TEvalValue& out) override;

  // Drops the objects that values read since the last call stand for.
  void ForgetReads() { reads_.clear(); }

 private:
  // The value of a name that stands for one attribute of type type of the current element, read
  // from its record as GetValue reads it; false for any other name.
  static bool ReadOwnAttr(const TWhereVar* w, TExpType type, Variant& value);
  // The name when it stands for one attribute of type type read in place from the record of the
  // object that the walk over a stored list binds, and that object is the current element; nullptr.
  static const TWhereVar* InBoundRecord(const TWhereVar* w, TExpType type);
  // GetIntValue and GetRealValue of a name of this context (nullptr: any other name).
  static bool IntOf(const TWhereVar* w, std::int32_t& value);
  static bool RealOf(const TWhereVar* w, double& value);
  // LIKE whose text is a name that InBoundRecord reads: its value into result (true); false for any
  // other call, which the query functions evaluate.
  bool LikeInBoundRecord(const TArgList& args, std::optional<bool>& result);
  // The value of the first attribute of w's path in user, an element of w's variable.
  static Variant FirstAttrValue(const TWhereVar& w, struct_d_Object& user);
  TSelStatement* statement_;
  std::vector<Owned<TWhereVar>> cache_;
  OqlFunctions functions_;
  std::vector<Owned<d_Object>> reads_;
};

class TSelStatement {
 public:
  TSelStatement(TtqbOQLprocessor* processor, d_Object* self, TSelStatement* enclosing, int depth);
  ~TSelStatement();

  // Reads the statement from the scanner's current token on.
  void Parse(TScaner& scanner);
  // A new result collection of the statement.
  Owned<v_d_Collection> Execute();

  // The range variable of that name of this statement, then of the enclosing ones; nullptr.
  TSelVar* FindVar(const std::string& name, bool enclosing) const;
  const d_Class& ResultClass() const { return resultClass_; }
  d_Database* Db() const { return processor_->Database(); }
  TtqbProject* Project() const { return processor_->Project(); }

 private:
  struct ResultSymbol {
    std::string label, first;
    std::vector<std::string> names;
  };
  struct ResultElement {
    TSelVar* var = nullptr;
    std::vector<TtqbAttr*> path;
    std::string label;
    d_Class type;
  };

  bool IsKeyword(const TScaner& s, TtqbOQLprocessor::Word w) const;
  ResultSymbol ReadResultSymbol(TScaner& s);
  std::vector<std::string> ReadNames(TScaner& s);
  std::unique_ptr<TSelVar> ReadItem(TScaner& s);
  void CheckNew(const std::string& name) const;
  std::unique_ptr<TSelStatement> ReadNested(TScaner& s);
  void ResolvePath(TSelVar& var, const std::vector<std::string>& names);
  ResultElement BuildElement(const ResultSymbol& symbol);
  void BuildResult();

  void Open(TSelVar& var);
  bool Next(TSelVar& var);
  void Close(TSelVar& var);
  // The collection that an attribute holds in an object (error 14, 7 or 15 when it cannot).
  Owned<d_Object> AttrCollection(d_Object* object, TtqbAttr* attr);
  void Leaf();
  // The condition for the current elements: 1 true, 0 false, -1 no value.
  int Test();
  void AddResult();
  // The value of a result element for the current elements (borrowed), with what keeps it alive.
  struct Value {
    d_Object* object = nullptr;
    std::vector<Owned<d_Object>> keep;
  };
  // False when the element has no value for the current elements.
  bool ElementValue(const ResultElement& e, Value& out);
  void Insert(d_Object* value);

  TtqbOQLprocessor* processor_;
  d_Object* self_;
  TSelStatement* enclosing_;
  int depth_;
  std::vector<std::unique_ptr<TSelVar>> vars_;
  std::vector<ResultSymbol> symbols_;
  bool structResult_ = false;
  std::vector<ResultElement> elements_;
  std::uint8_t structClass_ = 0;
  d_Class resultClass_;
  d_Class collectionClass_;
  bool distinct_ = false;
  // Declared before the condition so that the condition's nodes go first.
  std::unique_ptr<TSelAttrProcessor> context_;
  Owned<TExpression> condition_;
  v_d_Collection* result_ = nullptr;  // while running
};

}  // namespace tq
