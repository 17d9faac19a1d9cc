#pragma once
// Hand-built expression trees for tests, benchmarks and fuzz targets: values, node makers, a name
// context over stored variables and a node of fixed value.
//
// Each maker gives a new node that its caller owns (hand it to a parent node, or hold it in an
// Owned); children passed in are taken over by the node made.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/funcall.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/typedef.h>
#include <tq/lang/value.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>

namespace tq::testing {

inline ValuePtr Val(TValueVariant v) { return std::make_unique<TtqValue>(std::move(v)); }
// A matrix value from its rows.
ValuePtr MatVal(const std::vector<std::vector<double>>& rows);

TLiteral* MakeLiteral(d_Database* db, TExpType type, const std::string& text);
// An integer literal as the parser types it: byteET for 0..255, else intET.
TLiteral* MakeInt(d_Database* db, int value);
TVarRef* MakeRef(d_Database* db, d_Object* target);
TVarIndexed* MakeIndexed(d_Database* db, d_Object* target, TExpression* i, TExpression* j = nullptr);
// Elements row by row; every row as long as the first.
TMatrix* MakeMatrix(d_Database* db, const std::vector<std::vector<TExpression*>>& rows);
TOpResult* MakeOp(d_Database* db, std::uint8_t code, TExpression* left, TExpression* right);
TFunCall* MakeCall(d_Database* db, std::int32_t code, TArgList args);

// A client context over named variables. Each variable is a stored short string holding its name,
// so that a reference to it survives storing and reloading.
class TestScope : public TVarProcessor {
 public:
  struct Var {
    TExpType type = doubleET;
    ValuePtr value;
    std::int32_t rows = 0, cols = 0;
    int kind = 1;
    bool constant = false;
  };

  explicit TestScope(d_Database* db) : db_(db) { SetDatabase(db); }

  // Adds a stored variable; the object stays owned by the scope.
  d_Object* Add(const std::string& name, TExpType type, ValuePtr value, std::int32_t rows = 0, std::int32_t cols = 0);
  Var& At(const std::string& name) { return vars_.at(name); }
  // The stored object of a variable, or nullptr.
  d_Object* Object(const std::string& name);

  d_Object* FindName(const std::string& name) override;
  TExpType GetVarType(d_Object* o) override;
  TypeDefPtr GetVarTypeDef(d_Object* o) override;
  ValuePtr GetValue(d_Object* o) override;
  std::string GetCodeName(d_Object* o) override;
  int GetVarKind(d_Object* o) override;
  bool IsConstVar(d_Object* o) override;

 private:
  Var* Find(d_Object* o);

  d_Database* db_;
  std::map<std::string, Var> vars_;
  std::vector<Owned<d_ChStr>> objects_;
};

// A node that yields a fixed value (or nothing) and has a fixed type.
class FixedNode : public TExpression {
 public:
  FixedNode(d_Database* db, ValuePtr value, TExpType type = nullET)
      : TExpression(db), value_(std::move(value)), type_(type) {}
  ValuePtr Evaluate() override { return value_ ? value_->Clone() : nullptr; }
  TExpType GetExpType() override { return type_; }

 private:
  ValuePtr value_;
  TExpType type_;
};

}  // namespace tq::testing
