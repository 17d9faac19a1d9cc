// Icons, coded bases, and records that are short, damaged or of the wrong kind read through every
// value class: each gives an error or a defined value, never bytes that were not read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <tq/base/coded_string.h>
#include <tq/base/database_roots.h>
#include <tq/base/files.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/values.h>

#include "value_fixture.h"

namespace tq {
namespace {

using testing::ValueBase;

// A small valid ".ico": one 2x2 image whose data (40 bytes of header and pixels) follow the directory.
std::vector<std::uint8_t> IcoBytes() {
  std::vector<std::uint8_t> b = {0,  0, 1, 0, 1,  0,          // reserved, type 1, one image
                                 2,  2, 0, 0, 1,  0, 32, 0,   // 2x2, no palette, 1 plane, 32 bpp
                                 40, 0, 0, 0, 22, 0, 0,  0};  // 40 bytes at offset 22
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

using Icons = ValueBase;

// The icon goes to its memo and back in memory. A file of a fixed name in the shared temporary
// folder could be planted by another user as a link to any file the program may write: here the
// temporary folder is a private one holding "tmp.ico" as a link to a victim file, and neither the
// link nor the victim may change, nor any file be left there.
TEST_F(Icons, BytesRoundTripExactlyWithoutATemporaryFile) {
  const std::string temp = dir_ / "temp";
  std::filesystem::create_directory(temp);
  dir_.Write("victim", "the victim's contents");
  std::filesystem::create_symlink(dir_ / "victim", temp + "/tmp.ico");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had)
        ::setenv("TMPDIR", value.c_str(), 1);
      else
        ::unsetenv("TMPDIR");
    }
  } restore{old != nullptr, saved};
  ASSERT_EQ(GetTempDir(), temp);
  auto unchanged = [&] {
    EXPECT_TRUE(std::filesystem::is_symlink(temp + "/tmp.ico")) << "the planted link was removed";
    std::ifstream in(dir_ / "victim", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the victim's contents")
        << "written through the link";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp), {}), 1) << "a file was left in the folder";
  };

  auto icon = MakeOwned<TtqbIcon>(&db_);
  icon->SetIcon(IcoBytes());
  EXPECT_EQ(icon->Icon()->width, 2);
  icon->Update();  // null id: inserted
  ASSERT_TRUE(OidIsAssigned(icon->Oid()));
  unchanged();
  std::string raw = Raw(icon->Oid(), 15);
  ASSERT_EQ(raw.size(), IcoBytes().size() + 1);
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end() - 1), IcoBytes());
  EXPECT_EQ(raw.back(), 4);

  auto back = MakeOwned<TtqbIcon>(&db_);
  back->SetOid(icon->Oid());
  back->Load();
  unchanged();
  ASSERT_TRUE(back->Icon());
  EXPECT_EQ(back->Icon()->bytes, IcoBytes());
  EXPECT_EQ(back->Icon()->count, 1);

  back->Clear();
  EXPECT_FALSE(back->Icon());
  EXPECT_EQ(back->GetSize(), 0u);
}

TEST_F(Icons, HeaderIsChecked) {
  auto icon = MakeOwned<TtqbIcon>(&db_);
  auto bad = [&](auto mutate) {
    auto b = IcoBytes();
    mutate(b);
    EXPECT_THROW(icon->SetIcon(b), IconError);
  };
  bad([](auto& b) { b[0] = 1; });    // reserved
  bad([](auto& b) { b[2] = 2; });    // a cursor, not an icon
  bad([](auto& b) { b[4] = 0; });    // no image
  bad([](auto& b) { b[4] = 200; });  // more entries than the file holds
  bad([](auto& b) { b[14] = 41; });  // the image runs past the end
  bad([](auto& b) {
    b[18] = 0xff;
    b[19] = 0xff;
  });  // offset far outside
  bad([](auto& b) { b.resize(5); });
  bad([](auto& b) { b[14] = 0; });  // an empty image
  EXPECT_FALSE(icon->Icon());       // nothing kept from the failures

  // LoadIconFile: a missing file changes nothing; a file that is no icon raises.
  icon->SetIcon(IcoBytes());
  icon->LoadIconFile(dir_ / "missing.ico");
  EXPECT_TRUE(icon->Icon());
  dir_.Write("text.ico", "not an icon at all");
  EXPECT_THROW(icon->LoadIconFile(dir_ / "text.ico"), IconError);
  EXPECT_EQ(icon->Icon()->bytes, IcoBytes());
  const auto icoBytes = IcoBytes();
  std::string ico(icoBytes.begin(), icoBytes.end());
  ico[10] = 1;  // another plane count: the bytes are kept as they are
  dir_.Write("other.ico", ico);
  icon->LoadIconFile(dir_ / "other.ico");
  EXPECT_EQ(icon->Icon()->bytes[10], 1);

  // A stored memo of subtype 4 whose data are no icon raises on load; an empty one is no icon.
  TOID garbage = PutRaw("garbage\x04", 15);
  auto g = MakeOwned<TtqbIcon>(&db_);
  g->SetOid(garbage);
  EXPECT_THROW(g->Load(), IconError);
  TOID empty = PutRaw("\x04", 15);
  auto e = MakeOwned<TtqbIcon>(&db_);
  e->SetOid(empty);
  e->Load();
  EXPECT_FALSE(e->Icon());
}

