// What each construct of a text becomes in the base, read through the model API: the project's
// header, package constants and functions, classes with their option letters, bits, owners and
// lists, superclasses, variables with kind letters, types and values, port layouts, instances with
// their actual values, port records and layouts, links and the model instance.
#include "tqlc_fixture.h"

#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/model/default_scope.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model_class.h>
#include <tq/model/option_letters.h>
#include <tq/model/variables.h>

namespace tq::tqlc::testing {
namespace {

// Helpers over db that the tests below share. They read a finished base, so a text has to be built
// with ASSERT_BUILDS, or compiled and then opened with Open(), before the first call.
class Acceptance : public TqlcTest {
 protected:
  std::string Options(const std::string& name) { return Get<TtqADOClass>(ClassId(name))->GetOptions(); }
  std::string ValueText(TOID id) {
    DefaultProjectScope scope(db.get());
    Owned<TExpression> e = TExpression::LoadOwned(db.get(), id);
    return e ? e->AsText() : std::string("<none>");
  }
  // The variable of a class's list by name.
  Owned<TVariable> Var(d_List* list, const std::string& name) {
    // List positions run from 1 up to and including Count(). The first variable with the name
    // wins, and the caller owns the returned object.
    for (std::int32_t p = 1; p <= list->Count(); ++p) {
      Owned<TVariable> v = At<TVariable>(list, p);
      if (v->NameText() == name) return v;
    }
    // ADD_FAILURE marks the test as failed without leaving it, so the null below still reaches the
    // caller. VariablesOfEveryRole asserts on the result before reading its fields.
    ADD_FAILURE() << "no variable " << name;
    return nullptr;
  }
};

TEST_F(Acceptance, OptionLettersFollowWhatTheTextSays) {
  // The classes differ in one or two traits, so that a wrong letter points at a single rule: Plain
  // is the bare case, Framed adds a rectangle, Diagram adds an instance and an empty equation
  // block, and the last two inherit.
  ASSERT_BUILDS(R"(package p is
continuous class Plain is
end Plain;
hybrid class Chart is
  bchart {
  };
end Chart;
private continuous class Hidden is
end Hidden;
public continuous class Shown is
  input u: double;
end Shown;
continuous class Framed is
    pragma class(Framed) rectangle Top=1,Left=1,Height=9,Width=9;
end Framed;
continuous class Diagram is
  static a: Plain;
  equations {
    unknown ;
  };
end Diagram;
continuous class Holder is
  local continuous class L1 is
  end L1;
  hybrid class L2 is
  end L2;
end Holder;
continuous class Heir extends Framed is
end Heir;
continuous class OfDiagram extends Diagram is
end OfDiagram;
end p;
)",
                false);
  // Strings are seven letters long, blanks included. The first is C for continuous, H for hybrid
  // or blank for a block diagram; the second turns from E to C when the class holds an instance;
  // the fourth is O for an open class; the seventh is R or P for a written private or public. Heir
  // has no rectangle of its own and takes its O from Framed, as OfDiagram takes its blank from
  // Diagram. Holder keeps E, since local classes are not instances.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Plain", "CEGI   "}, {"Chart", "HEGI   "},     {"Hidden", "CEGI  R"},
      {"Shown", "CEGO  P"}, {"Framed", "CEGO   "},    {"Diagram", " CGI   "},
      {"Heir", "CEGO   "},  {"OfDiagram", " CGI   "}, {"Holder", "CEGI   "},
  };
  for (const auto& [name, options] : expected) EXPECT_EQ(Options(name), options) << name;
  Owned<TActiveDynObjectClass> holder = Class("Holder");
  // Asserted first, because the loop reads positions 1 and 2. The classes stand in text order, and
  // their third letter is L where package classes have G. With these two in the package list as
  // well, the count at the end would be 11 and not 9.
  ASSERT_EQ(holder->LocalClasses()->Count(), 2);
  for (std::int32_t p = 1; p <= 2; ++p) {
    Owned<TtqADOClass> local = Get<TtqADOClass>(holder->LocalClasses()->GetOIDAt(p));
    EXPECT_EQ(local->GetOptions(), p == 1 ? "CELI   " : "HELI   ");
    EXPECT_EQ(local->Owner()->GetTarget(), holder->Oid());
  }
  // A class with a superclass holds its letters as its own; one without does not need to.
  EXPECT_NE(Class("Heir")->Attribute() & options::OwnOptionsBit, 0);
  EXPECT_EQ(Class("Plain")->Attribute() & options::OwnOptionsBit, 0);
  EXPECT_EQ(Class("Heir")->Reference()->GetTarget(), ClassId("Framed"));
  // An open class holds a block layout; an isolated one none.
  EXPECT_TRUE(OidIsAssigned(Class("Shown")->LayoutOid()));
  EXPECT_FALSE(OidIsAssigned(Class("Plain")->LayoutOid()));
  // Local classes are in their enclosing class's list only.
  EXPECT_EQ(db->CL()->Count(), 9);
}

