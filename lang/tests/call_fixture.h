/*
 * Supplies a name context and node builders for tests that evaluate calls without a real client
 * program. Scope stores each name as an object in the base and keeps its type, value or function
 * body in maps keyed by the object's identifier; the overridden lookups answer from those maps.
 * CallTest opens two databases, fills a Scope with scalars, a vector and matrices, and offers
 * helpers that build literals, references and calls to evaluate against it. The databases must be
 * open before the Scope is filled and must outlive it.
 */
#pragma once
// A scratch base and a client name context for the call-node tests: variables and user functions
// are stored short strings carrying their names; the user functions compute in C++ over their
// evaluated arguments.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/funcall.h>
#include <tq/lang/literal.h>
#include <tq/lang/predef.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>

namespace tq::calltest {

class Scope : public TVarProcessor {
 public:
  // The matrix flag, not the type, decides which value class GetValue creates; rows and cols serve
  // only GetVarTypeDef, so they have to agree with the data by hand.
  struct Var {
    TExpType type = doubleET;
    TValueVariant value;
    bool matrix = false;
    std::int32_t rows = 0, cols = 0;
  };
  struct Fun {
    TExpType type = doubleET;
    std::function<double(const std::vector<double>&)> body;
    std::vector<std::pair<TExpTypes, bool>> params;  // mask, optional
  };

  explicit Scope(d_Database* db) : db_(db) { SetDatabase(db); }

  d_Object* AddVar(const std::string& name, Var v) { return Add(name, vars_, std::move(v)); }
  d_Object* AddFun(const std::string& name, Fun f) { return Add(name, funs_, std::move(f)); }

  // Objects outside the table, such as locals added with AddLocal, go on to the base class.
  TExpType GetVarType(d_Object* o) override {
    if (auto* v = Find(vars_, o)) return v->type;
    return TVarProcessor::GetVarType(o);
  }
  // Scalars and unknown objects have no definition and give null. Otherwise a fresh definition is
  // built on each call and handed to the caller.
  TypeDefPtr GetVarTypeDef(d_Object* o) override {
    auto* v = Find(vars_, o);
    if (v == nullptr || !MatrixTypes.Contains(v->type)) return nullptr;
    Owned<TTypeDef> d = MakeOwned<TTypeDef>(db_);
    d->SetExpType(v->type);
    d->SetRows(v->rows);
    d->SetCols(v->cols);
    return TypeDefPtr(d.release());
  }
  ValuePtr GetValue(d_Object* o) override {
    if (auto* v = Find(vars_, o)) {
      if (v->matrix) return std::make_unique<TtqMatrixValue>(v->value);
      return std::make_unique<TtqValue>(v->value);
    }
    return TVarProcessor::GetValue(o);
  }
  // Tests the class of the object instead of looking in the tables, so one branch names variables
  // and functions alike.
  std::string GetCodeName(d_Object* o) override {
    if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
    return TVarProcessor::GetCodeName(o);
  }
  // An unknown function gives nullET without asking the base class, unlike the variable lookups.
  TExpType GetFunctionType(d_Object* f) override {
    auto* fn = Find(funs_, f);
    return fn ? fn->type : nullET;
  }
  TFormalParamList GetFormalParams(d_Object* f) override {
    TFormalParamList l;
    if (auto* fn = Find(funs_, f))
      for (auto& [mask, optional] : fn->params) {
        if (optional)
          l.push_back(std::make_unique<TOptionalFormalParam>(mask));
        else
          l.push_back(std::make_unique<TFormalParam>(mask));
      }
    return l;
  }
  // Arguments are evaluated in order, and the first one without a value ends the call with no
  // value, so the body runs only with a complete list. The result is boxed as a double whatever
  // type the function declares.
  ValuePtr EvalFunction(d_Object* f, const TArgList& args) override {
    auto* fn = Find(funs_, f);
    if (fn == nullptr) return nullptr;
    std::vector<double> a;
    for (TExpression* e : args) {
      ValuePtr v = e->Evaluate();
      if (!v) return nullptr;
      a.push_back(ArgReal(*v));
    }
    return std::make_unique<TtqValue>(TValueVariant(fn->body(a)));
  }
  // Only records the call, so a test can check which functions were asked; the expression list
  // stays untouched.
  void CollectFunctionVars(d_Object* f, TtqExpList&) override { collected.push_back(f); }

  std::vector<d_Object*> collected;

 private:
  template <class T>
  d_Object* Add(const std::string& name, std::map<TOID, T>& table, T item) {
    // The object has to be inserted before the table entry is made, because its identifier is the
    // key.
    Owned<d_ChStr> o = MakeOwned<d_ChStr>(db_);
    o->SetValue(name);
    o->Insert();
    // One instance counted by its holders, as in a base opened with Dependence.
    o->SetShared(true);
    // Taken before the move below, which leaves o empty. The pointer handed out stays valid as
    // long as objects_ holds its reference.
    d_Object* p = o.get();
    objects_.push_back(std::move(o));
    table[p->Oid()] = std::move(item);
    return p;
  }
  // By identifier: a reference loaded from the base holds an instance of its own.
  template <class T>
  T* Find(std::map<TOID, T>& table, d_Object* o) {
    if (o == nullptr) return nullptr;
    auto it = table.find(o->Oid());
    return it == table.end() ? nullptr : &it->second;
  }

