/*
 * Supplies the fixture that operator tests run on. TestScope answers questions about names, types,
 * sizes and values from TestVar objects it owns and leaves other objects to TVarProcessor. For
 * each test OpTest opens a fresh base, makes the scope over it and installs language and scope as
 * the current ones. Its builder methods then make nodes in that base and return raw pointers. A
 * parent node takes over the operands given to it, so a test wraps only the root in Own, and the
 * trees must be gone before TearDown takes the scope and base away.
 */
#pragma once
// Trees built by hand for the tests of operator, iteration, conditional and derivative nodes, under a
// test scope with x: doubleET = 2.0, n: integerET = 3, v: vectorET = [1; 2; 3], m: matrixET =
// [1,2; 3,4], s: stringET = "ab", c: booleanET = true, in a base on a temporary file, with the
// modeling language's keywords and quote character.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/lang/derivative.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>

namespace tq::optest {

// A model variable of the test scope.
class TestVar : public d_Object {
 public:
  // rows and cols stay 0 for scalars; only GetVarTypeDef reads them, and only for matrix types.
  TestVar(d_Database* db, std::string name, TExpType type, TValueVariant value, std::int32_t rows = 0,
          std::int32_t cols = 0)
      : d_Object(db), name(std::move(name)), type(type), value(std::move(value)), rows(rows), cols(cols) {}
  std::string name;
  TExpType type;
  TValueVariant value;
  std::int32_t rows, cols;
  int kind = 1;
};

class TestScope : public TVarProcessor {
 public:
  explicit TestScope(d_Database* db) {
    SetDatabase(db);
    // Fills a matrix from values listed row by row, while At counts from 1: for 2 x 2 and {1, 2,
    // 3, 4}, At(1, 2) is 2 and At(2, 1) is 3. The list must hold at least r * c values, since k is
    // not checked against its length.
    auto matrix = [](std::int32_t r, std::int32_t c, std::vector<double> byRows) {
      auto d = std::make_shared<TMatrixData>(r, c);
      std::size_t k = 0;
      for (std::int32_t i = 1; i <= r; ++i)
        for (std::int32_t j = 1; j <= c; ++j) d->At(i, j) = byRows[k++];
      return MatrixPtr(d);
    };
    Add(db, "x", doubleET, 2.0);
    Add(db, "y", doubleET, 5.0);
    Add(db, "n", integerET, std::int32_t{3});
    // The size is given twice because the type definition is made from rows and cols, not from the
    // data; the two must agree.
    Add(db, "v", vectorET, matrix(3, 1, {1, 2, 3}), 3, 1);
    Add(db, "m", matrixET, matrix(2, 2, {1, 2, 3, 4}), 2, 2);
    Add(db, "s", stringET, std::string("ab"));
    Add(db, "c", booleanET, true);
    Add(db, "a", integerET, std::int32_t{7});
    Add(db, "b", integerET, std::int32_t{2});
    Add(db, "w", integerET, std::int32_t{4});
    // Same value as w but another type: w + u is the tests' example of an operator without a
    // result type.
    Add(db, "u", wordET, std::int32_t{4});
  }
  ~TestScope() override {
    for (auto& [name, var] : vars_) d_Object::Release(var);
  }
  // Throws std::out_of_range for an unknown name, where FindName returns null.
  TestVar* Var(const std::string& name) { return vars_.at(name); }

  // The base class is asked first, so a name it knows hides a test variable of the same name.
  d_Object* FindName(const std::string& name) override {
    if (d_Object* o = TVarProcessor::FindName(name)) return o;
    auto it = vars_.find(name);
    return it != vars_.end() ? it->second : nullptr;
  }
  TExpType GetVarType(d_Object* object) override {
    if (auto* v = dynamic_cast<TestVar*>(object)) return v->type;
    return TVarProcessor::GetVarType(object);
  }
  // Scalars and objects that are not test variables get null here; the base class is not asked.
  TypeDefPtr GetVarTypeDef(d_Object* object) override {
    auto* v = dynamic_cast<TestVar*>(object);
    if (v == nullptr || !MatrixTypes.Contains(v->type)) return nullptr;
    return MakeTypeDef(Database(), v->type, v->rows, v->cols);
  }
  int GetVarKind(d_Object* object) override {
    if (auto* v = dynamic_cast<TestVar*>(object)) return v->kind;
    return TVarProcessor::GetVarKind(object);
  }
  std::string GetCodeName(d_Object* object) override {
    if (auto* v = dynamic_cast<TestVar*>(object)) return v->name;
    return TVarProcessor::GetCodeName(object);
  }
  // Makes a new value object on each call, a TtqMatrixValue when the variant holds a matrix and a
  // plain TtqValue otherwise.
  ValuePtr GetValue(d_Object* object) override {
    if (auto* v = dynamic_cast<TestVar*>(object)) {
      if (auto* m = std::get_if<MatrixPtr>(&v->value)) return std::make_unique<TtqMatrixValue>(*m);
      return std::make_unique<TtqValue>(v->value);
    }
    return TVarProcessor::GetValue(object);
  }
  // Counts the question before answering, so refused ones count too. With allowDerivatives off the
  // base class is not asked.
  bool IsDerivativeAllowed(TExpression* derivative) override {
    ++derivativeQuestions;
    return allowDerivatives && TVarProcessor::IsDerivativeAllowed(derivative);
  }