TEST_F(Acceptance, TheLetterRuleOfBlockDiagramsNeedsAnEmptyEquationBlock) {
  // A composite class with an equation of its own is continuous, one with none a block diagram.
  ASSERT_BUILDS(
      "package p is\ncontinuous class A is\n  output y: double;\n  equations {\n    y = 1;\n    unknown y;\n"
      "  };\nend A;\ncontinuous class C is\n  x: double;\n  static a: A;\n  equations {\n    x = a.y;\n"
      "    unknown x;\n  };\nend C;\ncontinuous class D is\n  static a: A;\n  equations {\n    unknown ;\n  };\n"
      "end D;\nend p;\n");
  // C and D both hold an instance of A, which gives the second C. They differ in the first letter
  // alone: C has the equation x = a.y, while the block of D names neither equation nor unknown.
  EXPECT_EQ(Options("C"), "CCGI   ");
  EXPECT_EQ(Options("D"), " CGI   ");
}

TEST_F(Acceptance, HeaderConstantsAndFunctionsOfThePackage) {
  // The text uses names ahead of their declarations: A needs B, and f calls g. Both must resolve,
  // and the lists must still follow the order of the text.
  ASSERT_BUILDS(R"(package p is
-- Проект «Тест»
  constant A: integer := B + 1;
  private constant B: integer := 2;
  constant X, Y: double := A*2; -- shared comment
  function f(in a: double) return double is
  begin
    return g(a) + A;
  end f;
  public function g(in a: double) return double is
  begin
    return a;
  end g;
  procedure h(in a: double; out b: double) is
  begin
    b := f(a);
  end h;
end p;
)");
  // The project name comes from the comment under the package line, not from the package name p.
  // The Cyrillic letters and quotes must come back unchanged.
  EXPECT_EQ(db->PrjH()->Name()->Value(), "Проект «Тест»");
  // Three declarations give four records, as "X, Y" declares two constants at once.
  ASSERT_EQ(db->CNL()->Count(), 4);
  struct ConstantRow {
    std::string name, kind, value;
    int type;
  };
  // The value is the expression as text, with its spaces dropped and nothing computed: A holds
  // "B+1", not 3. Type 2 is integer and 1 is double. The R in the seventh place of B comes from
  // private.
  const std::vector<ConstantRow> rows = {
      {"A", "GN     ", "B+1", 2}, {"B", "GN    R", "2", 2}, {"X", "GN     ", "A*2", 1}, {"Y", "GN     ", "A*2", 1}};
  std::vector<TOID> values;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The rows count from 0 and the list from 1, hence i + 1.
    Owned<TConstant> c = At<TConstant>(db->CNL(), static_cast<std::int32_t>(i + 1));
    ASSERT_TRUE(c) << rows[i].name;
    EXPECT_EQ(c->NameText(), rows[i].name);
    EXPECT_EQ(c->KindCode(), rows[i].kind);
    EXPECT_EQ(c->TypeCode(), rows[i].type);
    EXPECT_EQ(ValueText(c->InitOid()), rows[i].value);
    // The comment stands after the declaration of X and Y and goes to both of them, which are rows
    // 2 and 3. A and B must have an empty comment.
    EXPECT_EQ(c->Comment()->Lines(), TtqStringList(i >= 2 ? TStrings{"shared comment"} : TStrings{}));
    // The ids are kept so that the values of X and Y can be told apart after the loop. Their texts
    // are equal, so comparing texts would not show whether they share a record.
    values.push_back(c->InitOid());
  }
  // Each name of a declaration has its own copy of the value.
  EXPECT_NE(values[2], values[3]);
  ASSERT_EQ(db->FPL()->Count(), 3);
  Owned<TFunction> f = At<TFunction>(db->FPL(), 1);
  Owned<TFunction> g = At<TFunction>(db->FPL(), 2);
  EXPECT_EQ(f->NameText(), "f");
  // Result types use the codes of the constants above, so 1 is double. The procedure h has no
  // result and gives 0 further down.
  EXPECT_EQ(f->ResultType(), 1);
  EXPECT_EQ(f->Params()->Count(), 1);
  EXPECT_EQ(f->Body()->Count(), 1);
  EXPECT_EQ(f->KindCode(), "L      ");
  // Public puts P in the seventh place; f, declared without a word, leaves it blank.
  EXPECT_EQ(g->KindCode(), "L     P");
  Owned<TFunction> h = At<TFunction>(db->FPL(), 3);
  EXPECT_EQ(h->ResultType(), 0);
  EXPECT_EQ(h->Params()->Count(), 2);
  EXPECT_EQ(h->Attribute(), 0);  // compiled
}