class Coded : public ValueBase {
 protected:
  void SetUp() override { OpenBase(true, "secret"); }
};

TEST_F(Coded, StoredBytesDifferAndLoadBackEqual) {
  ASSERT_TRUE(db_.HasCodedStrings());
  auto s = MakeOwned<d_ChStr>(&db_);
  s->SetValue("Hello, мир");
  s->Insert();
  std::string raw = Raw(s->Oid(), 3);
  EXPECT_EQ(raw.size(), s->Value().size() + 1);
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), s->Value().size());
  EXPECT_NE(raw.substr(1), s->Value());
  auto s2 = MakeOwned<d_ChStr>(&db_);
  s2->SetOid(s->Oid());
  s2->Load();
  EXPECT_EQ(s2->Value(), "Hello, мир");

  auto l = MakeOwned<d_String>(&db_);
  l->SetValue(std::string(300, 'a') + "xyz");
  l->Insert();
  EXPECT_NE(Raw(l->Oid(), 21).substr(0, 303), l->Value());
  EXPECT_EQ(Raw(l->Oid(), 21).back(), '\0');
  EXPECT_EQ(d_String::ReadText(&db_, l->Oid()), l->Value());

  auto m = MakeOwned<d_SMemo>(&db_);
  m->Lines() = {"first", "", "third"};
  m->Insert();
  std::string mraw = Raw(m->Oid(), 6);
  EXPECT_EQ(mraw.size(), 15u);
  EXPECT_EQ(mraw.find("first"), std::string::npos);
  TStrings lines;
  d_SMemo::ReadLines(&db_, m->Oid(), lines);
  EXPECT_EQ(lines, (TStrings{"first", "", "third"}));

  auto d = MakeOwned<d_Date>(&db_);
  d->SetValue("01.02.2003");
  d->Insert();
  EXPECT_NE(Raw(d->Oid(), 5).substr(1), "01.02.2003");
  auto d2 = MakeOwned<d_Date>(&db_);
  d2->SetOid(d->Oid());
  d2->Load();
  EXPECT_EQ(d2->Value(), "01.02.2003");

  auto a = MakeOwned<d_AMemo>(&db_);
  a->SetData("binary\0data", 11);
  a->Subtype = 3;
  a->Insert();
  EXPECT_NE(Raw(a->Oid(), 15).substr(0, 11), std::string("binary\0data", 11));
  EXPECT_EQ(a->Data(), std::vector<std::uint8_t>(std::begin("binary\0data"), std::end("binary\0data") - 1));
  auto a2 = MakeOwned<d_AMemo>(&db_);
  a2->SetOid(a->Oid());
  a2->Load();
  EXPECT_EQ(a2->Data(), a->Data());
  EXPECT_EQ(a2->Subtype, 3);
}

// The texts of a coded base are coded under the keyword in force when they are written and
// decoded under the one in force when they are read: set before the open, set again while open, and
// none once the base was closed and opened again. The stored bytes are the keyword's permutation of
// the text itself, so that other programs reading the base find what they always found.
TEST_F(Coded, TextsFollowTheKeywordInForce) {
  const std::string text = "Hello, world";
  const TStrings lines = {"first", "", "third"};
  const std::vector<std::uint8_t> plainMemo = StringsToBuffer(lines);
  auto store = [&](const std::string& keyword) {
    SCOPED_TRACE(keyword);
    auto s = MakeOwned<d_String>(&db_);
    s->SetValue(text);
    s->Insert();
    EXPECT_EQ(Raw(s->Oid(), kinds::LongString), CodePrintableString(text, keyword) + '\0');
    auto c = MakeOwned<d_ChStr>(&db_);
    c->SetValue(text);
    c->Insert();
    EXPECT_EQ(Raw(c->Oid(), kinds::ShortString).substr(1), CodePrintableString(text, keyword));
    auto m = MakeOwned<d_SMemo>(&db_);
    m->Lines() = lines;
    m->Insert();
    EXPECT_EQ(Raw(m->Oid(), kinds::TextMemo),
              CodePrintableString(std::string(plainMemo.begin(), plainMemo.end()), keyword));
    EXPECT_TRUE(db_.Roots().Add("root " + keyword, 9));
    EXPECT_EQ(db_.Roots().Find("root " + keyword), 9u);
    EXPECT_EQ(d_String::ReadText(&db_, s->Oid()), text);
    TStrings back;
    d_SMemo::ReadLines(&db_, m->Oid(), back);
    EXPECT_EQ(back, lines);
    return s->Oid();
  };
  const TOID underSecret = store("secret");
  db_.SetKeyWord("other");
  store("other");
  // Read under the keyword now in force, not the one it was written under.
  EXPECT_EQ(d_String::ReadText(&db_, underSecret), DecodePrintableString(CodePrintableString(text, "secret"), "other"));
  db_.Close();
  db_.Open(path_);
  ASSERT_EQ(db_.GetKeyWord(), "");
  store("");
  EXPECT_EQ(d_String::ReadText(&db_, underSecret), DecodePrintableString(CodePrintableString(text, "secret"), ""));
}

