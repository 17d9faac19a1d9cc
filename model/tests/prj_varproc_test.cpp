// The project name scope: its global part, static scopes, two-part names through the library list,
// qualified global names, text evaluation with the value guard, new project names and the cycle
// check of the global constants.
#include <gtest/gtest.h>

#include <optional>

#include <tq/lang/experror.h>
#include <tq/lang/value.h>
#include <tq/lang/varref.h>
#include <tq/model/diagnostics.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/ide_base.h>

#include "prj_scope_fixture.h"

namespace tq::testing {
namespace {

// Fills the root lists of a project base, builds a name scope over it and checks what the scope
// finds, names and evaluates. Lists and initial values are stored first, because the scope takes
// its globals from the base as it stands when built. Elements passed to AddLocal are given up by
// the test as raw pointers. The current scope, the qualifying of names, the project base and the
// cycle finder are process-wide settings, installed by guard objects for one block. NameOf serves
// the comparisons and gives an empty string for null or an object without a name.
std::string NameOf(d_Object* o) {
  auto* n = dynamic_cast<TNamedObject*>(o);
  return n != nullptr ? n->NameText() : std::string();
}

TEST_F(PrjScopeTest, HoldsTheGlobalConstantsAndFunctions) {
  const TOID g = Constant("g");
  const TOID f = Store<TFunction>(db->FPL(), "f");
  Store<TConstant>(db->CCL(), "pkg.g");  // imported: not a global of the project
  TprjVarProc scope(db.get());
  // The single local is g: the function is kept apart from the variables, and the import does not
  // count.
  ASSERT_EQ(scope.Locals().size(), 1u);
  EXPECT_EQ(scope.Locals()[0]->Oid(), g);
  EXPECT_EQ(scope.Locals()[0]->Tag(), 0);
  ASSERT_NE(scope.FindName("g"), nullptr);
  EXPECT_EQ(scope.FindName("g")->Oid(), g);
  ASSERT_NE(scope.FindFunction("f"), nullptr);
  EXPECT_EQ(scope.FindFunction("f")->Oid(), f);
  // Variables and functions are looked up separately, so a function's name gives nothing here.
  EXPECT_EQ(scope.FindName("f"), nullptr);
  // Without a global mark every global counts for a new identifier.
  Owned<TConstant> again = MakeOwned<TConstant>(db.get());
  again->SetNameText("g");
  EXPECT_FALSE(scope.CheckNewIdentifier(again.get()));
  EXPECT_EQ(scope.Message(), "Идентификатор уже используется: g");

  // A null base is allowed and gives a scope without globals.
  TprjVarProc overPlain(nullptr);  // no project base: an empty scope
  EXPECT_TRUE(overPlain.Locals().empty());
}

TEST_F(PrjScopeTest, StaticScopesFindOnlyConstants) {
  struct Row {
    const char* name;
    d_Object* (*make)(d_Database*);
    bool foundWhenStatic;
  } rows[] = {
      {"c", [](d_Database* d) -> d_Object* { return new TConstant(d); }, true},
      {"p", [](d_Database* d) -> d_Object* { return new TParameter(d); }, false},
      {"s", [](d_Database* d) -> d_Object* { return new TState(d); }, false},
      {"i", [](d_Database* d) -> d_Object* { return new TInput(d); }, false},
      {"l", [](d_Database* d) -> d_Object* { return new TLVar(d); }, false},
  };
  TprjVarProc scope(db.get());
  for (const Row& r : rows) {
    auto* v = static_cast<TVariable*>(r.make(db.get()));
    v->SetNameText(r.name);
    v->SetTypeCode(1);
    v->Insert();
    // The element is handed over as a raw pointer and not deleted in this test.
    scope.AddLocal(v);
  }
  for (const Row& r : rows) {
    // The switch takes effect on the next look-up of the same scope. Finding the name in the
    // non-static state first proves that a later null comes from the switch, not from an absent
    // element.
    scope.SetStatic(false);
    EXPECT_NE(scope.FindName(r.name), nullptr) << r.name;
    scope.SetStatic(true);
    EXPECT_EQ(scope.FindName(r.name) != nullptr, r.foundWhenStatic) << r.name;
  }
  scope.SetStatic(false);
}

TEST_F(PrjScopeTest, StaticScopeSkipsALaterStateForAnEarlierConstant) {
  Constant("x");
  // The scope takes in the constant x when it is built, so the state of the same name added below
  // is the later entry.
  TprjVarProc scope(db.get());
  Owned<TState> s = MakeOwned<TState>(db.get());
  s->SetNameText("x");
  s->Insert();
  TState* state = s.release();
  scope.AddLocal(state);
  // The later entry hides the earlier one.
  EXPECT_EQ(scope.FindName("x"), state);
  // A static scope must not stop at the first match by name: the state is passed over and the
  // search goes on to the constant.
  scope.SetStatic(true);
  ASSERT_NE(scope.FindName("x"), nullptr);
  EXPECT_NE(dynamic_cast<TConstant*>(scope.FindName("x")), nullptr);
}

// A scope that answers for objects of other bases with a marker of its own.
class ExternalScope : public TprjVarProc {
 public:
  using TprjVarProc::TprjVarProc;
  // Records what it was asked for and returns the marker, so a test can tell a redirected answer
  // from the local itself.
  d_Object* GetExternalObject(d_Object* object) override {
    asked = object;
    return &marker;
  }
  // Stays null as long as the scope never asks for an external object.
  d_Object* asked = nullptr;
  d_ChStr marker{nullptr};
};

TEST_F(PrjScopeTest, InheritedVariablesOfAnotherBaseAreReachedThroughTheScope) {
  const std::string libPath = dir / "library.tqb";
  std::filesystem::copy_file(TQ_TEMPLATE_BASE, libPath, std::filesystem::copy_options::overwrite_existing);
  auto library = std::make_unique<TTQP>();
  library->Open(libPath);
  // Both conditions are needed: the variable belongs to another base and has a tag other than 0,
  // which marks it as inherited. Either one alone leaves the local itself as the answer.
  struct Row {
    bool otherBase;
    std::uint8_t tag;
    bool external;
  } rows[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.otherBase) + " " + std::to_string(r.tag));
    ExternalScope scope(db.get());
    Owned<TState> v = MakeOwned<TState>(r.otherBase ? static_cast<d_Database*>(library.get()) : db.get());
    v->SetNameText("v");
    v->Insert();
    v->SetTag(r.tag);
    // Ownership is released before AddLocal; raw stays usable for comparison while the scope
    // lives.
    TState* raw = v.release();
    scope.AddLocal(raw);
    d_Object* found = scope.FindName("v");
    EXPECT_EQ(found, r.external ? static_cast<d_Object*>(&scope.marker) : raw);
    EXPECT_EQ(scope.asked, r.external ? raw : nullptr);
  }
  // Scopes and their locals end with each pass of the loop, so no object of the library is left
  // when it is closed.
  library->CloseBase(false);
}