TEST_F(Acceptance, VariablesOfEveryRole) {
  // One declaration for each role, with types that do and do not need a definition record, values
  // present and absent, and comments both on the line and below it.
  ASSERT_BUILDS(R"(package p is
continuous class V is
  parameter k: double := 1.5; -- one line
  input u: integer;
    pragma input(u) position side=Bottom,disp=-0.5;
    pragma input(u) name point X=4,Y=-5;
  output y, z: vector[2];
  s: (off, on) := on;
    -- first
    -- second
  constant c: matrix[2,2] := [1,0;0,1];
end V;
end p;
)");
  Owned<TActiveDynObjectClass> v = Class("V");
  struct Row {
    d_List* list;
    std::string name, kind, value;
    int type;
    bool typeDef;
  };
  // The second kind letter follows the role: P, I, O, V and N for parameter, input, output,
  // variable and constant. Without a visibility word, the parameter and ports get P in the seventh
  // place, while the variable and constant get R. The enumeration, vector and matrix, types 8, 9
  // and 10, have a type definition record; double and integer have none. The matrix is written
  // back with a space after the semicolon.
  const std::vector<Row> rows = {
      {v->PL(), "k", "AP    P", "1.5", 1, false},   {v->IL(), "u", "AI    P", "<none>", 2, false},
      {v->OL(), "y", "AO    P", "<none>", 9, true}, {v->OL(), "z", "AO    P", "<none>", 9, true},
      {v->SL(), "s", "AV    R", "on", 8, true},     {v->CL(), "c", "AN    R", "[1,0; 0,1]", 10, true},
  };
  for (const Row& row : rows) {
    Owned<TVariable> var = Var(row.list, row.name);
    ASSERT_TRUE(var);
    EXPECT_EQ(var->KindCode(), row.kind) << row.name;
    EXPECT_EQ(var->TypeCode(), row.type) << row.name;
    EXPECT_EQ(OidIsAssigned(var->TypeDefOid()), row.typeDef) << row.name;
    EXPECT_EQ(row.value == "<none>" ? "<none>" : ValueText(var->InitOid()), row.value) << row.name;
  }
  // The outputs y and z share one declaration, yet each must have its own type definition, as the
  // constants X and Y have their own values.
  EXPECT_NE(Var(v->OL(), "y")->TypeDefOid(), Var(v->OL(), "z")->TypeDefOid());
  EXPECT_EQ(TideVarProc::LoadTypeDef(db.get(), Var(v->OL(), "y")->TypeDefOid())->GetRows(), 2);
  Owned<TVariable> u = Var(v->IL(), "u");
  EXPECT_EQ(u->Side(), 3);
  EXPECT_EQ(u->Disp(), -0.5);
  EXPECT_EQ(u->X(), 4);
  EXPECT_EQ(u->Y(), -5);
  EXPECT_EQ(Var(v->PL(), "k")->Comment()->Lines(), TtqStringList(TStrings{"one line"}));
  // Comment lines below a declaration belong to it until the next declaration, and they stay
  // separate entries.
  EXPECT_EQ(Var(v->SL(), "s")->Comment()->Lines(), TtqStringList(TStrings{"first", "second"}));
}

