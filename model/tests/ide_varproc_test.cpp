// The environment's name context: type codes, variable kinds, code names, built-in names, the
// identifier check and the global part.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>
#include <tq/model/ide_varproc.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

class IdeVarProcTest : public SchemaTest {
 public:
  template <class T>
  T* Add(TideVarProc& scope, const std::string& name, std::uint16_t type = 1) {
    Owned<T> v = MakeOwned<T>(db.get());
    v->SetNameText(name);
    v->SetTypeCode(type);
    v->Insert();
    T* raw = v.release();
    scope.AddLocal(raw);
    return raw;
  }
  TFunction* AddFunction(TideVarProc& scope, const std::string& name) {
    Owned<TFunction> f = MakeOwned<TFunction>(db.get());
    f->SetNameText(name);
    f->SetResultType(1);
    f->Insert();
    TFunction* raw = f.release();
    scope.AddFunction(raw);
    return raw;
  }
  LanguageScope language{"TQLKW", '"'};
};

TEST_F(IdeVarProcTest, TypeCodesMapBothWays) {
  const TExpType types[] = {nullET, doubleET, integerET, byteET,   shortET,  booleanET, stringET,
                            charET, enumET,   vectorET,  matrixET, signalET, arrayET,   listET};
  for (int code = 0; code <= 13; ++code) {
    EXPECT_EQ(TideVarProc::VarTypeToExpType(code), types[code]) << code;
    EXPECT_EQ(TideVarProc::ExpTypeToVarType(types[code]), code) << code;
  }
  EXPECT_EQ(TideVarProc::VarTypeToExpType(14), nullET);
  EXPECT_EQ(TideVarProc::VarTypeToExpType(-1), nullET);
  EXPECT_EQ(TideVarProc::ExpTypeToVarType(realET), 0);
}

