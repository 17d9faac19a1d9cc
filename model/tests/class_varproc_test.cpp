// The class scope: names of the class, its ancestors, its enclosing classes and the project; the
// compound names of instance ports and signal parameters; new identifiers; bound instances.
#include <gtest/gtest.h>

#include <functional>

#include <tq/base/text.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>

#include "class_varproc_fixture.h"

namespace tq::testing {
namespace {

// Builds small class models in the test database and asks TideClassVarProc, the name scope of one
// class, what it finds there. The helpers store classes and their elements and return ids; a test
// then loads a class, constructs a scope over it and compares the ids of what the scope finds.
// Order matters: the model is stored or changed first, and the class is loaded again afterwards,
// so that the scope is built from the new state. Later tests evaluate values through the scope,
// parse expressions against it, and build it over looping or damaged references.
TEST_F(ClassScopeTest, NamesOfTheClassItsAncestorsItsEnclosingClassAndTheProject) {
  const TOID g = AddGlobal("g");
  const TOID k = AddGlobal("k");
  const TOID outer = StoreClass("Outer", "CEGI");
  const TOID outerV = AddStateVar(outer, "v");
  const TOID outerW = AddStateVar(outer, "w");
  const TOID outerG = AddStateVar(outer, "g");
  const TOID base = StoreClass("Base", "CEGI");
  const TOID baseP = AddParam(base, "p");
  const TOID local = AddLocal(outer, "L", "CELI", base);
  const TOID localW = AddStateVar(local, "w");
  const TOID localU = AddInput(local, "u");
  const TOID f = AddFunction(base, "f");

  struct Row {
    TOID scopeOf;
    const char* name;
    TOID found;
  } rows[] = {
      {local, "p", baseP},                             // inherited
      {local, "v", outerV},                            // the enclosing class's
      {local, "w", localW},                            // the own one hides the enclosing class's
      {local, "g", outerG},                            // the enclosing class's hides the global constant
      {local, "k", k},                                 // the project's
      {local, "u", localU},                            //
      {local, "W", NullOid},                           // names are compared exactly
      {local, "nope", NullOid}, {outer, "w", outerW},  // the enclosing class sees nothing of its local class
      {outer, "u", NullOid},                           //
      {outer, "p", NullOid},                           //
      {outer, "g", outerG},                            //
      {base, "g", g},                                  //
  };
  for (const Row& r : rows) {
    // Class and scope are built anew for each row, so no look-up can profit from what an earlier
    // one left in a scope.
    Owned<TtqADOClass> cls = Class(r.scopeOf);
    TideClassVarProc scope(*cls);
    d_Object* found = scope.FindName(r.name);
    // A failed look-up is mapped to NullOid, so rows that expect a hit and rows that expect
    // nothing share one comparison.
    EXPECT_EQ(found != nullptr ? found->Oid() : NullOid, r.found) << r.name << " in " << cls->NameText();
  }
  Owned<TtqADOClass> cls = Class(local);
  TideClassVarProc scope(*cls);
  // f was added to Base, the superclass of L, so finding it here shows that functions are
  // inherited as the parameter p is.
  d_Object* fn = scope.FindFunction("f");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->Oid(), f);
  ASSERT_NE(scope.EnclosingClass(), nullptr);
  EXPECT_EQ(scope.EnclosingClass()->Oid(), outer);
  // A new local element may hide a global constant, but not another element of the class.
  Owned<TState> newG = MakeOwned<TState>(db.get());
  newG->SetNameText("k");
  // k is held only by the project's constant and is accepted. v below belongs to Outer, so an
  // element of the enclosing class counts as taken even though L itself has no v.
  EXPECT_TRUE(scope.CheckNewIdentifier(newG.get()));
  newG->SetNameText("v");
  EXPECT_FALSE(scope.CheckNewIdentifier(newG.get()));
  EXPECT_EQ(scope.Message(), "Идентификатор уже используется: v");
}

TEST_F(ClassScopeTest, EnumerationLiteralsOfTheClassAreNames) {
  const TOID c = StoreClass("C", "CEGI");
  DeclareState(c, "e : (red, green);");
  Owned<TtqADOClass> cls = Class(c);
  TideClassVarProc scope(*cls);
  // The literal is found by its bare name, without mentioning the variable e whose type declares
  // it.
  auto* lit = dynamic_cast<TLiteral*>(scope.FindName("green"));
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->AsText(), "green");
  Owned<TState> clash = MakeOwned<TState>(db.get());
  // No variable is called red here; the clash is with the enumeration literal alone.
  clash->SetNameText("red");
  EXPECT_FALSE(scope.CheckNewIdentifier(clash.get()));
}

