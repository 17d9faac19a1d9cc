// The environment class: the shapes of new classes, free names for local classes, block layouts,
// the name check through the prompter, look-ups and lists, the library flag, and deletion of
// everything a class owns.
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/literal.h>
#include <tq/lang/varref.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/option_letters.h>
#include <tq/model/statements.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_instance.h>
#include <tq/testing/trees.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "project_fixture.h"

namespace tq::testing {
namespace {

using ClassTest = ProjectBaseTest;

// The created class is loaded again by its id before it is checked, so the expectations hold for
// what the base stores and not just for the object in memory.
TEST_F(ClassTest, NewClassesHaveTheDefaultShapes) {
  Owned<TideADOClass> plain = TideADOClass::NewClass(db.get());
  Owned<TideADOClass> cls = Load(plain->Oid());
  EXPECT_EQ(cls->NameText(), "");
  EXPECT_TRUE(cls->Reference()->IsNull());
  // The code keeps a fixed width, so the trailing blanks are part of the value and of the
  // comparison; the hybrid class below differs in its first letter only.
  EXPECT_EQ(cls->KindCode(), "CEGI   ");
  EXPECT_EQ(cls->Equations()->Owner()->GetTarget(), cls->Oid());
  EXPECT_EQ(cls->Chart()->Owner()->GetTarget(), cls->Oid());
  EXPECT_EQ(cls->Structure()->Owner()->GetTarget(), cls->Oid());
  EXPECT_EQ(cls->Chart()->NL()->Count(), 0);
  EXPECT_EQ(TideADOClass::NewClassWithChart(db.get(), false)->Chart()->NL()->Count(), 0);

  Owned<TideADOClass> hybrid = Load(TideADOClass::NewClassWithChart(db.get(), true)->Oid());
  EXPECT_TRUE(hybrid->IsHybrid());
  EXPECT_EQ(hybrid->KindCode(), "HEGI   ");
  TBehavChart& chart = *hybrid->Chart();
  // This must stop the test on a wrong count, because the loop below indexes both nodes.
  ASSERT_EQ(chart.NL()->Count(), 2);
  struct Node {
    std::string name, kind;
    int left, top, height, width, labelX, labelY;
  };
  // The rows follow the order of the node list. Size is given as height before width, so S1 is 20
  // high and 40 wide, with its label 15 above the node's own origin.
  const Node expected[] = {{"", "I", 20, 40, 20, 20, 0, 0}, {"S1", "O", 80, 40, 20, 40, 0, -15}};
  std::vector<TOID> nodes = Ids(chart.NL());
  for (int i = 0; i < 2; ++i) {
    Owned<TBChartNode> n = FetchSchemaAs<TBChartNode>(db.get(), nodes[i]);
    const Node& e = expected[i];
    EXPECT_EQ(n->NameText(), e.name);
    EXPECT_EQ(n->KindCode(), e.kind);
    EXPECT_EQ(n->Layout()->X(), e.left) << e.name;
    EXPECT_EQ(n->Layout()->Y(), e.top) << e.name;
    EXPECT_EQ(n->Layout()->Height(), e.height) << e.name;
    EXPECT_EQ(n->Layout()->Width(), e.width) << e.name;
    EXPECT_EQ(n->X(), e.labelX) << e.name;
    EXPECT_EQ(n->Y(), e.labelY) << e.name;
  }
  EXPECT_EQ(chart.InitialNode()->GetTarget(), nodes[0]);
  ASSERT_EQ(chart.Transitions()->Count(), 1);
  // List positions passed to GetOIDAt start at 1, whereas the vector from Ids starts at 0; the
  // only transition is therefore number 1.
  Owned<TTransition> t = FetchSchemaAs<TTransition>(db.get(), chart.Transitions()->GetOIDAt(1));
  EXPECT_EQ(t->FromNode()->GetTarget(), nodes[0]);
  EXPECT_EQ(t->ToNode()->GetTarget(), nodes[1]);
  EXPECT_EQ(t->KindCode(), "IU  ");
}

TEST_F(ClassTest, LocalClassNamesAreNumberedPastTheTakenOnes) {
  Owned<TideADOClass> cls = AddClass("C");
  // Stores a local class under the given name and puts it in the list of cls. Name, kind and owner
  // are set before Update so that the stored record has them.
  auto addLocal = [&](const std::string& name, const char* options) {
    Owned<TideADOClass> local = TideADOClass::NewClass(db.get());
    local->SetNameText(name);
    local->SetKindCode(options);
    local->Owner()->SetTarget(cls->Oid());
    local->Update();
    cls->LocalClasses()->Append(local.get());
  };
  std::vector<std::string> automatic, based;
  for (int i = 0; i < 3; ++i) {
    // Each name is used before the next one is asked for; otherwise nothing would be taken and the
    // same name would come back.
    automatic.push_back(cls->NewHybridLocalClassName());
    addLocal(automatic.back(), "HELI");
  }
  for (int i = 0; i < 2; ++i) {
    based.push_back(cls->NewContinuousLocalClassName("Sub"));
    addLocal(based.back(), "CELI");
  }
  // The automatic base already ends in _1, and later suffixes go after the whole of it, starting
  // at 2. A base given by the caller is first returned bare, and its suffixes start at 1.
  EXPECT_EQ(automatic, (std::vector<std::string>{"Локальный_класс_1", "Локальный_класс_1_2", "Локальный_класс_1_3"}));
  EXPECT_EQ(based, (std::vector<std::string>{"Sub", "Sub_1"}));
  // A variable or a function takes a name too.
  AddParam(*cls, "P");
  // No local class is called P here, so the suffix can only come from the parameter.
  EXPECT_EQ(cls->NewHybridLocalClassName("P"), "P_1");
}

TEST_F(ClassTest, CheckNameFreeReportsATakenNameThroughThePrompter) {
  Owned<TideADOClass> cls = AddClass("C");
  AddParam(*cls, "x");
  RecordingNotice prompter;
  // A free name gives true and must not open a box; the empty list is checked before the taken
  // name adds one.
  EXPECT_TRUE(cls->CheckNameFree("y", &prompter));
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_FALSE(cls->CheckNameFree("x", &prompter));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // A box is compared as its kind, its title and its text, with the refused name at the end of the
  // text.
  EXPECT_EQ(prompter.boxes[0], (RecordingNotice::Box{"error", "Ошибка", "Такое имя уже используется: x"}));
  EXPECT_FALSE(cls->CheckNameFree("x", nullptr)) << "silent without a prompter";
}

// Each name is placed so that one rule of the search decides the result: own before inherited for
// "a", variable before function for "f", the superclass for "b", and the local class list for "L".
TEST_F(ClassTest, FindElementSearchesVariablesThenFunctionsThenLocalClasses) {
  Owned<TideADOClass> super = AddClass("S");
  const TOID inherited = AddParam(*super, "a");
  Owned<TideADOClass> cls = AddClass("C", true, super->Oid());
  const TOID own = AddInput(*cls, "a");  // the later variable wins
  Owned<TFunction> f = MakeOwned<TFunction>(db.get());
  f->SetNameText("f");
  f->Insert();
  cls->Functions()->Append(f.get());
  Owned<TFunction> g = MakeOwned<TFunction>(db.get());
  g->SetNameText("b");
  g->Insert();
  // The function "b" is held by the superclass alone, so finding it from cls shows that functions
  // are searched up the chain too.
  super->Functions()->Append(g.get());
  // This variable is added after the function of the same name, yet it must be the one found: the
  // kind of element decides, not the order of adding.
  const TOID shadowed = AddParam(*cls, "f");
  Owned<TideADOClass> local = TideADOClass::NewClass(db.get());
  local->SetNameText("L");
  local->SetKindCode("HELI");
  local->Update();
  cls->LocalClasses()->Append(local.get());

  struct Case {
    std::string name;
    TOID expected;
  };
  for (const Case& k :
       {Case{"a", own}, Case{"f", shadowed}, Case{"b", g->Oid()}, Case{"L", local->Oid()}, Case{"nothing", NullOid}}) {
    Owned<d_Object> found = cls->FindElement(k.name);
    // A failed search returns an empty handle, which is turned into NullOid so that the "nothing"
    // row fits the same comparison.
    EXPECT_EQ(found ? found->Oid() : NullOid, k.expected) << k.name;
  }
  // If the two ids were equal, the row for "a" could not tell the inherited variable from the own
  // one.
  EXPECT_NE(inherited, own);
  // The code HELI makes L hybrid, so the look-up for continuous classes must miss it although the
  // name matches.
  EXPECT_EQ(cls->FindHybridLocalClass("L"), local->Oid());
  EXPECT_EQ(cls->FindContinuousLocalClass("L"), NullOid);
}

TEST_F(ClassTest, BoxLayoutsComeFromTheClassOrItsCompositeSuperclass) {
  // Stores the four values in the class and returns just the id. The handle is taken by value and
  // let go here, so the checks below load the class afresh.
  auto withLayout = [&](Owned<TideADOClass> cls, int left, int top, int height, int width) {
    cls->SetOpen(true);
    cls->EdInf()->SetLeft(static_cast<std::int16_t>(left));
    cls->EdInf()->SetTop(static_cast<std::int16_t>(top));
    cls->EdInf()->SetHeight(static_cast<std::int16_t>(height));
    cls->EdInf()->SetWidth(static_cast<std::int16_t>(width));
    cls->Update();
    return cls->Oid();
  };
  // This class gets no layout values, so it shows the defaults of 40 for all four.
  const TOID bare = AddClass("Bare")->Oid();
  // The height of 0 is deliberate: a zero counts as not set and is replaced by the default 40,
  // while 1, 2 and 4 are kept.
  const TOID own = withLayout(AddClass("Own"), 1, 2, 0, 4);
  Owned<TideADOClass> compositeSuper = AddClass("Comp");
  // The flag is set before the call below because the Update inside withLayout is what stores it.
  compositeSuper->SetComposite(true);
  const TOID comp = withLayout(std::move(compositeSuper), 5, 6, 7, 8);
  const TOID plainSuper = withLayout(AddClass("Plain"), 9, 9, 9, 9);
  // The values 11 to 14 must not appear in the result, since a composite superclass overrides them
  // with 5, 6, 7, 8.
  const TOID follows = withLayout(AddClass("Follows", true, comp), 11, 12, 13, 14);
  Owned<TideADOClass> keeps = AddClass("Keeps", true, comp);
  // With this bit a class keeps its own layout under the same composite superclass that Follows
  // takes its layout from.
  keeps->SetAttribute(keeps->Attribute() | TideADOClass::OwnLayoutBit);
  const TOID keepsOwn = withLayout(std::move(keeps), 21, 22, 23, 24);
  // Its superclass is not composite, so the class keeps 31 to 34 without needing the bit.
  const TOID underPlain = withLayout(AddClass("UnderPlain", true, plainSuper), 31, 32, 33, 34);
  // Has no values of its own and reaches Comp only through Follows. The expected 5, 6, 7, 8 show
  // that the search goes on up the chain instead of stopping at the values 11 to 14 of the direct
  // superclass.
  const TOID twoUp = AddClass("TwoUp", true, follows)->Oid();

  struct Case {
    TOID cls;
    BoxLayout expected;
  };
  for (const Case& k : {Case{bare, {40, 40, 40, 40, BoxLayout::Own}}, Case{own, {1, 2, 40, 4, BoxLayout::Own}},
                        Case{follows, {5, 6, 7, 8, BoxLayout::FromSuperclass}},
                        Case{keepsOwn, {21, 22, 23, 24, BoxLayout::OwnWithSuper}},
                        Case{underPlain, {31, 32, 33, 34, BoxLayout::OwnWithSuper}},
                        Case{twoUp, {5, 6, 7, 8, BoxLayout::FromSuperclass}}}) {
    const BoxLayout b = Load(k.cls)->GetBoxLayout();
    const std::string name = Load(k.cls)->NameText();
    EXPECT_EQ(b.left, k.expected.left) << name;
    EXPECT_EQ(b.top, k.expected.top) << name;
    EXPECT_EQ(b.height, k.expected.height) << name;
    EXPECT_EQ(b.width, k.expected.width) << name;
    EXPECT_EQ(b.origin, k.expected.origin) << name;
  }
  // Without a superclass the values are read again from the base; with one, the class's own values
  // are those it holds.
  Owned<TideADOClass> edited = Load(own);
  // The new value is only in memory, as no Update follows. The call must therefore still give the
  // stored 1 for this class, but the edited 50 for the subclass below.
  edited->EdInf()->SetLeft(50);
  EXPECT_EQ(edited->GetBoxLayout().left, 1);
  Owned<TideADOClass> editedSub = Load(keepsOwn);
  editedSub->EdInf()->SetLeft(50);
  EXPECT_EQ(editedSub->GetBoxLayout().left, 50);
}

TEST_F(ClassTest, BoxLayoutOfAChainThatLoopsEnds) {
  Owned<TideADOClass> a = AddClass("A");
  a->SetComposite(true);
  a->Update();
  Owned<TideADOClass> b = AddClass("B", true, a->Oid());
  // The loop can be closed only now, because B needed the id of A when it was created and A needs
  // the id of B here.
  a->Reference()->SetTarget(b->Oid());
  a->Update();
  const BoxLayout layout = Load(b->Oid())->GetBoxLayout();
  // Neither class was given a layout, so the default is the right answer; the main point is that
  // the walk from B to A and back to B returns at all.
  EXPECT_EQ(layout.left, 40);
  // The port walk follows the same looped chain. No class in it has a port, so the list is empty.
  EXPECT_EQ(Load(a->Oid())->GetPortList(0).size(), 0u);
}

TEST_F(ClassTest, ListsGoFromTheAncestorsAndEnclosingClassesToTheOwnElements) {
  Owned<TideADOClass> super = AddClass("S");
  AddParam(*super, "sp");
  AddInput(*super, "si");
  AddOutput(*super, "so");
  Owned<TideADOClass> outer = AddClass("O");
  AddInput(*outer, "oi");
  Owned<TideADOClass> cls = TideADOClass::NewClass(db.get());
  cls->SetNameText("C");
  cls->SetKindCode("CELI");
  cls->SetAttribute(options::OwnOptionsBit);  // a local class under a global superclass
  cls->Reference()->SetTarget(super->Oid());
  cls->Owner()->SetTarget(outer->Oid());
  cls->Update();
  outer->LocalClasses()->Append(cls.get());
  // The own elements are added as output, parameter, input, but are expected as parameter, input,
  // output. The lists are thus ordered by kind and not by time of adding.
  AddOutput(*cls, "co");
  AddParam(*cls, "cp");
  AddInput(*cls, "ci");
  Owned<TideADOClass> inner = TideADOClass::NewClass(db.get());
  inner->SetNameText("I");
  inner->SetKindCode("CELI");
  inner->Owner()->SetTarget(cls->Oid());
  inner->Update();
  cls->LocalClasses()->Append(inner.get());

  // Joins each name with its tag, so that one comparison checks the order and where each variable
  // came from.
  auto names = [](const std::vector<Owned<TVariable>>& vars) {
    std::vector<std::string> out;
    for (const Owned<TVariable>& v : vars) out.push_back(v->NameText() + "/" + std::to_string(v->Tag()));
    return out;
  };
  Owned<TideADOClass> c = Load(cls->Oid());
  // The number passed in marks the class's own ports. Those from the superclass carry 1 and those
  // of the enclosing class 0, and the parameters sp and cp are left out.
  EXPECT_EQ(names(c->GetPortList(5)), (std::vector<std::string>{"si/1", "so/1", "oi/0", "ci/5", "co/5"}));
  // This list takes in parameters ahead of the ports of the same class, and it has no oi: the
  // enclosing class adds nothing here.
  EXPECT_EQ(names(c->GetParamAndPortList(5)),
            (std::vector<std::string>{"sp/1", "si/1", "so/1", "cp/5", "ci/5", "co/5"}));
  EXPECT_EQ(c->GetFullName(), "O.C");
  Owned<TideADOClass> i = Load(inner->Oid());
  EXPECT_EQ(i->GetFullName(), "O.C.I");
  ASSERT_TRUE(i->GetGlobalOwner());
  EXPECT_EQ(i->GetGlobalOwner()->Oid(), outer->Oid());
  EXPECT_FALSE(Load(outer->Oid())->GetGlobalOwner());
  Owned<TideADOClass> byPath = Load(outer->Oid())->FindLocalClassByPath("C.I");
  ASSERT_TRUE(byPath);
  EXPECT_EQ(byPath->Oid(), inner->Oid());
  EXPECT_FALSE(Load(outer->Oid())->FindLocalClassByPath("C.X"));
  EXPECT_FALSE(Load(outer->Oid())->FindLocalClassByPath("I"));
}

TEST_F(ClassTest, ClassesOfThePackageListAndTheirLocalClassesAreLibraryClasses) {
  Owned<TideADOClass> lib = AddClass("pkg.K", false);
  db->CCL()->Append(lib.get());
  Owned<TideADOClass> local = TideADOClass::NewClass(db.get());
  local->SetKindCode("CELI");
  local->Owner()->SetTarget(lib->Oid());
  local->Update();
  lib->LocalClasses()->Append(local.get());
  const TOID project = AddClass("P")->Oid();
  EXPECT_TRUE(Load(lib->Oid())->IsLibraryClass());
  // The local class is not in the package list itself; it counts as a library class through its
  // owner.
  EXPECT_TRUE(Load(local->Oid())->IsLibraryClass());
  EXPECT_FALSE(Load(project)->IsLibraryClass());
}

// A class with every kind of content that goes with it; the instance's class A is there before.
class DeleteTest : public ClassTest {
 protected:
  // As a member it lives as long as the fixture, so it covers all parsing of declarations and
  // equations in the test bodies.
  LanguageScope language{"TQLKW", '"'};
};

// The proof is a count of records: taken before a full class is built and again after its
// deletion. A higher count would mean something was left behind, a lower one that something of A
// went with it.
TEST_F(DeleteTest, DeletingAClassBringsTheBaseBackToItsRecordsBefore) {
  Owned<TideADOClass> a = AddClass("A");
  const TOID p = AddParam(*a, "p");
  TideVarProc scopeA(db.get());
  std::vector<TVariable*> ports = TVarDefProc::ParseDeclarations(scopeA, TInput::StaticClass(), {"in1 : vector[2];"});
  ASSERT_EQ(ports.size(), 1u);
  a->IL()->Append(ports[0]);
  // This type record belongs to the port of A. The instance built below is made to share it, so it
  // must outlive that instance.
  const TOID portTypeDef = ports[0]->TypeDefOid();
  ASSERT_TRUE(Stored(portTypeDef));

  for (bool hybrid : {false, true}) {
    // Counted inside the loop, after A is complete, so A and its port type are in both numbers and
    // each round has its own starting point.
    const std::size_t before = Records();
    Owned<TideADOClass> cls = TideADOClass::NewClassWithChart(db.get(), hybrid);
    cls->SetNameText("C");
    cls->Update();
    db->CL()->Append(cls.get());
    TideVarProc scope(db.get());
    // v brings a stored type record and w a stored initial value; the two checks below make sure
    // that there is something of each sort to delete.
    std::vector<TVariable*> vars = TVarDefProc::ParseDeclarations(scope, TParameter::StaticClass(),
                                                                  {"v : vector[3] := [1; 2; 3];", "w : integer := 2;"});
    ASSERT_EQ(vars.size(), 2u);
    for (TVariable* v : vars) cls->PL()->Append(v);
    ASSERT_TRUE(Stored(vars[0]->TypeDefOid()));
    ASSERT_TRUE(Stored(vars[1]->InitOid()));

    // A function with a local and a body: a return of a value and a call with an argument.
    Owned<TFunction> f = MakeOwned<TFunction>(db.get());
    f->SetNameText("f");
    f->Insert();
    Owned<TLVar> local = MakeOwned<TLVar>(db.get());
    local->SetNameText("t");
    local->Insert();
    f->Locals()->Append(local.get());
    Owned<TExpression> value = Own(MakeInt(db.get(), 3));
    // The expression is inserted before its id is handed to the return statement, which refers to
    // it by that id.
    value->Insert();
    Owned<TReturnStm> ret = MakeOwned<TReturnStm>(db.get());
    ret->SetExprOid(value->Oid());
    ret->Insert();
    f->Body()->Append(ret.get());
    Owned<TProcCall> call = MakeOwned<TProcCall>(db.get());
    call->Insert();
    Owned<TExpression> arg = Own(MakeInt(db.get(), 4));
    arg->Insert();
    call->Args()->Append(arg.get());
    f->Body()->Append(call.get());
    cls->Functions()->Append(f.get());

    // A local class with a variable and a local class of its own.
    Owned<TideADOClass> lc = TideADOClass::NewClass(db.get());
    lc->SetNameText("L");
    lc->SetKindCode("CELI");
    lc->Owner()->SetTarget(cls->Oid());
    lc->Update();
    cls->LocalClasses()->Append(lc.get());
    AddParam(*lc, "lp");
    Owned<TideADOClass> deeper = TideADOClass::NewClass(db.get());
    deeper->SetKindCode("CELI");
    deeper->Owner()->SetTarget(lc->Oid());
    deeper->Update();
    // The second level makes deletion go down recursively; removing only the direct local classes
    // would leave this record in the count.
    lc->LocalClasses()->Append(deeper.get());

    // An instance of A with an actual parameter and a port record sharing the port's type, and a link.
    const TOID inst = AddInstance(*cls, "i", a->Oid(), {ports[0]->Oid()});
    Owned<TDevInst> instance = FetchSchemaAs<TDevInst>(db.get(), inst);
    Owned<TItfInst> port = FetchSchemaAs<TItfInst>(db.get(), instance->Ports()->GetOIDAt(1));
    // From here two records name the same type. Deleting the instance must not delete the type
    // through its port, which the last check of the loop confirms.
    port->SetTypeDefOid(portTypeDef);
    port->Update();
    Owned<TAParameter> actual = MakeOwned<TAParameter>(db.get());
    actual->Parameter()->SetTarget(p);
    Owned<TExpression> actualValue = Own(MakeInt(db.get(), 5));
    actualValue->Insert();
    actual->SetValueOid(actualValue->Oid());
    actual->Insert();
    instance->ActualParams()->Append(actual.get());
    Owned<TLink> link = MakeOwned<TLink>(db.get());
    link->InstanceA()->SetTarget(inst);
    link->PortA()->SetTarget(ports[0]->Oid());
    link->Insert();
    cls->Structure()->Links()->Append(link.get());
    // An equation section with a comment line, a trailing comment and an initial value.
    std::vector<TVariable*> states = TVarDefProc::ParseDeclarations(scope, TState::StaticClass(), {"s : double;"});
    ASSERT_EQ(states.size(), 1u);
    // The state has to be in the class before the section is compiled, because the equation text
    // refers to s.
    cls->SL()->Append(states[0]);
    {
      SilentModeScope silent;
      TideClassScopes classScopes;
      TideContinuous section(db.get(), cls->Oid(), classScopes);
      std::string message;
      // A result of -1 means that the text compiled; the message is printed only if it did not.
      ASSERT_EQ(section.CompileText({"-- motion", "s'' = -s;  -- spring"}, message), -1) << message;
      ASSERT_EQ(section.Section().Initials()->Count(), 1);
    }
    // The section worked from the class id and not from this handle, so the class is loaded again
    // to see the equations.
    cls = Load(cls->Oid());
    // Without this check the final comparison would also pass if nothing had been stored.
    ASSERT_GT(Records(), before);

    // The id is kept because it is needed after the object is deleted, to show that its record is
    // gone.
    const TOID id = cls->Oid();
    // Contents go first, then the entry in the class list, then the class record. The lists of
    // this same handle must read as empty in between.
    cls->DeleteContents();
    EXPECT_EQ(cls->PL()->Count(), 0) << "reloaded";
    EXPECT_EQ(cls->Structure()->Instances()->Count(), 0);
    db->CL()->RemoveOID(id);
    cls->Delete();
    EXPECT_FALSE(Stored(id));
    EXPECT_EQ(Records(), before) << "hybrid " << hybrid;
    EXPECT_TRUE(Stored(a->Oid()));
    EXPECT_TRUE(Stored(portTypeDef)) << "the port's type stays with the class port";
  }
}

// A variable's stored type goes with it, whatever holds the type: enumeration literals, signal
// parameters with their names, comments and types, size expressions.
TEST_F(DeleteTest, AVariableOfEveryTypeKindGoesWithItsTypeAloneOrWithItsClass) {
  // One declaration and the class of variable to parse it as; the kind also decides which list of
  // the class receives the variable.
  struct Row {
    const char* declaration;
    const ClassInfo* kind;
  };
  const Row rows[] = {
      {"d : double := 1;", &TState::StaticClass()},
      {"v : vector[3];", &TState::StaticClass()},
      {"m : matrix[2, 3];", &TOutput::StaticClass()},
      {"w : vector[n];", &TOutput::StaticClass()},
      {"e : (lo, mid, hi);", &TState::StaticClass()},
      {"s : signal;", &TOutput::StaticClass()},
      {"t : signal(p : double; q : vector[2]; r : (on, off));", &TOutput::StaticClass()},
  };
  for (bool withClass : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.declaration) + (withClass ? " with its class" : " alone"));
      // Two starting counts are kept: this one is for deletion with the class, and beforeVariable
      // further down is for deletion of the variable alone.
      const std::size_t beforeClass = Records();
      Owned<TideADOClass> cls = TideADOClass::NewClass(db.get());
      cls->SetNameText("K");
      cls->Update();
      db->CL()->Append(cls.get());
      TideVarProc scope(db.get());
      // The row "w : vector[n];" needs n as a known name. It is added before the second count, so
      // it is not taken for part of the variable.
      for (TVariable* n : TVarDefProc::ParseDeclarations(scope, TParameter::StaticClass(), {"n : integer;"}))
        cls->PL()->Append(n);
      const std::size_t beforeVariable = Records();
      std::vector<TVariable*> vars = TVarDefProc::ParseDeclarations(scope, *r.kind, {r.declaration});
      ASSERT_EQ(vars.size(), 1u);
      TVariable* v = vars[0];
      if (r.kind == &TState::StaticClass()) cls->SL()->Append(v);
      if (r.kind == &TOutput::StaticClass()) cls->OL()->Append(v);
      Owned<TComment> note;
      // A comment on a signal parameter, as the class editor stores one.
      if (std::string(r.declaration).rfind("t :", 0) == 0) {
        TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), v->TypeDefOid());
        ASSERT_TRUE(def);
        // The three members are p, q and r, in the order declared; the comment goes to the first.
        ASSERT_EQ(def->Members().size(), 3u);
        Owned<TSParam> p = FetchSchemaAs<TSParam>(db.get(), def->Members()[0]->Oid());
        p->Comment()->Lines().push_back("the load");
        p->Update();
      }
      v->Update();
      // The variable must have added records, or the equal counts after deletion would prove
      // nothing.
      ASSERT_GT(Records(), beforeVariable);
      if (withClass) {
        const TOID id = cls->Oid();
        cls->DeleteContents();
        db->CL()->RemoveOID(id);
        cls->Delete();
        EXPECT_EQ(Records(), beforeClass);
      } else {
        const TOID id = v->Oid();
        // The id is in at most one of these lists, depending on the row; removing it from both
        // saves asking which.
        cls->SL()->RemoveOID(id);
        cls->OL()->RemoveOID(id);
        // The variable is loaded by id and deleted as a plain TVariable, so this one path has to
        // serve states and outputs alike.
        FetchSchemaAs<TVariable>(db.get(), id)->Delete();
        EXPECT_EQ(Records(), beforeVariable);
        // Clears the class away before the next row, after the count for the variable has been
        // checked.
        db->CL()->RemoveOID(cls->Oid());
        cls->DeleteContents();
        cls->Delete();
      }
    }
  }
}

