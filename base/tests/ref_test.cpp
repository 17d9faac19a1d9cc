// References with and without inverses, user objects read untyped, and what every collection does.
#include <gtest/gtest.h>

#include <climits>

#include <tq/base/collection.h>
#include <tq/base/user_object.h>

#include "list_fixture.h"

namespace tq::listtest {
namespace {

using Texts_ = std::vector<std::string>;

// Class 7 has a single reference at offset 1 (attribute 3) and a list of references at offset 5
// (attribute 2); attribute 9 points past the record. Class 4 has the subclass 6.
class FakeSchema : public SchemaAccess {
 public:
  // Each answer pairs a code for the slot, 19 for a list and 21 for a single reference, with a
  // 1-based offset. Attribute 10 starts at offset 6, so its four bytes would end at 9, one past
  // the 8-byte record.
  std::optional<InverseAttribute> InverseAttributeOf(d_Database&, std::int32_t cls, std::int32_t attr) override {
    if (cls != 7) return std::nullopt;
    if (attr == 2) return InverseAttribute{19, 5};
    if (attr == 3) return InverseAttribute{21, 1};
    if (attr == 9) return InverseAttribute{19, 100};
    if (attr == 10) return InverseAttribute{21, 6};
    return std::nullopt;
  }
  // The set holds the class itself as well as its subclasses, so 4 gives {4, 6} and 5 gives just
  // {5}.
  ClassSet SubclassSet(d_Database&, std::uint8_t cls) override {
    ClassSet s;
    s.set(cls);
    if (cls == 4) s.set(6);
    return s;
  }
};

class RefTest : public ListTest {
 protected:
  // A user record of class cls: a single-reference slot, then a list identifier.
  TOID User(std::uint8_t cls, TOID single, TOID list) {
    std::uint8_t b[8];
    // Both identifiers are stored low byte first: 0x01020304 becomes 04 03 02 01 in bytes 0 to 3,
    // and list fills bytes 4 to 7.
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(single >> (8 * i)), b[4 + i] = std::uint8_t(list >> (8 * i));
    return kernel::CreateTQBObj(h1(), h2(), b, 9, cls, 8);
  }
  // offset0 counts from zero, while the schema and RefAt count from one, so the list slot is 4
  // here and 5 there.
  TOID SlotOf(TOID user, int offset0) {
    std::uint8_t b[8] = {};
    EXPECT_TRUE(kernel::ReadTQBObj(h1(), h2(), user, 9, 0, b, 8));
    TOID v = 0;
    // Going from the highest byte down undoes the low-byte-first order that User writes.
    for (int i = 3; i >= 0; --i) v = v << 8 | b[offset0 + i];
    return v;
  }
  std::vector<TOID> ElementsOf(TOID list) { return Stored(list).elements; }

  // The schema takes effect only in tests that open a SchemaAccessScope on it;
  // InverseWithoutASchemaRaises depends on that.
  FakeSchema schema_;
};

TEST_F(RefTest, NullReferenceNeverAsksTheBase) {
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  // The kernel's call count is compared before GetObject runs, so the claim of no calls covers
  // just the kind, class, text and null queries.
  const std::uint64_t before = kernel::testing::TotalCalls();
  EXPECT_EQ(ref->ObjKind(), 0);
  EXPECT_EQ(ref->ObjClassIndex(), 0);
  EXPECT_EQ(ref->AsText(), "-->(0,0)");
  EXPECT_TRUE(ref->IsNull());
  EXPECT_EQ(kernel::testing::TotalCalls(), before);
  EXPECT_EQ(ref->GetObject(), nullptr);
}

TEST_F(RefTest, ReferenceToAStoredObject) {
  Owned<TestItem> item = Item("target");
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  ref->SetObject(item.get());
  EXPECT_EQ(ref->GetTarget(), item->Oid());
  EXPECT_TRUE(ref->IsTarget(item->Oid()));
  EXPECT_EQ(ref->ObjKind(), 3);
  // The count starts after the first ObjKind, which is free to ask the base; from here on both
  // kind and class must come from what the reference remembers.
  const std::uint64_t before = kernel::testing::TotalCalls();
  EXPECT_EQ(ref->ObjKind(), 3);  // cached
  EXPECT_EQ(ref->ObjClassIndex(), 0);
  EXPECT_EQ(kernel::testing::TotalCalls(), before);
  EXPECT_EQ(ref->AsText(), "-->" + OidToStr(item->Oid()));
  Owned<d_Object> loaded = ref->GetObject();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<TestItem*>(loaded.get())->text, "target");
  Owned<d_Object> as = ref->GetObjectAs(&TestItem::StaticClass());
  ASSERT_NE(as, nullptr);
  EXPECT_EQ(ref->TargetClass(), &TestItem::StaticClass());

