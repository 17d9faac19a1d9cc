/*
 * Checks the value classes against the records they keep in a database. Objects are stored and
 * their raw bytes compared, and handmade bytes are put in the base and loaded through the classes,
 * so each record layout is tested from both sides. The fixture opens a base for every test and
 * gives raw access by id and kind, and Stored loads a record into a new object. Where the result
 * alone does not show enough, the kernel's test hooks count its calls or make a creation fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <tq/base/dates.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>

#include "value_fixture.h"

namespace tq {
namespace {

using testing::ValueBase;

using Values = ValueBase;

// Loads the record into a new object, so that a check sees what was stored and not what the
// writing object still holds in memory. An error raised by Load passes through to the test.
template <class T>
Owned<T> Stored(d_Database& db, TOID id) {
  Owned<T> o = MakeOwned<T>(&db);
  o->SetOid(id);
  o->Load();
  return o;
}

TEST_F(Values, KindsMapToTheValueClasses) {
  struct Case {
    std::uint8_t kind;
    const ClassInfo* cls;
  } cases[] = {{3, &d_ChStr::StaticClass()},    {5, &d_Date::StaticClass()},     {6, &d_SMemo::StaticClass()},
               {14, &TGO::StaticClass()},       {15, &d_AMemo::StaticClass()},   {19, &TtqbExtObj::StaticClass()},
               {21, &d_String::StaticClass()},  {24, &d_Integer::StaticClass()}, {25, &d_Double::StaticClass()},
               {26, &d_Boolean::StaticClass()}, {30, &d_Int64::StaticClass()}};
  // The kind is printed as an int because a std::uint8_t would appear as a character. TtqbIcon and
  // d_DateTime are not in the table, so only their descent is checked: the kind alone leads to the
  // more general class.
  for (const auto& c : cases) EXPECT_EQ(db_.ClassOfKind(c.kind), c.cls) << int(c.kind);
  EXPECT_TRUE(d_DateTime::StaticClass().InheritsFrom(&d_Double::StaticClass()));
  EXPECT_TRUE(TtqbIcon::StaticClass().InheritsFrom(&d_AMemo::StaticClass()));
  EXPECT_TRUE(d_Integer::StaticClass().InheritsFrom(&d_NumValue::StaticClass()));
  EXPECT_TRUE(d_ChStr::StaticClass().InheritsFrom(&d_Value::StaticClass()));
}

TEST_F(Values, ValuesHaveFixedRecordsAndCompareTheirVariantsWhileUnstored) {
  for (const ClassInfo* cls : {&d_ChStr::StaticClass(), &d_Date::StaticClass(), &d_String::StaticClass(),
                               &d_Integer::StaticClass(), &d_Double::StaticClass(), &d_DateTime::StaticClass(),
                               &d_Boolean::StaticClass(), &d_Int64::StaticClass(), &d_Array::StaticClass()}) {
    EXPECT_TRUE(cls->InheritsFrom(&d_Value::StaticClass())) << cls->name;
    EXPECT_TRUE(cls->InheritsFrom(&pdf_d_Object::StaticClass())) << cls->name;
  }
  // These helpers build unstored values and hand them on as d_Value, so one table can pair
  // different classes. release() moves ownership from the typed owner to the general one.
  auto text = [&](const char* v) {
    Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db_);
    s->SetValue(v);
    return Owned<d_Value>(s.release());
  };
  // The class follows from the argument's type: double gives d_Double, bool gives d_Boolean and
  // the rest d_Integer. So number(1) and number(1.0) are objects of different classes holding
  // equal numbers.
  auto number = [&](auto v) {
    using T = std::conditional_t<std::is_same_v<decltype(v), double>, d_Double,
                                 std::conditional_t<std::is_same_v<decltype(v), bool>, d_Boolean, d_Integer>>;
    Owned<T> n = MakeOwned<T>(&db_);
    n->Value = v;
    return Owned<d_Value>(n.release());
  };
  auto longText = [&](const char* v) {
    Owned<d_String> s = MakeOwned<d_String>(&db_);
    s->SetValue(v);
    return Owned<d_Value>(s.release());
  };
  struct Case {
    Owned<d_Value> a, b;
    bool equal;
    const char* what;
  };
  Case cases[] = {
      {text("a"), text("b"), false, "different texts"},
      {text("a"), text("a"), true, "equal texts"},
      {text("a"), longText("a"), true, "a short and a long string of one text"},
      {text("a"), text("A"), false, "letter case counts"},
      {number(1), number(1.0), true, "numbers compare numerically"},
      {number(1), number(2), false, "different numbers"},
      {text("1"), number(1), false, "a text is no number"},
      {number(true), number(true), true, "equal Booleans"},
  };
  for (Case& c : cases) {
    // IsEqual is asked in both directions because the object on the left decides how to compare.
    EXPECT_EQ(c.a->IsEqual(c.b.get()), c.equal) << c.what;
    EXPECT_EQ(c.b->IsEqual(c.a.get()), c.equal) << c.what << " (turned round)";
  }
  // A stored value is compared by identifier, whatever it holds.
  Owned<d_Value> stored = text("a");
  stored->Insert();
  Owned<d_Value> twin = text("a");
  twin->Insert();
  Owned<d_Value> loose = text("a");
  // The left object picks the rule, so the answer is not symmetric once one of the two is stored:
  // stored against loose is false, loose against stored is true.
  EXPECT_FALSE(stored->IsEqual(twin.get()));
  EXPECT_FALSE(stored->IsEqual(loose.get()));
  EXPECT_TRUE(loose->IsEqual(stored.get())) << "an unstored value compares the variants";
  Owned<d_ChStr> same = Stored<d_ChStr>(db_, stored->Oid());
  same->SetValue("changed");
  // Both objects carry one identifier, so they are equal although the text of one was changed in
  // memory.
  EXPECT_TRUE(stored->IsEqual(same.get()));
}

TEST_F(Values, LoadObjectGivesTheStoredValue) {
  auto s = MakeOwned<d_ChStr>(&db_);
  s->SetValue("name");
  s->Insert();
  auto m = MakeOwned<d_SMemo>(&db_);
  m->Lines() = {"x", "y"};
  m->Insert();
  auto a = MakeOwned<d_AMemo>(&db_);
  a->SetData("\1\2", 2);
  a->Insert();
  auto l = MakeOwned<d_String>(&db_);
  l->SetValue("long");
  l->Insert();
  auto d = MakeOwned<d_Date>(&db_);
  d->SetValue("29.02.2004");
  d->Insert();
  EXPECT_EQ(Own(db_.LoadObject(s->Oid()))->AsText(), "\"name\"");
  EXPECT_EQ(Own(db_.LoadObject(m->Oid()))->AsText(), "('x','y')");
  EXPECT_EQ(Own(db_.LoadObject(l->Oid()))->AsText(), "\"long\"");
  EXPECT_EQ(Own(db_.LoadObject(d->Oid()))->AsText(), "29.02.2004");
  auto memo = OwnedCast<d_AMemo>(Own(db_.LoadObject(a->Oid())));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->Data(), a->Data());
  // Numbers are made only when asked for by class.
  auto i = MakeOwned<d_Integer>(&db_);
  i->Value = 5;
  i->Insert();
  // ClassOfKind names d_Integer for this kind, yet LoadObject returns null for the record. A
  // caller must not take null as proof that the record is missing.
  EXPECT_EQ(Own(db_.LoadObject(i->Oid())), nullptr);
  auto fetched = db_.FetchOwnedAs<d_Integer>(i->Oid());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->Value, 5);
}

TEST_F(Values, ShortStrings) {
  auto s = MakeOwned<d_ChStr>(&db_);
  // The record starts with one count byte, so a text holds at most 255 bytes. Of 300 characters
  // 255 remain, and the count is stored as 0xff.
  s->SetValue(std::string(300, 'x'));
  EXPECT_EQ(s->Value().size(), 255u);
  s->Insert();
  ASSERT_TRUE(OidIsAssigned(s->Oid()));
  EXPECT_EQ(Raw(s->Oid(), 3), std::string(1, '\xff') + std::string(255, 'x'));
  EXPECT_EQ(Stored<d_ChStr>(db_, s->Oid())->Value(), std::string(255, 'x'));

  auto e = MakeOwned<d_ChStr>(&db_);
  e->Insert();
  // An empty string is still a record: the count byte 0 and nothing after it.
  EXPECT_EQ(Raw(e->Oid(), 3), std::string(1, '\0'));
  // A limit in characters is a limit in bytes, cut before a split UTF-8 sequence.
  std::string cyr;
  for (int i = 0; i < 200; ++i) cyr += "ж";
  e->SetVariant(Variant(cyr));
  // Each letter takes two bytes, 400 in all. A cut at 255 would keep 127 letters and half of the
  // next one, so the text ends at 127 * 2 = 254.
  EXPECT_EQ(e->Value().size(), 254u);
  e->Update();
  EXPECT_EQ(Stored<d_ChStr>(db_, e->Oid())->Value(), e->Value());
  EXPECT_EQ(e->AsText(), "\"" + e->Value() + "\"");
  EXPECT_EQ(e->GetVariant(), Variant(e->Value()));

  TOID id = e->Oid();
  e->Delete();
  // Deleting a short string also empties the object, unlike a text memo or a number, which keep
  // their content.
  EXPECT_EQ(e->Value(), "");
  EXPECT_FALSE(Exists(id));
}

TEST_F(Values, Dates) {
  auto d = MakeOwned<d_Date>(&db_);
  // Text beyond the ten characters of a date is cut off before the date is judged, so the trailing
  // letters do not make it invalid.
  d->SetVariant(Variant("01.02.2003xy"));
  EXPECT_EQ(d->Value(), "01.02.2003");
  EXPECT_TRUE(d->IsValid());
  // Dates read day first, so this is 1 February. Day numbers follow the calendar: 1 January 2003
  // is 37622, and 31 days more give 37653.
  EXPECT_EQ(d->AsDateTime(), 37653.0);
  d->Insert();
  // Count byte 10, then the text. The literal is split because a hex escape takes all hex digits
  // that follow it and would swallow the start of the date.
  EXPECT_EQ(Raw(d->Oid(), 5),
            "\x0a"
            "01.02.2003");
  EXPECT_EQ(Stored<d_Date>(db_, d->Oid())->AsText(), "01.02.2003");
  // April has 30 days, so the text is kept but counts as invalid and is shown as a question mark.
  // An empty date gives day number 0.
  d->SetValue("31.04.2001");
  EXPECT_FALSE(d->IsValid());
  EXPECT_EQ(d->AsText(), "?");
  d->SetValue("");
  EXPECT_EQ(d->AsDateTime(), 0.0);
  // A stored record longer than a date loads as its first 10 characters.
  TOID raw = PutRaw(
      "\x0c"
      "01.02.2003AB",
      5);
  EXPECT_EQ(Stored<d_Date>(db_, raw)->Value(), "01.02.2003");
}

TEST_F(Values, LongStrings) {
  auto s = MakeOwned<d_String>(&db_);
  s->SetValue(std::string(70000, 'q'));
  s->Insert();
  // A long string has no count in front, only a zero byte at the end: 70000 + 1 bytes.
  EXPECT_EQ(Raw(s->Oid(), 21).size(), 70001u);
  EXPECT_EQ(d_String::ReadText(&db_, s->Oid()), std::string(70000, 'q'));
  // No base, a null identifier and a record that does not exist all read as empty text, without an
  // exception.
  EXPECT_EQ(d_String::ReadText(nullptr, s->Oid()), "");
  EXPECT_EQ(d_String::ReadText(&db_, NullOid), "");
  EXPECT_EQ(d_String::ReadText(&db_, 12345), "");
  // Up to the first zero byte; a record without one ends with the record.
  EXPECT_EQ(Stored<d_String>(db_, PutRaw(std::string("ab\0cd", 5), 21))->Value(), "ab");
  EXPECT_EQ(Stored<d_String>(db_, PutRaw("abc", 21))->Value(), "abc");
}

// A text record is read whole in one kernel call when short, in two reads when longer; one of
// another kind reads as empty with the kernel's usual error.
TEST_F(Values, TextRecordsReadWholeAtEveryLength) {
  struct Case {
    std::size_t chars;
    std::uint64_t calls;
  };
  // The zero byte counts too: 255 characters make a record of 256 bytes, which one call still
  // reads, while 256 characters make 257 bytes and need a second one.
  for (const Case& c : {Case{0, 1}, Case{254, 1}, Case{255, 1}, Case{256, 2}, Case{70000, 2}}) {
    SCOPED_TRACE(c.chars);
    const std::string text(c.chars, 'w');
    const TOID id = PutRaw(text + '\0', kinds::LongString);
    // Reset after the record was put in, so that the counters show the load alone.
    kernel::testing::ResetCounters(db_.Handle1(), db_.Handle2());
    EXPECT_EQ(Stored<d_String>(db_, id)->Value(), text);
    const kernel::testing::Counters n = kernel::testing::GetCounters(db_.Handle1(), db_.Handle2());
    EXPECT_EQ(n.calls, c.calls);
    // Calls and reads agree, so the load makes no separate call to ask for the length.
    EXPECT_EQ(n.reads, c.calls);
    const TOID memo = PutRaw(text + '\0', kinds::TextMemo);
    // An empty text gives a memo without lines, not one with a single empty line.
    EXPECT_EQ(Stored<d_SMemo>(db_, memo)->Lines(), c.chars == 0 ? TStrings{} : TStrings{text});
  }
  // The bytes would be a valid long string, but the record is of the memo kind. The load gives
  // empty text and no exception; only the kernel's last error tells of the mismatch and names the
  // record.
  const TOID memo = PutRaw(std::string("abc\0", 4), kinds::TextMemo);
  EXPECT_EQ(Stored<d_String>(db_, memo)->Value(), "");
  std::int32_t code = 0;
  TOID at = NullOid;
  kernel::GetLastTQBError(db_.Handle1(), db_.Handle2(), code, at);
  EXPECT_EQ(code, kernel::ErrKindMismatch);
  EXPECT_EQ(at, memo);
  EXPECT_EQ(Stored<d_ChStr>(db_, PutRaw(std::string("\x03xyz"), kinds::Date))->Value(), "");
}

TEST_F(Values, TextMemos) {
  auto m = MakeOwned<d_SMemo>(&db_);
  m->Insert();
  EXPECT_EQ(Raw(m->Oid(), 6), std::string(1, '\0'));
  EXPECT_TRUE(Stored<d_SMemo>(db_, m->Oid())->Lines().empty());
  m->Lines() = {"a", "", "b"};
  m->Update();
  // Lines are joined by a carriage return and a line feed, and one zero byte ends the record.
  // There is no line end after the last line: 1 + 2 + 2 + 1 + 1 = 7 bytes.
  EXPECT_EQ(Raw(m->Oid(), 6), std::string("a\r\n\r\nb\0", 7));
  EXPECT_EQ(Stored<d_SMemo>(db_, m->Oid())->Lines(), (TStrings{"a", "", "b"}));
  EXPECT_EQ(m->AsText(), "('a','','b')");
  // ReadLines replaces what the list held, and for a null identifier it leaves the list empty.
  TStrings lines{"old"};
  d_SMemo::ReadLines(&db_, m->Oid(), lines);
  EXPECT_EQ(lines, (TStrings{"a", "", "b"}));
  d_SMemo::ReadLines(&db_, NullOid, lines);
  EXPECT_TRUE(lines.empty());

  // A carriage return without a line feed is dropped and does not split the line, so x and y join.
  EXPECT_EQ(Stored<d_SMemo>(db_, PutRaw(std::string("x\ry\r\nz\0", 7), 6))->Lines(), (TStrings{"xy", "z"}));

  // A zero byte inside a line would end the text when it is read back, so Update refuses the whole
  // memo and the earlier record stays as it was.
  m->Lines() = {"a", std::string("b\0c", 3)};
  EXPECT_THROW(m->Update(), Exception);
  EXPECT_EQ(Raw(m->Oid(), 6), std::string("a\r\n\r\nb\0", 7));  // nothing written

  TOID id = m->Oid();
  m->Delete();
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(m->Lines().size(), 2u);  // the lines stay
}

TEST_F(Values, BinaryMemos) {
  auto m = MakeOwned<d_AMemo>(&db_);
  m->Subtype = 7;
  m->Insert();
  // The subtype is stored as one byte after the data, so a memo without data is a record of that
  // byte alone. GetSize counts the data without it.
  EXPECT_EQ(Raw(m->Oid(), 15), "\x07");
  m->SetData("abc", 3);
  m->Update();
  EXPECT_EQ(Raw(m->Oid(), 15), std::string("abc\x07"));
  auto back = Stored<d_AMemo>(db_, m->Oid());
  EXPECT_EQ(back->GetSize(), 3u);
  EXPECT_EQ(back->Subtype, 7);

  // The length is given because the bytes contain zeros, at which a plain C string would end.
  std::string bytes("\x00\x01\xff\x00zz", 6);
  m->SetData(bytes.data(), 6);
  m->SaveToFile(dir_ / "memo.bin");
  // The file receives the data only, without the subtype byte that ends the record.
  EXPECT_EQ(testing::TempDir::Read(dir_ / "memo.bin"), bytes);
  auto other = MakeOwned<d_AMemo>(&db_);
  other->LoadFromFile(dir_ / "memo.bin");
  EXPECT_EQ(other->Data(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_THROW(other->LoadFromFile(dir_ / "missing"), InOutError);
  EXPECT_THROW(other->SaveToFile(dir_ / "missing/x"), InOutError);

  // The old content does not survive the new size: the data began 00 01 ff, and all four bytes are
  // now zero.
  m->SetSize(4);
  EXPECT_EQ(m->Data(), std::vector<std::uint8_t>(4, 0));  // zero-filled, never undefined

  // Clone returns a plain pointer, and Own takes charge of it. The copy has the data and the
  // subtype but no identifier, so it is not tied to the original's record.
  auto clone = Own(static_cast<d_AMemo*>(m->Clone()));
  EXPECT_TRUE(OidIsNull(clone->Oid()));
  EXPECT_EQ(clone->Data(), m->Data());
  EXPECT_EQ(clone->Subtype, 7);

  // Error 76 for a memo without identifier.
  auto none = MakeOwned<d_AMemo>(&db_);
  // Load raises here only because auto-creation is off; with it on, a memo without identifier is
  // stored instead, as the next test shows.
  for (auto op : {&d_AMemo::Load, &d_AMemo::Update, &d_AMemo::Delete}) {
    try {
      (none.get()->*op)();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), 76);
    }
  }
  // Copied first, since Delete sets the object's own identifier to null.
  TOID id = m->Oid();
  m->Delete();
  EXPECT_TRUE(OidIsNull(m->Oid()));
  EXPECT_FALSE(Exists(id));
  m->Clear();
  EXPECT_EQ(m->GetSize(), 0u);
  EXPECT_EQ(m->Subtype, 7);  // kept
}

TEST_F(Values, AutoCreateStoresOnLoadAndRewritesOnInsert) {
  // The setting belongs to the base and changes two calls for its objects: Load without an
  // identifier creates the record, and Insert with one rewrites it in place.
  db_.SetAutoCreate(true);
  auto s = MakeOwned<d_ChStr>(&db_);
  s->SetValue("new");
  s->Load();  // null id: stored instead
  ASSERT_TRUE(OidIsAssigned(s->Oid()));
  EXPECT_EQ(Raw(s->Oid(), 3), "\x03new");
  TOID id = s->Oid();
  s->SetValue("again");
  s->Insert();  // has an id: rewritten
  EXPECT_EQ(s->Oid(), id);
  EXPECT_EQ(Raw(id, 3),
            "\x05"
            "again");
  auto m = MakeOwned<d_AMemo>(&db_);
  // The same call on a memo without identifier raises error 76 while auto-creation is off.
  m->Load();
  EXPECT_TRUE(OidIsAssigned(m->Oid()));
  db_.SetAutoCreate(false);
}

TEST_F(Values, Polylines) {
  auto p = MakeOwned<TtqbPolyline>(&db_);
  p->SetPointList({{-5, 7}, {70000, -1}});
  p->Update();  // null id: inserted
  ASSERT_TRUE(OidIsAssigned(p->Oid()));
  // Two points of 8 bytes each and the subtype byte make 17. The subtype is 3, and the record is
  // of the same kind as a binary memo.
  EXPECT_EQ(Raw(p->Oid(), 15).size(), 17u);
  EXPECT_EQ(Raw(p->Oid(), 15).back(), 3);
  auto back = Stored<TtqbPolyline>(db_, p->Oid());
  Variant pts = back->GetPoints();
  const VariantArray& a = pts.AsArray();
  // The array has one row per point, counted from 1, with X in column 1 and Y in column 2.
  EXPECT_EQ(a.High(1), 2);
  EXPECT_EQ(a.High(2), 2);
  EXPECT_EQ(a.at(1, 1).AsInt32(), -5);
  EXPECT_EQ(a.at(1, 2).AsInt32(), 7);
  EXPECT_EQ(a.at(2, 1).AsInt32(), 70000);
  EXPECT_EQ(a.at(2, 2).AsInt32(), -1);

  // The rows start at 0 here, but points are taken from row 1 on, so the result has two points,
  // (1,2) and (3,4). Texts and doubles are converted to integers on the way.
  VariantArray in({{0, 2}, {1, 2}});
  in.at(0, 1) = 99;  // row 0 is not read
  in.at(1, 1) = 1;
  in.at(1, 2) = "2";
  in.at(2, 1) = 3.0;
  in.at(2, 2) = 4;
  back->SetPoints(Variant(in));
  ASSERT_EQ(back->PointCount(), 2);
  EXPECT_EQ(back->Points()[0].X, 1);
  EXPECT_EQ(back->Points()[1].Y, 4);

  VariantArray bad({{1, 3}, {1, 1}});  // no column 2
  EXPECT_THROW(back->SetPoints(Variant(bad)), VariantIndexError);
  VariantArray text({{1, 1}, {1, 2}});
  text.at(1, 1) = "x";
  EXPECT_THROW(back->SetPoints(Variant(text)), VariantConversionError);
  EXPECT_THROW(back->SetPoints(Variant(3)), VariantConversionError);
  // Each of the three failures leaves the two earlier points in place, so an array must be
  // converted completely before it replaces them.
  EXPECT_EQ(back->PointCount(), 2);  // the old points stay

  // A remainder of fewer than 8 bytes is ignored.
  TOID raw = PutRaw(std::string("\x01\0\0\0\x02\0\0\0\x05\x03", 10), 15);
  auto odd = Stored<TtqbPolyline>(db_, raw);
  // Of the 10 bytes the last is the subtype and the first 8 are the point (1,2), which leaves the
  // single byte 05 over.
  ASSERT_EQ(odd->PointCount(), 1);
  EXPECT_EQ(odd->Points()[0].Y, 2);
}

TEST_F(Values, ExternalReferenceRecords) {
  // Builds such a record by hand: use count and context identifier in 4 bytes each, lowest byte
  // first, then the text and a zero byte. The count is made unsigned so that the shifts move plain
  // bits.
  auto rec = [](std::int32_t use, TOID ctx, const std::string& text) {
    std::string b(8, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<std::uint32_t>(use) >> (8 * i));
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(ctx >> (8 * i));
    return b + text + std::string(1, '\0');
  };
  // The first colon separates the base name from the query. Without a colon the whole text is the
  // query, and later colons belong to the query.
  auto x = Stored<TtqbExtObj>(db_, PutRaw(rec(2, 0, "LIB:select x"), 19));
  EXPECT_EQ(x->BaseName, "LIB");
  EXPECT_EQ(x->Query, "select x");
  EXPECT_EQ(x->UseCount, 2);
  auto y = Stored<TtqbExtObj>(db_, PutRaw(rec(0, 0, "abc"), 19));
  EXPECT_EQ(y->BaseName, "");
  EXPECT_EQ(y->Query, "abc");
  auto z = Stored<TtqbExtObj>(db_, PutRaw(rec(0, 0, "A:b:c"), 19));
  EXPECT_EQ(z->BaseName, "A");
  EXPECT_EQ(z->Query, "b:c");

  TOID xid = x->Oid();
  // The count held by the object decides: it is 2 here, so Delete leaves the record alone. Setting
  // it to 0 in memory is enough, with no Update in between.
  x->Delete();  // in use: nothing
  EXPECT_TRUE(Exists(xid));
  x->UseCount = 0;
  x->Delete();
  EXPECT_FALSE(Exists(xid));

  // Round trip, and the context must be another external reference.
  auto n = MakeOwned<TtqbExtObj>(&db_);
  n->BaseName = "DUVUVO";
  n->Query = "select y";
  n->Context = y->Oid();
  n->UseCount = 1;
  n->Insert();
  TOID first = n->Oid();
  // Insert makes a second record even though the object already has an identifier, and the object
  // then carries the new one. The first must be remembered to be read back.
  n->Insert();  // always a new record
  EXPECT_NE(n->Oid(), first);
  auto back = Stored<TtqbExtObj>(db_, first);
  EXPECT_EQ(back->BaseName, "DUVUVO");
  EXPECT_EQ(back->Query, "select y");
  EXPECT_EQ(back->Context, y->Oid());
  EXPECT_EQ(back->UseCount, 1);
  // Accepted, because the context is the identifier of another external reference. A short
  // string's identifier in its place raises error 71.
  back->Update();
  auto s = MakeOwned<d_ChStr>(&db_);
  s->Insert();
  back->Context = s->Oid();
  try {
    back->Update();
    ADD_FAILURE() << "no error";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), 71);
  }
}

TEST_F(Values, RootEntries) {
  auto g = MakeOwned<TGO>(&db_);
  g->Name()->SetValue("PrjH");
  g->Named = 4242;
  g->Insert();
  ASSERT_TRUE(OidIsAssigned(g->Oid()));
  // The name is a short string record of its own, stored together with the entry. Its identifier
  // is kept to watch that record through the update and the deletion.
  TOID nameId = g->Name()->Oid();
  ASSERT_TRUE(OidIsAssigned(nameId));
  EXPECT_EQ(Raw(nameId, 3), "\x04PrjH");
  auto back = Stored<TGO>(db_, g->Oid());
  EXPECT_EQ(back->Name()->Value(), "PrjH");
  EXPECT_EQ(back->Named, 4242u);
  back->Name()->SetValue("CL");
  // The new name is written over the old one under the same identifier; no second name record
  // takes its place.
  back->Update();
  EXPECT_EQ(Raw(nameId, 3),
            "\x02"
            "CL");
  // The name is a local part: nobody but the entry stores or deletes it.
  EXPECT_THROW(back->Name()->Delete(), tqb_Error);
  EXPECT_TRUE(Exists(nameId));
  TOID id = g->Oid();
  // Deleting the entry deletes the name record as well, although the name refused to be deleted by
  // itself.
  g->Delete();
  EXPECT_FALSE(Exists(id));
  EXPECT_FALSE(Exists(nameId));
  // A damaged entry without a name loads with an empty name.
  auto dam = Stored<TGO>(db_, PutRaw(std::string("\0\0\0\0\x05\0", 6), 14));
  EXPECT_EQ(dam->Name()->Value(), "");
  // The record holds the four zero bytes of the name's identifier and only two bytes of Named. The
  // absent ones count as zero, so 05 00 gives 5.
  EXPECT_EQ(dam->Named, 5u);
  auto virt = Stored<TGO>(db_, PutRaw(std::string("\0\0\x41\0", 4), 14));  // name id (0,65)
  EXPECT_EQ(virt->Name()->Value(), "");
  // The name's identifier in the record is not zero here, yet the loaded name ends up without one
  // and empty.
  EXPECT_TRUE(OidIsNull(virt->Name()->Oid()));
}

TEST_F(Values, Numbers) {
  auto i = MakeOwned<d_Integer>(&db_);
  i->Value = -123456;
  i->Insert();
  // Four bytes, lowest first: -123456 is 0xfffe1dc0 in two's complement, stored as c0 1d fe ff.
  EXPECT_EQ(Raw(i->Oid(), 24), std::string("\xc0\x1d\xfe\xff", 4));
  EXPECT_EQ(Stored<d_Integer>(db_, i->Oid())->Value, -123456);
  EXPECT_EQ(i->AsText(), "-123456");
  // A text that reads as a number is converted; one that does not raises an error.
  i->SetVariant(Variant("77"));
  EXPECT_EQ(i->Value, 77);
  EXPECT_THROW(i->SetVariant(Variant("x")), VariantConversionError);

  auto d = MakeOwned<d_Double>(&db_);
  d->Value = 2.5;
  d->Insert();
  EXPECT_EQ(Raw(d->Oid(), 25).size(), 8u);
  EXPECT_EQ(Stored<d_Double>(db_, d->Oid())->Value, 2.5);
  EXPECT_EQ(d->AsText(), "2.5");

  auto t = MakeOwned<d_DateTime>(&db_);
  t->Value = TextToDateTime("01.02.2003 12:30:15");
  t->Insert();
  EXPECT_EQ(Stored<d_DateTime>(db_, t->Oid())->AsText(), "01.02.2003 12:30:15");
  // d_DateTime descends from d_Double, but its variant keeps the date type and its text is a date,
  // not a number.
  EXPECT_EQ(t->GetVariant().Type(), VariantType::DateTime);

  auto b = MakeOwned<d_Boolean>(&db_);
  EXPECT_EQ(b->AsText(), "false");
  b->Value = true;
  EXPECT_EQ(b->AsText(), "true");
  b->Insert();
  EXPECT_EQ(Raw(b->Oid(), 26), "\x01");
  EXPECT_TRUE(Stored<d_Boolean>(db_, b->Oid())->Value);

  auto l = MakeOwned<d_Int64>(&db_);
  // Below the range of 32 bits, so a load that lost the upper half would show. The lowest byte is
  // that of -5, which is 0xfb.
  l->Value = -(std::int64_t{1} << 40) - 5;
  l->Insert();
  EXPECT_EQ(Stored<d_Int64>(db_, l->Oid())->Value, l->Value);
  EXPECT_EQ(Raw(l->Oid(), 30)[0], '\xfb');  // low 32 bits first

  TOID id = l->Oid();
  l->Delete();
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(l->Value, -(std::int64_t{1} << 40) - 5);  // kept
  l->Clear();
  EXPECT_TRUE(OidIsNull(l->Oid()));
}

TEST_F(Values, ArraysFromMemos) {
  auto m = MakeOwned<d_AMemo>(&db_);
  // Two doubles fill 16 of the 20 bytes.
  std::vector<std::uint8_t> data(20);
  double a = 1.5, b = -2.0;
  std::memcpy(data.data(), &a, 8);
  std::memcpy(data.data() + 8, &b, 8);
  m->SetData(data.data(), 20);
  m->Insert();
  // The last argument is a code that selects how the bytes are cut into elements; 7 reads doubles
  // of 8 bytes.
  Variant v = d_Array::ReadFromMemo(&db_, m->Oid(), 7);
  ASSERT_EQ(v.AsArray().Count(), 2u);  // the last 4 bytes are ignored
  EXPECT_EQ(v.AsArray().at(0).AsDouble(), 1.5);
  EXPECT_EQ(v.AsArray().at(1).AsDouble(), -2.0);

  // One set of bytes is read under several codes. As 16-bit units it starts with 0xffff, which is
  // -1 signed (code 1) and 65535 unsigned (code 3). As 32-bit units it is 0x1ffff and 0x8000, and
  // as one 64-bit number 0x80000001ffff. The unknown code 99 gives an empty element for each byte.
  std::uint8_t raw[8] = {0xff, 0xff, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00};
  m->SetData(raw, 8);
  m->Update();
  struct Case {
    int code;
    std::size_t count;
    Variant first;
  } cases[] = {{1, 4, Variant(-1)},
               {2, 8, Variant(255)},
               {3, 4, Variant(65535)},
               {4, 2, Variant(0x1ffff)},
               {5, 8, Variant(true)},
               {10, 8, Variant(255)},
               {28, 2, Variant(std::int64_t{0x1ffff})},
               {33, 1, Variant(std::int64_t{0x80000001ffffLL})},
               {99, 8, Variant()}};
  for (const auto& c : cases) {
    Variant r = d_Array::ReadFromMemo(&db_, m->Oid(), c.code);
    ASSERT_EQ(r.AsArray().Count(), c.count) << c.code;
    EXPECT_EQ(r.AsArray().at(0), c.first) << c.code;
    EXPECT_EQ(r.AsArray().Low(), 0);
  }
  // A null identifier gives an empty variant and not an array of length 0, so a caller must test
  // for it before using AsArray.
  EXPECT_TRUE(d_Array::ReadFromMemo(&db_, NullOid, 7).IsEmpty());
  auto s = MakeOwned<d_ChStr>(&db_);
  s->Insert();
  EXPECT_TRUE(d_Array::ReadFromMemo(&db_, s->Oid(), 7).IsEmpty());  // no binary memo there

  Owned<d_Array> arr = d_Array::CreateFromMemo(&db_, m->Oid(), 4);
  // Code 4 reads 0x1ffff = 131071 and 0x8000 = 32768 from the bytes above.
  EXPECT_EQ(arr->AsText(), "[131071,32768]");
  EXPECT_EQ(MakeOwned<d_Array>(&db_)->AsText(), "[]");
  // An array value must have one dimension that starts at 0. Refused are a lower bound of 1, two
  // dimensions and a plain number.
  EXPECT_THROW(arr->SetVariant(Variant(VariantArray({{1, 2}}))), Exception);
  EXPECT_THROW(arr->SetVariant(Variant(VariantArray({{0, 1}, {0, 1}}))), Exception);
  EXPECT_THROW(arr->SetVariant(Variant(5)), Exception);
  EXPECT_EQ(arr->AsText(), "[131071,32768]");  // the old value stays
  // Elements may be of different types, and a text inside an array is shown without quotes.
  arr->SetVariant(Variant(VariantArray::OfValues({1, "a"})));
  EXPECT_EQ(arr->AsText(), "[1,a]");
}

// An object that stores itself and whose record the kernel does not create raises the kernel's error
// and stays unstored: its caller must not go on as if it were stored (a list would link a node to
// nothing, a value would be lost on the next save).
TEST_F(Values, AFailedCreationRaisesAndLeavesTheObjectUnstored) {
  struct Case {
    const char* what;
    std::function<Owned<d_Object>(d_Database&)> make;
  };
  // Each function names Owned<d_Object> as its result, which turns the owner of the particular
  // class into the common one the table needs.
  const Case cases[] = {
      {"short string", [](d_Database& db) -> Owned<d_Object> { return MakeOwned<d_ChStr>(&db); }},
      {"long string", [](d_Database& db) -> Owned<d_Object> { return MakeOwned<d_String>(&db); }},
      {"text memo", [](d_Database& db) -> Owned<d_Object> { return MakeOwned<d_SMemo>(&db); }},
      {"binary memo", [](d_Database& db) -> Owned<d_Object> { return MakeOwned<d_AMemo>(&db); }},
      {"list", [](d_Database& db) -> Owned<d_Object> { return MakeOwned<d_List>(&db); }},
  };
  for (const Case& c : cases) {
    Owned<d_Object> o = c.make(db_);
    // Counted before the failure, so that a record left behind by the failed creation would show
    // as a difference.
    const std::size_t before = kernel::ListTQBObjIds(db_.Handle1(), db_.Handle2()).size();
    // The failure is used up by one creation, which lets the second Insert below succeed on the
    // same object.
    kernel::testing::FailNext(kernel::testing::Fail::Create);
    EXPECT_THROW(o->Insert(), tqb_Error) << c.what;
    EXPECT_TRUE(OidIsNull(o->Oid())) << c.what;
    EXPECT_EQ(kernel::ListTQBObjIds(db_.Handle1(), db_.Handle2()).size(), before) << c.what;
    o->Insert();  // the next creation succeeds
    EXPECT_TRUE(OidIsAssigned(o->Oid())) << c.what;
  }
}

}  // namespace
}  // namespace tq