TEST_F(PrjScopeTest, TwoPartNamesGoThroughTheLibraryList) {
  // Two conditions must hold. A library entry must begin with the first part, in any case and only
  // before the "|"; then an import must have exactly the joined name. "pk" is too short for the
  // first, while {"PKG", "c"} passes it but finds no "PKG.c".
  struct Row {
    const char* entry;  // nullptr: no library-list entry
    std::vector<std::string> parts;
    const char* found;  // the name of what is found, nullptr for nothing
  } rows[] = {
      {"pkg|19.12.2026 10:00:00", {"pkg", "c"}, "pkg.c"},
      {"PKG|19.12.2026 10:00:00", {"pkg", "c"}, "pkg.c"},  // the entry in another case
      {"pkg|19.12.2026 10:00:00", {"PKG", "c"}, nullptr},  // the element's name is exact
      {"pkgLonger|19.12.2026", {"pkg", "c"}, "pkg.c"},     // only the beginning is compared
      {"pkg", {"pkg", "c"}, "pkg.c"},                      // an entry without "|"
      {"xpkg|19.12.2026", {"pkg", "c"}, nullptr},
      {"pk|19.12.2026", {"pkg", "c"}, nullptr},
      {"other|pkg", {"pkg", "c"}, nullptr},  // only the text before "|" counts
      {nullptr, {"pkg", "c"}, nullptr},
      {"pkg|19.12.2026", {"pkg", "f"}, "pkg.f"},  // an imported function
      {"pkg|19.12.2026", {"pkg", "d"}, nullptr},  // no such element
      {"pkg|19.12.2026", {"pkg", "K"}, nullptr},  // a class is no constant or function
      {"pkg|19.12.2026", {"pkg", "c", "x"}, nullptr},
      {"pkg|19.12.2026", {"pkg"}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry != nullptr ? r.entry : "(none)");
    // The rows share one base. Without emptying both lists an entry from an earlier row would let
    // the later rows that expect nothing succeed.
    db->LL()->RemoveAllNodes();
    db->CCL()->RemoveAllNodes();
    if (r.entry != nullptr) LibraryEntry(r.entry);
    // Imports are stored under their full name with the dot, which is what the two parts are
    // joined to.
    Store<TConstant>(db->CCL(), "pkg.c");
    Store<TFunction>(db->CCL(), "pkg.f");
    Store<TActiveDynObjectClass>(db->CCL(), "pkg.K");
    TprjVarProc scope(db.get());
    d_Object* o = scope.FindCompoundName(r.parts);
    if (r.found == nullptr) {
      EXPECT_EQ(o, nullptr) << NameOf(o);
      continue;
    }
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(NameOf(o), r.found);
    // The same pointer comes back, so callers may keep it while the scope lives. The count of one
    // shows that the second look-up loaded nothing.
    EXPECT_EQ(scope.FindCompoundName(r.parts), o);  // loaded once, kept by the scope
    EXPECT_EQ(scope.ExternalObjects().size(), 1u);
  }
}