  Owned<d_Ref> same = MakeOwned<d_Ref>(&db);
  same->AssignRef(*ref);
  EXPECT_TRUE(ref->IsSame(same.get()));
  EXPECT_TRUE(ref->IsEqual(same.get()));
  EXPECT_FALSE(ref->IsEqual(item.get()));  // only a reference equals a reference
  EXPECT_TRUE(ref->RefersTo(item.get()));
  EXPECT_FALSE(ref->RefersTo(same.get()));
  // With a different identifier the two references stop being the same, although both were alike
  // after AssignRef.
  same->InitTarget(12345);
  EXPECT_FALSE(ref->IsSame(same.get()));
  // Reset must also drop the remembered kind 3, or ObjKind would still answer for the old target.
  ref->Reset();
  EXPECT_TRUE(ref->IsNull());
  EXPECT_EQ(ref->ObjKind(), 0);
}

TEST_F(RefTest, InverseListFollowsTheTarget) {
  SchemaAccessScope scope(&schema_);
  Owned<d_List> la = NewList(), lb = NewList();
  const TOID a = User(7, 0, la->Oid()), b = User(7, 0, lb->Oid());
  Owned<TestItem> owner = Item("owner");
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  // The owner's identifier is what gets entered on the target's side, so the owner has to be set
  // before the first SetTarget.
  ref->SetOwner(owner.get());
  ref->SetInverse(7, 2);
  ref->SetTarget(a);
  EXPECT_EQ(ElementsOf(la->Oid()), std::vector<TOID>{owner->Oid()});
  // Moving the target has two effects: the owner leaves the list of a and enters the list of b.
  ref->SetTarget(b);
  EXPECT_TRUE(ElementsOf(la->Oid()).empty());
  EXPECT_EQ(ElementsOf(lb->Oid()), std::vector<TOID>{owner->Oid()});
  ref->SetTarget(b);  // set twice: still once
  EXPECT_EQ(ElementsOf(lb->Oid()), std::vector<TOID>{owner->Oid()});
  ref->Reset();
  EXPECT_TRUE(ElementsOf(lb->Oid()).empty());
  ref->InitTarget(a);  // unpacking touches no inverse
  EXPECT_TRUE(ElementsOf(la->Oid()).empty());
}

TEST_F(RefTest, InverseSingleReferenceFollowsTheTarget) {
  SchemaAccessScope scope(&schema_);
  const TOID a = User(7, 0, 0), b = User(7, 0, 0);
  Owned<TestItem> owner = Item("owner");
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  ref->SetOwner(owner.get());
  // Attribute 3 resolves to the single reference at offset 1, which SlotOf reads at 0.
  ref->SetInverse(7, 3);
  ref->SetTarget(a);
  EXPECT_EQ(SlotOf(a, 0), owner->Oid());
  // The old target's slot is cleared as well as the new one filled; otherwise a would still name
  // an owner that no longer refers to it.
  ref->SetTarget(b);
  EXPECT_EQ(SlotOf(a, 0), NullOid);
  EXPECT_EQ(SlotOf(b, 0), owner->Oid());
}

TEST_F(RefTest, InverseOffsetsPastTheRecordChangeNothing) {
  SchemaAccessScope scope(&schema_);
  Owned<d_List> la = NewList();
  // The filled slots make a stray write visible: a write in either half of the record would change
  // one of the two values checked at the end.
  const TOID a = User(7, 0x11111111, la->Oid());
  Owned<TestItem> owner = Item("owner");
  for (std::int32_t attr : {9, 10}) {
    Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
    ref->SetOwner(owner.get());
    ref->SetInverse(7, attr);
    // Counting starts after the setup, so the writes seen are those of entering the inverse
    // (SetTarget) and of taking it out (Reset).
    ResetCounters();
    ref->SetTarget(a);
    ref->Reset();
    EXPECT_EQ(Counters().writes, 0u) << attr;
  }
  EXPECT_EQ(SlotOf(a, 0), 0x11111111u);
  EXPECT_EQ(SlotOf(a, 4), la->Oid());
}

// No SchemaAccessScope is opened here, so the inverse attribute cannot be resolved and setting the
// target raises instead of leaving the inverse out.
TEST_F(RefTest, InverseWithoutASchemaRaises) {
  const TOID a = User(7, 0, 0);
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  ref->SetInverse(7, 3);
  EXPECT_THROW(ref->SetTarget(a), tqb_Error);
  Owned<d_Ref> plain = MakeOwned<d_Ref>(&db);
  plain->SetTarget(a);  // no inverse: no schema needed
  EXPECT_EQ(plain->GetTarget(), a);
}

TEST_F(RefTest, ListAttributeWithAnInverse) {
  SchemaAccessScope scope(&schema_);
  const TOID a = User(7, 0, 0);
  Owned<TestItem> owner = Item("owner");
  Owned<d_List> parts = NewList();
  parts->SetOwner(owner.get());
  // An inverse set on a list works for its elements: Append writes the list's owner into the slot
  // of the appended object, and removal clears it.
  parts->SetInverse(7, 3);
  Owned<s_user_d_Object> target = MakeOwned<s_user_d_Object>(&db);
  target->LoadById(a);
  parts->Append(target.get());
  EXPECT_EQ(SlotOf(a, 0), owner->Oid());
  // Positions count from one, so this removes the only element.
  parts->RemoveAt(1);
  EXPECT_EQ(SlotOf(a, 0), NullOid);
}

TEST_F(RefTest, UntypedUserObjectReadsAndWritesItsRecord) {
  // The record's bytes are 04 03 02 01 0D 0C 0B 0A, and the expected values below follow from
  // them.
  const TOID u = User(7, 0x01020304, 0x0A0B0C0D);
  Owned<s_user_d_Object> obj = MakeOwned<s_user_d_Object>(&db);
  obj->LoadById(u);
  EXPECT_EQ(obj->Kind(), 9);
  EXPECT_EQ(obj->ObjKind(), 9);
  EXPECT_EQ(obj->ObjClassIndex(), 7);
  EXPECT_EQ(obj->RecordSize(), 8u);
  EXPECT_FALSE(obj->IsTyped());
  // The 1-based offset rule at both ends of an 8-byte record.
  struct Case {
    // A reference needs four bytes, so 5 is the last offset that fits. Offset 2 reads 03 02 01 0D,
    // giving 0x0D010203. The extreme integers would trip a range check whose own arithmetic
    // overflows.
    std::int32_t offset;
    TOID value;
  } cases[] = {{1, 0x01020304}, {5, 0x0A0B0C0D}, {2, 0x0D010203}, {6, 0},      {9, 0},
               {0, 0},          {-1, 0},         {INT_MAX, 0},    {INT_MIN, 0}};
  for (const Case& c : cases) EXPECT_EQ(obj->RefAt(c.offset), c.value) << c.offset;
  EXPECT_FALSE(obj->SetRefAt(6, 1));
  EXPECT_FALSE(obj->SetRefAt(INT_MAX, 1));
  // The new value is looked for in three steps: accepted here, stored after Update, and packed
  // with its low byte 0xBE first at index 4.
  EXPECT_TRUE(obj->SetRefAt(5, 0xCAFEBABE));
  obj->Update();
  EXPECT_EQ(SlotOf(u, 4), 0xCAFEBABEu);
  std::uint8_t packed[8];
  obj->PackRecord(packed);
  EXPECT_EQ(packed[4], 0xBE);

  Owned<TestItem> item = Item("not a user object");
  Owned<s_user_d_Object> other = MakeOwned<s_user_d_Object>(&db);
  // An object of another kind still loads and reports its kind, but it exposes no record bytes, so
  // each reference read from it is null.
  other->LoadById(item->Oid());
  EXPECT_EQ(other->Kind(), 3);
  EXPECT_EQ(other->RecordSize(), 0u);
  EXPECT_EQ(other->RefAt(1), NullOid);
  ResetCounters();
  other->Update();  // only kind 9 is written
  EXPECT_EQ(Counters().writes, 0u);
}

TEST_F(RefTest, ListTypedByClassAdmitsItsSubclasses) {
  SchemaAccessScope scope(&schema_);
  Owned<d_List> list = NewList();
  // The element class is given as kind 9 and class 4; both numbers are found again in the stored
  // header below.
  list->SetElementClass(d_Class(9, 4));
  ASSERT_NE(list->Descriptor(), nullptr);
  EXPECT_EQ(list->Descriptor()->ClassIndex(), 4);
  // Classes 4 and 6 are in the set the schema gives for 4. Class 5 is not, so its Append raises
  // error 66 and the count stays at 2.
  for (std::uint8_t cls : {4, 6, 5}) {
    Owned<s_user_d_Object> u = MakeOwned<s_user_d_Object>(&db);
    u->LoadById(User(cls, 0, 0));
    if (cls == 5)
      EXPECT_TQB_ERROR(list->Append(u.get()), 66);
    else
      list->Append(u.get());
  }
  EXPECT_EQ(list->Count(), 2);
  // Written into the header: element class 4, kind 9.
  std::uint8_t h[16];
  // The list's own record has kind 7, unlike the kind 9 of the user objects it holds.
  ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), list->Oid(), 7, 0, h, 16));
  EXPECT_EQ(h[10], 4);
  EXPECT_EQ(h[11], 9);
}

