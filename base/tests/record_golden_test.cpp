// The stored bytes of one record of each stored class of the base, written out by hand: a change
// of encoding (host byte order, a field moved or widened) shows here, and the same bytes, put
// into a base as an older file would hold them, still read back as the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/user_object.h>
#include <tq/base/values.h>

#include "value_fixture.h"

namespace tq {
namespace {

// "03 61 62" for the bytes 0x03 0x61 0x62.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string r;
  // The loop variable must be unsigned: as a signed char, 0xff would be negative and index outside
  // the digits.
  for (unsigned char c : bytes) {
    if (!r.empty()) r += ' ';
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}
std::string Unhex(const std::string& hex) {
  std::string r;
  // A space moves on by one and a digit pair by two, so "03 61" is read at 0 and 3. A lone last
  // digit is dropped, and an empty text gives no bytes.
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    r += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return r;
}
// An identifier as it stands in a record, written out byte by byte (not through the codec).
std::string IdHex(TOID id) {
  // The lowest byte goes first: 0x00030002 becomes "02 00 03 00".
  const unsigned char b[4] = {static_cast<unsigned char>(id & 0xFF), static_cast<unsigned char>((id >> 8) & 0xFF),
                              static_cast<unsigned char>((id >> 16) & 0xFF),
                              static_cast<unsigned char>((id >> 24) & 0xFF)};
  return Hex(std::string(reinterpret_cast<const char*>(b), 4));
}

// Gives the tests a database in db_ and checks both directions: Insert followed by Raw for
// writing, PutRaw followed by Load for reading.
class RecordGolden : public testing::ValueBase {
 protected:
  // Reads a record into a new object of class T. The id has to be set before Load, which uses it
  // to find the record; the caller owns the result.
  template <class T>
  Owned<T> Stored(TOID id) {
    Owned<T> o = MakeOwned<T>(&db_);
    o->SetOid(id);
    o->Load();
    return o;
  }
};

// Fixed-layout values: what Insert writes, and what Load makes of the same bytes put in raw.
TEST_F(RecordGolden, ValueRecords) {
  // One row holds the expected bytes, a writer returning the new record's id, and a reader turning
  // a record into text for comparison.
  struct Case {
    const char* what;
    std::uint8_t kind;
    const char* hex;
    std::function<TOID(d_Database&)> insert;
    std::function<std::string(d_Database&, TOID)> load;  // the value read back as text
    const char* text;
  };
  // Loads by id alone, with no class named. The rows that need a member such as Value or Points
  // create their own object instead.
  auto asText = [](d_Database& db, TOID id) { return Own(db.LoadObject(id))->AsText(); };
  const Case cases[] = {
      {"short string", kinds::ShortString, "03 61 62 63",
       [](d_Database& db) {
         // A count byte of 3 comes first, then the characters, with no closing zero.
         auto o = MakeOwned<d_ChStr>(&db);
         o->SetValue("abc");
         o->Insert();
         return o->Oid();
       },
       asText, "\"abc\""},
      {"date", kinds::Date, "0a 32 39 2e 30 32 2e 32 30 30 34",
       [](d_Database& db) {
         // The date is kept as text behind a count byte: 0x0a is 10, the length of "29.02.2004".
         auto o = MakeOwned<d_Date>(&db);
         o->SetValue("29.02.2004");
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<d_Date>(&db);
         o->SetOid(id);
         o->Load();
         return o->Value();
       },
       "29.02.2004"},
      {"text memo", kinds::TextMemo, "78 0d 0a 79 00",
       [](d_Database& db) {
         // The lines are joined by 0d 0a, with no break after the last one, and a zero byte ends
         // the text.
         auto o = MakeOwned<d_SMemo>(&db);
         o->Lines() = {"x", "y"};
         o->Insert();
         return o->Oid();
       },
       asText, "('x','y')"},
      {"binary memo", kinds::BinaryMemo, "01 02 ff 00",
       [](d_Database& db) {
         // The record is one byte longer than the three bytes given. On reading, that last byte
         // stays out of Data(), and Subtype is 0.
         auto o = MakeOwned<d_AMemo>(&db);
         o->SetData("\x01\x02\xff", 3);
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<d_AMemo>(&db);
         o->SetOid(id);
         o->Load();
         const std::vector<std::uint8_t> data = o->Data();
         return Hex(std::string(data.begin(), data.end())) + "/" + std::to_string(o->Subtype);
       },
       "01 02 ff/0"},
      {"polyline", kinds::BinaryMemo, "01 00 00 00 fe ff ff ff 00 01 00 00 00 00 01 80 03",
       [](d_Database& db) {
         // Each point takes eight bytes, X then Y, so two points fill 16 and the 03 follows them.
         // 0x80010000 is stored as 00 00 01 80 and reads back as -2147418112, which shows that the
         // sign bit survives.
         auto o = MakeOwned<TtqbPolyline>(&db);
         o->SetPointList({{1, -2}, {256, static_cast<std::int32_t>(0x80010000u)}});
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<TtqbPolyline>(&db);
         o->SetOid(id);
         o->Load();
         std::string r;
         for (const TPoint& p : o->Points()) r += std::to_string(p.X) + "," + std::to_string(p.Y) + ";";
         return r;
       },
       "1,-2;256,-2147418112;"},
      {"long string", kinds::LongString, "6c 6f 6e 67 00",
       [](d_Database& db) {
         // Unlike the short string, this form has no count byte and ends with a zero.
         auto o = MakeOwned<d_String>(&db);
         o->SetValue("long");
         o->Insert();
         return o->Oid();
       },
       asText, "\"long\""},
      {"integer", kinds::Integer, "fe ff ff ff",
       [](d_Database& db) {
         auto o = MakeOwned<d_Integer>(&db);
         o->Value = -2;
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<d_Integer>(&db);
         o->SetOid(id);
         o->Load();
         return std::to_string(o->Value);
       },
       "-2"},
      {"double", kinds::Double, "00 00 00 00 00 00 f8 bf",
       [](d_Database& db) {
         // -1.5 is 0xBFF8000000000000 as an IEEE double, so the byte with the sign, bf, comes
         // last.
         auto o = MakeOwned<d_Double>(&db);
         o->Value = -1.5;
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<d_Double>(&db);
         o->SetOid(id);
         o->Load();
         return o->AsText();
       },
       "-1.5"},
      {"boolean", kinds::Boolean, "01",
       [](d_Database& db) {
         auto o = MakeOwned<d_Boolean>(&db);
         o->Value = true;
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<d_Boolean>(&db);
         o->SetOid(id);
         o->Load();
         return std::string(o->Value ? "true" : "false");
       },
       "true"},
      {"int64", kinds::Int64, "08 07 06 05 04 03 02 81",
       [](d_Database& db) {
         // All eight bytes differ, so any swap shows, and the top byte 0x81 makes the value
         // negative.
         auto o = MakeOwned<d_Int64>(&db);
         o->Value = static_cast<std::int64_t>(0x8102030405060708ull);
         o->Insert();
         return o->Oid();
       },
       [](d_Database& db, TOID id) {
         auto o = MakeOwned<d_Int64>(&db);
         o->SetOid(id);
         o->Load();
         return std::to_string(o->Value);
       },
       "-9150748177064392952"},
  };
  // Writing and reading are checked apart, against the same hand-written bytes. A plain round trip
  // would still pass if both sides changed their encoding in the same way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOID written = c.insert(db_);
    EXPECT_EQ(Hex(Raw(written, c.kind)), c.hex);
    TOID put = PutRaw(Unhex(c.hex), c.kind);
    EXPECT_EQ(c.load(db_, put), c.text);
  }
}

// Records that hold identifiers: the ids stand little-endian in their fields.
TEST_F(RecordGolden, NamedRootEntry) {
  // The entry stores the id of its name, not the text. The name is never inserted separately here,
  // yet it has a record of its own once the entry is inserted, so its id is fetched after that.
  auto entry = MakeOwned<TGO>(&db_);
  entry->Name()->SetValue("root");
  entry->Named = 0x00030002;
  entry->Insert();
  TOID nameId = entry->Name()->Oid();
  EXPECT_EQ(Hex(Raw(nameId, kinds::ShortString)), "04 72 6f 6f 74");
  EXPECT_EQ(Hex(Raw(entry->Oid(), kinds::RootEntry)), IdHex(nameId) + " 02 00 03 00");

  // This second entry shares the first one's name record but has another Named value, so the
  // result must come from these bytes.
  TOID put = PutRaw(Unhex(IdHex(nameId) + " 05 00 06 00"), kinds::RootEntry);
  Owned<TGO> read = Stored<TGO>(put);
  EXPECT_EQ(read->Named, 0x00060005u);
  EXPECT_EQ(read->Name()->Value(), "root");
}

// The layout is a four-byte UseCount, the Context id, then base name and query joined by a colon
// (3a) and ended by a zero. -3 is stored as fd ff ff ff; in the raw record "A:bc" is split at the
// colon.
TEST_F(RecordGolden, ExternalReference) {
  auto ref = MakeOwned<TtqbExtObj>(&db_);
  ref->BaseName = "LIB";
  ref->Query = "q";
  ref->Context = 0x00020001;
  ref->UseCount = -3;
  ref->Insert();
  EXPECT_EQ(Hex(Raw(ref->Oid(), kinds::ExternalRef)), "fd ff ff ff 01 00 02 00 4c 49 42 3a 71 00");

  Owned<TtqbExtObj> read =
      Stored<TtqbExtObj>(PutRaw(Unhex("07 00 00 00 09 00 01 00 41 3a 62 63 00"), kinds::ExternalRef));
  EXPECT_EQ(read->UseCount, 7);
  EXPECT_EQ(read->Context, 0x00010009u);
  EXPECT_EQ(read->BaseName, "A");
  EXPECT_EQ(read->Query, "bc");
}

// The 16-byte header holds the first node's id at offset 0, the last node's at 4, the element kind
// at 11 and the count at 12. In a node, the element's id stands at offset 4.
TEST_F(RecordGolden, ListHeaderAndNode) {
  auto list = MakeOwned<d_List>(&db_);
  list->SetElementType(kinds::ShortString, 0);
  list->Insert();
  EXPECT_EQ(Hex(Raw(list->Oid(), kinds::List)), "00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00");
  // The item is inserted before it is appended because the node refers to it by id.
  auto item = MakeOwned<d_ChStr>(&db_);
  item->SetValue("e");
  item->Insert();
  list->Append(item.get());
  list->Load();
  // The header names its one node as first and last, and counts one element.
  std::string header = Raw(list->Oid(), kinds::List);
  // Stops the test on a wrong size, since the next lines index into the header.
  ASSERT_EQ(header.size(), 16u);
  // The bytes go through unsigned char because a sign-extended one would set all higher bits of
  // the id. The top byte is widened to 32 unsigned bits first, so that shifting by 24 cannot reach
  // an int's sign bit.
  const TOID node = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8 |
                    static_cast<unsigned char>(header[2]) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(header[3])) << 24;
  EXPECT_EQ(Hex(header), IdHex(node) + " " + IdHex(node) + " 00 00 00 03 01 00 00 00");
  EXPECT_EQ(Hex(Raw(node, kinds::ListNode)), "00 00 00 00 " + IdHex(item->Oid()) + " 00 00 00 00 00 00 00 00");