// A call of an imported function holds the scope's copy of it while the call lives, and no longer.
TEST_F(PrjScopeTest, ACallOfAnImportedFunctionLeavesTheScopesCopyAlive) {
  LibraryEntry("pkg|19.12.2026 10:00:00");
  const TOID f = Store<TFunction>(db->CCL(), "pkg.f");
  Owned<TFunction> function = FetchSchemaAs<TFunction>(db.get(), f);
  function->SetResultType(1);
  function->Update();
  TprjVarProc scope(db.get());
  // Kept across the evaluation to see whether the call tree frees an object that belongs to the
  // scope.
  d_Object* held = scope.FindCompoundName({"pkg", "f"});
  ASSERT_NE(held, nullptr);
  // The value is of no interest; what matters is that the call is built and destroyed again.
  scope.EvaluateText("pkg.f() + 1");
  EXPECT_EQ(scope.FindCompoundName({"pkg", "f"}), held);
  // Equal addresses alone would not prove much, so the name is read through the old pointer as
  // well.
  EXPECT_EQ(NameOf(held), "pkg.f");
}

// A scope over no project base reads the imports of the environment's project base.
TEST_F(PrjScopeTest, TwoPartNamesOfAScopeOutsideTheProjectGoThroughTheEnvironmentsBase) {
  LibraryEntry("pkg|19.12.2026 10:00:00");
  Store<TConstant>(db->CCL(), "pkg.c");
  TideVarProc outside(nullptr);
  // With no project base installed there is no library list to search.
  EXPECT_EQ(outside.FindCompoundName({"pkg", "c"}), nullptr);
  SwitchScope<IdeBaseSwitch> installed(db.get());
  // The same scope object succeeds now, so the installed base is looked up at each call and the
  // earlier failure is not remembered.
  d_Object* found = outside.FindCompoundName({"pkg", "c"});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(NameOf(found), "pkg.c");
}

TEST_F(PrjScopeTest, TwoPartNamesParseAndEvaluate) {
  LibraryEntry("pkg|19.12.2026 10:00:00");
  const TOID c = Store<TConstant>(db->CCL(), "pkg.c");
  Owned<TConstant> k = FetchSchemaAs<TConstant>(db.get(), c);
  k->SetTypeCode(2);
  k->Update();
  // An import takes an initial value like a global constant does: 21, doubled below to 42.
  SetInit(c, "21");
  TprjVarProc scope(db.get());
  EXPECT_EQ(scope.EvaluateToText("pkg.c * 2"), "42");
  // No library entry begins with "other", so the text does not parse: the result is null and the
  // reason is in the message.
  EXPECT_EQ(scope.EvaluateText("other.c * 2"), nullptr);
  EXPECT_FALSE(scope.Message().empty());
}