TEST_F(RefTest, CollectionsCompareElementByElement) {
  Owned<d_List> empty = NewList();
  // The rule holds even for a collection compared with itself, so IsEqual cannot take a shortcut
  // on identity without looking at the count.
  EXPECT_FALSE(empty->IsEqual(empty.get()));  // two empty collections are not equal
  EXPECT_EQ(empty->AsText(), "set[0]");
  Owned<d_List> ab = NewList(), ab2 = NewList(), ac = NewList(), abc = NewList();
  Fill(*ab, {"a", "b"});
  Fill(*ab2, {"a", "b"});
  Fill(*ac, {"a", "c"});
  Fill(*abc, {"a", "b", "c"});
  EXPECT_TRUE(ab->IsEqual(ab2.get()));  // distinct elements, equal values
  EXPECT_FALSE(ab->IsEqual(ac.get()));
  // ab is a prefix of abc, so comparing only the common elements would wrongly find them equal.
  EXPECT_FALSE(ab->IsEqual(abc.get()));
  EXPECT_TRUE(ab->IsEqual(ab.get()));
  Owned<TestItem> item = Item("a");
  EXPECT_FALSE(ab->IsEqual(item.get()));
  EXPECT_EQ(abc->AsText(), "set[3]");
  EXPECT_FALSE(ab->IsEmpty());
  EXPECT_TRUE(ab->IsOrdered() && ab->AllowsDuplicates());
}