// A composite class C that inherits from CS. C has its own instance i1 and gets i0 from CS, both
// of device D, whose ports are in1, out1 and sig with the parameters p1 and p2. The tests below
// count on this layout, so another port on D would change the expected name lists.
class PortNamesTest : public ClassScopeTest {
 protected:
  static std::vector<std::string> Split(const std::string& dotted) {
    // Starting with one empty part means there is always a last part to append to: "i1.sig.p1"
    // gives three parts, and an empty string gives one empty part.
    std::vector<std::string> parts{""};
    for (char ch : dotted) {
      if (ch == '.')
        parts.emplace_back();
      else
        parts.back() += ch;
    }
    return parts;
  }
  void SetUp() override {
    ClassScopeTest::SetUp();
    device = StoreClass("D", "CEGO");
    in1 = DeclareInput(device, "in1 : double;");
    out1 = Declare(device, TOutput::StaticClass(), "out1 : double;", [](auto& k) { return k.OL(); }).front();
    sig = DeclareInput(device, "sig : signal(p1: double; p2: integer);");
    AddStateVar(device, "hidden");  // not a port
    parent = StoreClass("CS", "CCGI");
    i0 = AddInstance(parent, "i0", device);
    composite = StoreClass("C", "CCGI", parent);
    i1 = AddInstance(composite, "i1", device);
    // Keeps the order of the type record's members, so params[0] is p1 and params[1] is p2; the
    // tests index it that way.
    for (const Owned<TSParam>& p : SignalParamsOf(sig)) params.push_back(p->Oid());
  }
  // Finds the parameters the long way, through storage: the signal's type id names a memo, the
  // decoded memo lists member ids, and each id is fetched as a parameter. This gives ids that do
  // not depend on the scope under test.
  std::vector<Owned<TSParam>> SignalParamsOf(TOID signal) {
    Owned<TInput> s = FetchSchemaAs<TInput>(db.get(), signal);
    Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db.get());
    // The memo object starts out blank; it must be given the id of the stored record before Load
    // can read it.
    memo->SetOid(s->TypeDefOid());
    memo->Load();
    std::vector<Owned<TSParam>> out;
    for (TOID id : TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid()).members)
      out.push_back(FetchSchemaAs<TSParam>(db.get(), id));
    return out;
  }
  TOID device, in1, out1, sig, parent, i0, composite, i1;
  std::vector<TOID> params;
};

