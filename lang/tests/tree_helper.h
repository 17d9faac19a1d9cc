#pragma once
// Hand-built expression trees for the tests, until the parser exists: a fresh base on a temporary
// file, the modeling language's scanner setting, and a test scope (a client name context) holding a
// few variables stored as short strings that carry their names.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>

#include <stdlib.h>

#include <filesystem>

#include <tq/base/files.h>

namespace tq::testing {

// A private folder under the temporary folder, removed at the end.
class LangTempDir {
 public:
  LangTempDir() {
    std::string tmpl = GetTempDir() + "/tq-lang-XXXXXX";
    char* p = ::mkdtemp(tmpl.data());
    path_ = p != nullptr ? p : "";
  }
  ~LangTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline ValuePtr Val(TValueVariant v) { return std::make_unique<TtqValue>(std::move(v)); }

// A matrix value from its rows.
inline ValuePtr MatVal(const std::vector<std::vector<double>>& rows) {
  std::int32_t r = static_cast<std::int32_t>(rows.size());
  std::int32_t c = r > 0 ? static_cast<std::int32_t>(rows[0].size()) : 0;
  TMatrixData data(r, c);
  for (std::int32_t i = 1; i <= r; ++i)
    for (std::int32_t j = 1; j <= c; ++j) data.At(i, j) = rows[i - 1][j - 1];
  return std::make_unique<TtqMatrixValue>(std::move(data));
}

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
  d_Object* Add(const std::string& name, TExpType type, ValuePtr value, std::int32_t rows = 0,
                std::int32_t cols = 0) {
    Owned<d_ChStr> o = MakeOwned<d_ChStr>(db_);
    o->SetValue(name);
    o->Insert();
    Var& v = vars_[name];
    v.type = type;
    v.value = std::move(value);
    v.rows = rows;
    v.cols = cols;
    d_Object* raw = o.get();
    objects_.push_back(std::move(o));
    return raw;
  }
  Var& At(const std::string& name) { return vars_.at(name); }
  d_Object* Object(const std::string& name) {
    for (auto& o : objects_)
      if (o->Value() == name) return o.get();
    return nullptr;
  }

  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    return Object(name);
  }
  TExpType GetVarType(d_Object* o) override {
    if (Var* v = Find(o)) return v->type;
    return TVarProcessor::GetVarType(o);
  }
  TypeDefPtr GetVarTypeDef(d_Object* o) override {
    Var* v = Find(o);
    if (v == nullptr || !MatrixTypes.Contains(v->type)) return nullptr;
    return MakeTypeDef(db_, v->type, v->rows, v->cols);
  }
  ValuePtr GetValue(d_Object* o) override {
    // A qualified name stands for the member of its owner: here simply the member.
    if (auto* q = dynamic_cast<TQuaVar*>(o)) return GetValue(q->Member());
    if (Var* v = Find(o)) return v->value ? v->value->Clone() : nullptr;
    return TVarProcessor::GetValue(o);
  }
  std::string GetCodeName(d_Object* o) override {
    if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
    return TVarProcessor::GetCodeName(o);
  }
  int GetVarKind(d_Object* o) override {
    if (Var* v = Find(o)) return v->kind;
    return TVarProcessor::GetVarKind(o);
  }
  bool IsConstVar(d_Object* o) override {
    Var* v = Find(o);
    return v != nullptr && v->constant;
  }

 private:
  Var* Find(d_Object* o) {
    auto* s = dynamic_cast<d_ChStr*>(o);
    if (s == nullptr) return nullptr;
    auto it = vars_.find(s->Value());
    return it == vars_.end() ? nullptr : &it->second;
  }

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

// The common fixture: a base, TQLKW with the double quote, and the test scope of the design notes
// (x = 2.0, n = 3, v = [1; 2; 3], m = [1,2; 3,4], s = "ab", c = true) made but not pushed.
class LangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "t.tqb";
    ASSERT_TRUE(kernel::CreateTQBase(path_));
    db.Open(path_);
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
  TLiteral* Lit(TExpType type, const std::string& text) {
    Owned<TLiteral> l = MakeOwned<TLiteral>(&db);
    l->SetLiteral(type, text);
    return l.release();
  }
  TLiteral* Int(int v) { return Lit(v >= 0 && v <= 255 ? byteET : intET, std::to_string(v)); }
  TVarRef* Ref(const std::string& name) {
    Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
    r->SetVar(scope->Object(name));
    return r.release();
  }
  TVarIndexed* Idx(const std::string& name, TExpression* i, TExpression* j = nullptr) {
    Owned<TVarIndexed> r = MakeOwned<TVarIndexed>(&db);
    r->SetParts(scope->Object(name), i, j);
    return r.release();
  }
  TMatrix* Mat(const std::vector<std::vector<TExpression*>>& rows) {
    Owned<TMatrix> m = MakeOwned<TMatrix>(&db);
    std::int32_t r = static_cast<std::int32_t>(rows.size());
    m->SetElements(r, r > 0 ? static_cast<std::int32_t>(rows[0].size()) : 0, rows);
    return m.release();
  }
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

  LangTempDir dir_;
  std::string path_;
  d_Database db;
  LanguageScope language_{"TQLKW", '"'};
  std::unique_ptr<TestScope> scope;
};

}  // namespace tq::testing