  // A list written by hand: header and node as an older file holds them.
  TOID element = PutRaw(Unhex("01 7a"), kinds::ShortString);
  // The header must name its node, whose id is known only once the node is put. So the header
  // starts as 16 zero bytes and is overwritten below under the same id.
  TOID head = PutRaw(std::string(16, '\0'), kinds::List);
  TOID n = PutRaw(Unhex("00 00 00 00 " + IdHex(element) + " 00 00 00 00 01 00 00 00"), kinds::ListNode);
  const std::string headBytes = Unhex(IdHex(n) + " " + IdHex(n) + " 00 00 00 03 01 00 00 00");
  ASSERT_TRUE(kernel::WriteTQBObj(db_.Handle1(), db_.Handle2(), head, kinds::List, 0, 16, headBytes.data()));
  Owned<d_List> read = Stored<d_List>(head);
  EXPECT_EQ(read->Count(), 1);
  // List positions count from 1.
  EXPECT_EQ(read->GetOIDAt(1), element);
  EXPECT_EQ(read->GetObjectAt(1)->AsText(), "\"z\"");
}

TEST_F(RecordGolden, UserObjectReferenceField) {
  // A user object's reference fields are read at their 1-based offsets, little-endian.
  TOID id = db_.CreateRecord(nullptr, NullOid, Unhex("aa 04 03 02 01 bb").data(), kinds::UserObject, 7, 6);
  auto user = MakeOwned<s_user_d_Object>(&db_);
  user->SetOid(id);
  user->Load();
  // Offset 2 covers the second to fifth bytes, 04 03 02 01, which give 0x01020304.
  EXPECT_EQ(user->RefAt(2), 0x01020304u);
  // Offset 3 is the last at which four bytes fit in this six-byte record. The write overlaps the
  // field just read, so only aa 04 remain from the old bytes.
  EXPECT_TRUE(user->SetRefAt(3, 0x00020001));
  user->Update();
  EXPECT_EQ(Hex(Raw(id, kinds::UserObject)), "aa 04 01 00 02 00");
}

}  // namespace
}  // namespace tq