TEST_F(PortNamesTest, PortsAndSignalParametersOfInstancesResolveToQualifiedVariables) {
  ASSERT_EQ(params.size(), 2u);
  Owned<TtqADOClass> cls = Class(composite);
  TideClassVarProc scope(*cls);
  VarProcessorScope current(&scope);
  struct Row {
    std::vector<std::string> parts;
    // An empty pair stands for a name that must not resolve: an unknown instance, a variable that
    // is no port, or an instance name on its own.
    Qualified q;
    const char* code;
    int kind;
    TExpType type;
  } rows[] = {
      {{"i1", "in1"}, {i1, in1}, "i1.in1", 2, doubleET},
      {{"I1", "IN1"}, {i1, in1}, "i1.in1", 2, doubleET},  // compound names ignore case
      {{"i1", "out1"}, {i1, out1}, "i1.out1", 3, doubleET},
      {{"i0", "out1"}, {i0, out1}, "i0.out1", 3, doubleET},  // an inherited instance
      {{"i1", "sig"}, {i1, sig}, "i1.sig", 2, signalET},
      {{"i1", "hidden"}, {}, "", 0, nullET},
      {{"i2", "in1"}, {}, "", 0, nullET},
      {{"i1"}, {}, "", 0, nullET},
  };
  for (const Row& r : rows) {
    const std::string text = TVarProcessor::JoinName(r.parts);
    EXPECT_EQ(Resolve(scope, r.parts), r.q) << text;
    d_Object* q = scope.FindCompoundName(r.parts);
    // Rows without a match stop here, so their code, kind and type columns are fillers that are
    // not compared.
    if (q == nullptr) continue;
    EXPECT_EQ(scope.GetCodeName(q), r.code) << text;
    EXPECT_EQ(scope.GetVarKind(q), r.kind) << text;
    EXPECT_EQ(scope.GetVarType(q), r.type) << text;
  }
  // A signal parameter: the owner is the port's qualified variable.
  const char* names[] = {"p1", "p2"};
  const TExpType types[] = {doubleET, integerET};
  for (int i = 0; i < 2; ++i) {
    auto* p = dynamic_cast<TQuaVar*>(scope.FindCompoundName({"i1", "sig", names[i]}));
    ASSERT_NE(p, nullptr) << names[i];
    EXPECT_EQ(p->Member()->Oid(), params[i]);
    // Compares pointers, not ids: the owner of a parameter's node is the very node that the scope
    // returns for the port, so the nodes of one scope are linked to each other.
    EXPECT_EQ(p->Owner(), scope.FindCompoundNode({"i1", "sig"}));
    EXPECT_EQ(scope.GetCodeName(p), std::string("i1.sig.") + names[i]);
    EXPECT_EQ(scope.GetVarType(p), types[i]);
  }
  // A wrong last part makes the whole name fail; the search does not fall back to the port i1.sig.
  EXPECT_EQ(scope.FindCompoundName({"i1", "sig", "p3"}), nullptr);
}

// The ports' compound names are made when first asked for: however the first question comes (a
// look-up, the list, a name added by a scope built on this one), the names, their order and their
// nodes are those of a scope asked at once.
TEST_F(PortNamesTest, PortNamesMadeOnFirstUseComeFirstWhateverAsksFirst) {
  // Re-exports two members of the scope so that the test can call them directly, and inherits the
  // constructors so that it is built from a class in the same way.
  struct Adding : TideClassVarProc {
    using TideClassVarProc::AddCompoundName;
    using TideClassVarProc::CompoundNodesOf;
    using TideClassVarProc::TideClassVarProc;
  };
  struct Case {
    const char* what;
    // The call that gets to ask first. The empty one for "a name added" leaves that role to the
    // AddCompoundName call in the loop.
    std::function<void(Adding&)> first;
  } cases[] = {
      {"the list", [](Adding& s) { s.CompoundNames(); }},
      {"a look-up",
       [](Adding& s) {
         s.FindCompoundNode({"i0", "in1"});
       }},
      {"a name added", [](Adding&) {}},
      {"the nodes of an owner", [](Adding& s) { s.CompoundNodesOf(nullptr); }},
  };
  Owned<TtqADOClass> cls = Class(composite);
  // The reference list comes from a temporary scope that is asked for nothing else. It is kept as
  // a separate vector, so it outlives that scope.
  std::vector<std::string> expected = Adding(*cls).CompoundNames();
  EXPECT_EQ(expected.size(), 10u);  // in1, out1, sig and its two parameters, of i0 and of i1
  // Expected at the end in every case. When adding is the very first call, the ten port names must
  // therefore be made before the new name goes in, or extra.x would lead the list.
  expected.push_back("extra.x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Adding scope(*cls);
    c.first(scope);
    scope.AddCompoundName("extra.x", MakeOwned<TQuaVar>(db.get()));
    EXPECT_EQ(scope.CompoundNames(), expected);
    TQuaVar* port = scope.FindCompoundNode({"i1", "sig"});
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->Owner()->Oid(), i1);
    EXPECT_EQ(port->Member()->Oid(), sig);
    TQuaVar* param = scope.FindCompoundNode({"i1", "sig", "p2"});
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->Owner(), port);
    EXPECT_EQ(param->Member()->Oid(), params[1]);
    // Asking for the nodes of a port gives its direct children in declaration order, p1 before p2,
    // and they are the same objects that a look-up returns.
    EXPECT_EQ(scope.CompoundNodesOf(port), (std::vector<TQuaVar*>{scope.FindCompoundNode({"i1", "sig", "p1"}), param}));
  }
}

