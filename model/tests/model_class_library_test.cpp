// A model class whose superclass lives in a library base, reached through an external reference:
// the chain crosses into the other base, and a reference that no longer resolves ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/external_query.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/notice.h>
#include <tq/model/chart_lookup.h>

#include "library_base_fixture.h"
#include "model_class_fixture.h"

namespace tq::testing {
namespace {

class LibraryChain : public WithLibraryBase<ModelClassTest> {
 protected:
  void SetUp() override {
    CopyLibraryTemplate();
    {
      TTQP lib;
      lib.Open(libPath);
      Owned<TActiveDynObjectClass> base = MakeOwned<TActiveDynObjectClass>(&lib);
      base->SetNameText("LibBase");
      base->SetKindCode("HCGO  P");
      base->Insert();
      Owned<TParameter> p = MakeOwned<TParameter>(&lib);
      p->SetNameText("lib_p");
      p->Insert();
      base->PL()->Append(p.get());
      base->Update();
      ASSERT_TRUE(lib.Roots().Add("LibBase", base->Oid()));
      libClass = base->Oid();
      libParam = p->Oid();
      lib.CloseBase(true);
    }
    ModelClassTest::SetUp();
    OpenWithLibrary();
    ref = db->Externals().MakeRef("LIB", NullOid, "LibBase");
    ASSERT_TRUE(OidIsAssigned(ref));
    sub = StoreClass("Sub", "", ref);
    AddInput(sub, "x");
  }
  TOID libClass = NullOid, libParam = NullOid, ref = NullOid, sub = NullOid;
};

TEST_F(LibraryChain, TheChainCrossesIntoTheLibraryBase) {
  Owned<TtqADOClass> k = Load(sub);
  EXPECT_TRUE(k->CheckSuperclassChain().Sound());
  EXPECT_EQ(k->GetOptions(), "HCGO  P");
  std::vector<Owned<TVariable>> vars = k->GetVariables(0);
  EXPECT_EQ(Names(vars), (std::vector<std::string>{"lib_p", "x"}));
  EXPECT_EQ(Tags(vars), (std::vector<int>{1, 0}));
  EXPECT_NE(vars[0]->Database(), db.get());  // read from the library
  EXPECT_EQ(k->FindVariableOid("lib_p"), libParam);

  Owned<TtqADOClass> super = k->GetSuperclass();
  ASSERT_TRUE(super);
  EXPECT_EQ(super->Oid(), libClass);
  EXPECT_NE(super->Database(), db.get());
  EXPECT_TRUE(k->InheritsFrom(super.get()));
  // The same id in the project base is another object.
  Owned<TtqADOClass> sameIdHere = MakeOwned<TtqADOClass>(db.get());
  sameIdHere->SetOid(libClass);
  EXPECT_FALSE(k->InheritsFrom(sameIdHere.get()));
}

TEST_F(LibraryChain, AReferenceThatNoLongerResolvesEndsTheChain) {
  query.failing = true;
  OpenWithLibrary();
  EXPECT_FALSE(notices.boxes.empty());  // the user is told on open
  Owned<TtqADOClass> k = Load(sub);
  SuperclassChainCheck check = k->CheckSuperclassChain();
  EXPECT_EQ(check.end, SuperclassChainEnd::Dangling);
  EXPECT_EQ(check.classId, sub);
  EXPECT_EQ(check.className, "Sub");
  EXPECT_EQ(check.reference, ref);
  EXPECT_EQ(k->GetOptions(), "       ");  // its own then
  EXPECT_EQ(Names(k->GetVariables(0)), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(k->GetSuperclass());
}

// A class under a library class: the superclass's chart is the library's, also where the project
// holds a chart under the same id.
class LibraryChart : public WithLibraryBase<ModelClassTest> {
 protected:
  // A hybrid class with one chart state, made far above anything either base holds, so that the
  // same steps in both bases give the same ids; the class's id.
  static TOID ClassWithState(TTQP& base, const std::string& name, const std::string& state) {
    kernel::testing::SetNextId(base.Handle1(), base.Handle2(), kFar);
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&base);
    cls->SetNameText(name);
    cls->SetKindCode("HEGO  P");
    cls->Insert();
    cls->Chart()->Owner()->SetTarget(cls->Oid());
    Owned<TtqBChartNode> node = MakeOwned<TtqBChartNode>(&base);
    node->SetNameText(state);
    node->SetKindCode("O");
    node->Insert();
    cls->Chart()->NL()->Append(node.get());
    cls->Update();
    return cls->Oid();
  }
  void SetUp() override {
    CopyLibraryTemplate();
    {
      TTQP lib;
      lib.Open(libPath);
      const TOID base = ClassWithState(lib, "LibBase", "Init");
      ASSERT_TRUE(lib.Roots().Add("LibBase", base));
      libChart = FetchSchemaAs<TActiveDynObjectClass>(&lib, base)->Chart()->Oid();
      lib.CloseBase(true);
    }
    ModelClassTest::SetUp();
    OpenWithLibrary();
    // A class of the project whose chart has the library chart's id, with a state of its own.
    const TOID mirror = ClassWithState(*db, "Mirror", "Impostor");
    ASSERT_EQ(FetchSchemaAs<TActiveDynObjectClass>(db.get(), mirror)->Chart()->Oid(), libChart);
    const TOID ref = db->Externals().MakeRef("LIB", NullOid, "LibBase");
    ASSERT_TRUE(OidIsAssigned(ref));
    sub = StoreClass("Sub", "HEGO  P", ref);
    Change(sub, [&](TActiveDynObjectClass& c) { c.Chart()->Owner()->SetTarget(sub); });
  }
  static constexpr TOID kFar = 0x00400001;
  TOID libChart = NullOid, sub = NullOid;
};

TEST_F(LibraryChart, TheSuperclassChartComesFromTheBaseTheSuperclassCameFrom) {
  Owned<TtqADOClass> k = Load(sub);
  Owned<TtqBChart> parent = ParentClassChart(k->Chart());
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->Oid(), libChart);
  EXPECT_NE(parent->Database(), db.get());
  Owned<TtqBChartNode> init = FindChartNode(k->Chart(), "Init", ChartAncestors);
  ASSERT_TRUE(init);
  EXPECT_NE(init->Database(), db.get());
  EXPECT_FALSE(FindChartNode(k->Chart(), "Impostor", ChartOwnThenUp));
  std::vector<std::string> names;
  for (const Owned<TtqBChartNode>& n : ListChartNodes(k->Chart(), ChartOwnThenUp)) names.push_back(n->NameText());
  EXPECT_EQ(names, (std::vector<std::string>{"Init"}));
}

}  // namespace
}  // namespace tq::testing
