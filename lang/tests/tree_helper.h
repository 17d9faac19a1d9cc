#pragma once
// The common fixture of the expression tests: a fresh base on a temporary file, the modeling
// language's scanner setting, and a test scope (a client name context) holding a few variables
// stored as short strings that carry their names; its node makers build trees by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varref.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/trees.h>

namespace tq::testing {

// The common fixture: a base, TQLKW with the double quote, and the language tests' shared scope
// (x = 2.0, n = 3, v = [1; 2; 3], m = [1,2; 3,4], s = "ab", c = true) made but not pushed.
class LangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "t.tqb";
    OpenFreshBase(db, path_);
    scope = std::make_unique<TestScope>(&db);
    scope->Add("x", doubleET, Val(2.0));
    scope->Add("n", integerET, Val(std::int32_t{3}));
    scope->Add("v", vectorET, MatVal({{1}, {2}, {3}}), 3, 1);
    scope->Add("m", matrixET, MatVal({{1, 2}, {3, 4}}), 2, 2);
    scope->Add("s", stringET, Val(std::string("ab")));
    scope->Add("c", booleanET, Val(true));
  }
  void TearDown() override {
    scope.reset();
    if (db.IsOpen()) db.CloseBase(false);
  }

  // Node makers; the caller owns the result (hand it to a parent or hold it in Owned).
  TLiteral* Lit(TExpType type, const std::string& text) { return MakeLiteral(&db, type, text); }
  TLiteral* Int(int v) { return MakeInt(&db, v); }
  TVarRef* Ref(const std::string& name) { return MakeRef(&db, scope->Object(name)); }
  TVarIndexed* Idx(const std::string& name, TExpression* i, TExpression* j = nullptr) {
    return MakeIndexed(&db, scope->Object(name), i, j);
  }
  TMatrix* Mat(const std::vector<std::vector<TExpression*>>& rows) { return MakeMatrix(&db, rows); }
  // The ToString of a node's value, "nil" for no value.
  static std::string ValueText(TExpression* e) {
    ValuePtr v = e->Evaluate();
    return v ? v->ToString() : "nil";
  }
  // The message of the TExpError (or any exception) the call raises, "" when it raises none.
  template <class F>
  static std::string ErrorOf(F&& f) {
    try {
      f();
    } catch (const TunknIdException& e) {
      return e.Message();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  TempDir dir_{"tq-lang"};
  std::string path_;
  d_Database db;
  LanguageScope language_{"TQLKW", '"'};
  std::unique_ptr<TestScope> scope;
};

}  // namespace tq::testing