TEST_F(PrjScopeTest, QualifiedGlobalNames) {
  const TOID c = Constant("c");
  const TOID f = Store<TFunction>(db->FPL(), "f");
  const TOID imported = Store<TConstant>(db->CCL(), "pkg.k");
  Owned<TActiveDynObjectClass> cls = NewClass("K");
  // A constant, but one in the list of a class, so it is no global and keeps its bare name even
  // while names are qualified.
  const TOID member = Store<TConstant>(cls->CL(), "m");
  const TOID param = Store<TParameter>(db->CNL(), "p");  // a parameter in the list is no constant
  // The prefix is the project's name, or "PROJECT" when that is empty. An import keeps its stored
  // name "pkg.k" and gets no second prefix.
  struct Row {
    const char* header;
    bool qualify;
    TOID id;
    const char* code;
  } rows[] = {
      {"Proj", true, c, "Proj.c"}, {"", true, c, "PROJECT.c"}, {"Proj", false, c, "c"},
      {"Proj", true, f, "Proj.f"}, {"Proj", false, f, "f"},    {"Proj", true, imported, "pkg.k"},
      {"Proj", true, member, "m"}, {"Proj", true, param, "p"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.header) + " " + r.code);
    SetProjectName(r.header);
    TprjVarProc scope(db.get());
    // Loaded from the base, not taken from the scope, so the scope has to recognise a global by
    // its identity and not by its pointer.
    Owned<d_Object> o = Own(db->LoadObject(r.id));
    // Filled only in the rows that qualify. Its destructor resets the setting at the end of each
    // pass, which the check after the loop confirms.
    std::optional<QualifyGlobalsScope> on;
    if (r.qualify) on.emplace(true);
    EXPECT_EQ(scope.GetCodeName(o.get()), r.code);
  }
  EXPECT_FALSE(TideVarProc::QualifyGlobals());
}

TEST_F(PrjScopeTest, QualifiedNamesInTheTextOfAnExpression) {
  const TOID a = Constant("a");
  const TOID b = Constant("b");
  SetInit(b, "a + 1");
  SetProjectName("Lib");
  TprjVarProc scope(db.get());
  Owned<TConstant> cb = FetchSchemaAs<TConstant>(db.get(), b);
  Owned<TExpression> init = TExpression::LoadOwned(db.get(), cb->InitOid());
  ASSERT_TRUE(init);
  // AsText asks the current scope for the names of variables, so one has to be installed before
  // the text is made.
  VarProcessorScope current(&scope);
  EXPECT_EQ(init->AsText(), "a+1");
  // The stored tree stays the same; only the way its reference to a is written changes, from "a+1"
  // to "Lib.a+1".
  QualifyGlobalsScope on;
  EXPECT_EQ(init->AsText(), "Lib.a+1");
  (void)a;
}

TEST_F(PrjScopeTest, EvaluateToText) {
  const TOID g = Constant("g", 2);
  SetInit(g, "4");
  // A null message means that the old text must survive, an empty one that some other text must
  // replace it, and anything else is compared as a beginning.
  struct Row {
    const char* text;
    const char* value;
    const char* message;  // nullptr: the message stays as it was
  } rows[] = {
      {"1+2", "3", nullptr},
      {"g * 2", "8", nullptr},
      {"", "", nullptr},
      {"   ", "", nullptr},
      {"1 +", "", ""},  // some parser message
      {"1 2", "", "Неверное выражение"},
      {"nothing + 1", "", "Неопределенный идентификатор: nothing"},
  };
  TprjVarProc scope(db.get());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Set anew for each row, so that a message left by the row before cannot pass for this one's.
    // Blank input gives an empty value but no message, and so the message is what tells it from an
    // error.
    scope.SetMessage("before");
    EXPECT_EQ(scope.EvaluateToText(r.text), r.value);
    if (r.message == nullptr)
      EXPECT_EQ(scope.Message(), "before");
    else if (*r.message == 0)
      EXPECT_NE(scope.Message(), "before");
    else
      EXPECT_EQ(scope.Message().rfind(r.message, 0), 0u) << scope.Message();
  }
  // Evaluation installs a scope for its own duration; afterwards the default one must be current
  // again, also after the rows that failed.
  EXPECT_EQ(TExpression::CurrentVarProcessor(), TExpression::DefaultVarProcessor());
}