// The compound names are made late, but from the instances' names as the scope was built with them;
// instances of several classes, in any order, each name the ports of their own class.
TEST_F(PortNamesTest, PortNamesKeepTheNamesTheScopeWasBuiltWithForInstancesOfEveryClass) {
  const TOID other = StoreClass("E", "CEGO");
  const TOID level = DeclareInput(other, "level : integer;");
  const TOID i2 = AddInstance(composite, "i2", other);
  const TOID i3 = AddInstance(composite, "i3", device);
  Owned<TtqADOClass> cls = Class(composite);
  TideClassVarProc scope(*cls);
  // Renames the scope's instances after it was built but before any compound name is asked for. If
  // the late step read the current names, the list would hold renamed_i0.in1 instead of i0.in1.
  for (const Owned<TDevInst>& inst : scope.Instances()) inst->SetNameText("renamed_" + inst->NameText());
  // The order differs from that of the declarations: SetUp declares out1 before sig, yet sig comes
  // first as an input, with its parameters directly behind it.
  auto ofDevice = [](const std::string& inst) {
    // Inputs before outputs.
    return std::vector<std::string>{inst + ".in1", inst + ".sig", inst + ".sig.p1", inst + ".sig.p2", inst + ".out1"};
  };
  // The inherited i0 leads, then the class's own instances follow in the order they were added. i3
  // stays behind i2 although it shares its class with i1, so names are not grouped by device
  // class.
  std::vector<std::string> expected = ofDevice("i0");
  for (const std::string& name : ofDevice("i1")) expected.push_back(name);
  expected.push_back("i2.level");
  for (const std::string& name : ofDevice("i3")) expected.push_back(name);
  EXPECT_EQ(scope.CompoundNames(), expected);
  EXPECT_EQ(scope.FindCompoundNode({"renamed_i2", "level"}), nullptr);
  struct Row {
    std::vector<std::string> parts;
    TOID owner, member;
  } rows[] = {{{"i2", "level"}, i2, level}, {{"i3", "in1"}, i3, in1}, {{"i1", "out1"}, i1, out1}};
  for (const Row& r : rows) {
    TQuaVar* node = scope.FindCompoundNode(r.parts);
    ASSERT_NE(node, nullptr) << TVarProcessor::JoinName(r.parts);
    EXPECT_EQ(node->Owner()->Oid(), r.owner);
    EXPECT_EQ(node->Member()->Oid(), r.member);
  }
}

TEST_F(PortNamesTest, InstancesAreNamesOfACompositeClassWithTheirTags) {
  Owned<TtqADOClass> cls = Class(composite);
  TideClassVarProc scope(*cls);
  struct Row {
    const char* name;
    TOID id;
    // The two tags differ with the origin of the instance: i0 comes from the superclass CS, i1 was
    // added to C itself.
    int tag;
  } rows[] = {{"i0", i0, 1}, {"i1", i1, 4}};
  for (const Row& r : rows) {
    d_Object* inst = scope.FindName(r.name);
    ASSERT_NE(inst, nullptr) << r.name;
    EXPECT_EQ(inst->Oid(), r.id);
    EXPECT_EQ(inst->Tag(), r.tag);
    EXPECT_EQ(scope.GetVarType(inst), objET);
    EXPECT_EQ(scope.GetCodeName(inst), r.name);
  }
  // An elementary class has no instance names, though the ports of its instances stay reachable.
  Owned<TtqADOClass> elementary = Class(parent);
  elementary->SetElementary(true);
  elementary->Update();
  // The flag was stored by Update, and the class is loaded once more so that the scope is built
  // from the stored record and not from the object just edited.
  Owned<TtqADOClass> again = Class(parent);
  TideClassVarProc plain(*again);
  EXPECT_EQ(plain.FindName("i0"), nullptr);
  EXPECT_EQ(Resolve(plain, {"i0", "in1"}), (Qualified{i0, in1}));
}