TEST_F(Acceptance, ClassLayoutIconAndOverrideBits) {
  // The list has 24 numbers, which matches the 24 in "icon value(24)" below. The last two, 7 and
  // 9, differ from each other and from the zeros before them, so a shifted or cut read shows.
  const std::string bytes = "0,0,1,0,1,0,16,16,0,0,1,0,32,0,2,0,0,0,22,0,0,0,7,9";
  ASSERT_BUILDS(
      "package p is\ncontinuous class I is\n    pragma class(I) rectangle Top=1,Left=2,Height=3,Width=4;\n"
      "    pragma class(I) icon value(24) [" +
      bytes +
      "];\n    pragma class(I) icon point X=5,Y=6;\n"
      "    pragma class(I) equations override;\n    pragma class(I) unknowns override;\nend I;\nend p;\n");
  Owned<TActiveDynObjectClass> c = Class("I");
  Owned<TDevClassEdInf> layout = Get<TDevClassEdInf>(c->LayoutOid());
  ASSERT_TRUE(layout);
  EXPECT_EQ(std::vector<int>(
                {layout->Top(), layout->Left(), layout->Height(), layout->Width(), layout->IconX(), layout->IconY()}),
            std::vector<int>({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(c->Attribute() & 0x600, 0x600);
  // The class holds just the id of its icon. The object is made on the base, given that id and
  // then loaded, in this order, because the load needs to know what to read.
  Owned<TtqbIcon> icon = MakeOwned<TtqbIcon>(db.get());
  icon->SetOid(c->IconOid());
  icon->Load();
  // Asserted because the lines below index bytes 22 and 23.
  ASSERT_EQ(icon->GetSize(), 24u);
  EXPECT_EQ(icon->GetData()[22], 7);
  EXPECT_EQ(icon->GetData()[23], 9);
}

TEST_F(Acceptance, InstancesPortsLinksAndTheModelInstance) {
  ASSERT_BUILDS(R"(package p is
continuous class Part is
    pragma class(Part) rectangle Top=0,Left=0,Height=40,Width=40;
    pragma class(Part) icon point X=11,Y=12;
  parameter k: double := 1;
  x: double := 0;
  input u: vector[2];
  output y: double;
end Part;
continuous class Sys is
  parameter g: double := 3;
  input w: vector[2];
  static a: Part(k=g*2, x=1);
    pragma input(a.u) position side=Top,disp=0.5;
    pragma input(a.u) name point X=1,Y=2;
  static b: Part;
    pragma object(b) icon point X=1,Y=1;
  link L1 from w to a.u;
    pragma link(L1) line [(1,2),(3,4)];
  link L2 from a.y to b.u;
end Sys;
continuous class Model is
  static s: Sys(g=5);
end Model;
static model: Model;
end p;
)");
  Owned<TActiveDynObjectClass> sys = Class("Sys");
  Owned<TActiveDynObjectClass> part = Class("Part");
  d_List* instances = sys->Structure()->Instances();
  ASSERT_EQ(instances->Count(), 2);
  Owned<TDevInst> a = At<TDevInst>(instances, 1);
  Owned<TDevInst> b = At<TDevInst>(instances, 2);
  EXPECT_EQ(a->NameText(), "a");
  EXPECT_EQ(a->ClassRef()->GetTarget(), part->Oid());
  // Actual values: the parameter or variable they set, the value read in the holder's scope.
  ASSERT_EQ(a->ActualParams()->Count(), 2);
  Owned<TAParameter> k = At<TAParameter>(a->ActualParams(), 1);
  EXPECT_EQ(k->Parameter()->GetTarget(), part->PL()->GetOIDAt(1));
  // The value stays the expression "g*2", where g is the parameter of Sys. It is not worked out
  // with the 3 given there.
  EXPECT_EQ(ValueText(k->ValueOid()), "g*2");
  // The second actual value, x=1, refers to an entry of the variable list of Part, so actual
  // values are not limited to parameters.
  EXPECT_EQ(At<TAParameter>(a->ActualParams(), 2)->Parameter()->GetTarget(), part->SL()->GetOIDAt(1));
  // The icon sits where the class's does unless a pragma says otherwise.
  EXPECT_EQ(a->Layout()->IconX(), 11);
  EXPECT_EQ(a->Layout()->IconY(), 12);
  EXPECT_EQ(b->Layout()->IconX(), 1);
  // The port record of a.u: a copy of the class port, referring to it and sharing its type.
  ASSERT_EQ(a->Ports()->Count(), 1);
  EXPECT_EQ(b->Ports()->Count(), 0);
  Owned<TItfInst> port = At<TItfInst>(a->Ports(), 1);
  Owned<TVariable> u = At<TVariable>(part->IL(), 1);
  EXPECT_EQ(port->ClassPort()->GetTarget(), u->Oid());
  EXPECT_EQ(port->NameText(), "u");
  EXPECT_EQ(port->TypeCode(), 9);
  EXPECT_EQ(port->TypeDefOid(), u->TypeDefOid());
  // Top is stored as 1.
  EXPECT_EQ(port->Side(), 1);
  EXPECT_EQ(port->Disp(), 0.5);
  EXPECT_EQ(port->X(), 1);
  // Links: the ends as written, an end at the class's own port has no instance.
  d_List* links = sys->Structure()->Links();
  ASSERT_EQ(links->Count(), 2);
  Owned<TLink> l1 = At<TLink>(links, 1);
  EXPECT_EQ(l1->NameText(), "L1");
  EXPECT_EQ(l1->InstanceA()->GetTarget(), NullOid);
  EXPECT_EQ(l1->PortA()->GetTarget(), sys->IL()->GetOIDAt(1));
  EXPECT_EQ(l1->InstanceB()->GetTarget(), a->Oid());
  // The link refers to the port of the class Part, not to the port record of a, although a.u has
  // one.
  EXPECT_EQ(l1->PortB()->GetTarget(), u->Oid());
  // The line is loaded by id in the same way as an icon: make, set the id, load.
  Owned<TtqbPolyline> line = MakeOwned<TtqbPolyline>(db.get());
  line->SetOid(l1->PolylineOid());
  line->Load();
  ASSERT_EQ(line->PointCount(), 2);
  // Points count from 0, so index 1 is the second point, (3,4), and its Y is 4.
  EXPECT_EQ(line->Points()[1].Y, 4);
  Owned<TLink> l2 = At<TLink>(links, 2);
  EXPECT_EQ(l2->InstanceA()->GetTarget(), a->Oid());
  EXPECT_EQ(l2->PortA()->GetTarget(), part->OL()->GetOIDAt(1));
  EXPECT_FALSE(OidIsAssigned(l2->PolylineOid()));
  // The model class is reached from the header only; the root instance is of it.
  for (std::int32_t p = 1; p <= db->CL()->Count(); ++p)
    EXPECT_NE(Get<TActiveDynObjectClass>(db->CL()->GetOIDAt(p))->NameText(), "Model");
  TDevInst* root = db->PrjH()->RootInstance();
  EXPECT_EQ(root->NameText(), "model");
  EXPECT_EQ(root->ClassRef()->GetTarget(), ClassId("Model"));
  // The declaration of model gives no values. The g=5 in the text belongs to the instance s inside
  // the class Model.
  EXPECT_EQ(root->ActualParams()->Count(), 0);
}

TEST_F(Acceptance, RedefinedInstancesAndLinksReferToTheInheritedOnes) {
  // Derived repeats a with a new value, b with a new rectangle, and adds c, which Base does not
  // have. Own is a new link; Link_1 is overridden without its ends being repeated.
  ASSERT_BUILDS(R"(package p is
continuous class Part is
  parameter k: double := 1;
  input u: double;
  output y: double;
end Part;
continuous class Base is
  static a: Part;
  static b: Part;
  link Link_1 from a.y to b.u;
end Base;
continuous class Derived extends Base is
  static a: Part(k=2);
  static b: Part;
    pragma object(b) rectangle Top=1,Left=1,Height=5,Width=5;
  static c: Part;
  link Own from b.y to c.u;
  override link Link_1;
end Derived;
end p;
)");
  Owned<TActiveDynObjectClass> base = Class("Base");
  Owned<TActiveDynObjectClass> derived = Class("Derived");
  d_List* instances = derived->Structure()->Instances();
  ASSERT_EQ(instances->Count(), 3);
  // An instance named like an inherited one redefines it; with a layout of its own it says so.
  Owned<TDevInst> a = At<TDevInst>(instances, 1);
  EXPECT_EQ(a->Reference()->GetTarget(), base->Structure()->Instances()->GetOIDAt(1));
  // The new value k=2 alone does not set a bit. The rectangle of b does, and gives 0x4 below.
  EXPECT_EQ(a->Attribute(), 0);
  Owned<TDevInst> b = At<TDevInst>(instances, 2);
  EXPECT_EQ(b->Reference()->GetTarget(), base->Structure()->Instances()->GetOIDAt(2));
  EXPECT_EQ(b->Attribute(), 0x4);
  // Base has no c, so there is nothing to refer to.
  EXPECT_EQ(At<TDevInst>(instances, 3)->Reference()->GetTarget(), NullOid);
  // A link's end at a redefined instance is the derived class's own instance.
  Owned<TLink> own = At<TLink>(derived->Structure()->Links(), 1);
  // Both classes have an instance b. The link must take the one of Derived, or it would miss the
  // redefined layout.
  EXPECT_EQ(own->InstanceA()->GetTarget(), b->Oid());
  Owned<TLink> over = At<TLink>(derived->Structure()->Links(), 2);
  // Override sets the same bit 0x4 on a link, and the reference leads to the link of Base with
  // that name.
  EXPECT_EQ(over->Attribute(), 0x4);
  EXPECT_EQ(over->Reference()->GetTarget(), base->Structure()->Links()->GetOIDAt(1));
}

TEST_F(Acceptance, TheRootClassOfTheSystemLibraryIsReachedByAnExternalReference) {
  ASSERT_BUILDS("package p is\ncontinuous class A extends CDevice is\nend A;\nend p;\n");
  EXPECT_EQ(db->GetKind(Class("A")->Reference()->GetTarget()) & 0x7F, kinds::ExternalRef);
  EXPECT_EQ(Get<TtqADOClass>(ClassId("A"))->GetSuperclass()->NameText(), "CDevice");
}

TEST_F(Acceptance, LocalClassesAreFoundFromWhereTheyAreNamed) {
  // Two classes are called Box, one inside Outer and one in the package. The uses come before the
  // declarations, so a search limited to what has already been read would pick wrongly or fail.
  ASSERT_BUILDS(R"(package p is
continuous class Outer is
  static x: Box;
  static y: Box.Deep;
  continuous class Box is
    static z: Sibling;
    continuous class Deep is
    end Deep;
  end Box;
  continuous class Sibling extends Box is
  end Sibling;
end Outer;
continuous class Box is
end Box;
end p;
)",
                false);
  Owned<TActiveDynObjectClass> outer = Class("Outer");
  // Local classes are listed in text order: Box is first and Sibling second. Deep is in the list
  // of Box, not in this one.
  const TOID inner = outer->LocalClasses()->GetOIDAt(1);
  const TOID sibling = outer->LocalClasses()->GetOIDAt(2);
  Owned<TActiveDynObjectClass> innerClass = Get<TActiveDynObjectClass>(inner);
  EXPECT_EQ(At<TDevInst>(outer->Structure()->Instances(), 1)->ClassRef()->GetTarget(), inner);
  // The path Box.Deep starts from the inner Box and goes one level down.
  EXPECT_EQ(At<TDevInst>(outer->Structure()->Instances(), 2)->ClassRef()->GetTarget(),
            innerClass->LocalClasses()->GetOIDAt(1));
  // Sibling is not declared inside Box, so the search for it goes up to Outer.
  EXPECT_EQ(At<TDevInst>(innerClass->Structure()->Instances(), 1)->ClassRef()->GetTarget(), sibling);
  // The sibling extends the local class, not the package's class of that name.
  EXPECT_EQ(Get<TActiveDynObjectClass>(sibling)->Reference()->GetTarget(), inner);
}

TEST_F(Acceptance, ATextWithoutThePackageFrameIsThePackageOfItsFile) {
  // Without the strict flag the missing frame is accepted. The flag is the second argument of
  // Compile, passed as true below.
  const Outcome lenient = Compile("-- written by hand\ncontinuous class A is\n  parameter k: double := 1;\nend A;\n");
  ASSERT_EQ(lenient.exitCode, 0) << lenient.diagnostics;
  // Compile leaves the base closed to the test, so it has to be opened before db is read.
  Open();
  EXPECT_EQ(Get<TtqADOClass>(ClassId("A"))->GetOptions(), "CEGI   ");
  EXPECT_EQ(db->GetProjectName(), "T");  // no header comment: the base's name
  const Outcome strict = Compile("continuous class A is\nend A;\n", true);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.diagnostics, "t.tql:1:1: error: Ожидается \"package\"\n");
}

TEST_F(Acceptance, PragmasOfUnknownKindsOrNamingNothing) {
  const std::string text =
      "package p is\ncontinuous class A is\n  input u: double;\n    pragma frame(u) colour=red;\n"
      "    pragma output(u) name point X=1,Y=1;\n    pragma class(B) rectangle Top=1,Left=1,Height=1,Width=1;\nend A;\nend p;\n";
  // All three are warnings and the exit code stays 0. They are expected as 4, 6, 5, in the order
  // they are reported and not sorted by line.
  const Outcome lenient = Compile(text);
  EXPECT_EQ(lenient.exitCode, 0);
  EXPECT_EQ(
      lenient.diagnostics,
      "t.tql:4:5: warning: Неверная прагма\nt.tql:6:5: warning: Неверная прагма\nt.tql:5:5: warning: Неверная прагма\n");
  // The warnings also go to a file named after the text with ".err" added.
  EXPECT_NE(tq::testing::TempDir::Read(textFile + ".err").find("t.tql:6:5: warning: Неверная прагма\n"),
            std::string::npos);
  const Outcome strict = Compile(text, true);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.diagnostics, "t.tql:4:5: error: Неверная прагма\n");
}

TEST_F(Acceptance, AVariableHidingAnInheritedOneIsKeptWithAWarning) {
  // This runs in strict mode, so the result shows that hiding a name remains a warning there, with
  // exit code 0. Position 6:3 is the x in B.
  const Outcome run = Compile(
      "package p is\ncontinuous class A is\n  parameter x: double := 1;\nend A;\n"
      "continuous class B extends A is\n  x: double := 2;\nend B;\nend p;\n",
      true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.diagnostics, "t.tql:6:3: warning: Идентификатор уже используется: x\n");
  Open();
  // The new x is in the variable list of B, although the x of A is a parameter.
  EXPECT_EQ(Class("B")->SL()->Count(), 1);
}

}  // namespace
}  // namespace tq::tqlc::testing
