// Option letters of model classes: padding on load and before every write, the setter pairs,
// inheritance through the superclass chain until a class holds its own, and the block layout that
// opening and isolating a class make and delete.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model_class_fixture.h"

namespace tq::testing {
namespace {

using Options = ModelClassTest;

// Checks how the seven option letters of a class are read, set and stored, and how the layout
// object of an open class comes and goes. Letters are counted from one: 1 tells hybrid, continuous
// or block diagram, 2 elementary or composite, 3 global or local, 4 open or isolated, 7 private or
// public. Table tests set a letter through a setter, write the class and load it again. A class
// with a superclass answers with that one's letters until a setter or MakeOptionsOwn gives it its
// own. Opening and isolating act on the stored layout at once, while the class itself is written
// by Update or Insert.
TEST_F(Options, LoadPadsToSevenAndTheAccessLetterSurvivesTheWrite) {
  const TOID id = StoreClass("A", "CEGI");
  Owned<TtqADOClass> a = Load(id);
  EXPECT_EQ(a->KindCode(), "CEGI   ");
  EXPECT_EQ(a->GetOptions(), "CEGI   ");
  EXPECT_FALSE(a->IsPrivate());
  // Writes the seventh letter of a string stored with four, which is possible only because loading
  // padded it. Places five and six stay blank.
  a->SetPublic(true);
  a->Update();
  // The base is opened anew so that the letter is read from what was stored.
  Reopen();
  EXPECT_EQ(Load(id)->KindCode(), "CEGI  P");
}

// A class that was never loaded (made here, its string shorter than seven) keeps every letter the
// setters write, also past the string's stored length.
TEST_F(Options, EverySetterKeepsItsLetterOnAClassNeverLoaded) {
  struct Case {
    const char* setter;
    std::function<void(TtqADOClass&)> set;
    int position;
    char letter;
  };
  const Case cases[] = {
      {"SetPrivate", [](TtqADOClass& c) { c.SetPrivate(true); }, 7, 'R'},
      {"SetPublic", [](TtqADOClass& c) { c.SetPublic(true); }, 7, 'P'},
      {"SetOpen", [](TtqADOClass& c) { c.SetOpen(true); }, 4, 'O'},
      {"SetLocal", [](TtqADOClass& c) { c.SetLocal(true); }, 3, 'L'},
      {"SetHybrid", [](TtqADOClass& c) { c.SetHybrid(true); }, 1, 'H'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    // The lengths 0, 1 and 4 put the written place beyond the end in different ways: place 7 is
    // past all three, place 4 past the first two, place 1 past the empty string only.
    for (const char* start : {"", "C", "CEGI"}) {
      SCOPED_TRACE(start);
      Owned<TtqADOClass> cls = MakeOwned<TtqADOClass>(db.get());
      // No Load happens before the setter, so the padding has to come from the setter or the
      // write.
      cls->SetKindCode(start);
      c.set(*cls);
      cls->Insert();
      Owned<TtqADOClass> back = Load(cls->Oid());
      EXPECT_EQ(back->Letter(c.position), c.letter);
      EXPECT_EQ(back->KindCode().size(), 7u);
    }
  }
  // The constructor's string is four blanks.
  EXPECT_EQ(MakeOwned<TtqADOClass>(db.get())->KindCode(), "    ");
}

TEST_F(Options, SetterTable) {
  struct Case {
    const char* start;
    const char* setter;
    std::function<void(TtqADOClass&)> set;
    const char* expected;
  };
  using C = TtqADOClass;
  // Switching a property off writes the opposite letter, not a blank: SetPrivate(false) gives P
  // and SetOpen(false) gives I. The first letter has three states, and there SetHybrid(false) and
  // SetBlockDiagram(false) both give C, while only SetBlockDiagram(true) writes a blank.
  const Case cases[] = {
      {"HEGI", "SetHybrid(false)", [](C& c) { c.SetHybrid(false); }, "CEGI   "},
      {"CEGI", "SetContinuous(false)", [](C& c) { c.SetContinuous(false); }, "HEGI   "},
      {"HEGI", "SetBlockDiagram(false)", [](C& c) { c.SetBlockDiagram(false); }, "CEGI   "},
      {"HEGI", "SetBlockDiagram(true)", [](C& c) { c.SetBlockDiagram(true); }, " EGI   "},
      {"CEGI", "SetComposite(true)", [](C& c) { c.SetComposite(true); }, "CCGI   "},
      {"CEGI", "SetElementary(false)", [](C& c) { c.SetElementary(false); }, "CCGI   "},
      {"CCGI", "SetComposite(false)", [](C& c) { c.SetComposite(false); }, "CEGI   "},
      {"CELI", "SetLocal(false)", [](C& c) { c.SetLocal(false); }, "CEGI   "},
      {"CEGI", "SetGlobal(false)", [](C& c) { c.SetGlobal(false); }, "CELI   "},
      {"CEGI", "SetOpen(true)", [](C& c) { c.SetOpen(true); }, "CEGO   "},
      {"CEGO", "SetOpen(false)", [](C& c) { c.SetOpen(false); }, "CEGI   "},
      {"CEGO", "SetIsolated(true)", [](C& c) { c.SetIsolated(true); }, "CEGI   "},
      {"CEGI", "SetIsolated(false)", [](C& c) { c.SetIsolated(false); }, "CEGO   "},
      {"CEGI", "SetPrivate(true)", [](C& c) { c.SetPrivate(true); }, "CEGI  R"},
      {"CEGI  R", "SetPrivate(false)", [](C& c) { c.SetPrivate(false); }, "CEGI  P"},
      {"CEGI  P", "SetPublic(false)", [](C& c) { c.SetPublic(false); }, "CEGI  R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.setter);
    const TOID id = StoreClass("K", c.start);
    Owned<TtqADOClass> cls = Load(id);
    c.set(*cls);
    EXPECT_EQ(cls->GetOptions(), c.expected);  // in memory at once
    cls->Update();
    EXPECT_EQ(Load(id)->GetOptions(), c.expected);
    EXPECT_EQ(Load(id)->Attribute() & options::OwnOptionsBit, 0);  // no superclass: nothing to own
  }
}

TEST_F(Options, TestsReadTheEffectiveLetters) {
  struct Case {
    const char* options;
    bool hybrid, continuous, block, elementary, composite, local, global, open, isolated, priv, compositeBlock;
  };
  // A blank in first place means block diagram, so the empty string answers true to that test
  // alone. In the other places a blank is neither of the pair: " C" is not local and not global,
  // not open and not isolated. The last column needs both a blank first letter and C in second
  // place.
  const Case cases[] = {
      {"HEGI", true, false, false, true, false, false, true, false, true, false, false},
      {"CCLO  R", false, true, false, false, true, true, false, true, false, true, false},
      {" C", false, false, true, false, true, false, false, false, false, false, true},
      {" E", false, false, true, true, false, false, false, false, false, false, false},
      {"", false, false, true, false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.options + "\"");
    Owned<TtqADOClass> k = Load(StoreClass("K", c.options));
    EXPECT_EQ(k->IsHybrid(), c.hybrid);
    EXPECT_EQ(k->IsContinuous(), c.continuous);
    EXPECT_EQ(k->IsBlockDiagram(), c.block);
    EXPECT_EQ(k->IsElementary(), c.elementary);
    EXPECT_EQ(k->IsComposite(), c.composite);
    EXPECT_EQ(k->IsLocal(), c.local);
    EXPECT_EQ(k->IsGlobal(), c.global);
    EXPECT_EQ(k->IsOpen(), c.open);
    EXPECT_EQ(k->IsIsolated(), c.isolated);
    EXPECT_EQ(k->IsPrivate(), c.priv);
    EXPECT_EQ(k->IsCompositeBlockDiagram(), c.compositeBlock);
  }
}

TEST_F(Options, SubclassFollowsItsSuperclassUntilItOwnsItsOptions) {
  const TOID a = StoreClass("A", "CEGI");
  // Four blanks and an empty string both count as having no letters of one's own.
  const TOID b = StoreClass("B", "    ", a);
  const TOID c = StoreClass("C", "", b);  // follows B, which follows A
  EXPECT_TRUE(Load(b)->IsContinuous());
  EXPECT_EQ(Load(c)->GetOptions(), "CEGI   ");

  // Only A is written. Its subclasses show the change on their next load because they look the
  // letters up and store no copy.
  Change(a, [](TActiveDynObjectClass& k) { k.SetKindCode("HEGI"); });
  EXPECT_TRUE(Load(b)->IsHybrid());
  EXPECT_TRUE(Load(c)->IsHybrid());

  Owned<TtqADOClass> sub = Load(b);
  // B first takes over A's "HEGI   " and then gets C in second place. Without the copy the places
  // not set would be blank and B would turn into a block diagram.
  sub->SetComposite(true);
  EXPECT_EQ(sub->KindCode(), "HCGI   ");  // the inherited letters, then the one set
  EXPECT_NE(sub->Attribute() & options::OwnOptionsBit, 0);
  sub->Update();

  Change(a, [](TActiveDynObjectClass& k) { k.SetKindCode("CEGO"); });
  EXPECT_EQ(Load(b)->GetOptions(), "HCGI   ");
  // The walk from C stops at B, the first class with its own letters, and never gets to A's
  // "CEGO".
  EXPECT_EQ(Load(c)->GetOptions(), "HCGI   ");  // follows B now, which holds its own
  EXPECT_EQ(Load(a)->GetOptions(), "CEGO   ");
}

TEST_F(Options, MakeOptionsOwnCopiesOnlyWhenThereIsSomethingToInherit) {
  const TOID a = StoreClass("A", "HCLO  P");
  Owned<TtqADOClass> root = Load(a);
  root->MakeOptionsOwn();
  EXPECT_EQ(root->Attribute() & options::OwnOptionsBit, 0);  // no superclass

  // B owns its letters already, so A's "HCLO  P" must not replace them. The extra bit 0x4 shows
  // that the attribute is not rewritten either.
  Owned<TtqADOClass> own = Load(StoreClass("B", "CEGI", a, options::OwnOptionsBit | 0x4));
  own->MakeOptionsOwn();
  EXPECT_EQ(own->KindCode(), "CEGI   ");  // its own kept
  EXPECT_EQ(own->Attribute(), options::OwnOptionsBit | 0x4);

  Owned<TtqADOClass> follower = Load(StoreClass("C", "", a, 0x4));
  follower->MakeOptionsOwn();
  // The copy covers the seventh letter too, not just the first four.
  EXPECT_EQ(follower->KindCode(), "HCLO  P");
  EXPECT_EQ(follower->Attribute(), options::OwnOptionsBit | 0x4);  // other bits kept
}

// --- The block layout -------------------------------------------------------------------------------

using EditorInfo = ModelClassTest;

TEST_F(EditorInfo, NullLayoutIdHoldsAnEmptyLayoutThatUpdateDoesNotStore) {
  const TOID id = StoreClass("A", "CEGI");
  Owned<TtqADOClass> a = Load(id);
  ASSERT_NE(a->EdInf(), nullptr);
  EXPECT_TRUE(OidIsNull(a->EdInf()->Oid()));
  EXPECT_EQ(a->EdInf()->Width(), 0);
  // The number of records is compared because a layout stored by mistake would leave no other
  // trace: the id in the class could still be null.
  const std::size_t before = Records();
  a->Update();
  EXPECT_EQ(Records(), before);
  EXPECT_TRUE(OidIsNull(Load(id)->LayoutOid()));
}

TEST_F(EditorInfo, OpenStoresALayoutOnceIsolatedDeletesIt) {
  const TOID id = StoreClass("A", "CEGI");
  Owned<TtqADOClass> a = Load(id);
  a->SetOpen(true);
  const TOID layout = a->LayoutOid();
  // The later steps use this id, so the test stops here if nothing was stored.
  ASSERT_TRUE(Stored(layout));  // stored at once, before the class is written
  EXPECT_EQ(a->EdInf()->Oid(), layout);
  // Changes the object in memory only; the width of 120 read back below shows that the Update of
  // the class carried it to the base.
  a->EdInf()->SetWidth(120);
  a->Update();  // writes the layout too

  Owned<TtqADOClass> again = Load(id);
  EXPECT_EQ(again->EdInf()->Width(), 120);
  // Making a second layout here would lose the width and leave the first record without an owner.
  again->SetOpen(true);  // has one: kept
  EXPECT_EQ(again->LayoutOid(), layout);
  EXPECT_EQ(again->EdInf()->Width(), 120);

  again->SetIsolated(true);
  EXPECT_TRUE(OidIsNull(again->LayoutOid()));
  // After isolating there is no layout object at all, unlike a class loaded with a null id, which
  // holds an empty one. Callers have to expect null here.
  EXPECT_EQ(again->EdInf(), nullptr);
  EXPECT_FALSE(Stored(layout));
  // Stores the null id. Until this write the stored class still names the deleted layout.
  again->Update();

  Owned<TtqADOClass> reopened = Load(id);
  EXPECT_TRUE(reopened->IsIsolated());
  reopened->SetOpen(true);
  EXPECT_TRUE(Stored(reopened->LayoutOid()));
  EXPECT_EQ(reopened->EdInf()->Width(), 0);  // a new, empty one
  EXPECT_TRUE(reopened->IsOpen());
}

TEST_F(EditorInfo, OpenAndIsolateOnAClassMadeByTheConstructor) {
  Owned<TtqADOClass> fresh = MakeOwned<TtqADOClass>(db.get());
  // The class has no record yet, but its layout is stored already. Isolating has to remove it, or
  // the record would stay behind when the class is dropped.
  fresh->SetOpen(true);
  const TOID layout = fresh->LayoutOid();
  EXPECT_TRUE(Stored(layout));
  fresh->SetIsolated(true);
  EXPECT_FALSE(Stored(layout));
  EXPECT_TRUE(OidIsNull(fresh->LayoutOid()));
  EXPECT_EQ(fresh->GetOptions(), "   I   ");
}

// A damaged layout id (nothing stored there, or an object of another class) never leads to a write
// or delete of that object: the class holds an empty layout and isolating it only clears the id.
TEST_F(EditorInfo, LayoutIdThatNamesNoLayout) {
  const TOID param = AddParam(StoreClass("Other", "CEGI"), "p");
  // One id has nothing behind it, the other names a living parameter, the case where a write or
  // delete by id alone would hit a foreign object.
  for (TOID bad : {DeletedId(), param}) {
    const TOID id = StoreClass("A", "CEGO");
    Change(id, [&](TActiveDynObjectClass& c) { c.SetLayoutOid(bad); });
    Owned<TtqADOClass> a = Load(id);
    ASSERT_NE(a->EdInf(), nullptr);
    EXPECT_TRUE(OidIsNull(a->EdInf()->Oid()));
    a->Update();
    // Opening goes by the id being assigned, not by what it names, so the bad id stays until the
    // class is isolated.
    a->SetOpen(true);  // has an id: nothing made
    EXPECT_EQ(a->LayoutOid(), bad);
    a->SetIsolated(true);
    EXPECT_TRUE(OidIsNull(a->LayoutOid()));
    a->Update();
  }
  // The parameter is still stored after Update and SetIsolated, and its name shows that no layout
  // was written over it.
  EXPECT_TRUE(Stored(param));
  EXPECT_EQ(FetchSchemaAs<TParameter>(db.get(), param)->NameText(), "p");
}

}  // namespace
}  // namespace tq::testing
