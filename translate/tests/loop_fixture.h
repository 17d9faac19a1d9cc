#pragma once
// A project base for the loop finder's tests: named stored variables, expression trees built node by
// node, user functions with stored bodies, and the analyser over the variables' initial values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/formula_analyser.h>

namespace tq::testing {

// A name of an object the tests made (variables and functions are named objects).
inline std::string NameOf(const d_Object* o) {
  auto* n = dynamic_cast<const TNamedObject*>(o);
  return n != nullptr ? n->NameText() : std::string("?");
}

class LoopTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(kernel::CreateTQBase(path));
    db = std::make_unique<TSchemaDatabase>();
    db->Open(path);
  }
  void TearDown() override {
    vars.clear();
    order.clear();
    functions.clear();
    if (db && db->IsOpen()) db->CloseBase(false);
  }
  // Starts again on a new empty base (for the rows of a table).
  void Reset() {
    TearDown();
    path = dir / ("p" + std::to_string(++bases) + ".tqb");
    SetUp();
  }

  // --- Variables --------------------------------------------------------------------------------
  // A stored constant named name (made on first use).
  TVariable* V(const std::string& name) {
    auto it = vars.find(name);
    if (it != vars.end()) return it->second.get();
    Owned<TVariable> v = MakeOwned<TConstant>(db.get());
    v->SetNameText(name);
    v->SetTypeCode(1);
    v->Insert();
    TVariable* raw = v.get();
    vars.emplace(name, std::move(v));
    order.push_back(name);
    return raw;
  }
  // Gives name the initial value root (stored here).
  void Init(const std::string& name, TExpression* root) {
    TVariable* v = V(name);
    v->SetInitOid(Store(root));
    v->Update();
  }
  // Gives name a matrix type whose rows are the stored tree rows.
  void MatrixRows(const std::string& name, TExpression* rows) {
    TVariable* v = V(name);
    TypeDefPtr def = MakeTypeDef(db.get(), matrixET, 0, 2);
    def->SetRowsExpr(rows);
    def->Insert();
    v->SetTypeCode(10);
    v->SetTypeDefOid(def->Oid());
    v->Update();
  }

  // --- Nodes (the caller hands them to a parent or to Store) ------------------------------------
  TExpression* R(const std::string& name) {
    Owned<TVarRef> r = MakeOwned<TVarRef>(db.get());
    r->SetVar(V(name));
    return r.release();
  }
  TExpression* Num(int v) {
    Owned<TLiteral> l = MakeOwned<TLiteral>(db.get());
    l->SetLiteral(byteET, std::to_string(v));
    return l.release();
  }
  TExpression* Op(std::uint8_t code, TExpression* a, TExpression* b) {
    Owned<TOpResult> o = MakeOwned<TOpResult>(db.get());
    o->SetParts(code, a, b);
    return o.release();
  }
  TExpression* Add(TExpression* a, TExpression* b) { return Op(op::Add, a, b); }
  TExpression* Mul(TExpression* a, TExpression* b) { return Op(op::Mul, a, b); }
  TExpression* Idx(const std::string& name, TExpression* i, TExpression* j) {
    Owned<TVarIndexed> r = MakeOwned<TVarIndexed>(db.get());
    r->SetParts(V(name), i, j);
    return r.release();
  }
  TExpression* Call(TFunction* f, TArgList args = {}) {
    // The call releases the function it holds: it gets a loaded copy of its own.
    Owned<TFunCall> c = MakeOwned<TFunCall>(db.get());
    c->SetCall(0, db->LoadObject(f->Oid()), std::move(args));
    return c.release();
  }
  TExpression* If(TExpression* c, TExpression* t, TExpression* e) {
    Owned<TIfExpression> n = MakeOwned<TIfExpression>(db.get());
    n->SetParts(c, t, e);
    return n.release();
  }
  // A sum of references to the names; a literal for none.
  TExpression* Sum(const std::vector<std::string>& names) {
    if (names.empty()) return Num(1);
    TExpression* e = R(names[0]);
    for (std::size_t i = 1; i < names.size(); ++i) e = Add(e, R(names[i]));
    return e;
  }
  // Stores a tree and gives its id; the node is released.
  TOID Store(TExpression* root) {
    Owned<TExpression> r(root);
    r->Insert();
    return r->Oid();
  }
  // A stored tree appended to a list of trees.
  void AppendTree(d_List* list, TExpression* root) {
    Owned<TExpression> r(root);
    r->Insert();
    list->Append(r.get());
  }

  // --- Statements (stored; the handle is released after appending) -------------------------------
  template <class T>
  Owned<T> S() {
    return MakeOwned<T>(db.get());
  }
  template <class T>
  d_Object* Put(Owned<T>& stm) {
    stm->Insert();
    return stm.get();
  }
  Owned<TReturnStm> Return(TExpression* e) {
    Owned<TReturnStm> r = S<TReturnStm>();
    r->SetExprOid(Store(e));
    r->Insert();
    return r;
  }

  // A stored user function with the statements as its body (each inserted already).
  TFunction* Function(const std::string& name, const std::vector<d_Object*>& body = {}) {
    auto it = functions.find(name);
    TFunction* f = nullptr;
    if (it == functions.end()) {
      Owned<TFunction> fn = MakeOwned<TFunction>(db.get());
      fn->SetNameText(name);
      fn->SetResultType(1);
      fn->Insert();
      f = fn.get();
      functions.emplace(name, std::move(fn));
    } else {
      f = it->second.get();
    }
    for (d_Object* s : body) f->Body()->Append(s);
    return f;
  }

  // --- The analyser -------------------------------------------------------------------------------
  // One formula per named variable, in the order given (each variable's own initial value).
  bool Analyse(const std::vector<std::string>& names, std::vector<std::string>* pathNames = nullptr,
               TFormulaAnalyser* into = nullptr) {
    TFormulaAnalyser own;
    TFormulaAnalyser& a = into != nullptr ? *into : own;
    for (const std::string& n : names) a.AddFormula(V(n), V(n)->Oid(), V(n)->InitOid());
    std::vector<d_Object*> path;
    const bool ok = a.Analyse(path);
    if (pathNames != nullptr) {
      pathNames->clear();
      for (d_Object* o : path) pathNames->push_back(NameOf(o));
    }
    return ok;
  }
  static std::vector<std::string> NamesOf(const std::vector<Owned<d_Object>>& objects) {
    std::vector<std::string> r;
    for (const auto& o : objects) r.push_back(NameOf(o.get()));
    return r;
  }

  TempDir dir{"tq-loop"};
  std::string path = dir / "p.tqb";
  int bases = 0;
  std::unique_ptr<TSchemaDatabase> db;
  OwnElementsScope ownElements{true};
  std::map<std::string, Owned<TVariable>> vars;
  std::vector<std::string> order;
  std::map<std::string, Owned<TFunction>> functions;
};

}  // namespace tq::testing
