// A model class whose superclass lives in a library base, reached through an external reference:
// the chain crosses into the other base, and a reference that no longer resolves ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/external_query.h>
#include <tq/base/notice.h>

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
      ASSERT_TRUE(lib.AddName("LibBase", base->Oid()));
      libClass = base->Oid();
      libParam = p->Oid();
      lib.CloseBase(true);
    }
    ModelClassTest::SetUp();
    OpenWithLibrary();
    ref = db->MakeExternalRef("LIB", NullOid, "LibBase");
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

}  // namespace
}  // namespace tq::testing