TEST_F(PortNamesTest, ExpressionsOverPortNamesParseAndWriteBack) {
  Owned<TtqADOClass> cls = Class(composite);
  TideClassVarProc scope(*cls);
  for (const char* text : {"i1.in1", "i1.sig.p2", "I1.Out1"}) {
    std::string message;
    // The scope is handed to the parser explicitly, so it need not be the current one yet. AsText
    // takes no scope argument, which is why one is made current before the text is written back.
    Owned<TExpression> e = Own(TExpression::ParseText(text, db.get(), message, &scope));
    ASSERT_NE(e, nullptr) << text << ": " << message;
    // Storing gives the expression the id under which it is loaded again below.
    e->Insert();
    VarProcessorScope current(&scope);
    // Case is folded on both sides because names match without regard to case: I1.Out1 parses, and
    // may be written back as i1.out1.
    EXPECT_EQ(AsciiUpper(e->AsText()), AsciiUpper(text));
    // Stored and read again, the tree names the same port.
    Owned<TExpression> back = TExpression::LoadOwned(db.get(), e->Oid());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(AsciiUpper(back->AsText()), AsciiUpper(text));
  }
  std::string message;
  // A name that does not resolve gives no tree at all, and the message quotes the name in full.
  EXPECT_EQ(TExpression::ParseText("i1.nope", db.get(), message, &scope), nullptr);
  EXPECT_NE(message.find("i1.nope"), std::string::npos) << message;
}

// Each reference owns its qualified-variable record: deleting one stored tree leaves another that
// names the same port whole.
TEST_F(PortNamesTest, TreesNamingOnePortKeepTheirOwnQualifiedNames) {
  Owned<TtqADOClass> cls = Class(composite);
  TideClassVarProc scope(*cls);
  // Parses and stores one expression. The check is the non-fatal EXPECT because a fatal ASSERT
  // needs a function returning void, hence the separate test of e before Insert.
  auto store = [&](const char* text) {
    std::string message;
    Owned<TExpression> e = Own(TExpression::ParseText(text, db.get(), message, &scope));
    EXPECT_NE(e, nullptr) << message;
    if (e) e->Insert();
    return e;
  };
  Owned<TExpression> first = store("i1.in1 + i1.sig.p1");
  Owned<TExpression> second = store("i1.in1 * i1.sig.p1");
  ASSERT_TRUE(first && second);
  // The id must be saved before the handle is released. The second tree is then dropped from
  // memory, so that what is examined after the deletion is loaded by id.
  const TOID kept = second->Oid();
  second.reset();
  first->Delete();
  Owned<TExpression> back = TExpression::LoadOwned(db.get(), kept);
  ASSERT_NE(back, nullptr);
  VarProcessorScope current(&scope);
  // The tree is written back without the spaces of the source text, so the expected string has
  // none around the asterisk.
  EXPECT_EQ(back->AsText(), "i1.in1*i1.sig.p1");
}

