// A model class whose superclass lives in a library base, reached through an external reference:
// the chain crosses into the other base, and a reference that no longer resolves ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/external_query.h>
#include <tq/base/notice.h>

#include "model_class_fixture.h"

namespace tq::testing {
namespace {

// Finds the root of the queried name; finds nothing while failing.
struct RootQuery : ExternalQuery {
  std::vector<TOID> Execute(d_Database& base, d_Object*, const std::string& text) override {
    if (failing) return {};
    const TOID id = base.FindName(text);
    return OidIsNull(id) ? std::vector<TOID>{} : std::vector<TOID>{id};
  }
  bool failing = false;
};

// Keeps the warnings of the bases instead of showing them.
struct Notices : UserNotice {
  Notices() { SetUserNotice(this); }
  ~Notices() override { SetUserNotice(nullptr); }
  void Warning(const std::string&, const std::string& text) override { texts.push_back(text); }
  void Error(const std::string&, const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class LibraryChain : public ModelClassTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(libDir);
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, libPath);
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
  void OpenWithLibrary() {
    db->CloseBase(true);
    db = std::make_unique<TTQP>();
    db->SetSearchFolders(libDir);
    db->Open(path);
  }

  Notices notices;
  RootQuery query;
  ExternalQueryScope installed{&query};
  std::string libDir = dir / "lib";
  std::string libPath = dir / "lib/LIB.tqb";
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
  EXPECT_FALSE(notices.texts.empty());  // the user is told on open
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