TEST_F(IdeVarProcTest, KindsAndConstancyByStoredClass) {
  TideVarProc scope(db.get());
  struct Row {
    TVariable* v;
    int kind;
    bool constant;
  } rows[] = {
      {Add<TParameter>(scope, "p"), 2, true}, {Add<TConstant>(scope, "c"), 2, true},
      {Add<TInput>(scope, "i"), 2, false},    {Add<TOutput>(scope, "o"), 3, false},
      {Add<TState>(scope, "s"), 1, false},    {Add<TFParam>(scope, "f"), 1, true},
      {Add<TLVar>(scope, "l"), 1, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(scope.GetVarKind(r.v), r.kind) << r.v->NameText();
    EXPECT_EQ(scope.IsConstVar(r.v), r.constant) << r.v->NameText();
    EXPECT_EQ(scope.GetCodeName(r.v), r.v->NameText());
  }
  EXPECT_EQ(scope.GetCodeName(nullptr), "?");
  Owned<d_ChStr> other = MakeOwned<d_ChStr>(db.get());
  EXPECT_EQ(scope.GetCodeName(other.get()), "?");
}

// Variables of every stored class by their type codes; the language's own named objects by their
// class; anything else is of no type.
TEST_F(IdeVarProcTest, TypesOfVariablesAndOfTheLanguagesNamedObjects) {
  TideVarProc scope(db.get());
  Owned<TIterParam> i = MakeOwned<TIterParam>(db.get());
  Owned<TIndependentVar> t = MakeOwned<TIndependentVar>(db.get());
  Owned<d_ChStr> other = MakeOwned<d_ChStr>(db.get());
  const std::pair<d_Object*, TExpType> rows[] = {
      {Add<TLVar>(scope, "l", 2), integerET},
      {Add<TFParam>(scope, "f", 1), doubleET},
      {Add<TState>(scope, "s", 5), booleanET},
      {Add<TConstant>(scope, "c", 6), stringET},
      {Add<TLVar>(scope, "m", 10), matrixET},
      {i.get(), integerET},
      {t.get(), doubleET},
      {other.get(), errorET},
  };
  for (const auto& [object, type] : rows) {
    EXPECT_EQ(scope.GetVarType(object), type) << ExpTypeName(type);
    EXPECT_EQ(scope.GetVarTypeDef(object), nullptr) << ExpTypeName(type);
  }
}

TEST_F(IdeVarProcTest, NamesAreFoundFromTheLastAndStaticFindsOnlyConstants) {
  TideVarProc scope(db.get());
  Add<TConstant>(scope, "g", 2);
  TState* local = Add<TState>(scope, "g");
  TState* state = Add<TState>(scope, "s");
  EXPECT_EQ(scope.FindName("g"), local);
  EXPECT_EQ(scope.FindName("G"), nullptr);  // case-sensitive
  EXPECT_EQ(scope.GetVarType(state), doubleET);
  scope.SetStatic(true);
  EXPECT_EQ(scope.FindName("s"), nullptr);
  ASSERT_NE(scope.FindName("g"), nullptr);
  EXPECT_EQ(scope.GetVarType(scope.FindName("g")), integerET);
}

TEST_F(IdeVarProcTest, BuiltInNamesInAnyCase) {
  TideVarProc scope(db.get());
  EXPECT_EQ(scope.FindPredefFunction("time"), 101);
  EXPECT_EQ(scope.FindPredefFunction("LocalTime"), 102);
  EXPECT_EQ(scope.FindPredefFunction("dElAy"), 103);
  EXPECT_EQ(scope.FindPredefFunction("FINALIZED"), 104);
  EXPECT_EQ(scope.FindPredefProc("inputvar"), 401);
  EXPECT_EQ(scope.FindPredefFunction("sin"), TVarProcessor().FindPredefFunction("sin"));
  EXPECT_EQ(scope.GetPredefCodeName(103, 2), "Delay");
  EXPECT_EQ(scope.GetPredefProcCodeName(401), "InputVar");
  EXPECT_EQ(scope.GetPredefType(104), booleanET);
  EXPECT_EQ(scope.GetPredefParams(103).size(), 2u);
  EXPECT_TRUE(scope.NeedsProcArgCheck(401));
}

TEST_F(IdeVarProcTest, DelayWantsAVariableAndInputVarOneNonParameter) {
  TideVarProc scope(db.get());
  TState* s = Add<TState>(scope, "s");
  TParameter* p = Add<TParameter>(scope, "p");
  VarProcessorScope current(&scope);
  Owned<TLiteral> lit = MakeOwned<TLiteral>(db.get());
  lit->SetLiteral(integerET, "1");
  try {
    scope.GetPredefTypeDef(103, {lit.get()});
    ADD_FAILURE() << "no error";
  } catch (const TExpError& e) {
    EXPECT_STREQ(e.what(), "Первым параметром в функции Delay должна быть пееменная");
  }
  Owned<TVarRef> rs = MakeOwned<TVarRef>(db.get());
  rs->SetVar(s);
  Owned<TVarRef> rp = MakeOwned<TVarRef>(db.get());
  rp->SetVar(p);
  EXPECT_TRUE(scope.CheckProcArgs(401, {rs.get()}));
  EXPECT_FALSE(scope.CheckProcArgs(401, {rp.get()}));
  EXPECT_FALSE(scope.CheckProcArgs(401, {rs.get(), rs.get()}));
  EXPECT_FALSE(scope.CheckProcArgs(401, {lit.get()}));
}

TEST_F(IdeVarProcTest, NewIdentifiersAndTheGlobalPart) {
  TideVarProc scope(db.get());
  TConstant* global = Add<TConstant>(scope, "g");
  TFunction* gf = AddFunction(scope, "gf");
  scope.MarkGlobals();
  TState* local = Add<TState>(scope, "x");
  auto fresh = [&](const std::string& name) {
    Owned<TState> v = MakeOwned<TState>(db.get());
    v->SetNameText(name);
    return v;
  };
  struct Row {
    const char* name;
    bool accepted;
    const char* message;
  } rows[] = {
      {"loop", false, "\"loop\" - это ключевое слово"},
      {"1abc", false, "Неверный идентификатор: 1abc"},
      {"x", false, "Идентификатор уже используется: x"},
      {"g", true, nullptr},  // a local may hide a global constant
      {"Икс", true, nullptr},
  };
  for (const Row& r : rows) {
    scope.SetMessage("before");
    Owned<TState> v = fresh(r.name);
    EXPECT_EQ(scope.CheckNewIdentifier(v.get()), r.accepted) << r.name;
    EXPECT_EQ(scope.Message(), r.message != nullptr ? r.message : "before") << r.name;
  }
  // The same object again is no clash.
  EXPECT_TRUE(scope.CheckNewIdentifier(local));
  Owned<TState> hiding = fresh("g");
  EXPECT_EQ(scope.FindMarked(hiding.get()), global);
  EXPECT_EQ(scope.FindMarked(global), nullptr);
  Owned<TState> fn = fresh("gf");
  EXPECT_EQ(scope.FindMarked(fn.get()), gf);
  Owned<TState> plain = fresh("x");
  EXPECT_EQ(scope.FindMarked(plain.get()), nullptr);  // x is not global
}

TEST_F(IdeVarProcTest, WithoutAMarkEveryEntryCounts) {
  TideVarProc scope(db.get());
  Add<TConstant>(scope, "g");
  Owned<TConstant> again = MakeOwned<TConstant>(db.get());
  again->SetNameText("g");
  EXPECT_FALSE(scope.CheckNewIdentifier(again.get()));
  EXPECT_EQ(scope.FindMarked(again.get()), nullptr);
}

// The look-ups go through an index of the names, kept in step as names join and leave the scope.
// Against a plain walk of the scope's entries from the newest (what a look-up answered before the
// index), on random histories: variables of several kinds, iteration parameters that hide them,
// functions, names that differ in letter case only, entries leaving from anywhere, the global part
// marked on the way, the static mode switched, and enumeration literals.
TEST_F(IdeVarProcTest, IndexedLookUpsAgreeWithAWalkOfTheScope) {
  const std::vector<std::string> names = {"a", "A", "b", "x1", "X1", "Икс", "икс", "lit"};
  auto named = [](d_Object* o) -> const std::string* {
    auto* n = dynamic_cast<TNamedObject*>(o);
    return n != nullptr ? &n->NameText() : nullptr;
  };
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    TideVarProc scope(db.get());
    if (seed % 3 == 0) {
      // An enumeration type whose literals are "lit" and "b".
      TypeDefPtr def = MakeTypeDef(db.get(), enumET);
      for (const char* text : {"lit", "b"}) {
        Owned<TLiteral> l = MakeOwned<TLiteral>(db.get());
        l->SetLiteral(enumET, text);
        l->Insert();  // a stored literal refuses its name to anything else
        def->AddMember(l.release());
      }
      scope.AddEnumType(def.release());
    }
    std::vector<TFunction*> functions;
    bool marked = false;
    std::set<const d_Object*> globals;  // the entries in scope when the global part was marked
    std::size_t markedFunctions = 0;
    auto oracleFind = [&](const std::string& name) -> d_Object* {
      const auto& locals = scope.Locals();
      for (auto it = locals.rbegin(); it != locals.rend(); ++it) {
        if (auto* p = dynamic_cast<TIterParam*>(*it); p != nullptr && p->Value() == name) return *it;
      }
      for (auto it = locals.rbegin(); it != locals.rend(); ++it) {
        auto* v = dynamic_cast<TVariable*>(*it);
        if (v == nullptr || v->NameText() != name) continue;
        if (scope.Static() && dynamic_cast<TConstant*>(v) == nullptr) continue;
        return v;
      }
      return nullptr;
    };
    auto sameName = [&](d_Object* entry, TNamedObject* object) {
      const std::string* n = named(entry);
      return n != nullptr && *n == object->NameText() && entry->Oid() != object->Oid();
    };
    auto oracleTaken = [&](TNamedObject* object) {
      const auto& locals = scope.Locals();
      for (auto it = locals.rbegin(); it != locals.rend(); ++it)
        if (globals.count(*it) == 0 && sameName(*it, object)) return true;
      const std::string& n = object->NameText();
      return seed % 3 == 0 && (n == "b" || n == "lit");  // the enumeration's literals
    };
    auto oracleMarked = [&](TNamedObject* object) -> d_Object* {
      if (!marked) return nullptr;
      const auto& locals = scope.Locals();
      for (auto it = locals.rbegin(); it != locals.rend(); ++it)
        if (globals.count(*it) != 0 && sameName(*it, object)) return *it;
      for (std::size_t i = markedFunctions; i > 0; --i)
        if (functions[i - 1]->NameText() == object->NameText() && functions[i - 1]->Oid() != object->Oid())
          return functions[i - 1];
      return nullptr;
    };
    for (int step = 0; step < 300; ++step) {
      const std::string& name = names[rng() % names.size()];
      switch (rng() % 10) {
        case 0: Add<TConstant>(scope, name, 2); break;
        case 1: Add<TState>(scope, name); break;
        case 2: Add<TParameter>(scope, name); break;
        case 3: {
          // An iteration parameter: found before any variable of its name.
          Owned<TIterParam> p = MakeOwned<TIterParam>(db.get());
          p->SetValue(name);
          scope.AddLocal(p.release());
          break;
        }
        case 4:
        case 5:
          // An entry leaves, from anywhere (it is the caller's again).
          if (!scope.Locals().empty()) {
            d_Object* gone = scope.Locals()[rng() % scope.Locals().size()];
            const std::size_t before = scope.Locals().size();
            scope.RemoveLocal(gone);
            ASSERT_EQ(scope.Locals().size(), before - 1);
            globals.erase(gone);
            d_Object::Release(gone);
          }
          break;
        case 6: functions.push_back(AddFunction(scope, name)); break;
        case 7:
          if (!marked && step > 20) {
            scope.MarkGlobals();
            marked = true;
            globals.insert(scope.Locals().begin(), scope.Locals().end());
            markedFunctions = functions.size();
          }
          break;
        case 8: scope.SetStatic(!scope.Static()); break;
        default: Add<TLVar>(scope, name); break;
      }
      for (const std::string& n : names) {
        d_Object* expected = oracleFind(n);
        if (expected == nullptr && seed % 3 == 0 && (n == "lit" || n == "b")) {
          ASSERT_NE(scope.FindName(n), nullptr) << "seed " << seed << " step " << step << " " << n;
          EXPECT_EQ(scope.FindName(n)->AsText(), n);
        } else {
          ASSERT_EQ(scope.FindName(n), expected) << "seed " << seed << " step " << step << " " << n;
        }
        TFunction* first = nullptr;
        for (TFunction* f : functions)
          if (first == nullptr && f->NameText() == n) first = f;
        d_Object* found = scope.FindFunction(n);
        ASSERT_EQ(found != nullptr, first != nullptr) << n;
        if (found != nullptr) {
          EXPECT_EQ(found->Oid(), first->Oid()) << n;
        }
        Owned<TState> probe = MakeOwned<TState>(db.get());
        probe->SetNameText(n);
        ASSERT_EQ(scope.CheckNewIdentifier(probe.get()), !oracleTaken(probe.get()))
            << "seed " << seed << " step " << step << " " << n;
        ASSERT_EQ(scope.FindMarked(probe.get()), oracleMarked(probe.get())) << "seed " << seed << " step " << step;
      }
    }
  }
}