// Constants defined by each other have no value; evaluation ends instead of recursing for ever.
TEST_F(PrjScopeTest, MutuallyDefinedConstantsHaveNoValue) {
  // The four constants are stored before the first initial value, because the text of a names b
  // and is parsed against the base as it is then.
  const TOID a = Constant("a");
  const TOID b = Constant("b");
  const TOID c = Constant("c");
  const TOID d = Constant("d", 2);
  SetInit(a, "b");
  SetInit(b, "a");
  SetInit(c, "c + 1");
  SetInit(d, "3");
  TprjVarProc scope(db.get());
  // Covers both entries into the loop of two, a sum that meets it from either side, and c, which
  // refers directly to itself.
  for (const char* text : {"a", "b", "a + b", "c"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scope.EvaluateText(text), nullptr);
  }
  // The guard is left clean: an evaluation afterwards gives its value.
  EXPECT_EQ(scope.EvaluateToText("d + 1"), "4");
  // Asks for the value directly, without a text to parse, and gets the same answer from the guard.
  EXPECT_EQ(scope.GetValue(scope.FindName("a")), nullptr);
}

TEST_F(PrjScopeTest, ValueChainsEndPastTheNestingLimit) {
  // Has to be larger than MaxValueNesting, or c0 would have a value.
  constexpr int kChain = 600;
  std::vector<TOID> ids;
  for (int i = 0; i < kChain; ++i) ids.push_back(Constant("c" + std::to_string(i), 2));
  // The end of the chain, c599, is 1. Each constant before it is one more than its successor, so
  // c_i has the value 600 - i.
  SetInit(ids.back(), "1");
  {
    // One scope serves for parsing all the texts: the names only have to exist, their values are
    // not needed yet.
    TprjVarProc scope(db.get());
    std::vector<TExpression*> keep;
    for (int i = kChain - 2; i >= 0; --i) {
      // c_i := c_(i+1) + 1, parsed with the scope that already holds every constant.
      std::string message;
      Owned<TExpression> root =
          Own(TExpression::ParseText("c" + std::to_string(i + 1) + " + 1", db.get(), message, &scope));
      ASSERT_TRUE(root) << message;
      if (OidIsNull(root->Oid())) root->Insert();
      Owned<TConstant> v = FetchSchemaAs<TConstant>(db.get(), ids[static_cast<std::size_t>(i)]);
      v->SetInitOid(root->Oid());
      v->Update();
    }
  }
  // A new scope, because the one above took in its constants before their initial values were
  // stored.
  TprjVarProc scope(db.get());
  const int limit = TideVarProc::MaxValueNesting;
  // Within the limit the whole chain is worked out.
  const int near = kChain - limit;
  EXPECT_EQ(scope.EvaluateToText("c" + std::to_string(near)), std::to_string(limit));
  EXPECT_EQ(scope.EvaluateText("c0"), nullptr);
}