using Damaged = ValueBase;

// Loads every value class from the record at id, through the class and through LoadObject. Each
// either loads a defined value or raises; the sanitizers catch any read of bytes not given.
void LoadThroughEveryClass(d_Database& db, TOID id) {
  const ClassInfo* classes[] = {&d_ChStr::StaticClass(),      &d_Date::StaticClass(),   &d_String::StaticClass(),
                                &d_SMemo::StaticClass(),      &d_AMemo::StaticClass(),  &TtqbIcon::StaticClass(),
                                &TtqbPolyline::StaticClass(), &TGO::StaticClass(),      &TtqbExtObj::StaticClass(),
                                &d_Integer::StaticClass(),    &d_Double::StaticClass(), &d_DateTime::StaticClass(),
                                &d_Boolean::StaticClass(),    &d_Int64::StaticClass()};
  for (const ClassInfo* cls : classes) {
    Owned<d_Object> o = Own(cls->New(&db));
    o->SetOid(id);
    try {
      o->Load();
      (void)o->AsText();
      if (auto* v = dynamic_cast<d_Value*>(o.get())) (void)v->GetVariant();
      if (auto* p = dynamic_cast<TtqbPolyline*>(o.get())) (void)p->GetPoints();
    } catch (const Exception&) {
      // an error is a fine answer to a damaged record
    }
  }
  try {
    Owned<d_Object> any = Own(db.LoadObject(id));
    if (any) (void)any->AsText();
  } catch (const Exception&) {
    // kinds whose classes come later (schema records) say so
  }
}

TEST_F(Damaged, ShortAndGarbageRecordsGiveDefinedValues) {
  // Short string whose count byte claims more than the record holds: only what is there.
  TOID s = PutRaw(
      "\xc8"
      "ab",
      3);
  auto cs = MakeOwned<d_ChStr>(&db_);
  cs->SetOid(s);
  cs->Load();
  EXPECT_EQ(cs->Value(), "ab");
  // An empty record of every fixed-size kind loads as zero.
  for (std::uint8_t k : {24, 25, 26, 30}) {
    TOID id = PutRaw("", k);
    LoadThroughEveryClass(db_, id);
  }
  auto i = MakeOwned<d_Integer>(&db_);
  i->Value = 99;
  i->SetOid(PutRaw("\x01", 24));
  i->Load();
  EXPECT_EQ(i->Value, 1);  // the missing bytes are zero
  // A missing record loads as the empty value.
  auto gone = MakeOwned<d_String>(&db_);
  gone->SetValue("was here");
  gone->SetOid(54321);
  gone->Load();
  EXPECT_EQ(gone->Value(), "");
  auto x = MakeOwned<TtqbExtObj>(&db_);
  x->SetOid(PutRaw("\x05\0", 19));
  x->Load();
  EXPECT_EQ(x->UseCount, 5);
  EXPECT_EQ(x->Context, 0u);
  EXPECT_EQ(x->Query, "");
}

TEST_F(Damaged, RandomRecordsOfEveryKind) {
  std::mt19937 rng(20241218);
  const std::uint8_t kindsToTry[] = {3, 5, 6, 14, 15, 19, 21, 22, 24, 25, 26, 30};
  for (int round = 0; round < 40; ++round) {
    for (std::uint8_t kind : kindsToTry) {
      std::size_t len = rng() % (round < 20 ? 12 : 400);
      std::string bytes(len, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      TOID id = PutRaw(bytes, kind);
      ASSERT_TRUE(OidIsAssigned(id));
      LoadThroughEveryClass(db_, id);
    }
  }
}

}  // namespace
}  // namespace tq