// An entry renamed while it is in the scope is not found under its old name, and when it leaves
// the scope no trace of it stays behind (the released entry is never handed out).
TEST_F(IdeVarProcTest, AnEntryRenamedInTheScopeLeavesItCleanly) {
  TideVarProc scope(db.get());
  TState* first = Add<TState>(scope, "v");
  TState* second = Add<TState>(scope, "v");
  second->SetNameText("w");
  EXPECT_EQ(scope.FindName("v"), first);
  scope.RemoveLocal(second);
  d_Object::Release(second);
  EXPECT_EQ(scope.FindName("v"), first);
  EXPECT_EQ(scope.FindName("w"), nullptr);
  Owned<TState> probe = MakeOwned<TState>(db.get());
  probe->SetNameText("w");
  EXPECT_TRUE(scope.CheckNewIdentifier(probe.get()));
  scope.RemoveLocal(first);
  d_Object::Release(first);
  EXPECT_EQ(scope.FindName("v"), nullptr);
}

// A scope that lends its variables: a stored reference loaded while it is current shares the
// scope's entry instead of loading its own, and each releases it once (whichever goes first); one
// that does not lend, or another base's record, gives the reference a copy of its own.
TEST_F(IdeVarProcTest, ALendingScopeSharesItsVariablesWithTheReferencesLoadedInIt) {
  auto scope = std::make_unique<TideVarProc>(db.get());
  TState* x = Add<TState>(*scope, "x");
  Owned<TVarRef> stored = MakeOwned<TVarRef>(db.get());
  stored->SetVar(x);
  stored->Insert();
  const TOID refId = stored->Oid();
  stored.reset();
  auto load = [&]() {
    VarProcessorScope current(scope.get());
    return OwnedCast<TVarRef>(Owned<d_Object>(TExpression::LoadStored(db.get(), refId)));
  };

  Owned<TVarRef> plain = load();
  ASSERT_TRUE(plain && plain->Target() != nullptr);
  EXPECT_NE(plain->Target(), x) << "a scope that does not lend";
  EXPECT_EQ(plain->Target()->Oid(), x->Oid());

  scope->SetLendsVariables(true);
  Owned<TVarRef> shared = load();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->Target(), x);
  Owned<TVarRef> again = load();
  EXPECT_EQ(again->Target(), x);
  again.reset();  // one holder fewer: the entry stays
  EXPECT_EQ(scope->FindName("x"), x);
  // The scope goes first: the reference's holding keeps the variable alive.
  scope.reset();
  EXPECT_EQ(static_cast<TVariable*>(shared->Target())->NameText(), "x");
  shared.reset();
}

