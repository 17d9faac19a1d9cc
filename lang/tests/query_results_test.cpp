// Query results: the result collection and its iterators, copied user objects and structures.
#include <functional>

#include <tq/base/exceptions.h>
#include <tq/lang/query_results.h>

#include "query_fixture.h"

namespace tq::testing {
namespace {

using QueryResultsTest = QueryTest;

Owned<d_Integer> Int(d_Database* db, std::int32_t v) {
  Owned<d_Integer> i = MakeOwned<d_Integer>(db);
  i->Value = v;
  return i;
}

TEST_F(QueryResultsTest, TheCursorWalksPastTheEndAndStoredValuesAreCopied) {
  Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
  Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
  s->SetValue("abc");
  s->Insert();
  c->InsertElement(s.get());
  c->InsertElement(s.get());
  ASSERT_EQ(c->Cardinality(), 2);
  // Two copies of their own, neither the caller's object.
  EXPECT_NE(c->At(0), c->At(1));
  EXPECT_NE(c->At(0), s.get());
  EXPECT_EQ(dynamic_cast<d_ChStr*>(c->At(1))->Value(), "abc");
  EXPECT_TRUE(c->IsOrdered());
  EXPECT_TRUE(c->AllowsDuplicates());

  c->First();
  EXPECT_TRUE(c->NextElement());
  EXPECT_TRUE(c->NextElement());
  EXPECT_FALSE(c->MoreElements());
  EXPECT_FALSE(c->NextElement());
  EXPECT_EQ(c->Position(), 3);  // still advances
  EXPECT_FALSE(c->MoreElements());

  // An element released by whoever received it stays the collection's.
  c->First();
  d_Object* first = c->At(0);
  {
    Owned<d_Object> got = c->NextElementOfClass(&d_ChStr::StaticClass());
    EXPECT_EQ(got.get(), first);
  }
  EXPECT_EQ(c->At(0), first);
  EXPECT_EQ(dynamic_cast<d_ChStr*>(c->At(0))->Value(), "abc");
  // Removal by identity for objects without identifier; absent ones change nothing.
  c->RemoveElement(s.get());
  EXPECT_EQ(c->Cardinality(), 2);
  EXPECT_TRUE(c->ContainsElement(first));
  c->RemoveElement(first);
  EXPECT_EQ(c->Cardinality(), 1);
  EXPECT_FALSE(c->ContainsElement(s.get()));  // the copies have no identifier
}

TEST_F(QueryResultsTest, CopiedUserObjectsAreKeptOnceHoweverOftenInserted) {
  TOID id = Obj(1, {"k", std::int32_t{7}});
  Owned<v_user_d_Object> u = MakeOwned<v_user_d_Object>(&db);
  u->LoadById(id);
  ASSERT_EQ(u->ObjClassIndex(), 1);
  EXPECT_EQ(u->GetAttrValue(2), Variant(std::int32_t{7}));
  EXPECT_EQ(u->GetAttrObject(0), nullptr);
  Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
  v_user_d_Object* raw = u.release();  // the collection takes it over
  c->InsertElement(raw);
  c->InsertElement(raw);
  ASSERT_EQ(c->Cardinality(), 2);
  EXPECT_EQ(c->At(0), raw);
  EXPECT_EQ(c->At(1), raw);
  EXPECT_TRUE(c->ContainsElement(raw));

  // A stored user object is copied; the copy carries its identifier and attribute objects.
  Owned<s_user_d_Object> stored = MakeOwned<s_user_d_Object>(&db);
  stored->SetType(kinds::UserObject, 1);
  stored->LoadById(id);
  c->InsertElement(stored.get());
  auto* copy = dynamic_cast<v_user_d_Object*>(c->At(2));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Oid(), id);
  EXPECT_EQ(copy->GetAttrValue(1), Variant("k"));
  // The same element in another collection is a copy there: each releases its own once.
  Owned<v_d_Collection> other = MakeOwned<v_d_Collection>(&db);
  other->InsertElement(raw);
  ASSERT_EQ(other->Cardinality(), 1);
  EXPECT_NE(other->At(0), raw);
  EXPECT_EQ(other->At(0)->AsText(), raw->AsText());
  // Taking an element out: the one at two positions comes out as a copy, the last one as itself;
  // either outlives the collection.
  Owned<d_Object> first = c->TakeAt(0);
  EXPECT_NE(first.get(), raw);
  EXPECT_EQ(c->At(0), raw);
  Owned<d_Object> second = c->TakeAt(0);
  EXPECT_EQ(second.get(), raw);
  ASSERT_EQ(c->Cardinality(), 1);
  c.reset();
  EXPECT_EQ(other->At(0)->Oid(), id);
  EXPECT_EQ(dynamic_cast<v_user_d_Object*>(first.get())->GetAttrValue(2), Variant(std::int32_t{7}));
  EXPECT_EQ(dynamic_cast<v_user_d_Object*>(second.get())->GetAttrValue(2), Variant(std::int32_t{7}));
}

TEST_F(QueryResultsTest, StableIteratorsKeepTheirListAndPositionsAreChecked) {
  Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
  for (int i = 1; i <= 2; ++i) c->InsertElement(Int(&db, i).get());
  IteratorPtr stable = c->NewIterator(true);
  IteratorPtr live = c->CreateIterator(false);
  c->InsertElement(Int(&db, 3).get());
  auto walk = [](IIterator& it) {
    std::vector<std::int32_t> seen;
    for (it.reset(); !it.at_end(); it.next_position())
      seen.push_back(dynamic_cast<d_Integer*>(it.get_element().get())->Value);
    return seen;
  };
  EXPECT_TRUE(stable->is_stable());
  EXPECT_FALSE(live->is_stable());
  EXPECT_EQ(walk(*stable), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(walk(*live), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_THROW(live->next_position(), NotMoreElements);
  EXPECT_THROW(live->get_element(), NotMoreElements);
  EXPECT_THROW(live->previous_position(), NotMoreElements);  // at count

  live->reset();
  EXPECT_FALSE(live->at_beginning());
  live->previous_position();
  EXPECT_TRUE(live->at_beginning());
  EXPECT_EQ(live->Position(), -1);
  EXPECT_THROW(live->get_element(), NotMoreElements);
  EXPECT_THROW(live->previous_position(), NotMoreElements);
  EXPECT_THROW(live->replace_element(Int(&db, 9).get()), NotMoreElements);

  stable->reset();
  EXPECT_THROW(stable->replace_element(Int(&db, 9).get()), InvalidCollectionType);
  live->reset();
  live->next_position();
  Owned<d_Integer> nine = Int(&db, 9);
  live->replace_element(nine.release());  // taken over
  EXPECT_EQ(walk(*live), (std::vector<std::int32_t>{1, 9, 3}));
  live->reset();
  live->replace_element(nullptr);
  EXPECT_EQ(walk(*live), (std::vector<std::int32_t>{9, 3}));
  stable.reset();
  live.reset();
}

TEST_F(QueryResultsTest, TextsOfCopiesAndStructures) {
  // A user object of class C with a = 1 and b = 2, never stored, bound to identifier 5.
  Owned<s_user_d_Object> stored = MakeOwned<s_user_d_Object>(&db);
  stored->SetType(kinds::UserObject, 5);
  stored->SetAttrValue(1, std::int32_t{1});
  stored->SetAttrValue(2, std::int32_t{2});
  stored->SetOid(5);
  Owned<v_user_d_Object> u = MakeOwned<v_user_d_Object>(&db);
  u->CopyFrom(*stored);
  EXPECT_EQ(u->AsText(), "(5,0) C (a: 1,b: 2)");
  EXPECT_EQ(u->AttrCount(), 2);

  Owned<v_d_Struct> s = MakeOwned<v_d_Struct>(&db, 7);
  EXPECT_EQ(s->ObjKind(), 27);
  EXPECT_EQ(s->ObjClassIndex(), 7);
  s->AddAttr("n", Int(&db, 1).get());
  s->AddAttr("m", Int(&db, 2).get());
  EXPECT_EQ(s->AsText(), "struct (n: 1, m: 2)");
  EXPECT_EQ(s->GetAttrValue(2), Variant(std::int32_t{2}));
  EXPECT_EQ(s->GetAttrObject(0), nullptr);
  EXPECT_EQ(s->GetAttrObject(3), nullptr);
  struct Case {
    d_Object* object;
    std::string message;
  };
  Owned<d_Object> plain = MakeOwned<d_Object>(&db);
  Owned<d_Integer> one = Int(&db, 1);
  for (const Case& c : {Case{one.get(), "v_d_Struct: Attr \"n\" already exists"},
                        Case{plain.get(), "v_d_Struct: invalid Attr type - d_Object"}}) {
    try {
      s->AddAttr(c.object == one.get() ? "n" : "z", c.object);
      ADD_FAILURE() << c.message;
    } catch (const ToqlError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(s->AttrCount(), 2);
  // A copied user object goes in as itself.
  v_user_d_Object* raw = u.release();
  s->AddAttr("u", raw);
  EXPECT_EQ(s->GetAttrObject(3), raw);

  auto make = [&](std::int32_t a, std::int32_t b) {
    Owned<v_d_Struct> t = MakeOwned<v_d_Struct>(&db, 7);
    t->AddAttr("n", Int(&db, a).get());
    t->AddAttr("m", Int(&db, b).get());
    return t;
  };
  Owned<v_d_Struct> x = make(1, 2), y = make(1, 2), z = make(1, 3);
  EXPECT_TRUE(x->IsEqual(y.get()));
  EXPECT_FALSE(x->IsEqual(z.get()));
  Owned<v_d_Struct> empty1 = MakeOwned<v_d_Struct>(&db, 7), empty2 = MakeOwned<v_d_Struct>(&db, 7);
  EXPECT_FALSE(empty1->IsEqual(empty2.get()));
  EXPECT_FALSE(empty1->IsEqual(empty1.get()));
}

TEST_F(QueryResultsTest, CopiesTakeListsAsReferencesAndStoredCollectionsWhole) {
  TOID a = Obj(1, {"a"}), b = Obj(2, {"b"});
  TOID items = List({a, b});
  TOID owner = Obj(1, {"o", std::int32_t{1}}, items);
  Owned<v_user_d_Object> u = MakeOwned<v_user_d_Object>(&db);
  u->LoadById(owner);
  auto* refs = dynamic_cast<v_d_Collection*>(u->GetAttrObject(4));
  ASSERT_NE(refs, nullptr);
  ASSERT_EQ(refs->Cardinality(), 2);
  auto* first = dynamic_cast<d_Ref*>(refs->At(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTarget(), a);
  Owned<v_user_d_Object> target = u->ObjectOfRef(*first);
  EXPECT_EQ(target->GetAttrValue(1), Variant("a"));
  // Nothing for an identifier that is no user object.
  Owned<v_user_d_Object> none = MakeOwned<v_user_d_Object>(&db);
  none->LoadById(ShortString("s"));
  EXPECT_EQ(none->ObjClassIndex(), 0);
  EXPECT_EQ(none->AttrCount(), 0);

  // A stored list inserted into a result becomes a result collection of its elements.
  Owned<d_List> list = MakeOwned<d_List>(&db);
  list->SetOid(items);
  list->Load();
  Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
  c->InsertElement(list.get());
  auto* inner = dynamic_cast<v_d_Collection*>(c->At(0));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Cardinality(), 2);
}

// A copy makes its attribute objects from the record it was given when they are first asked for,
// and keeps them: a caller that changes one sees its change again, in the value read and in copies
// of the copy, while the stored object and other copies keep the stored state.
TEST_F(QueryResultsTest, ACopysAttributesAreMadeWhenAskedAndKeepTheCallersChanges) {
  TOID id = Obj(1, {"k", std::int32_t{7}});
  Owned<s_user_d_Object> stored = MakeOwned<s_user_d_Object>(&db);
  stored->SetType(kinds::UserObject, 1);
  stored->LoadById(id);
  Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
  const std::size_t before = LiveQueryObjects();
  c->InsertElement(stored.get());
  c->InsertElement(stored.get());
  EXPECT_EQ(LiveQueryObjects(), before + 2) << "a copy each, no attribute object made yet";
  auto* first = dynamic_cast<v_user_d_Object*>(c->At(0));
  auto* second = dynamic_cast<v_user_d_Object*>(c->At(1));
  ASSERT_TRUE(first != nullptr && second != nullptr);
  ASSERT_EQ(first->AttrCount(), 4);

  auto* n = dynamic_cast<d_Integer*>(first->GetAttrObject(2));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(first->GetAttrObject(2), n) << "made once, then kept";
  n->Value = 99;
  EXPECT_EQ(first->GetAttrValue(2), Variant(std::int32_t{99}));
  EXPECT_EQ(second->GetAttrValue(2), Variant(std::int32_t{7})) << "the other copy keeps the stored state";
  stored->Load();
  EXPECT_EQ(stored->GetAttrValue(2), Variant(std::int32_t{7})) << "the stored record is untouched";

  // A copy of the copy takes the change and makes the rest from the same record.
  Owned<v_user_d_Object> again = MakeOwned<v_user_d_Object>(&db);
  first->CopyTo(again.get());
  EXPECT_EQ(again->GetAttrValue(2), Variant(std::int32_t{99}));
  EXPECT_EQ(again->GetAttrValue(1), Variant("k"));
  EXPECT_NE(again->GetAttrObject(2), n) << "an object of its own";
  EXPECT_EQ(first->AsText(), again->AsText());

  // Outside the attributes: none, and nothing is made.
  EXPECT_EQ(second->GetAttrObject(0), nullptr);
  EXPECT_EQ(second->GetAttrObject(5), nullptr);
}

// A stored user object inserted into a result is copied when the copy is first reached, by whatever
// route: the copy holds the record as it was at the insertion (a later write to the base does not
// show in it), the elements keep their order among elements inserted otherwise, and each copy
// counts as a live query object from its insertion until the collection goes.
TEST_F(QueryResultsTest, CopiesOfStoredObjectsAreMadeWhenFirstReachedAndHoldTheRecordAsInserted) {
  const TOID a = Obj(1, {"a", std::int32_t{1}});
  const TOID b = Obj(2, {"b", std::int32_t{2}, Variant(), Variant(), std::int32_t{5}});
  auto stored = [&](TOID id, std::uint8_t cls) {
    Owned<s_user_d_Object> o = MakeOwned<s_user_d_Object>(&db);
    o->SetType(kinds::UserObject, cls);
    o->LoadById(id);
    return o;
  };
  using Elements = std::vector<d_Object*>;
  auto walk = [](v_d_Collection& c, bool stable) {
    Elements e;
    IteratorPtr it = c.NewIterator(stable);
    for (; !it->at_end(); it->next_position()) e.push_back(it->get_element().get());
    return e;
  };
  struct Route {
    const char* name;
    std::function<Elements(v_d_Collection&, Owned<v_d_Collection>&)> elements;
  };
  const Route routes[] = {
      {"At",
       [](v_d_Collection& c, Owned<v_d_Collection>&) {
         Elements e;
         for (std::int32_t i = 0; i < c.Count(); ++i) e.push_back(c.At(i));
         return e;
       }},
      {"NextElement",
       [](v_d_Collection& c, Owned<v_d_Collection>&) {
         Elements e;
         for (c.First(); c.MoreElements();) e.push_back(c.NextElement().get());
         return e;
       }},
      {"Items", [](v_d_Collection& c, Owned<v_d_Collection>&) { return c.Items(); }},
      {"a stable iterator", [&](v_d_Collection& c, Owned<v_d_Collection>&) { return walk(c, true); }},
      {"a live iterator", [&](v_d_Collection& c, Owned<v_d_Collection>&) { return walk(c, false); }},
      {"CopyTo",
       [&](v_d_Collection& c, Owned<v_d_Collection>& other) {
         other = MakeOwned<v_d_Collection>(&db);
         c.CopyTo(other.get());
         return other->Items();
       }},
      {"TakeAt of the last",
       [](v_d_Collection& c, Owned<v_d_Collection>& other) {
         Owned<d_Object> last = c.TakeAt(2);
         EXPECT_EQ(c.Count(), 2);
         c.InsertElement(last.get());  // back at the end, as itself
         (void)other;
         return c.Items();
       }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    const std::size_t live = LiveQueryObjects();
    Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
    c->InsertElement(stored(a, 1).get());
    c->InsertElement(Int(&db, 7).get());
    c->InsertElement(stored(b, 2).get());
    ASSERT_EQ(c->Cardinality(), 3);
    EXPECT_EQ(LiveQueryObjects(), live + 3) << "the collection and a copy for each stored object";
    // The base changes after the insertion: the copies keep what was inserted.
    {
      Owned<s_user_d_Object> changed = stored(a, 1);
      changed->SetAttrValue(2, Variant(std::int32_t{100}));
      std::vector<std::uint8_t> rec = changed->Record();
      ASSERT_TRUE(db.WriteRecord(nullptr, a, kinds::UserObject, 1, static_cast<std::uint32_t>(rec.size()), rec.data()));
    }
    Owned<v_d_Collection> other;
    const Elements e = route.elements(*c, other);
    ASSERT_EQ(e.size(), 3u);
    auto* first = dynamic_cast<v_user_d_Object*>(e[0]);
    auto* seven = dynamic_cast<d_Integer*>(e[1]);
    auto* last = dynamic_cast<v_user_d_Object*>(e[2]);
    ASSERT_TRUE(first != nullptr && seven != nullptr && last != nullptr);
    EXPECT_EQ(first->Oid(), a);
    EXPECT_EQ(first->ObjClassIndex(), 1);
    EXPECT_EQ(first->GetAttrValue(2), Variant(std::int32_t{1}));
    EXPECT_EQ(seven->Value, 7);
    EXPECT_EQ(last->Oid(), b);
    EXPECT_EQ(last->ObjClassIndex(), 2);
    EXPECT_EQ(last->AttrCount(), 5);
    EXPECT_EQ(last->GetAttrValue(1), Variant("b"));
    EXPECT_EQ(last->GetAttrValue(5), Variant(std::int32_t{5}));
    // Reached again: the same objects.
    EXPECT_EQ(c->At(0)->Oid(), a);
    EXPECT_EQ(c->At(2)->Oid(), b);
    if (!other) {
      EXPECT_EQ(c->At(0), first);
      EXPECT_EQ(c->At(2), last);
    }
    other.reset();
    c.reset();
    EXPECT_EQ(LiveQueryObjects(), live);
    Owned<s_user_d_Object> back = stored(a, 1);
    back->SetAttrValue(2, Variant(std::int32_t{1}));
    std::vector<std::uint8_t> rec = back->Record();
    ASSERT_TRUE(db.WriteRecord(nullptr, a, kinds::UserObject, 1, static_cast<std::uint32_t>(rec.size()), rec.data()));
  }
}

// Removing and finding elements among copies not yet made compares them as made.
TEST_F(QueryResultsTest, CopiesNotYetMadeAreFoundAndRemovedByIdentifier) {
  const TOID a = Obj(1, {"a", std::int32_t{1}});
  const TOID b = Obj(1, {"b", std::int32_t{2}});
  Owned<v_d_Collection> c = MakeOwned<v_d_Collection>(&db);
  for (TOID id : {a, b, a}) {
    Owned<s_user_d_Object> o = MakeOwned<s_user_d_Object>(&db);
    o->SetType(kinds::UserObject, 1);
    o->LoadById(id);
    c->InsertElement(o.get());
  }
  Owned<d_Object> probe = MakeOwned<d_Object>(&db);
  probe->SetOid(b);
  EXPECT_TRUE(c->ContainsElement(probe.get()));
  c->RemoveElement(probe.get());
  ASSERT_EQ(c->Cardinality(), 2);
  EXPECT_FALSE(c->ContainsElement(probe.get()));
  EXPECT_EQ(c->At(0)->Oid(), a);
  EXPECT_EQ(c->At(1)->Oid(), a);
  EXPECT_NE(c->At(0), c->At(1)) << "a copy each";
}

}  // namespace
}  // namespace tq::testing