TEST_F(ClassTest, InitialValuesThatReferToEachOtherAreACycle) {
  Owned<TideADOClass> cls = AddClass("C");
  const TOID a = AddParam(*cls, "a");
  const TOID b = AddParam(*cls, "b");
  const TOID c = AddParam(*cls, "c");
  // Makes the stored initial value of target a reference to the variable to. It works on fetched
  // copies, so the class must be loaded again to see the change.
  auto setValue = [&](TOID target, TOID to) {
    Owned<TParameter> v = FetchSchemaAs<TParameter>(db.get(), target);
    Owned<TParameter> other = FetchSchemaAs<TParameter>(db.get(), to);
    Owned<TExpression> ref = Own(MakeRef(db.get(), other.get()));
    ref->Insert();
    v->SetInitOid(ref->Oid());
    v->Update();
  };
  // A chain alone is no cycle: c refers to a, and a has no initial value yet.
  setValue(c, a);
  // The text is there to show that a check without a finding empties the message and does not
  // leave the old one.
  std::string message = "stale";
  EXPECT_FALSE(Load(cls->Oid())->CheckInitCycles(message));
  EXPECT_EQ(message, "");
  setValue(a, b);
  setValue(b, a);
  // Now c leads to a, a to b, and b back to a. c only leads into the loop and is not part of it,
  // so the message does not name it.
  EXPECT_TRUE(Load(cls->Oid())->CheckInitCycles(message));
  // The path as the loop finder gives it: the variable where the cycle closed, then back along it.
  EXPECT_EQ(message, "Начальные присваивания содержат цикл: a => b => a");
}