TEST_F(ClassScopeTest, NewIdentifiersAgainstTheClassItsStatesLocalClassesAndInstances) {
  const TOID outer = StoreClass("Outer", "CEGI");
  const TOID super = StoreClass("Super", "HEGI");
  {
    Owned<TActiveDynObjectClass> s = FetchSchemaAs<TActiveDynObjectClass>(db.get(), super);
    AddState(*s, "SupS");
  }
  AddLocal(super, "SupLoc", "CELI");
  const TOID device = StoreClass("D", "CEGI");
  // The options column decides which elements count: S1 is refused under HCLI but accepted under
  // CCLI, and inst is refused under HCLI but accepted under HELI.
  struct Row {
    const char* options;
    const char* name;
    bool accepted;
    const char* message;
  } rows[] = {
      {"HCLI", "H", false, "Идентификатор уже используется: H"},            // the class's own name
      {"HCLI", "Outer", false, "Идентификатор уже используется: Outer"},    // the enclosing class's
      {"HCLI", "S1", false, "Идентификатор уже используется: S1"},          // a chart state
      {"HCLI", "SupS", false, "Идентификатор уже используется: SupS"},      // an inherited state
      {"CCLI", "S1", true, ""},                                             // states count only when hybrid
      {"HCLI", "Loc", false, "Идентификатор уже используется: Loc"},        // a local class
      {"CCLI", "SupLoc", false, "Идентификатор уже используется: SupLoc"},  // an inherited one
      {"HCLI", "inst", false, "Идентификатор уже используется: inst"},      // an instance
      {"HELI", "inst", true, ""},                                           // instances count only when composite
      {"HCLI", "x", false, "Идентификатор уже используется: x"},            // a variable of the class
      {"HCLI", "class", false, "\"class\" - это ключевое слово"},
      {"HCLI", "1x", false, "Неверный идентификатор: 1x"},
      {"HCLI", "fresh", true, ""},
  };
  int n = 0;
  for (const Row& r : rows) {
    // Every row stores its own H with the same variable, local class, instance and state, so only
    // the options and the tested name vary. The classes of earlier rows remain under Outer.
    const TOID h = AddLocal(outer, "H", r.options, super);
    // The bit is ORed into the present value, which leaves the other attribute bits as they were.
    Change(h, [](TActiveDynObjectClass& c) { c.SetAttribute(c.Attribute() | options::OwnOptionsBit); });
    AddStateVar(h, "x");
    AddLocal(h, "Loc", "HELI");
    AddInstance(h, "inst", device);
    {
      Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(db.get(), h);
      AddState(*c, "S1");
    }
    Owned<TtqADOClass> cls = Class(h);
    TideClassVarProc scope(*cls);
    // A different text for each row shows both outcomes: an accepted name must leave "before 5"
    // standing in the fifth row, while a refusal must replace it with its own message.
    scope.SetMessage("before " + std::to_string(++n));
    Owned<TState> v = MakeOwned<TState>(db.get());
    // The candidate is never inserted, so it reaches the check as a new element and not as one the
    // class already has.
    v->SetNameText(r.name);
    EXPECT_EQ(scope.CheckNewIdentifier(v.get()), r.accepted) << r.options << " " << r.name;
    EXPECT_EQ(scope.Message(), r.accepted ? "before " + std::to_string(n) : std::string(r.message))
        << r.options << " " << r.name;
    // The class itself keeps its own name, and a renamed element keeps its own.
    EXPECT_TRUE(scope.CheckNewIdentifier(cls.get())) << r.options;
  }
  // A variable of the class checked again under its own name.
  const TOID h2 = AddLocal(outer, "H2", "HCLI");
  Owned<TState> x = FetchSchemaAs<TState>(db.get(), AddStateVar(h2, "x"));
  Owned<TtqADOClass> reloaded = Class(h2);
  TideClassVarProc again(*reloaded);
  EXPECT_TRUE(again.CheckNewIdentifier(x.get()));
}