  bool allowDerivatives = true;
  int derivativeQuestions = 0;

 private:
  void Add(d_Database* db, const std::string& name, TExpType type, TValueVariant value, std::int32_t rows = 0,
           std::int32_t cols = 0) {
    // Shared, so that the references count it and the scope's release is the last.
    auto* v = new TestVar(db, name, type, std::move(value), rows, cols);
    v->SetShared(true);
    // Names must differ: a second variable of the same name would replace the pointer, and the
    // destructor would release only the later one.
    vars_[name] = v;
  }
  std::map<std::string, TestVar*> vars_;
};

using Node = Owned<TExpression>;

// The fixture: base, language, scope.
class OpTest : public ::testing::Test {
 protected:
  // The base comes first because the scope creates its variables in it, and the scope must exist
  // before it is made the current one.
  void SetUp() override {
    db_ = std::make_unique<d_Database>();
    testing::OpenFreshBase(*db_, dir_ / "t.tqb");
    scope_ = std::make_unique<TestScope>(db_.get());
    language_.emplace("TQLKW", '"');
    current_.emplace(scope_.get());
  }
  // Undoes SetUp backwards: the scope stops being current before it is freed, and its variables
  // are released while the base is still open.
  void TearDown() override {
    current_.reset();
    language_.reset();
    scope_.reset();
    if (db_ && db_->IsOpen()) db_->CloseBase(false);
    db_.reset();
  }

  d_Database* db() { return db_.get(); }
  TestScope& scope() { return *scope_; }

  // A literal of a type and text; Num classifies integers as the parser does, "2.0" is realET.
  TExpression* Lit(TExpType type, const std::string& text) {
    // As in the other builders, AfterCreate runs before the node gets its contents.
    auto* l = new TLiteral(db());
    l->AfterCreate();
    l->SetLiteral(type, text);
    return l;
  }
  TExpression* Num(const std::string& text) {
    // A point or an E makes the text a real, so "2.0" and "1E-6" are realET, while "300" and "-1"
    // go to the integer classifier.
    TExpType t = text.find_first_of(".E") != std::string::npos ? realET : TLiteral::ClassifyInteger(text);
    return Lit(t, text);
  }
  TExpression* Str(const std::string& text) { return Lit(stringET, text); }
  TVarRef* Var(const std::string& name) {
    auto* r = new TVarRef(db());
    r->AfterCreate();
    r->SetVar(scope().FindName(name));
    return r;
  }
  // A null left operand makes a unary operator, as in Op(Sub, nullptr, Var("x")) for -x. The new
  // node owns both operands.
  TOpResult* Op(std::uint8_t code, TExpression* left, TExpression* right) {
    auto* o = new TOpResult(db());
    o->AfterCreate();
    o->SetParts(code, left, right);
    return o;
  }
  // Takes rows * cols number texts, row by row; for 2 x 3, the fourth text starts the second row.
  // The element table counts from 0, unlike TMatrixData.
  TMatrix* Mat(std::int32_t rows, std::int32_t cols, std::vector<std::string> byRows) {
    std::vector<std::vector<TExpression*>> e(rows);
    std::size_t k = 0;
    for (std::int32_t i = 0; i < rows; ++i)
      for (std::int32_t j = 0; j < cols; ++j) e[i].push_back(Num(byRows[k++]));
    auto* m = new TMatrix(db());
    m->AfterCreate();
    m->SetElements(rows, cols, e);
    return m;
  }
  // Makes its own reference to the variable; order 1 prints as x' and order 2 as x''.
  TDerivative* Deriv(const std::string& name, std::int32_t order) {
    auto* d = new TDerivative(db());
    d->AfterCreate();
    d->SetVar(Var(name), order);
    return d;
  }
  TIfExpression* If(TExpression* c, TExpression* a, TExpression* b) {
    auto* i = new TIfExpression(db());
    i->AfterCreate();
    i->SetParts(c, a, b);
    return i;
  }
  TIterParam* Param(const std::string& name) {
    auto* p = new TIterParam(db());
    p->AfterCreate();
    p->SetValue(name);
    return p;
  }
  // A reference to an iteration parameter.
  TVarRef* ParamRef(TIterParam* p) {
    auto* r = new TVarRef(db());
    r->AfterCreate();
    r->SetVar(p);
    return r;
  }

  // A null result reads as "nil", so tests can compare it like any other text.
  static std::string ValueText(TExpression* e) {
    ValuePtr v = e->Evaluate();
    return v ? v->ToString() : std::string("nil");
  }

 private:
  // Declared first so that it is destroyed last, after the base whose file lies in it.
  testing::TempDir dir_{"tqop"};
  std::unique_ptr<d_Database> db_;
  std::unique_ptr<TestScope> scope_;
  // Optional, so that these scopes can start in SetUp and end at a chosen point in TearDown rather
  // than with the fixture object.
  std::optional<LanguageScope> language_;
  std::optional<VarProcessorScope> current_;
};

}  // namespace tq::optest
