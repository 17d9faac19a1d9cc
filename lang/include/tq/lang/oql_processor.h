#pragma once
// The object query language of a base: "SELECT [DISTINCT] result FROM ranges [WHERE [quantifier]
// condition]" ranges over the base's named collections (its schema variables), over collection
// attributes of THIS or of other range variables, and over nested SELECTs; the condition is one
// Boolean expression of the expression language; the result is an in-memory collection of objects,
// values or structures (<tq/lang/query_results.h>).
//
// Around every call the keyword set is TQBOQL, the quote character the double quote and the name
// context the statement's own; afterwards, failing or not, all three are as before and the objects
// collected so far are released. The processor is installed behind d_Database::ExecOQL and the
// condition selections of collections (<tq/base/oql_query.h>) by InstallLanguage.
#include <cstdint>
#include <memory>
#include <string>

#include <tq/base/oql_query.h>
#include <tq/lang/query_results.h>
#include <tq/lang/schema_model.h>

namespace tq {

// A selection of one element that found more than one.
class InvalidOQL : public ToqlError {
 public:
  using ToqlError::ToqlError;
};

// The message texts, numbered from 1; a raising step appends " --> " and a token's text or a name.
namespace oqlmsg {
inline constexpr int InvalidSelect = 1;
inline constexpr int IdentifierExpected = 2;
inline constexpr int InvalidFromItem = 3;
inline constexpr int InvalidSelectedObject = 4;
inline constexpr int AttrDoesNotExist = 7;
inline constexpr int FromExpected = 10;
inline constexpr int RParenExpected = 12;
inline constexpr int UndeclaredIdentifier = 14;
inline constexpr int ListExpected = 15;
inline constexpr int InvalidWhereItem = 17;
inline constexpr int VariableRedeclared = 18;
inline constexpr int DotExpected = 19;
inline constexpr int BooleanExpected = 20;
inline constexpr int InvalidResultDefinition = 21;
inline constexpr int StructAttrRedeclared = 22;
inline constexpr int ColonExpected = 23;
inline constexpr int ForAllExpected = 24;
inline constexpr int NumericSetExpected = 25;
// The text of message n ("" outside 1..25).
const char* Text(int n);
}  // namespace oqlmsg

class OqlFunctions;

// The attribute context of a class of the schema model with the seven query functions COUNT, LIKE,
// D_ADDR, AVG, SUM, MIN and MAX: what the kept class contexts of the model are when this library is
// installed, and what the condition selections of collections parse under.
class ToqlClassAttrProcessor : public TClassAttrProcessor {
 public:
  ToqlClassAttrProcessor(d_Database* db, std::uint8_t cls, std::uint8_t kind, TtqbProject* project = nullptr);
  ~ToqlClassAttrProcessor() override;

  std::string GetCodeName(d_Object* object) override;
  d_Object* FindFunction(const std::string& name) override;
  TExpType GetFunctionType(d_Object* function) override;
  TFormalParamList GetFormalParams(d_Object* function) override;
  ValuePtr EvalFunction(d_Object* function, const TArgList& args) override;

 private:
  std::unique_ptr<OqlFunctions> functions_;
};

class TtqbOQLprocessor {
 public:
  // Nested SELECTs deeper than this are refused (error 9) rather than read by recursion without end.
  static constexpr int MaxNesting = 32;

  // The processor of the base, over the base's own schema model.
  explicit TtqbOQLprocessor(d_Database* db);
  ~TtqbOQLprocessor();
  TtqbOQLprocessor(const TtqbOQLprocessor&) = delete;
  TtqbOQLprocessor& operator=(const TtqbOQLprocessor&) = delete;

  d_Database* Database() const { return db_; }
  TtqbProject* Project() const { return project_; }

  // The most elements one call may walk over all its ranges (0: no limit, as made). Past it the
  // call fails with ToqlError "The query walks more than <n> elements", so that a cross product of
  // many ranges can be cut short.
  std::uint64_t StepLimit = 0;
  // Counts one element walked; raises past the limit.
  void CountStep();

  // The result collection of the statement run with self as THIS (or none); the caller releases
  // it. Raises ToqlError.
  Owned<v_d_Collection> Execute(d_Object* self, const std::string& text);

  // The keyword indexes of the statement's words in the keyword set, read at each call (-1 for THIS,
  // which is no word of the set).
  enum Word { kwSelect, kwFrom, kwWhere, kwAs, kwIn, kwFor, kwAll, kwExists, kwDistinct, kwThis, kWordCount };
  std::int32_t Keyword(Word w) const { return keywords_[w]; }

 private:
  d_Database* db_;
  TtqbProject* project_;
  std::int32_t keywords_[kWordCount] = {};
  std::uint64_t steps_ = 0;
};

// The query of the database's OQL statements and of the condition selections of collections.
class OqlDatabaseQuery : public OqlQuery {
 public:
  Owned<d_Collection> Execute(d_Database& base, d_Object* self, const std::string& text) override;
  Owned<d_Collection> Query(d_Collection& collection, const std::string& condition) override;
  Owned<d_Object> SelectElement(d_Collection& collection, const std::string& condition) override;
  // The instance installed when this library is linked in.
  static OqlDatabaseQuery& Instance();
};

}  // namespace tq