TEST_F(ClassScopeTest, ABoundInstanceGivesItsActualParameterValues) {
  const TOID device = StoreClass("D", "CEGI");
  const TOID k = AddParam(device, "k");
  const TOID m = AddParam(device, "m");
  const TOID owner = StoreClass("C", "CCGI");
  const TOID inst = AddInstance(owner, "i1", device);
  // Gives the instance one actual parameter: the value expression is stored first because the
  // parameter record refers to it by id, and the record is stored before it is appended to the
  // instance's list.
  auto actual = [&](TOID param, const std::string& text, TVarProcessor* context) {
    std::string message;
    Owned<TExpression> value = Own(TExpression::ParseText(text, db.get(), message, context));
    ASSERT_NE(value, nullptr) << message;
    value->Insert();
    Owned<TAParameter> a = MakeOwned<TAParameter>(db.get());
    a->Parameter()->SetTarget(param);
    a->SetValueOid(value->Oid());
    a->Insert();
    // Fetched anew on each call, so the second parameter is appended to a list read after the
    // first was added.
    Owned<TDevInst> i = FetchSchemaAs<TDevInst>(db.get(), inst);
    i->ActualParams()->Append(a.get());
  };
  actual(k, "2 + 3", nullptr);
  {
    // m's value refers to m itself: no value, and no endless evaluation.
    Owned<TtqADOClass> cls = Class(device);
    TideClassVarProc deviceScope(*cls);
    // The text names m, which only a scope over the device can resolve; "2 + 3" contains no names
    // and was parsed without one.
    actual(m, "m + 1", &deviceScope);
  }
  Owned<TDevInst> i = FetchSchemaAs<TDevInst>(db.get(), inst);
  std::unique_ptr<TideClassVarProc> scope = TideClassVarProc::CreateForInstance(*i);
  ASSERT_NE(scope, nullptr);
  // The scope belongs to the instance's own class D, not to C, the class that contains the
  // instance.
  EXPECT_EQ(scope->Class().Oid(), device);
  EXPECT_EQ(scope->Instance(), i.get());
  VarProcessorScope current(scope.get());
  ValuePtr five = scope->GetValue(scope->FindName("k"));
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->ToString(), "5");
  EXPECT_EQ(scope->GetValue(scope->FindName("m")), nullptr);

  Owned<TDevInst> broken = MakeOwned<TDevInst>(db.get());
  // The reference leads to a deleted object, so there is no class to build a scope on and the
  // result is null, not a scope without names.
  broken->ClassRef()->SetTarget(DeletedId());
  EXPECT_EQ(TideClassVarProc::CreateForInstance(*broken), nullptr);
}

TEST_F(ClassScopeTest, FunctionsOfTheScopeAreNotRunWhileEditing) {
  const TOID c = StoreClass("C", "CEGI");
  AddFunction(c, "f");
  AddStateVar(c, "s");
  Owned<TtqADOClass> cls = Class(c);
  TideClassVarProc scope(*cls);
  VarProcessorScope current(&scope);
  d_Object* f = scope.FindFunction("f");
  ASSERT_NE(f, nullptr);
  Owned<TLiteral> one = MakeOwned<TLiteral>(db.get());
  one->SetLiteral(doubleET, "1");
  Owned<TVarRef> s = MakeOwned<TVarRef>(db.get());
  // s is a declared variable to which nothing was assigned, so a call with it as an argument fails
  // for want of a value.
  s->SetVar(scope.FindName("s"));
  struct Row {
    const char* what;
    d_Object* function;
    TArgList args;
    // True expects a value object that exists but is empty; false expects no value object at all.
    // The loop checks the two outcomes separately, since a null result must not be asked whether
    // it is empty.
    bool unassigned;
  } rows[] = {
      {"no arguments", f, {}, true},
      {"a literal", f, {one.get()}, true},
      {"a missing argument", f, {one.get(), nullptr}, false},
      {"an argument without a value", f, {s.get()}, false},
      {"not a function of the scope", one.get(), {one.get()}, false},
  };
  for (const Row& r : rows) {
    ValuePtr v = scope.EvalFunction(r.function, r.args);
    EXPECT_EQ(v != nullptr, r.unassigned) << r.what;
    if (v) {
      EXPECT_TRUE(v->IsEmpty()) << r.what;
    }
  }
}