TEST_F(RefTest, InsertionThroughTheCollectionInterface) {
  Owned<d_List> list = NewList();
  Owned<TestItem> x = Item("x"), y = Item("y");
  // Working through the base class reference checks that the list answers the general interface,
  // whether an element comes as an identifier, a reference or an object.
  d_Collection& c = *list;
  c.InsertOID(x->Oid());
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  ref->SetObject(y.get());
  c.InsertRef(*ref);
  c.InsertAny(x.get());
  Owned<d_List> copy = NewList();
  // Copying keeps both the order and the repeated x, so three insertions give three elements.
  copy->AppendFrom(c);
  EXPECT_EQ(Texts(copy->Oid()), (Texts_{"x", "y", "x"}));
  EXPECT_EQ(c.Cardinality(), 3);
  EXPECT_TRUE(c.ContainsElement(y.get()));
  // y was inserted once, so a single removal is enough for ContainsElement to turn false.
  c.RemoveElement(y.get());
  EXPECT_FALSE(c.ContainsElement(y.get()));
  // First puts the cursor at the start, so the next element of the class is the leading x.
  c.First();
  Owned<d_Object> e = c.NextElementOfClass(&TestItem::StaticClass());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<TestItem*>(e.get())->text, "x");
}

}  // namespace
}  // namespace tq::listtest
