// The display line of every kind of stored element.
#include <gtest/gtest.h>

#include <tq/translate/element_text.h>

#include "support/statement_fixture.h"

namespace tq::testing {
namespace {

// Stores elements of many kinds in the fixture's base and compares the display line that
// TTreeObj::GetElementText builds for them. The helpers insert an element before its id is used,
// because TextOf reloads the stored record and ignores the object in hand. Tree parses an
// expression in the fixture's scope and returns an id that can be hung on an equation or an
// initial value. The later tests change the current name scope or a parameter's comment and check
// which part of the line follows.
class ElementText : public StatementFixture {
 public:
  template <class T>
  Owned<T> Stored(const std::string& name) {
    Owned<T> o = MakeOwned<T>(db.get());
    o->SetNameText(name);
    o->Insert();
    return o;
  }
  // A function with formal parameters (name, mode, type code) and a result code.
  Owned<TFunction> NewFunction(const std::string& name, std::uint16_t result,
                               const std::vector<std::tuple<std::string, int, int>>& params, bool external = false) {
    Owned<TFunction> fn = MakeOwned<TFunction>(db.get());
    fn->SetNameText(name);
    // Result code 0 makes the header a procedure with no return part. Otherwise the code names the
    // returned type: 1 is double, 2 integer and 9 vector.
    fn->SetResultType(result);
    if (external) fn->SetAttribute(static_cast<std::int32_t>(TFunction::ExternalMark));
    fn->Insert();
    for (const auto& [pname, mode, code] : params) {
      // The object is released at the end of each pass, so the parameter is inserted before it
      // joins the list, which the tests read back by element id.
      Owned<TFParam> prm = MakeOwned<TFParam>(db.get());
      prm->SetNameText(pname);
      // Mode 0 is written as in, 1 as out and 2 as in out.
      prm->SetMode(static_cast<std::uint8_t>(mode));
      prm->SetTypeCode(static_cast<std::uint16_t>(code));
      prm->Insert();
      fn->Params()->Append(prm.get());
    }
    return fn;
  }
  TOID Tree(const std::string& text) {
    std::string msg;
    Owned<TExpression> e = Own(TExpression::ParseText(text, db.get(), msg, scope.get()));
    EXPECT_TRUE(e) << msg;
    // A text that fails to parse is recorded as a failure without stopping the test, so the caller
    // gets a null id instead of a dereferenced null.
    if (!e) return NullOid;
    // An expression that already has an id is stored and must not be inserted a second time.
    if (OidIsNull(e->Oid())) e->Insert();
    return e->Oid();
  }
  // The element as the tree holds it: loaded afresh by its id.
  std::string TextOf(TOID id) {
    Owned<d_Object> o = Own(db->LoadObject(id));
    return TTreeObj::GetElementText(o.get());
  }
};

TEST_F(ElementText, Table) {
  Owned<TFunction> proc = NewFunction("p", 0, {});
  Owned<TFunction> ext = NewFunction("pe", 0, {}, true);
  Owned<TFunction> two = NewFunction("f", 1, {{"a", 0, 1}, {"b", 0, 1}});
  Owned<TFunction> modes = NewFunction("g", 2, {{"i", 0, 2}, {"o", 1, 1}, {"io", 2, 5}}, true);
  Owned<TFunction> one = NewFunction("h", 9, {{"x", 2, 1}});
  Owned<TFParam> inout = MakeOwned<TFParam>(db.get());
  inout->SetNameText("x");
  inout->SetTypeCode(1);
  inout->SetMode(2);
  inout->Insert();
  Owned<TFParam> outp = MakeOwned<TFParam>(db.get());
  outp->SetNameText("r");
  outp->SetTypeCode(2);
  outp->SetMode(1);
  outp->Insert();
  Owned<TLink> link = Stored<TLink>("L1");
  Owned<TBehavChart> chart = MakeOwned<TBehavChart>(db.get());
  chart->Insert();
  Owned<TEquationsSet> equations = MakeOwned<TEquationsSet>(db.get());
  equations->Insert();
  Owned<TBChartNode> node = Stored<TBChartNode>("S1");
  Owned<TActiveDynObjectClass> cls = Stored<TActiveDynObjectClass>("Cls");
  Owned<TEquation> eq = Stored<TEquation>("");
  eq->SetLeftOid(Tree("x"));
  eq->SetRightOid(Tree("y + 1"));
  // The sides were set after the insertion, so without this the reload in TextOf would not see
  // them.
  eq->Update();
  Owned<TAParameter> actual = MakeOwned<TAParameter>(db.get());
  actual->Insert();
  // The conditional's display line is its header alone: the nested y := 2 and the end if do not
  // appear in it.
  ASSERT_TRUE(Parse("x := y;\r\nif x > 1 then\r\n  y := 2;\r\nend if;"));
  struct Row {
    TOID id;
    const char* text;
  } rows[] = {
      {proc->Oid(), "procedure p;"},
      {ext->Oid(), "procedure pe external;"},
      {two->Oid(), "function f(in a: double; in b: double) return double;"},
      {modes->Oid(), "function g(in i: integer; out o: double; in out io: boolean) return integer external;"},
      {one->Oid(), "function h(in out x: double) return vector;"},
      {inout->Oid(), "in out x: double;"},
      {outp->Oid(), "out r: integer;"},
      {fin->Oid(), "in fin: double;"},
      {x->Oid(), "x: double;"},
      {prm->Oid(), "prm: double;"},
      {link->Oid(), "связь L1"},
      {chart->Oid(), "Карта поведения"},
      {equations->Oid(), "Уравнения"},
      {node->Oid(), "S1"},
      {cls->Oid(), "Cls"},
      {eq->Oid(), "x = y+1"},
      {list->GetOIDAt(1), "x:=y;"},
      {list->GetOIDAt(2), "if x>1 then"},
      {actual->Oid(), "???"},
  };
  for (const Row& r : rows) EXPECT_EQ(TextOf(r.id), r.text) << r.text;
  EXPECT_EQ(TTreeObj::GetElementText(nullptr), "");
  // An object of another kind than the schema's.
  Owned<d_ChStr> str = MakeOwned<d_ChStr>(db.get());
  str->SetValue("x");
  EXPECT_EQ(TTreeObj::GetElementText(str.get()), "???");
}

// A scope that names every variable with a prefix, as a qualifying scope would.
class PrefixScope : public TideVarProc {
 public:
  using TideVarProc::TideVarProc;
  std::string GetCodeName(d_Object* object) override { return "P." + TideVarProc::GetCodeName(object); }
};

TEST_F(ElementText, ValuesAreWrittenAsTheCurrentScopeSeesThem) {
  x->SetInitOid(Tree("y * 2"));
  x->Update();
  // Without a scope of the environment: the project's names, never bare ids.
  EXPECT_EQ(TextOf(x->Oid()), "x: double := y*2;");
  PrefixScope prefix(db.get());
  // Makes the prefixing scope current until the end of the test.
  VarProcessorScope current(&prefix);
  // Only names inside the expression pass through the current scope: y becomes P.y, while the
  // declared variable's own name stays x.
  EXPECT_EQ(TextOf(x->Oid()), "x: double := P.y*2;");
}

TEST_F(ElementText, AParameterCommentStaysOutOfTheHeader) {
  Owned<TFunction> fn = NewFunction("f", 1, {{"a", 0, 1}, {"b", 1, 2}});
  for (std::int32_t at = 1; at <= 2; ++at) {
    Owned<TFParam> prm = At<TFParam>(fn->Params(), at);
    prm->Comment()->Lines() = TtqStringList(TStrings{"the gain"});
    prm->Update();
  }
  // A comment marked by two dashes runs to the end of its line, so it can follow a single
  // parameter but would swallow the rest of a one-line header.
  EXPECT_EQ(TextOf(fn->Params()->GetOIDAt(1)), "in a: double; -- the gain");
  EXPECT_EQ(TextOf(fn->Oid()), "function f(in a: double; out b: integer) return double;");
}

}  // namespace
}  // namespace tq::testing