TEST_F(PrjScopeTest, FormalParamsOfFunctionsAndProcedures) {
  const TOID f = Store<TFunction>(db->FPL(), "f");
  {
    // Changed through an object of its own and released before the scope is built, so the scope
    // reads the stored parameters.
    Owned<TFunction> fn = FetchSchemaAs<TFunction>(db.get(), f);
    Store<TFParam>(fn->Params(), "x");
    // Built by hand, since Store gives type code 1 to every variable and y is to have 2.
    Owned<TFParam> y = MakeOwned<TFParam>(db.get());
    y->SetNameText("y");
    y->SetTypeCode(2);
    y->Insert();
    fn->Params()->Append(y.get());
  }
  const TOID p = Store<TFunction>(db->FPL(), "proc");
  {
    Owned<TFunction> pr = FetchSchemaAs<TFunction>(db.get(), p);
    // A result type of 0 is what makes this a procedure.
    pr->SetResultType(0);
    pr->Update();
  }
  TprjVarProc scope(db.get());
  TFormalParamList params = scope.GetFormalParams(scope.FindFunction("f"));
  EXPECT_EQ(params.size(), 2u);
  // Procedures have no value, so asking for their parameters in an expression raises an error
  // instead of giving an empty list.
  try {
    scope.GetFormalParams(scope.FindFunction("proc"));
    ADD_FAILURE() << "no error for a procedure";
  } catch (const TExpError& e) {
    EXPECT_STREQ(e.what(), "Неверное выражение");
  }
  // The result type 1 set by Store reads back as double.
  EXPECT_EQ(scope.GetFunctionType(scope.FindFunction("f")), doubleET);
}

TEST_F(PrjScopeTest, FormalParametersHaveAnUnassignedValue) {
  TprjVarProc scope(db.get());
  // The parameter is neither stored nor added to the scope; its class alone decides the answer.
  Owned<TFParam> x = MakeOwned<TFParam>(db.get());
  x->SetNameText("x");
  ValuePtr v = scope.GetValue(x.get());
  ASSERT_NE(v, nullptr);
  // A value object of the unassigned type, as a default TtqValue has, and not null, which would
  // mean that there is no value.
  EXPECT_EQ(v->ValType(), TtqValue().ValType());
  Owned<TState> s = MakeOwned<TState>(db.get());
  EXPECT_EQ(scope.GetValue(s.get()), nullptr);  // no initial value
}

TEST_F(PrjScopeTest, CheckValueType) {
  const TOID g = Constant("g");
  TprjVarProc scope(db.get());
  // g has type code 1, a floating-point type: an integer fits it as well, a logical value or a
  // text does not.
  struct Row {
    const char* text;
    bool fits;
  } rows[] = {{"1", true}, {"2.5 * 3", true}, {"true", false}, {"\"text\"", false}};
  d_Object* var = scope.FindName("g");
  ASSERT_NE(var, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string message;
    Owned<TExpression> e = Own(TExpression::ParseText(r.text, db.get(), message, &scope));
    ASSERT_TRUE(e) << message;
    EXPECT_EQ(scope.CheckValueType(var, e.get()), r.fits);
    // The static form takes the scope as an argument and has to agree with the member function.
    EXPECT_EQ(TideVarProc::CheckValueInScope(var, e.get(), &scope), r.fits);
  }
  EXPECT_FALSE(scope.CheckValueType(nullptr, nullptr));
  (void)g;
}

TEST_F(PrjScopeTest, AppendStoredListTagsAndKeepsTheCursor) {
  Constant("a");
  Constant("b");
  Constant("c");
  // Neither the start nor the end of the list, so a walk that does not restore the cursor is seen.
  db->CNL()->Seek(2);
  std::vector<Owned<d_Object>> out;
  TideVarProc::AppendStoredList(db->CNL(), out, 5);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(NameOf(out[0].get()) + NameOf(out[1].get()) + NameOf(out[2].get()), "abc");
  for (const Owned<d_Object>& o : out) EXPECT_EQ(o->Tag(), 5);
  EXPECT_EQ(db->CNL()->Position(), 2);
}

