/*
 * Each test gets its own temporary base, filled by SetUp with a fixed set of named variables,
 * functions and a signal, plus one stored list to parse into. Parse runs a text through a
 * TAlgStmProc bound to that scope and keeps the processor's message and error position. Dump then
 * loads the stored statements back from the base by id and turns them into one line of text, so
 * that tests check what was written and not objects in memory. The raw pointers to the variables
 * and functions stay valid only as long as the scope that owns them.
 */
#pragma once
// A project base on a fresh file, the modeling language's scanner settings, and a test scope over
// stored variables and functions made the way the class editor makes them; helpers to parse, count
// records, and dump a stored statement tree for comparison.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/text.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/alg_stm_proc.h>

namespace tq::testing {

// The scope of a function, class or chart in tests: the stored variables and functions it was given,
// with the kind codes the class editor gives them. It owns the loaded objects.
class TestScope : public TideVarProc {
 public:
  explicit TestScope(d_Database* db) : TideVarProc(db) {}

  template <class T>
  T* Var(const std::string& name, std::uint16_t typeCode, const std::string& kind = "AV    R") {
    // The object is inserted before the scope takes it over, so a later change through the
    // returned pointer reaches the base only with another Update().
    Owned<T> v = MakeOwned<T>(Database());
    v->SetNameText(name);
    v->SetTypeCode(typeCode);
    v->SetKindCode(kind);
    v->Insert();
    T* raw = v.release();
    AddLocal(raw);
    return raw;
  }
  // A signal with parameters of the given value types (vectors and matrices of open size: the
  // stored type definition of a signal reads back compound parameter types only).
  TVariable* Signal(const std::string& name, const std::vector<TExpType>& params) {
    Owned<TTypeDef> def = MakeOwned<TTypeDef>(Database());
    def->SetExpType(signalET);
    for (TExpType t : params) def->AddMember(MakeTypeDef(Database(), t, 0, t == vectorET ? 1 : 0).release());
    def->Insert();
    // Var has already stored the variable, so linking it to the type definition takes a second
    // write. The definition is inserted first, which lets its Oid be used here.
    TVariable* v = Var<TOutput>(name, 11, "AO    P");
    v->SetTypeDefOid(def->Oid());
    v->Update();
    return v;
  }
  // A user function (result 0: a procedure) with formal parameters of the given modes, all double.
  TFunction* Function(const std::string& name, std::uint16_t result, const std::vector<int>& modes) {
    Owned<TFunction> f = MakeOwned<TFunction>(Database());
    f->SetNameText(name);
    f->SetKindCode("L     R");
    f->SetResultType(result);
    for (std::size_t i = 0; i < modes.size(); ++i) {
      Owned<TFParam> p = MakeOwned<TFParam>(Database());
      // Parameter names come from the function's name and a zero-based index: Function("p", 0, {0,
      // 0}) has p_0 and p_1.
      p->SetNameText(name + "_" + std::to_string(i));
      p->SetTypeCode(1);
      p->SetMode(static_cast<std::uint8_t>(modes[i]));
      p->Insert();
      f->Params()->Append(p.get());
    }
    // The function is inserted last, once its parameters are stored and appended to its list.
    f->Insert();
    TFunction* raw = f.release();
    AddFunction(raw);
    return raw;
  }
};

class StatementFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(kernel::CreateTQBase(path));
    db = std::make_unique<TSchemaDatabase>();
    db->Open(path);
    scope = std::make_unique<TestScope>(db.get());
    // Type code 1 is double and 2 is integer.
    x = scope->Var<TState>("x", 1);
    y = scope->Var<TState>("y", 1);
    a = scope->Var<TState>("a", 1);
    b = scope->Var<TState>("b", 1);
    n = scope->Var<TState>("n", 1);
    k = scope->Var<TState>("k", 2);
    c = scope->Var<TState>("c", 5);
    d = scope->Var<TState>("d", 5);
    v = scope->Var<TState>("v", 9);
    prm = scope->Var<TParameter>("prm", 1, "AP    P");
    cst = scope->Var<TConstant>("cst", 2, "AN    R");
    u = scope->Var<TInput>("u", 1, "AI    P");
    out = scope->Var<TOutput>("out", 1, "AO    P");
    lv = scope->Var<TLVar>("lv", 1);
    fin = scope->Var<TFParam>("fin", 1);
    fout = scope->Var<TFParam>("fout", 1);
    // Var stored the parameter before its mode was set, hence the Update().
    fout->SetMode(1);
    fout->Update();
    s = scope->Signal("s", {vectorET, vectorET});
    p = scope->Function("p", 0, {0, 0});
    q = scope->Function("q", 0, {});
    po = scope->Function("po", 0, {1});
    f = scope->Function("f", 1, {0});
    list = MakeOwned<d_List>(db.get());
    list->Insert();
  }
  void TearDown() override {
    // The list and the scope hold objects of this base, so they go before it is closed. The db
    // pointer is still null if SetUp stopped at its assertion.
    list.reset();
    scope.reset();
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  // The count includes the records SetUp made, so only the difference between two calls says what
  // a parse added or removed.
  std::size_t RecordCount() const { return kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(); }
  // Every record of the base, id and bytes.
  std::vector<std::pair<TOID, std::vector<std::uint8_t>>> Snapshot() const {
    // Two snapshots are equal only if ids, their order and all bytes agree.
    std::vector<std::pair<TOID, std::vector<std::uint8_t>>> all;
    for (TOID id : kernel::testing::RecordIds(db->Handle1(), db->Handle2())) {
      std::vector<std::uint8_t> bytes(db->GetRecordLength(id));
      db->ReadRecord(nullptr, id, db->GetKind(id), db->GetClassIndex(id), bytes.data(),
                     static_cast<std::uint32_t>(bytes.size()));
      all.emplace_back(id, std::move(bytes));
    }
    return all;
  }
  // The null test comes first, so GetKind is asked only about an assigned id; kind 0 counts as no
  // record.
  bool Exists(TOID id) const { return OidIsAssigned(id) && db->GetKind(id) != 0; }

  std::unique_ptr<TAlgStmProc> Processor() { return std::make_unique<TAlgStmProc>(scope.get()); }
  // Parses the whole text into the list with a fresh processor.
  bool Parse(const std::string& text, TAlgStmProc* with = nullptr) {
    // Declared outside the if so that a processor made here lives until its message and position
    // have been copied.
    std::unique_ptr<TAlgStmProc> own;
    if (with == nullptr) {
      own = Processor();
      with = own.get();
    }
    const bool ok = with->ParseText(list.get(), text);
    message = with->Message();
    position = with->ErrorPosition();
    return ok;
  }
  std::vector<std::string> Render(int level = 0) { return Processor()->RenderList(list.get(), level); }

  std::vector<TOID> Ids(d_List* l) {
    std::vector<TOID> ids;
    // List positions start at 1 and include Count().
    for (std::int32_t i = 1; i <= l->Count(); ++i) ids.push_back(l->GetOIDAt(i));
    return ids;
  }
  template <class T>
  Owned<T> At(d_List* l, std::int32_t pos) {
    // Ownership moves to the result only after the cast succeeds; an object of another class is
    // freed by o and the result is null.
    Owned<d_Object> o = Own(db->LoadObject(l->GetOIDAt(pos)));
    auto* t = dynamic_cast<T*>(o.get());
    if (t == nullptr) return nullptr;
    o.release();
    return Owned<T>(t);
  }
  // An absent expression reads "-" and one that cannot be loaded "<broken>", so a dump tells the
  // two apart.
  std::string Tree(TOID id) {
    if (OidIsNull(id)) return "-";
    Owned<TExpression> e = TExpression::LoadOwned(db.get(), id);
    return e ? e->AsText() : "<broken>";
  }

  // A canonical text of a stored statement list: classes, the texts of the expressions, what the
  // references name and the comment texts, nested lists in brackets.
  std::string Dump(d_List* l) {
    // Set for the whole walk, because the expression texts are produced inside it; a nested Dump
    // sets it again for its own list.
    VarProcessorScope context(scope.get());
    std::string text = "[";
    for (std::int32_t i = 1; i <= l->Count(); ++i) {
      Owned<d_Object> o = Own(db->LoadObject(l->GetOIDAt(i)));
      text += DumpOne(o.get()) + ";";
    }
    return text + "]";
  }
  std::string Target(TOID id) {
    if (OidIsNull(id)) return "-";
    // A target of kind 18 is itself an expression and is written as text. Any other is written by
    // its record id, so such dumps compare only where the ids are the same.
    if (db->GetKind(id) == 18) return "node:" + Tree(id);
    return "obj:" + std::to_string(id);
  }
  std::string DumpOne(d_Object* o) {
    // In these branches s is the statement and hides the fixture's signal of the same name.
    if (auto* s = dynamic_cast<TAssignStm*>(o))
      return "assign(" + Target(s->Target()->GetTarget()) + "," + Tree(s->ExprOid()) + ")";
    if (auto* s = dynamic_cast<TProcCall*>(o))
      return "call(" + std::to_string(s->Proc()->GetTarget()) + "," + std::to_string(s->ProcCode()) + "," +
             Trees(s->Args()) + ")";
    // One alternative and no else statements give "if(COND:[...]else[])"; the else part is written
    // even when empty.
    if (auto* s = dynamic_cast<TIfStm*>(o)) {
      std::string t = "if(";
      for (std::int32_t i = 1; i <= s->Alts()->Count(); ++i) {
        Owned<TIfAlt> alt = At<TIfAlt>(s->Alts(), i);
        t += Tree(alt->CondOid()) + ":" + Dump(alt->Stms());
      }
      return t + "else" + Dump(s->ElseStms()) + ")";
    }
    // A loop with only a while condition and an empty body reads "loop(-,-,-,COND,[])". A loop
    // variable is written by name and type code, such as "i/2", so its record id does not affect
    // the comparison.
    if (auto* s = dynamic_cast<TLoopStm*>(o)) {
      std::string var = "-";
      if (OidIsAssigned(s->LoopVarOid())) {
        Owned<d_Object> lp = Own(db->LoadObject(s->LoopVarOid()));
        auto* named = dynamic_cast<TLoopParam*>(lp.get());
        var = named != nullptr ? named->NameText() + "/" + std::to_string(named->TypeCode()) : "<bad>";
      }
      return "loop(" + var + "," + Tree(s->FromOid()) + "," + Tree(s->ToOid()) + "," + Tree(s->WhileOid()) + "," +
             Dump(s->Body()) + ")";
    }
    if (auto* s = dynamic_cast<TExitStm*>(o)) return "exit(" + Tree(s->CondOid()) + ")";
    if (auto* s = dynamic_cast<TReturnStm*>(o)) return "return(" + Tree(s->ExprOid()) + ")";
    if (auto* s = dynamic_cast<TSendStm*>(o))
      return "send(" + Target(s->Signal()->GetTarget()) + "," + Trees(s->Args()) + ")";
    // With selector id 7, one alternative of two choices and empty bodies, the text is
    // "case(7|A,B=>[]|others[])".
    if (auto* s = dynamic_cast<TCaseStm*>(o)) {
      std::string t = "case(" + std::to_string(s->Selector()->GetTarget());
      for (std::int32_t i = 1; i <= s->Alts()->Count(); ++i) {
        Owned<TWhenAlt> alt = At<TWhenAlt>(s->Alts(), i);
        t += "|" + Trees(alt->Choices()) + "=>" + Dump(alt->Stms());
      }
      return t + "|others" + Dump(s->Others()) + ")";
    }
    if (auto* s = dynamic_cast<TComment*>(o)) {
      std::string t = s->Text()->Value();
      // A leading carriage return is made visible: "\rabc" becomes "comment(CRabc)". Later ones
      // stay as they are.
      if (!t.empty() && t[0] == '\r') t = "CR" + t.substr(1);
      return "comment(" + t + ")";
    }
    // Reached for a class not listed above and also for a null object, since every cast of null
    // fails.
    return "<other>";
  }
  std::string Trees(d_List* l) {
    std::string t;
    // The comma goes before each item but the first; an empty list gives an empty string.
    for (std::int32_t i = 1; i <= l->Count(); ++i) t += (i > 1 ? "," : "") + Tree(l->GetOIDAt(i));
    return t;
  }

  // Members are built in this order and destroyed in reverse: path needs dir, and the base is gone
  // before its directory is.
  TempDir dir{"tq-stm"};
  std::string path = dir / "p.tqb";
  std::unique_ptr<TSchemaDatabase> db;
  // This and the language setting are declared before scope, so they exist before SetUp fills it
  // and outlast it.
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TestScope> scope;
  // Not owned here and unset until SetUp; they dangle once TearDown has reset the scope.
  TVariable *x, *y, *a, *b, *n, *k, *c, *d, *v, *prm, *cst, *u, *out, *lv, *s;
  TFParam *fin, *fout;
  TFunction *p, *q, *po, *f;
  Owned<d_List> list;
  // Both hold the outcome of the latest Parse, successful or not.
  std::string message;
  std::int32_t position = 0;
};

}  // namespace tq::testing
