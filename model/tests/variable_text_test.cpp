// Declaration texts of variables, type texts and activity texts.
#include <gtest/gtest.h>

#include <tq/lang/typedef.h>
#include <tq/model/class_records.h>
#include <tq/model/schema_database.h>

#include "ide_var_fixture.h"

namespace tq::testing {
namespace {

using VariableTextTest = IdeVarTest;

// Each declaration is parsed, stored and written back as text in one fixed form: "k : INTEGER := 2
// * 3;" comes back as "k: integer := 2*3;". Spaces and the case of type words are not kept, and of
// a longer comment only the first line is shown.
TEST_F(VariableTextTest, DeclarationTexts) {
  // The rows use n and y in values and sizes, so both must exist before the loop, and no row may
  // declare either name.
  AddVar<TConstant>("n", 2);
  AddVar<TState>("y", 2);
  struct Row {
    const char* declaration;
    const ClassInfo* cls;
    TStrings comment;
    const char* text;
  };
  const ClassInfo* state = &TState::StaticClass();
  const Row rows[] = {
      {"x : double := 1;", state, {"note", "second line"}, "x: double := 1; -- note"},
      {"x : double;", state, {}, "x: double;"},
      {"k : INTEGER := 2 * 3;", &TParameter::StaticClass(), {}, "k: integer := 2*3;"},
      {"b : boolean := TRUE;", state, {}, "b: boolean := true;"},
      {"t : string := \"ab\";", state, {"text"}, "t: string := \"ab\"; -- text"},
      {"c : char;", state, {}, "c: char;"},
      {"q : byte;", state, {}, "q: byte;"},
      {"h : short;", state, {}, "h: short;"},
      {"v : vector[3];", state, {}, "v: vector[3];"},
      {"v : vector;", state, {}, "v: vector;"},
      {"m : matrix[2, 4];", state, {}, "m: matrix[2,4];"},
      {"m : matrix;", state, {}, "m: matrix;"},
      {"w : vector[y + 1];", &TLVar::StaticClass(), {}, "w: vector[y+1];"},
      {"e : (red, green);", state, {}, "e: (red,green);"},
      {"s : signal;", state, {}, "s: signal;"},
      {"s : signal(p1: double; p2: integer);", &TOutput::StaticClass(), {}, "s: signal (p1: double; p2: integer);"},
      {"s : signal(p: vector[2]);", state, {}, "s: signal (p: vector[2]);"},
      {"d : double := y + n;", state, {}, "d: double := y+n;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.declaration);
    TVariable* v = Declare(r.declaration, *r.cls);
    ASSERT_NE(v, nullptr);
    // The comment is not part of the parsed text, so it is attached after the declaration and
    // before a text is asked for.
    if (!r.comment.empty()) SetComment(v, r.comment);
    EXPECT_EQ(TextOfVar(v), r.text);
    // The variable's own text and the text of the stored variable agree.
    Owned<TideVar> fresh = FetchSchemaAs<TideVar>(db.get(), v->Oid());
    EXPECT_EQ(fresh->AsText(), r.text);
    // Names such as x, v, m and s come up in several rows, so each variable is dropped before the
    // next declaration.
    Forget(v);
  }
}

TEST_F(VariableTextTest, ValueThatDoesNotLoadAndVariablesThatAreNot) {
  TVariable* x = Declare("x : double := 1;");
  const TOID value = x->InitOid();
  // x still holds the id of the deleted value. The text shows "?" in its place, so a lost value
  // can be told from a variable that has none.
  TExpression::DeleteStored(db.get(), value);
  EXPECT_EQ(TextOfVar(x), "x: double := ?;");
  // Another kind of record where the value should be.
  x->SetInitOid(Text("not a tree"));
  x->Update();
  EXPECT_EQ(TextOfVar(x), "x: double := ?;");
  // Not a variable at all, nothing, nil: no text and no exception.
  Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(db.get());
  cls->SetNameText("C");
  cls->Insert();
  // In memory this is a variable, but its id leads to the record of a class. The empty text shows
  // that the stored record decides, not the type of the object passed in.
  Owned<TVariable> impostor = MakeOwned<TVariable>(db.get());
  impostor->SetOid(cls->Oid());
  EXPECT_EQ(TidePhaseVar::GetVarText(impostor.get()), "");
  EXPECT_EQ(TidePhaseVar::GetVarText(nullptr), "");
  // A variable not stored yet is written from the object itself.
  Owned<TParameter> fresh = MakeOwned<TParameter>(db.get());
  fresh->SetNameText("p");
  fresh->SetTypeCode(5);
  EXPECT_EQ(TidePhaseVar::GetVarText(fresh.get()), "p: boolean;");
}

TEST_F(VariableTextTest, TypeTexts) {
  struct Row {
    int code;
    const char* text;
  } rows[] = {{1, "double"}, {2, "integer"}, {3, "byte"},   {4, "short"},   {5, "boolean"}, {6, "string"},
              {7, "char"},   {8, "()"},      {9, "vector"}, {10, "matrix"}, {11, "signal"}, {12, ""},
              {13, "?"},     {0, "?"},       {14, "?"},     {-1, "?"}};
  // Without a definition, a vector, matrix or signal is written as its bare word and an
  // enumeration as empty brackets. Code 12 gives an empty text, while codes outside 1 to 12 give
  // "?".
  for (const Row& r : rows) EXPECT_EQ(TideVar::GetTypeText(r.code, nullptr), r.text) << r.code;
  TypeDefPtr vector3 = MakeTypeDef(db.get(), vectorET, 3, 1);
  EXPECT_EQ(TideVar::GetTypeText(9, vector3.get()), "vector[3]");
  // One size of 0 is enough to drop the brackets: with 2 rows and 0 columns the text is "matrix",
  // not "matrix[2,0]".
  TypeDefPtr open = MakeTypeDef(db.get(), matrixET, 2, 0);
  EXPECT_EQ(TideVar::GetTypeText(10, open.get()), "matrix");
  TypeDefPtr matrix = MakeTypeDef(db.get(), matrixET, 2, 5);
  EXPECT_EQ(TideVar::GetTypeText(10, matrix.get()), "matrix[2,5]");
  // A definition without parameters leaves the signal bare.
  TypeDefPtr signal = MakeTypeDef(db.get(), signalET);
  EXPECT_EQ(TideVar::GetTypeText(11, signal.get()), "signal");
}

TEST_F(VariableTextTest, SignalWhoseParameterIsASignalAgainIsWrittenOnce) {
  // A damaged base: the parameter's type names the signal's own definition.
  TVariable* s = Declare("s : signal(p: double);");
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db.get());
  memo->SetOid(s->TypeDefOid());
  memo->Load();
  const TTypeDefRecord def = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
  ASSERT_EQ(def.members.size(), 1u);
  Owned<TSParam> p = FetchSchemaAs<TSParam>(db.get(), def.members[0]);
  // Code 11 together with the signal's own definition closes a circle: s has p, whose type has p
  // again. Writing it out in full would have no end, so the inner signal is expected as its bare
  // word.
  p->SetTypeCode(11);
  p->SetTypeDefOid(s->TypeDefOid());
  p->Update();
  EXPECT_EQ(TextOfVar(s), "s: signal (p: signal);");
}

// Builds classes and activities directly as records and hands back their ids. The tests fetch them
// again, so what they see has been through the store.
class ActivityTextTest : public IdeVarTest {
 protected:
  TOID NewClass(const std::string& name, const std::string& options = "CEGI") {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(db.get());
    cls->SetNameText(name);
    cls->SetKindCode(options);
    cls->Insert();
    return cls->Oid();
  }
  // An activity of the class with the actual parameters (what each sets, its value tree).
  TOID NewActivity(const std::string& name, TOID cls, const std::vector<std::pair<TOID, TOID>>& params) {
    Owned<TtqActiveDynObject> a = MakeOwned<TtqActiveDynObject>(db.get());
    a->SetNameText(name);
    a->ClassRef()->SetTarget(cls);
    a->Insert();
    // Parameters are appended in the order given, and the texts list them in that order, as in
    // "Cls(p=1,q=2)". NullOid may be passed as a target or value to build an incomplete activity.
    for (const auto& [target, value] : params) {
      Owned<TAParameter> ap = MakeOwned<TAParameter>(db.get());
      ap->Parameter()->SetTarget(target);
      ap->SetValueOid(value);
      ap->Insert();
      a->ActualParams()->Append(ap.get());
    }
    return a->Oid();
  }
  std::string TextOfActivity(TOID id) { return FetchSchemaAs<TtqActiveDynObject>(db.get(), id)->AsText(); }
};

TEST_F(ActivityTextTest, Texts) {
  const TOID cls = NewClass("Cls");
  const TOID p = AddVar<TParameter>("p", 1)->Oid();
  const TOID q = AddVar<TParameter>("q", 2)->Oid();
  // The id is kept after its record is deleted, which gives a value that is named but cannot be
  // loaded.
  const TOID gone = Literal("9");
  TExpression::DeleteStored(db.get(), gone);
  struct Row {
    const char* name;
    TOID cls;
    std::vector<std::pair<TOID, TOID>> params;
    const char* text;
  };
  // An empty name drops the "a: " part, and an activity without parameters has no brackets. A bad
  // parameter spoils just its own side of the "=", but without a usable class the whole text is
  // "?", even when the activity has a name.
  const Row rows[] = {
      {"a", cls, {{p, Literal("1")}}, "a: Cls(p=1)"},
      {"", cls, {}, "Cls"},
      {"a", cls, {}, "a: Cls"},
      {"", cls, {{p, Literal("1")}, {q, Literal("2")}}, "Cls(p=1,q=2)"},
      // What it sets is no variable, or its value does not load.
      {"", cls, {{Text("other"), Literal("3")}, {p, gone}}, "Cls(?=3,p=?)"},
      {"a", NullOid, {}, "?"},
      {"a", p, {}, "?"},  // a named object that is no class
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TextOfActivity(NewActivity(r.name, r.cls, r.params)), r.text);
  }
  // A class reference that names nothing stored.
  const TOID deleted = NewClass("Old");
  // The activity must be made while the class exists, so that deleting the class afterwards leaves
  // a reference to nothing.
  const TOID a = NewActivity("a", deleted, {});
  db->DeleteUserObject(deleted);
  EXPECT_EQ(TextOfActivity(a), "?");
}

TEST_F(ActivityTextTest, ClassTestsAndParameterCheck) {
  // The place of a letter in the options counts. First comes H for hybrid or C for continuous; a C
  // in second place after a blank makes a composite block diagram. So "CEGI" is continuous, " CGI"
  // is composite, and " EGI" is none of the three.
  struct Row {
    const char* options;
    bool hybrid, continuous, compositeBlock;
  } rows[] = {{"HEGI", true, false, false},
              {"CEGI", false, true, false},
              {" CGI", false, false, true},
              {" EGI", false, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options);
    Owned<TtqActiveDynObject> a = TtqActiveDynObject::CreateForClassOID(db.get(), NewClass("K", r.options));
    ASSERT_TRUE(OidIsAssigned(a->Oid()));
    Owned<TtqActiveDynObject> stored = FetchSchemaAs<TtqActiveDynObject>(db.get(), a->Oid());
    EXPECT_EQ(stored->IsHybrid(), r.hybrid);
    EXPECT_EQ(stored->IsContinuous(), r.continuous);
    EXPECT_EQ(stored->IsCompositeBlockDiagram(), r.compositeBlock);
    // An activity without parameters passes, as there is nothing in it to fail.
    EXPECT_TRUE(stored->CheckParams());
  }
  Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), NewClass("Cls"));
  Owned<TtqActiveDynObject> made = TtqActiveDynObject::CreateForClass(cls.get());
  EXPECT_EQ(made->ClassRef()->GetTarget(), cls->Oid());
  EXPECT_EQ(TextOfActivity(made->Oid()), "Cls");

  const TOID p = AddVar<TParameter>("p", 1)->Oid();
  TState* dropped = AddVar<TState>("dropped", 1);
  // The tree has to be built while the variable exists. After the deletion it is a value whose
  // name leads nowhere, unlike gone below, which has no tree to load.
  const TOID broken = Tree("dropped + 1");
  db->DeleteUserObject(dropped->Oid());
  const TOID gone = Literal("9");
  TExpression::DeleteStored(db.get(), gone);
  struct Params {
    const char* what;
    TOID cls;
    std::vector<std::pair<TOID, TOID>> params;
    bool passes;
  } cases[] = {
      {"sound", cls->Oid(), {{p, Literal("1")}}, true},
      {"no class", NullOid, {}, false},
      {"names no class", p, {}, false},
      {"sets no variable", cls->Oid(), {{Text("other"), Literal("1")}}, false},
      {"sets nothing", cls->Oid(), {{NullOid, Literal("1")}}, false},
      {"no value", cls->Oid(), {{p, NullOid}}, false},
      {"a value that does not load", cls->Oid(), {{p, gone}}, false},
      {"a value that fails its check", cls->Oid(), {{p, broken}}, false},
  };
  for (const Params& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TtqActiveDynObject> a = FetchSchemaAs<TtqActiveDynObject>(db.get(), NewActivity("a", c.cls, c.params));
    EXPECT_EQ(a->CheckParams(), c.passes);
  }
  // A null class gives no activity at all, so callers must test the result before using it.
  EXPECT_EQ(TtqActiveDynObject::CreateForClass(nullptr), nullptr);
}

}  // namespace
}  // namespace tq::testing