TEST_F(ClassTest, EquationsUsePortDirectlyQualifiedOrInALocalClass) {
  Owned<TideADOClass> a = AddClass("A");
  const TOID in = AddInput(*a, "in");
  const TOID out = AddOutput(*a, "out");
  Owned<TideADOClass> cls = AddClass("C");
  const TOID own = AddInput(*cls, "x");
  const TOID unused = AddInput(*cls, "u");
  const TOID inst = AddInstance(*cls, "i", a->Oid());
  Owned<TDevInst> instance = FetchSchemaAs<TDevInst>(db.get(), inst);
  Owned<TVariable> inPort = FetchSchemaAs<TVariable>(db.get(), in);
  Owned<TVariable> outPort = FetchSchemaAs<TVariable>(db.get(), out);
  Owned<TVariable> ownPort = FetchSchemaAs<TVariable>(db.get(), own);
  Owned<TVariable> unusedPort = FetchSchemaAs<TVariable>(db.get(), unused);
  // Only x is entered among the unknowns of the class itself; u stays out, so that it can serve as
  // the unused port.
  cls->Equations()->Unknowns()->Append(ownPort.get());
  Owned<TideADOClass> local = TideADOClass::NewClass(db.get());
  local->SetKindCode("CELI");
  local->Owner()->SetTarget(cls->Oid());
  local->Update();
  cls->LocalClasses()->Append(local.get());
  Owned<TQuaVar> qualified = MakeOwned<TQuaVar>(db.get());
  qualified->SetVars(instance.get(), outPort.get());
  qualified->Insert();
  // The qualified variable i.out is entered in the local class alone, so a search confined to the
  // equations of cls would miss it.
  local->Equations()->Unknowns()->Append(qualified.get());

  Owned<TideADOClass> c = Load(cls->Oid());
  EXPECT_TRUE(c->EquationsUsePort(nullptr, ownPort.get()));
  EXPECT_TRUE(c->EquationsUsePort(instance.get(), outPort.get())) << "through the local class";
  // The port out is used only as part of instance i; asked for without an instance, it must not
  // match.
  EXPECT_FALSE(c->EquationsUsePort(nullptr, outPort.get())) << "without the instance";
  EXPECT_FALSE(c->EquationsUsePort(instance.get(), inPort.get()));
  EXPECT_FALSE(c->EquationsUsePort(nullptr, unusedPort.get()));
  // A null port is a permitted question and gets a plain no.
  EXPECT_FALSE(c->EquationsUsePort(nullptr, nullptr));

  // The structure's elements come as the environment's instances and links.
  std::vector<Owned<TDevInst>> instances = c->GetInstances(0);
  ASSERT_EQ(instances.size(), 1u);
  // The declared element type is the base class, so the cast is what shows that objects of the
  // environment's class were created.
  EXPECT_NE(dynamic_cast<TideDevInst*>(instances[0].get()), nullptr);
  Owned<TLink> link = MakeOwned<TLink>(db.get());
  link->Insert();
  c->Structure()->Links()->Append(link.get());
  std::vector<Owned<TLink>> links = c->GetLinks(0);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_NE(dynamic_cast<TideLink*>(links[0].get()), nullptr);
}

