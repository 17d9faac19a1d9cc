#pragma once
// The SQL dialect of the object base: "SELECT [ALL|ANY] [class] [FROM source] [WHERE condition]"
// selects stored objects of one schema class from a named collection of a base, from a collection
// attribute of a start object or from a nested SELECT, filtered by a condition of the expression
// language. It is what external references run in the other base to find their targets, and it is
// installed behind <tq/base/external_query.h> by this library.
//
// Around every call the keyword set is TQBSQL, the quote character the apostrophe and the name
// context the processor's own; afterwards, failing or not, all three are as before and the objects
// collected so far are released.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/external_query.h>
#include <tq/base/object.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/varprocessor.h>

namespace tq {

class TScaner;

class TSqlError : public Exception {
 public:
  using Exception::Exception;
};

// The message texts, numbered from 1.
namespace sqlmsg {
inline constexpr int InvalidSelect = 1;
inline constexpr int IdentifierExpected = 2;
inline constexpr int InvalidFromItem = 3;
inline constexpr int InvalidSelectingClass = 4;
inline constexpr int InvalidNestedSelect = 9;
// The text of message n ("" outside 1..9).
const char* Text(int n);
}  // namespace sqlmsg

// The name context over the attributes of one class: values are read from the record of the
// current object, which the walk binds element by element.
class TsqlAttrProcessor : public TVarProcessor {
 public:
  TsqlAttrProcessor(d_Database* db, TtqbClass* cls);
  ~TsqlAttrProcessor() override;

  TtqbClass* Class() const { return class_; }
  std::uint8_t ClassIndex() const { return index_; }
  void SetClassIndex(std::uint8_t index) { index_ = index; }
  d_Object* CurrentObject() const { return current_; }
  // The attribute a name object of this context stands for, or nullptr.
  TtqbAttr* AttrOf(d_Object* object) const;

  d_Object* FindName(const std::string& name) override;
  TExpType GetVarType(d_Object* object) override;
  std::string GetCodeName(d_Object* object) override;
  // Binds the element and reads its record in one call to the kernel.
  void SetBasicObject(d_Object* object) override;
  // SetBasicObject for an element whose record a walk has read already into RecordBuffer(), with
  // the stored kind and length the read gave (kind 0: nothing read).
  void SetBasicRead(d_Object* object, std::uint8_t kind, std::uint32_t size);
  std::vector<std::uint8_t>& RecordBuffer() { return record_; }
  ValuePtr GetValue(d_Object* object) override;
  // A number in place for an integer or real attribute (what GetValue gives for it).
  bool GetIntValue(d_Object* object, std::int32_t& value) override;
  bool GetRealValue(d_Object* object, double& value) override;
  // Either of them, the attribute's code telling which.
  bool GetNumber(d_Object* object, TEvalValue& out) override;
  d_Object* FindFunction(const std::string& name) override;
  TExpType GetFunctionType(d_Object* function) override;
  TFormalParamList GetFormalParams(d_Object* function) override;
  ValuePtr EvalFunction(d_Object* function, const TArgList& args) override;
  // LIKE in place (what EvalFunction gives for it); false for the other functions.
  bool EvalFunctionInto(d_Object* function, const TArgList& args, TEvalValue& out) override;

 private:
  d_Object* NameObject(TtqbAttr* attr);
  // The attribute a name stands for when it is of either code and an element is set, whose value
  // GetValue's default branch reads; nullptr for any other name.
  TtqbAttr* PlainAttr(d_Object* object, std::uint8_t code, std::uint8_t other) const;
  // 1 SIZE, 2 LIKE, 3 D_ADDR for a function object of this context, else 0.
  int FunctionOf(d_Object* object) const;

  TtqbClass* class_;
  std::uint8_t index_ = 0;
  d_Object* current_ = nullptr;
  std::vector<std::uint8_t> record_;
  std::vector<std::pair<TtqbAttr*, Owned<d_Object>>> names_;
  Owned<d_Object> functions_[3];
};

class TtqbSQLprocessor {
 public:
  enum Quantifier : std::uint8_t { Any = 0, All = 1 };
  // Nested SELECTs deeper than this are refused (error 9) rather than read by recursion without end.
  static constexpr int MaxNesting = 32;

  // Builds the processor's own schema model of the base.
  explicit TtqbSQLprocessor(d_Database* db);
  ~TtqbSQLprocessor();
  TtqbSQLprocessor(const TtqbSQLprocessor&) = delete;
  TtqbSQLprocessor& operator=(const TtqbSQLprocessor&) = delete;

  // The quantifier when a statement names none: ALL when the processor is made.
  Quantifier QuantifierDefault = All;

  d_Database* Database() const { return db_; }
  TtqbProject* Project() const { return project_.get(); }

  // The objects that the statement selects, starting from start (or from nothing); the caller owns
  // them. Raises TSqlError.
  std::vector<Owned<d_Object>> Execute(d_Object* start, const std::string& text);

 private:
  using ObjectList = std::vector<Owned<d_Object>>;
  struct Source;
  std::size_t ParseSelect(TScaner& scanner, d_Object* start, ObjectList& out, int depth);
  Source ParseSource(TScaner& scanner, d_Object* start, int depth);
  Owned<d_Object> AttributeStep(d_Object* object, const std::string& name);
  void Filter(Source& source, ObjectList& out, Quantifier quantifier, std::unique_ptr<TsqlAttrProcessor>& context,
              TExpression* condition);

  d_Database* db_;
  std::unique_ptr<TtqbProject> project_;
};

// The query of external references: runs the text through a new SQL processor in the other base
// with the quantifier ANY unless the text says ALL.
class SqlExternalQuery : public ExternalQuery {
 public:
  std::vector<TOID> Execute(d_Database& base, d_Object* start, const std::string& text) override;
  // The instance installed when this library is linked in.
  static SqlExternalQuery& Instance();
};

}  // namespace tq