TEST_F(ClassScopeTest, LoopingChainsOfEnclosingClassesEndWhereTheyComeBack) {
  const TOID a = StoreClass("A", "CELI");
  const TOID b = StoreClass("B", "CELI");
  AddStateVar(a, "va");
  AddStateVar(b, "vb");
  // Closes a ring: B encloses A and A encloses B. A walk along the owners that did not notice its
  // return to A would never end.
  Change(a, [&](TActiveDynObjectClass& c) { c.Owner()->SetTarget(b); });
  Change(b, [&](TActiveDynObjectClass& c) { c.Owner()->SetTarget(a); });
  Owned<TtqADOClass> cls = Class(a);
  TideClassVarProc scope(*cls);
  ASSERT_NE(scope.FindName("vb"), nullptr);
  EXPECT_NE(scope.FindName("va"), nullptr);
  EXPECT_EQ(scope.EnclosingClass()->Oid(), b);
  EXPECT_EQ(scope.LibraryReference(), nullptr);

  // A long chain is walked without recursion.
  TOID inner = StoreClass("C0", "CELI");
  const TOID first = inner;
  // Makes a chain in which C0 lies in C1, C1 in C2 and so on up to C299, which gets the variable.
  // From C0 that is 299 steps outward; inner moves along with the loop, so first keeps the id of
  // C0.
  for (int i = 1; i < 300; ++i) {
    const TOID next = StoreClass("C" + std::to_string(i), "CELI");
    Change(inner, [&](TActiveDynObjectClass& c) { c.Owner()->SetTarget(next); });
    inner = next;
  }
  AddStateVar(inner, "outermost");
  Owned<TtqADOClass> deep = Class(first);
  TideClassVarProc deepScope(*deep);
  EXPECT_EQ(deepScope.FindName("outermost"), nullptr);  // beyond the deepest chain followed
  // The limit cuts off only the far end; the nearest enclosing class is still known.
  EXPECT_EQ(deepScope.EnclosingClass()->NameText(), "C1");
}

// References that name nothing loadable (a damaged or half-built base) leave out what they would
// have added; the scope still builds and answers for the rest.
TEST_F(PortNamesTest, DamagedReferencesLeaveOutWhatDoesNotLoad) {
  const TOID gone = DeletedId();
  // The id of an existing record of the wrong kind, which is a different case from gone, an id
  // with nothing behind it.
  const TOID notAMemo = AddStateVar(device, "plain");
  struct Row {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> missing;
    std::vector<std::string> present;
  } rows[] = {
      {"an instance of a class that is gone", [&] { AddInstance(composite, "lost", gone); }, {"lost.in1"}, {"i1.in1"}},
      {"a signal type that is no type record",
       [&] {
         Owned<TInput> s = FetchSchemaAs<TInput>(db.get(), sig);
         s->SetTypeDefOid(notAMemo);
         s->Update();
       },
       {"i1.sig.p1"},
       {"i1.sig", "i1.in1"}},
      {"an enclosing class that is gone",
       [&] { Change(composite, [&](TActiveDynObjectClass& c) { c.Owner()->SetTarget(gone); }); },
       {},
       {"i1.in1"}},
      {"a superclass that is gone", [&] { SetSuper(composite, gone); }, {"i0.in1"}, {"i1.in1"}},
  };
  // The damage is never undone, so it piles up from row to row. Every row's present names must
  // survive all the damage before it as well, which i1.in1 does to the end.
  for (const Row& r : rows) {
    r.damage();
    Owned<TtqADOClass> cls = Class(composite);
    TideClassVarProc scope(*cls);
    for (const std::string& name : r.missing)
      EXPECT_EQ(scope.FindCompoundNode(Split(name)), nullptr) << r.what << ": " << name;
    for (const std::string& name : r.present)
      EXPECT_NE(scope.FindCompoundNode(Split(name)), nullptr) << r.what << ": " << name;
  }
  // A state whose activity is gone names nothing.
  const TOID h = StoreClass("H", "HEGI");
  const TOID s = AddStateWithActivity(h, "S", device);
  Owned<TBChartNode> node = FetchSchemaAs<TBChartNode>(db.get(), s);
  // Changed only in memory and not stored: the chart scope is given this node object itself in
  // EnterState.
  node->Activity()->SetTarget(gone);
  Owned<TtqADOClass> hybrid = Class(h);
  TideBehavVarProc chart(*hybrid, hybrid->Chart());
  chart.EnterState(node.get());
  EXPECT_TRUE(chart.GetStateVars().empty());
  chart.LeaveState();
}

}  // namespace
}  // namespace tq::testing