TEST_F(ClassTest, LocalClassesThatLeadBackEndTheWalksOnADamagedBase) {
  Owned<TideADOClass> a = AddClass("A");
  Owned<TideADOClass> b = AddLocal(*a, "B");
  Owned<TideADOClass> c = AddLocal(*b, "C");
  // C's list holds A, and A's owner is C: both walks would come back for ever.
  c->LocalClasses()->Append(a.get());
  a->SetKindCode("CELI");
  a->Owner()->SetTarget(c->Oid());
  a->Update();
  // From C the walk goes to B, then A, whose owner is C again. It stops there, so each class
  // appears once in the name.
  EXPECT_EQ(Load(c->Oid())->GetFullName(), "A.B.C") << "the enclosing walk ends at the class met again";
  // In a closed ring each class has an owner, so none of them can be the outermost one.
  EXPECT_FALSE(Load(c->Oid())->GetGlobalOwner());
  EXPECT_FALSE(Load(c->Oid())->IsLibraryClass());

  const TOID id = a->Oid();
  Owned<TideADOClass> doomed = Load(id);
  // Deletion goes down from A to B to C and finds A in C's list. It must remove B and C but
  // neither start over nor delete A from within.
  doomed->DeleteContents();
  EXPECT_FALSE(Stored(b->Oid()));
  EXPECT_FALSE(Stored(c->Oid()));
  EXPECT_TRUE(Stored(id)) << "the class itself is left to its own deletion";
  db->CL()->RemoveOID(id);
  doomed->Delete();
  EXPECT_FALSE(Stored(id));
}

}  // namespace
}  // namespace tq::testing