TEST_F(PrjScopeTest, NewProjectNames) {
  // The names to collide with are spread over four lists: classes, constants, functions and TL.
  const TOID k = Store<TActiveDynObjectClass>(db->CL(), "K");
  Constant("c");
  Store<TFunction>(db->FPL(), "f");
  Store<TActiveDynObjectClass>(db->TL(), "old");
  Store<TConstant>(db->CCL(), "pkg");  // imported elements are not checked here
  struct Row {
    const char* name;
    bool accepted;
    const char* message;
  } rows[] = {
      {"fresh", true, ""},
      {"1x", false, "Неверный идентификатор: 1x"},
      {"K", false, "Идентификатор уже используется: K"},
      {"c", false, "Идентификатор уже используется: c"},
      {"f", false, "Идентификатор уже используется: f"},
      {"old", false, "Идентификатор уже используется: old"},
      {"k", true, ""},  // exact comparison
      {"pkg", true, ""},
      {"loop", true, ""},  // keywords are not tested here
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Owned<TConstant> fresh = MakeOwned<TConstant>(db.get());
    fresh->SetNameText(r.name);
    // Not empty, so an accepted name must clear the message and not merely leave it alone.
    std::string message = "before";
    EXPECT_EQ(TprjVarProc::CheckNewName(db.get(), fresh.get(), message), r.accepted);
    EXPECT_EQ(message, r.message);
  }
  // An element keeps its own name.
  Owned<TActiveDynObjectClass> self = FetchSchemaAs<TActiveDynObjectClass>(db.get(), k);
  // This copy has the same id as the listed K, so the entry found is the element itself and no
  // clash.
  std::string message;
  EXPECT_TRUE(TprjVarProc::CheckNewName(db.get(), self.get(), message));
}

// A loop finder that reports the formulas it was given and answers with a fixed path.
class RecordingFinder final : public FormulaCycleFinder {
 public:
  // Needs two formulas to report a loop. The path names the first owner again at its end, and that
  // is where the closing "a" of the expected message comes from.
  bool FindCycle(const std::vector<CycleFormula>& formulas, std::vector<d_Object*>& path) override {
    given = formulas;
    path.clear();
    if (formulas.size() < 2) return false;
    path = {formulas[0].owner, formulas[1].owner, formulas[0].owner};
    return true;
  }
  std::vector<Owned<d_Object>> CollectFunctionVars(d_Object* function) override {
    std::vector<Owned<d_Object>> out;
    // A new copy of the same stored variable on each call, so repeated calls give different
    // pointers with one id.
    if (function != nullptr) out.push_back(Own(function->Database()->LoadObject(used)));
    return out;
  }
  std::vector<CycleFormula> given;
  TOID used = NullOid;
};

TEST_F(PrjScopeTest, ConstantCyclesGoThroughTheInstalledFinder) {
  const TOID a = Constant("a");
  const TOID b = Constant("b");
  Constant("none");  // no initial value: no formula
  SetInit(a, "b");
  SetInit(b, "a");
  std::string message = "before";
  {
    // Without a finder the check throws. Returning false would claim that no cycle was found.
    SwitchScope<FormulaCycleFinderSwitch> none(nullptr);
    EXPECT_THROW(TprjVarProc::CheckConstantCycles(db.get(), message), TideException);
  }
  RecordingFinder finder;
  SwitchScope<FormulaCycleFinderSwitch> installed(&finder);
  EXPECT_TRUE(TprjVarProc::CheckConstantCycles(db.get(), message));
  EXPECT_EQ(message, "Начальные присваивания содержат цикл: a => b => a");
  ASSERT_EQ(finder.given.size(), 2u);
  // Each formula carries the id of its constant as target and the id of its initial value as
  // expression, in list order.
  EXPECT_EQ(finder.given[0].target, a);
  EXPECT_EQ(finder.given[1].target, b);
  Owned<TConstant> ca = FetchSchemaAs<TConstant>(db.get(), a);
  EXPECT_EQ(finder.given[0].expression, ca->InitOid());

  // RemoveAt counts from one, so this takes out b. One formula is left, the finder reports nothing
  // and the old message is cleared.
  db->CNL()->RemoveAt(2);
  EXPECT_FALSE(TprjVarProc::CheckConstantCycles(db.get(), message));
  EXPECT_EQ(message, "");
}