  d_Database* db_;
  std::vector<Owned<d_ChStr>> objects_;
  std::map<TOID, Var> vars_;
  std::map<TOID, Fun> funs_;
};

class CallTest : public ::testing::Test {
 protected:
  // Runs before each test. The scope comes after the databases because AddVar inserts objects into
  // db at once.
  void SetUp() override {
    testing::OpenFreshBase(db, dir_ / "a.tqb");
    testing::OpenFreshBase(other, dir_ / "b.tqb");
    scope = std::make_unique<Scope>(&db);
    x = scope->AddVar("x", {doubleET, 2.0});
    // Spelled as std::int32_t so that the value holds an integer, in line with integerET.
    n = scope->AddVar("n", {integerET, std::int32_t{3}});
    v = scope->AddVar("v", {vectorET, Column({1, 2, 3}), true, 3, 1});
    m = scope->AddVar("m", {matrixET, Matrix(2, 2, {1, 2, 3, 4}), true, 2, 2});
    // The last element is 10, not 9, which makes the determinant -3 instead of 0, so the matrix
    // can be inverted.
    m33 = scope->AddVar("m33", {matrixET, Matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10}), true, 3, 3});
    m31 = scope->AddVar("m31", {matrixET, Column({1, 2, 3}), true, 3, 1});
  }
  void TearDown() override {
    // The scope goes first: it holds objects that belong to db, which is closed next. x, n, v and
    // the other pointers are not to be used after this.
    scope.reset();
    if (db.IsOpen()) db.CloseFile(false);
    if (other.IsOpen()) other.CloseFile(false);
  }

  // The list runs row by row and must hold at least rows * cols numbers, as the iterator is not
  // checked. Indices start at 1: for 2 by 2 and {1, 2, 3, 4}, the 3 lands in At(2, 1).
  static MatrixPtr Matrix(std::int32_t rows, std::int32_t cols, std::initializer_list<double> rowWise) {
    TMatrixData d(rows, cols);
    auto it = rowWise.begin();
    for (std::int32_t i = 1; i <= rows; ++i)
      for (std::int32_t j = 1; j <= cols; ++j) d.At(i, j) = *it++;
    return std::make_shared<const TMatrixData>(std::move(d));
  }
  static MatrixPtr Column(std::initializer_list<double> v) { return Matrix(static_cast<std::int32_t>(v.size()), 1, v); }

  // Asks the kernel for the descriptor directly, without loading the object; a kind of 0 counts as
  // absent.
  bool Exists(d_Database& base, TOID id) {
    std::uint8_t kind = 0, cls = 0;
    kernel::GetTQBObjDescr(base.Handle1(), base.Handle2(), id, kind, cls);
    return kind != 0;
  }

  // Nodes; each returned with one reference that the caller hands on (to a call) or releases.
  TExpression* Lit(TExpType type, const std::string& text) {
    Owned<TLiteral> l = MakeOwned<TLiteral>(&db);
    l->SetLiteral(type, text);
    return l.release();
  }
  TExpression* Num(double value) { return Lit(realET, FormatNumber(value)); }
  TExpression* Ref(d_Object* target) {
    Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
    r->SetVar(target);
    return r.release();
  }
  // The caller keeps ownership of this node, which suits the root of a tree. Sub gives up that
  // ownership so the node can be an argument of another call.
  Owned<TFunCall> Call(int code, TArgList args, d_Object* function = nullptr) {
    Owned<TFunCall> c = MakeOwned<TFunCall>(&db);
    c->SetCall(code, function, std::move(args));
    return c;
  }
  TExpression* Sub(int code, TArgList args, d_Object* function = nullptr) {
    return Call(code, std::move(args), function).release();
  }
  // An independent variable of a numerical-method call, made a local of the scope.
  TIndependentVar* Independent(const std::string& name) {
    Owned<TIndependentVar> iv = MakeOwned<TIndependentVar>(&db);
    iv->SetValue(name);
    iv->SetShared(true);
    TIndependentVar* p = iv.release();
    scope->AddLocal(p);
    return p;
  }
  // Seventeen significant digits bring a double back unchanged when the text is read: 0.1 becomes
  // 0.10000000000000001. The longest such text has 24 characters, well within the buffer.
  static std::string FormatNumber(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }

  d_Database db, other;
  std::unique_ptr<Scope> scope;
  d_Object *x = nullptr, *n = nullptr, *v = nullptr, *m = nullptr, *m33 = nullptr, *m31 = nullptr;

 private:
  // Declared last and therefore destroyed first, before the database objects; TearDown has closed
  // both files by then.
  testing::TempDir dir_{"tqcall"};
};

}  // namespace tq::calltest