// A value tree lent to the scope stands for the stored tree of its base and id: the value of its
// variable evaluates the lent tree, a value that comes back to itself through it still has none, and
// once the trees are given back the stored one is read again.
TEST_F(IdeVarProcTest, AVariablesValueEvaluatesTheTreeLentForItsStoredOne) {
  TideVarProc scope(db.get());
  VarProcessorScope current(&scope);
  TParameter* p = Add<TParameter>(scope, "p");
  TParameter* q = Add<TParameter>(scope, "q");
  auto literal = [&](const char* text) {
    Owned<TLiteral> l = MakeOwned<TLiteral>(db.get());
    l->SetLiteral(doubleET, text);
    return l;
  };
  Owned<TLiteral> stored = literal("1.000");
  stored->Insert();
  p->SetInitOid(stored->Oid());
  p->Update();
  Owned<TVarRef> toP = MakeOwned<TVarRef>(db.get());
  toP->SetVar(p);
  toP->Insert();
  q->SetInitOid(toP->Oid());
  q->Update();
  auto valueOf = [&](TVariable* v) {
    ValuePtr value = scope.GetValue(v);
    return value ? value->ToString() : std::string("none");
  };
  EXPECT_EQ(valueOf(p), "1.000");

  Owned<TLiteral> seven = literal("7.000"), other = literal("8");
  scope.LendValueTree(db.get(), stored->Oid() + 1000, other.get());  // another tree: not p's
  scope.LendValueTree(db.get(), stored->Oid(), seven.get());
  EXPECT_EQ(valueOf(p), "7.000");
  EXPECT_EQ(valueOf(q), "7.000") << "q := p evaluates p's lent tree";
  // p := p through its lent tree.
  Owned<TVarRef> toSelf = MakeOwned<TVarRef>(db.get());
  toSelf->SetVar(p);
  scope.ReturnValueTrees();
  scope.LendValueTree(db.get(), stored->Oid(), toSelf.get());
  EXPECT_EQ(valueOf(p), "none");

  scope.ReturnValueTrees();
  EXPECT_EQ(valueOf(p), "1.000");
  EXPECT_EQ(valueOf(q), "1.000");
}

}  // namespace
}  // namespace tq::testing