TEST_F(PrjScopeTest, FunctionVariablesComeThroughTheInstalledFinder) {
  const TOID g = Constant("g");
  Store<TFunction>(db->FPL(), "f");
  TprjVarProc scope(db.get());
  d_Object* f = scope.FindFunction("f");
  TtqExpList list;
  {
    // Unlike the cycle check, collecting without a finder raises nothing and leaves the list as it
    // was.
    SwitchScope<FormulaCycleFinderSwitch> none(nullptr);
    scope.CollectFunctionVars(f, list);
    EXPECT_TRUE(list.empty());
  }
  RecordingFinder finder;
  finder.used = g;
  SwitchScope<FormulaCycleFinderSwitch> installed(&finder);
  scope.CollectFunctionVars(f, list);
  // The finder loads a second copy of g here, so the doublet has to be noticed by its id and not
  // by its pointer.
  scope.CollectFunctionVars(f, list);  // the same variable is added once
  ASSERT_EQ(list.size(), 1u);
  auto* ref = dynamic_cast<TVarRef*>(list[0]);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->TargetOid(), g);
  Owned<TConstant> notFunction = MakeOwned<TConstant>(db.get());
  // The finder would return g for whatever object it is given, so the unchanged list shows that a
  // constant is turned away before it is asked.
  scope.CollectFunctionVars(notFunction.get(), list);
  EXPECT_EQ(list.size(), 1u);
}

// Root lists of a damaged base: ids of deleted records and objects of the wrong class are passed
// over by every operation of the scope, never followed into a crash.
TEST_F(PrjScopeTest, DamagedRootListsArePassedOver) {
  // The element is appended while it is stored and deleted afterwards, which leaves a node in the
  // list that names no record.
  auto dangling = [&](d_List* list) {
    Owned<TConstant> c = MakeOwned<TConstant>(db.get());
    c->SetNameText("gone");
    c->Insert();
    list->Append(c.get());
    c->Delete();
  };
  for (d_List* list : {db->CNL(), db->FPL(), db->LL(), db->CCL(), db->CL()}) dangling(list);
  Store<TActiveDynObjectClass>(db->CNL(), "K");  // a class among the constants
  Store<TConstant>(db->LL(), "pkg");             // a constant among the library entries
  Store<TConstant>(db->FPL(), "notFunction");
  const TOID c = Constant("c", 2);
  SetInit(c, "5");
  // Initial-value ids that name no expression: a class, and a record deleted since.
  const TOID k = Store<TActiveDynObjectClass>(db->CL(), "Other");
  // d1 has the id of a living class as its initial value, d2 that of a deleted tree. Both are
  // accepted when stored and only matter on evaluation.
  for (auto [name, init] : {std::pair<const char*, TOID>{"d1", k}, {"d2", DeletedTree()}}) {
    Owned<TConstant> d = FetchSchemaAs<TConstant>(db.get(), Constant(name));
    d->SetInitOid(init);
    d->Update();
  }

  TprjVarProc scope(db.get());
  // The sound constant works amid the damage: 5 + 1.
  EXPECT_EQ(scope.EvaluateToText("c + 1"), "6");
  EXPECT_EQ(scope.EvaluateText("d1"), nullptr);
  EXPECT_EQ(scope.EvaluateText("d2 + 1"), nullptr);
  EXPECT_EQ(scope.FindName("K"), nullptr);
  EXPECT_EQ(scope.FindFunction("notFunction"), nullptr);
  EXPECT_EQ(scope.FindCompoundName({"pkg", "c"}), nullptr);
  std::string message;
  Owned<TConstant> fresh = MakeOwned<TConstant>(db.get());
  fresh->SetNameText("gone");
  // The deleted records were called "gone", but their names cannot be read any more and so do not
  // block a new element.
  EXPECT_TRUE(TprjVarProc::CheckNewName(db.get(), fresh.get(), message)) << message;
  fresh->SetNameText("K");
  // The class K among the constants is not found by FindName, yet it occupies its name.
  EXPECT_FALSE(TprjVarProc::CheckNewName(db.get(), fresh.get(), message));
  RecordingFinder finder;
  SwitchScope<FormulaCycleFinderSwitch> installed(&finder);
  // The result is left unused; the formulas handed over are what is checked. Those of c, d1 and d2
  // make three, while the dangling node and the class K give none.
  TprjVarProc::CheckConstantCycles(db.get(), message);
  // The constants with an initial-value id, in list order: what those ids name is the finder's to
  // read.
  ASSERT_EQ(finder.given.size(), 3u);
  EXPECT_EQ(finder.given[0].target, c);
}

}  // namespace
}  // namespace tq::testing
