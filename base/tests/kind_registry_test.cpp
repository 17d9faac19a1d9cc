// The registry of stored kinds: every kind of the base loads, names and deletes through the class
// its class value carries; a kind the base does not know gives none, and a kind whose class or
// loader is not installed gives an error that names what is missing.
#include <gtest/gtest.h>

#include <string>

#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>

#include "value_fixture.h"

namespace tq {
namespace {

using Registry = testing::ValueBase;

TEST_F(Registry, EveryKindLoadsAndNamesItsClass) {
  struct Case {
    std::uint8_t kind;
    const ClassInfo* cls;
    std::string record;  // a sound record of the kind
    bool loads;          // LoadObject makes it (the others are loaded by their holders)
  } cases[] = {
      {kinds::ShortString, &d_ChStr::StaticClass(), "\x01z", true},
      {kinds::Date, &d_Date::StaticClass(),
       "\x0a"
       "01.02.2003",
       true},
      {kinds::TextMemo, &d_SMemo::StaticClass(), std::string("a\0", 2), true},
      {kinds::List, &d_List::StaticClass(), std::string(16, '\0'), true},
      {kinds::BinaryMemo, &d_AMemo::StaticClass(), std::string("\x05\0", 2), true},
      {kinds::LongString, &d_String::StaticClass(), std::string("long\0", 5), true},
      {kinds::ListNode, &TListNode::StaticClass(), std::string(16, '\0'), false},
      {kinds::Integer, &d_Integer::StaticClass(), "abcd", false},
      {kinds::Double, &d_Double::StaticClass(), "abcdefgh", false},
      {kinds::Boolean, &d_Boolean::StaticClass(), "\x01", false},
      {kinds::Int64, &d_Int64::StaticClass(), "abcdefgh", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    // The class value carries the kind, and instances report it.
    EXPECT_EQ(c.cls->kind, c.kind);
    EXPECT_EQ(Own(c.cls->New(&db_))->ObjKind(), c.kind);
    EXPECT_EQ(db_.ClassOfKind(c.kind), c.cls);
    TOID id = PutRaw(c.record, c.kind);
    EXPECT_EQ(db_.ClassOfOid(id), c.cls);
    Owned<d_Object> loaded = db_.LoadOwned(id);
    if (c.loads) {
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->Class(), c.cls);
      EXPECT_EQ(loaded->Oid(), id);
    } else {
      EXPECT_FALSE(loaded);
    }
  }
  // The named-root entry and the external reference are named by the table too.
  EXPECT_EQ(db_.ClassOfKind(kinds::RootEntry), &TGO::StaticClass());
  EXPECT_EQ(db_.ClassOfKind(kinds::ExternalRef), &TtqbExtObj::StaticClass());
  // Derived classes store under their ancestor's kind.
  EXPECT_EQ(d_DateTime::StaticClass().StoredKind(), kinds::Double);
  EXPECT_EQ(MakeOwned<d_DateTime>(&db_)->ObjKind(), kinds::Double);
  EXPECT_EQ(TtqbPolyline::StaticClass().StoredKind(), kinds::BinaryMemo);
  EXPECT_EQ(d_Value::StaticClass().StoredKind(), 0);
}

TEST_F(Registry, TheOldMemoKindReadsAsABinaryMemo) {
  TOID id = PutRaw(std::string("\x07\0", 2), kinds::BinaryMemoOld);
  Owned<d_Object> loaded = db_.LoadOwned(id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Class(), &d_AMemo::StaticClass());
  // It is read, never named as a class of its own.
  EXPECT_EQ(db_.ClassOfKind(kinds::BinaryMemoOld), nullptr);
}

TEST_F(Registry, DeletionByKindGoesThroughTheTable) {
  TOID s = PutRaw("\x01z", kinds::ShortString);
  TOID memo = PutRaw(std::string("a\0", 2), kinds::TextMemo);
  TOID number = PutRaw("abcd", kinds::Integer);
  TOID longString = PutRaw(std::string("x\0", 2), kinds::LongString);
  auto list = MakeOwned<d_List>(&db_);
  list->SetElementType(kinds::ShortString, 0);
  list->Insert();
  auto element = MakeOwned<d_ChStr>(&db_);
  element->SetValue("e");
  list->Append(element.get());
  for (TOID id : {s, memo, list->Oid()}) db_.DeleteObjectById(id);
  EXPECT_FALSE(Exists(s));
  EXPECT_FALSE(Exists(memo));
  // The list goes with its element.
  EXPECT_FALSE(Exists(list->Oid()));
  EXPECT_FALSE(Exists(element->Oid()));
  // Long strings and numbers go too.
  for (TOID id : {number, longString}) {
    db_.DeleteObjectById(id);
    EXPECT_FALSE(Exists(id));
  }
}

TEST_F(Registry, AListOwningLongStringsAndNumbersLeavesNoRecordWhenDeleted) {
  const std::size_t before = kernel::testing::RecordIds(db_.Handle1(), db_.Handle2()).size();
  auto list = MakeOwned<d_List>(&db_);
  list->Insert();
  auto text = MakeOwned<d_String>(&db_);
  text->SetValue(std::string(300, 'x'));
  list->Append(text.get());
  auto number = MakeOwned<d_Double>(&db_);
  number->Value = 2.5;
  list->Append(number.get());
  ASSERT_TRUE(Exists(text->Oid()));
  ASSERT_TRUE(Exists(number->Oid()));
  list->DeleteAll();
  list->Delete();
  EXPECT_EQ(kernel::testing::RecordIds(db_.Handle1(), db_.Handle2()).size(), before);
}

TEST_F(Registry, UnknownKindsGiveNoneAndMissingPartsNameWhatIsMissing) {
  // Kinds the base does not know (a damaged record, a later format): none, never a crash.
  for (int kind : {1, 2, 4, 16, 17, 20, 23, 27, 31, 100, 255}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(FindStoredKind(static_cast<std::uint8_t>(kind)), nullptr);
    EXPECT_EQ(db_.ClassOfKind(static_cast<std::uint8_t>(kind)), nullptr);
    TOID id = PutRaw("xyz", static_cast<std::uint8_t>(kind));
    EXPECT_FALSE(db_.LoadOwned(id));
    db_.DeleteObjectById(id);
    EXPECT_TRUE(Exists(id));
  }
  // Installing a class under an unknown kind changes nothing.
  RegisterKindClass(40, &d_ChStr::StaticClass());
  EXPECT_EQ(FindStoredKind(40), nullptr);

  // Expression trees come with the expression language, which these tests do not install.
  TOID tree = db_.CreateRecord(nullptr, NullOid, "x", kinds::Expression, 2, 1);
  auto message = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const NotAvailable& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { db_.LoadObject(tree); }), "Stored expression trees (kind 18) is not available yet");
  EXPECT_EQ(message([&] { db_.DeleteObjectById(tree); }), "Stored expression trees (kind 18) is not available yet");
  EXPECT_EQ(message([&] { db_.ClassOfKind(kinds::Expression); }),
            "The stored class TExpression of kind 18 is not available yet");
  // A kind whose class is taken away names it, whichever way it is reached.
  KindClassScope none(kinds::TextMemo, nullptr);
  TOID memo = PutRaw(std::string("a\0", 2), kinds::TextMemo);
  EXPECT_EQ(message([&] { db_.LoadObject(memo); }), "The stored class d_SMemo of kind 6 is not available yet");
  EXPECT_EQ(message([&] { db_.DeleteObjectById(memo); }), "The stored class d_SMemo of kind 6 is not available yet");
}

}  // namespace
}  // namespace tq
