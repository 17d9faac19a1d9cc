// Element lists and look-ups of model classes along the superclass chain: order, tags, cursors, the
// local-class lists by behaviour kind, and the name look-ups with their order of kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/model/element_ids.h>

#include "model_class_fixture.h"

namespace tq::testing {
namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// Stores small class chains in a test base, loads classes back and compares what their list
// getters, look-ups and chain check return with names, tags and ids known from the set-up. The
// first fixture keeps only the ids of A, B and C; each test loads its own objects from them, and
// loads again where a stored change has to show. In the results an inherited element carries tag 1
// and an own one the number the caller passed. The later tests damage superclass references or
// element lists after storing them, then check that a walk ends and that the sound part still
// answers.
class ModelClassLists : public ModelClassTest {
 protected:
  // A <- B <- C, each with elements of every kind, stored out of kind order.
  void SetUp() override {
    ModelClassTest::SetUp();
    a = StoreClass("A", "CEGI");
    // A gets its state first and its constant last, so a result in kind order cannot come from the
    // order of storing.
    AddStateVar(a, "a_s");
    AddInput(a, "a_x");
    AddParam(a, "a_p");
    AddOutput(a, "a_y");
    AddConst(a, "a_c");
    AddFunction(a, "fa");
    b = StoreClass("B", "", a);
    AddInput(b, "b_x");
    AddParam(b, "b_p");
    AddFunction(b, "fb");
    c = StoreClass("C", "", b);
    AddParam(c, "c_p");
    AddStateVar(c, "c_s");
    AddFunction(c, "fc");
  }
  TOID a = NullOid, b = NullOid, c = NullOid;
};

// A gives five variables, B two and C two, nine in all. Within a class the kinds come as
// parameter, constant, input, output, state, so b_p stands before b_x although b_x was stored
// first.
TEST_F(ModelClassLists, VariablesDeepestAncestorFirstKindsInOrderWithTags) {
  Owned<TtqADOClass> k = Load(c);
  std::vector<Owned<TVariable>> vars = k->GetVariables(7);
  EXPECT_EQ(Names(vars), (Strings{"a_p", "a_c", "a_x", "a_y", "a_s", "b_p", "b_x", "c_p", "c_s"}));
  // The 7 passed in marks C's own two variables. What is inherited gets 1 whatever the distance: B
  // is one step up, A is two.
  EXPECT_EQ(Tags(vars), (Ints{1, 1, 1, 1, 1, 1, 1, 7, 7}));
  // Each loaded as its stored class.
  EXPECT_NE(dynamic_cast<TParameter*>(vars[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<TConstant*>(vars[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<TInput*>(vars[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<TOutput*>(vars[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<TState*>(vars[4].get()), nullptr);

  // With 0 passed, own functions have tag 0 and inherited ones still 1, so the two stay
  // distinguishable.
  std::vector<Owned<TFunction>> funs = k->GetFunctions(0);
  EXPECT_EQ(Names(funs), (Strings{"fa", "fb", "fc"}));
  EXPECT_EQ(Tags(funs), (Ints{1, 1, 0}));
  EXPECT_TRUE(Load(a)->GetExtraItems(3).empty());
}

// The ids handed back are the class's own lists' alone, one vector a list in the order the variables
// come, as the lists hold them; the variables are the same as without them.
TEST_F(ModelClassLists, VariablesGiveTheIdsOfTheOwnListsWhenAsked) {
  // With a second parameter one list holds two ids, which makes the order inside a vector count.
  AddParam(c, "c_q");
  Owned<TtqADOClass> k = Load(c);
  // Starts with one stray vector. A size of five afterwards shows that the old content is
  // replaced; appending would give six.
  std::vector<std::vector<TOID>> ids = {{1}};
  std::vector<Owned<TVariable>> vars = k->GetVariables(0, &ids);
  EXPECT_EQ(Names(vars), Names(Load(c)->GetVariables(0)));
  ASSERT_EQ(ids.size(), 5u);
  // The same kind order as in the variable list: parameters, constants, inputs, outputs, states.
  const std::vector<d_List*> lists = {k->PL(), k->CL(), k->IL(), k->OL(), k->SL()};
  for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(ids[i], ElementIds(lists[i])) << i;
  // C owns c_p and c_q, one state and no constant. The constant list still has its empty vector,
  // so the index of a kind never shifts.
  EXPECT_EQ(ids[0].size(), 2u);
  EXPECT_EQ(ids[4].size(), 1u);
  EXPECT_TRUE(ids[1].empty());
}

TEST_F(ModelClassLists, WalksLeaveTheCursorsWhereTheyWere) {
  AddParam(c, "c_q");
  Owned<TtqADOClass> k = Load(c);
  // First puts the cursor at 0 and NextOID moves it to 1. The parameter cursor is then away from
  // the start, and a walk that merely rewound the list would be noticed.
  k->PL()->First();
  k->PL()->NextOID();
  k->SL()->First();
  k->GetVariables(0);
  // c_q is the second own parameter, so the search has to pass c_p to reach it.
  k->FindVariableOid("c_q");
  EXPECT_EQ(k->PL()->Position(), 1);
  EXPECT_EQ(k->SL()->Position(), 0);
}

TEST_F(ModelClassLists, LookupsOwnFirstThenTheChainKindByKind) {
  // The name "v" now exists twice: as a parameter of A, two steps up, and as an input of C itself.
  const TOID inheritedParam = AddParam(a, "v");
  const TOID ownInput = AddInput(c, "v");
  // GetOIDAt counts from one: index 1 of C's state list is c_s, its single entry.
  const TOID ownState = FetchSchemaAs<TActiveDynObjectClass>(db.get(), c)->SL()->GetOIDAt(1);
  const TOID inheritedConst = FetchSchemaAs<TActiveDynObjectClass>(db.get(), a)->CL()->GetOIDAt(1);
  Owned<TtqADOClass> k = Load(c);
  // A parameter anywhere on the chain wins over an own input of that name.
  EXPECT_EQ(k->FindVariableOid("v"), inheritedParam);

  struct Case {
    const char* name;
    const ClassInfo* kind;
    TOID expected;
  };
  // A search by kind looks at one kind alone, so "v" gives C's input or A's parameter depending on
  // the kind asked for. The kind must be the element's exact class: TVariable finds nothing
  // although a_p derives from it, and a null kind gives the null id.
  const Case cases[] = {
      {"v", &TInput::StaticClass(), ownInput},
      {"v", &TParameter::StaticClass(), inheritedParam},
      {"c_s", &TState::StaticClass(), ownState},
      {"a_c", &TConstant::StaticClass(), inheritedConst},
      {"c_s", &TParameter::StaticClass(), NullOid},
      {"C_S", &TState::StaticClass(), NullOid},  // case counts
      {"a_p", &TVariable::StaticClass(), NullOid},
      {"a_x", &TItfComp::StaticClass(), NullOid},
      {"a_p", nullptr, NullOid},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    EXPECT_EQ(k->FindVariableOidByKind(cs.name, cs.kind), cs.expected);
  }
  EXPECT_TRUE(OidIsNull(k->FindVariableOid("nothing")));
  EXPECT_TRUE(OidIsAssigned(k->FindFunctionOid("fa")));
  EXPECT_TRUE(OidIsNull(k->FindFunctionOid("FA")));
  // A function of C's own with the name of A's hides the inherited one.
  const TOID ownFa = AddFunction(c, "fa");
  EXPECT_EQ(Load(c)->FindFunctionOid("fa"), ownFa);
}

// In the letters of a local class the first one decides the list: H for hybrid, C for continuous.
// LB has a blank there and so appears in neither list.
TEST_F(ModelClassLists, LocalClassesByBehaviourKind) {
  AddLocal(a, "LH", "HEL");
  AddLocal(a, "LC", "CEL");
  AddLocal(a, "LB", " CL");
  const TOID hybridSuper = AddLocal(a, "LH2", "HEL");
  // LF has no letters of its own and counts as hybrid only because its superclass LH2 is. Reading
  // just the stored string would lose it.
  AddLocal(a, "LF", "", hybridSuper);  // hybrid by inheritance
  AddLocal(c, "CH", "HEL");
  AddLocal(c, "CC", "CEL");
  struct Case {
    int mode;
    bool hybrid;
    Strings names;
    Ints tags;
  };
  // Modes 1 and 4 include the local classes of ancestors, A's before C's, while 0 and 2 give C's
  // own alone. Tags follow the usual rule: 1 for inherited, 0 for own.
  const Case cases[] = {
      {0, true, {"CH"}, {0}},
      {1, true, {"LH", "LH2", "LF", "CH"}, {1, 1, 1, 0}},
      {4, true, {"LH", "LH2", "LF", "CH"}, {1, 1, 1, 0}},
      {2, true, {"CH"}, {0}},
      {0, false, {"CC"}, {0}},
      {4, false, {"LC", "CC"}, {1, 0}},
  };
  Owned<TtqADOClass> k = Load(c);
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.mode) + (cs.hybrid ? " hybrid" : " continuous"));
    std::vector<Owned<TtqADOClass>> list =
        cs.hybrid ? k->GetHybridLocalClasses(cs.mode) : k->GetContinuousLocalClasses(cs.mode);
    EXPECT_EQ(Names(list), cs.names);
    EXPECT_EQ(Tags(list), cs.tags);
  }
}

TEST_F(ModelClassLists, InstancesAncestryAndSuperclass) {
  // X and Y stand outside the chain and serve only as the classes of the two instances.
  const TOID x = StoreClass("X", "CEGI");
  const TOID y = StoreClass("Y", "CEGI");
  AddInstance(a, "ia", x);
  AddInstance(c, "ic", y);
  Owned<TtqADOClass> k = Load(c);
  std::vector<Owned<TDevInst>> insts = k->GetInstances(5);
  EXPECT_EQ(Names(insts), (Strings{"ia", "ic"}));
  EXPECT_EQ(Tags(insts), (Ints{1, 5}));
  // An instance held by an ancestor counts: "ia" belongs to A, yet C has an instance of X. It does
  // not work downwards, so B knows nothing of C's "ic".
  EXPECT_TRUE(k->HasInstanceOf(Load(x).get()));
  EXPECT_TRUE(k->HasInstanceOf(Load(y).get()));
  EXPECT_FALSE(Load(b)->HasInstanceOf(Load(y).get()));
  EXPECT_FALSE(k->HasInstanceOf(Load(c).get()));

  // Ancestry is strict: a class does not inherit from itself, nor an ancestor from its descendant,
  // and null gives false.
  EXPECT_TRUE(k->InheritsFrom(Load(a).get()));
  EXPECT_TRUE(k->InheritsFrom(Load(b).get()));
  EXPECT_FALSE(k->InheritsFrom(k.get()));
  EXPECT_FALSE(Load(a)->InheritsFrom(k.get()));
  EXPECT_FALSE(k->InheritsFrom(nullptr));

  Owned<TtqADOClass> super = k->GetSuperclass();
  ASSERT_TRUE(super);
  EXPECT_EQ(super->Oid(), b);
  EXPECT_EQ(super->KindCode().size(), 7u);  // loaded as a model class
  EXPECT_FALSE(Load(a)->GetSuperclass());
}

TEST_F(ModelClassLists, IconOwnElseTheNearestAncestorsElseNone) {
  // No class of the chain has an icon yet, so the walk reaches A and returns nothing.
  EXPECT_FALSE(Load(c)->GetIcon(3));
  const TOID iconA = StoreIcon();
  Change(a, [&](TActiveDynObjectClass& k) { k.SetIconOid(iconA); });
  Owned<TtqbIcon> inherited = Load(c)->GetIcon(3);
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->Oid(), iconA);
  // The 3 passed in is used only for an icon of the class's own, as the second half shows.
  EXPECT_EQ(inherited->Tag(), 1);
  const TOID iconC = StoreIcon();
  Change(c, [&](TActiveDynObjectClass& k) { k.SetIconOid(iconC); });
  Owned<TtqbIcon> own = Load(c)->GetIcon(3);
  EXPECT_EQ(own->Oid(), iconC);
  EXPECT_EQ(own->Tag(), 3);
  // An own icon id that names nothing counts as none.
  Change(c, [&](TActiveDynObjectClass& k) { k.SetIconOid(DeletedId()); });
  // C's id still is not null here, but its record is deleted, so the search goes on to A's icon.
  EXPECT_EQ(Load(c)->GetIcon(3)->Oid(), iconA);
}

TEST_F(ModelClassLists, SuperclassInTheProjectClassList) {
  // The list decides which classes count: A is the superclass of the listed B, and B of the listed
  // C, while nothing listed derives from C or Lone.
  for (TOID id : {a, b, c}) db->CL()->Append(FetchSchemaAs<TActiveDynObjectClass>(db.get(), id).get());
  const TOID lone = StoreClass("Lone", "CEGI");
  EXPECT_TRUE(IsSuperclassInProject(db.get(), Load(a).get()));
  EXPECT_TRUE(IsSuperclassInProject(db.get(), Load(b).get()));
  EXPECT_FALSE(IsSuperclassInProject(db.get(), Load(c).get()));
  EXPECT_FALSE(IsSuperclassInProject(db.get(), Load(lone).get()));
  EXPECT_FALSE(IsSuperclassInProject(Load(a).get()));  // no project base installed
  // The form with one argument uses the installed base, so the same question now gets the answer
  // true.
  SwitchScope<IdeBaseSwitch> scope(db.get());
  EXPECT_TRUE(IsSuperclassInProject(Load(a).get()));
}

// --- Damaged chains -------------------------------------------------------------------------------

using DamagedChain = ModelClassTest;

// Every operation that walks the chain ends on a loop or a dangling reference; the chain check says
// where.
TEST_F(DamagedChain, LoopsAndDanglingReferencesEndTheChain) {
  enum Shape { SelfLoop, TwoLoop, LoopAbove, Deleted, NotAClass };
  struct Case {
    const char* name;
    Shape shape;
    SuperclassChainEnd end;
  };
  const Case cases[] = {
      {"self loop", SelfLoop, SuperclassChainEnd::Cycle},
      {"two-class loop", TwoLoop, SuperclassChainEnd::Cycle},
      {"loop above the class", LoopAbove, SuperclassChainEnd::Cycle},
      {"deleted superclass", Deleted, SuperclassChainEnd::Dangling},
      {"superclass is a variable", NotAClass, SuperclassChainEnd::Dangling},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    // K <- P, P "HEGI" without its own options, then P's reference damaged.
    const TOID p = StoreClass("P", "HEGI");
    AddParam(p, "pp");
    const TOID k = StoreClass("K", "", p);
    AddInput(k, "kx");
    // P holds the damaged reference in each shape but LoopAbove, where the walk K, P, Q first
    // comes back at Q.
    TOID faultAt = p;
    TOID badRef = NullOid;
    switch (cs.shape) {
      case SelfLoop: badRef = p; break;
      case TwoLoop: badRef = k; break;
      // P will refer to Q and Q refers to P, so K hangs below a loop it is not part of. A walk
      // that only watched for its starting class would never end here.
      case LoopAbove: {
        const TOID q = StoreClass("Q", "HEGI", p);
        badRef = q;
        faultAt = q;
        Change(q, [&](TActiveDynObjectClass& c) { c.Reference()->SetTarget(p); });
        break;
      }
      case Deleted: badRef = DeletedId(); break;
      // The parameter is added to P as well, so P has two variables in this shape.
      case NotAClass: badRef = AddParam(p, "not a class"); break;
    }
    // Damaged last, because the two-class loop needs the id of K, which is stored with P as its
    // superclass.
    SetSuper(p, badRef);

    Owned<TtqADOClass> cls = Load(k);
    SuperclassChainCheck check = cls->CheckSuperclassChain();
    EXPECT_EQ(check.end, cs.end);
    EXPECT_FALSE(check.Sound());
    EXPECT_EQ(check.classId, faultAt);
    EXPECT_EQ(check.reference, cs.shape == LoopAbove ? p : badRef);
    // The part of the chain that is sound answers.
    EXPECT_TRUE(cls->IsHybrid());
    std::vector<Owned<TVariable>> vars = cls->GetVariables(0);
    // pp and kx make two; the shape with a variable as superclass has a third, hence the lower
    // bound instead of an exact count.
    EXPECT_GE(vars.size(), 2u);
    EXPECT_EQ(Names(vars).back(), "kx");
    // A name that is not there forces the search through the whole chain, the case in which a loop
    // could keep it running.
    EXPECT_TRUE(OidIsNull(cls->FindVariableOid("missing")));
    EXPECT_TRUE(OidIsAssigned(cls->FindVariableOid("pp")));
    EXPECT_TRUE(OidIsNull(cls->FindFunctionOid("missing")));
    EXPECT_FALSE(cls->InheritsFrom(Load(StoreClass("Unrelated", "CEGI")).get()));
    EXPECT_FALSE(cls->GetIcon(0));
    EXPECT_TRUE(cls->GetHybridLocalClasses(1).empty());
    EXPECT_TRUE(cls->GetInstances(0).empty());
    cls->SetComposite(true);  // copies what the sound part gives
    // K had no letters of its own: it takes P's "HEGI" and then gets C in second place.
    EXPECT_EQ(cls->Letter(2), 'C');
    Owned<TtqADOClass> top = Load(p);
    EXPECT_EQ(top->CheckSuperclassChain().end, cs.end);
    // In these shapes P refers to itself or to something that is no stored class. In the two
    // others its reference names another existing class, so nothing is asserted for them.
    if (cs.shape == SelfLoop || cs.shape == Deleted || cs.shape == NotAClass) {
      EXPECT_FALSE(top->GetSuperclass());
    }
  }
}

// A list element that is gone, or of a class the list cannot hold, is a read error of the base.
TEST_F(DamagedChain, DamagedElementListsRaiseTheSchemaRecordError) {
  const TOID a = StoreClass("A", "CEGI");
  const TOID k = StoreClass("K", "", a);
  AddInput(k, "x");
  const TOID gone = AddParam(a, "gone");
  FetchSchemaAs<TParameter>(db.get(), gone)->Delete();  // the node stays in A's list
  // Puts a function into K's parameter list. With A's dangling node, both levels of the chain now
  // have a damaged parameter list.
  AddElement<TFunction>(k, "f", [](auto& c) { return c.PL(); });
  // Fails when the call returns normally, and checks the number when it throws. An exception of
  // another type leaves the lambda and fails the test.
  auto expectSchemaError = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), tqberr::SchemaRecord);
    }
  };
  Owned<TtqADOClass> cls = Load(k);
  expectSchemaError([&] { cls->GetVariables(0); });
  expectSchemaError([&] { cls->FindVariableOid("nothing"); });
  // What does not reach the damage still answers.
  const TOID x = FetchSchemaAs<TActiveDynObjectClass>(db.get(), k)->IL()->GetOIDAt(1);
  // A search for inputs reads input lists alone, and those are intact in K and A.
  EXPECT_EQ(cls->FindVariableOidByKind("x", &TInput::StaticClass()), x);
  EXPECT_EQ(cls->GetOptions(), "CEGI   ");
}

TEST_F(DamagedChain, SoundChainsReportSound) {
  const TOID a = StoreClass("A", "CEGI");
  SuperclassChainCheck check = Load(StoreClass("B", "", a))->CheckSuperclassChain();
  EXPECT_TRUE(check.Sound());
  EXPECT_TRUE(OidIsNull(check.reference));
  EXPECT_TRUE(Load(a)->CheckSuperclassChain().Sound());
}

// A long chain is walked without recursion.
TEST_F(DamagedChain, LongChainIsWalkedIteratively) {
  TOID up = StoreClass("Root", "HCGO");
  AddParam(up, "root_p");
  constexpr int depth = 600;
  // Each class takes the one before as its superclass, so "up" ends at C599 with 600 steps to
  // Root. Letters and parameter exist only on Root, so both answers need the full walk.
  for (int i = 0; i < depth; ++i) up = StoreClass("C" + std::to_string(i), "", up);
  Owned<TtqADOClass> leaf = Load(up);
  EXPECT_EQ(leaf->GetOptions(), "HCGO   ");
  EXPECT_TRUE(OidIsAssigned(leaf->FindVariableOid("root_p")));
  EXPECT_TRUE(leaf->CheckSuperclassChain().Sound());
}

}  // namespace
}  // namespace tq::testing
