// The project database: the signature it checks, the template base, the roots it binds and keeps
// through temporary levels and undo, the factory by class code and the typed fetch.
#include <gtest/gtest.h>

#include <cstring>

#include "project_fixture.h"
#include "signature_field_code.h"

namespace tq::testing {
namespace {

// --- The signature -------------------------------------------------------------------------------

TEST(ProjectSignature, IsTheClassTableWrittenOut) {
  // The classes that have a row, in row order; the others (5, 16-18, 20-23, 28, 29, 35) have none.
  const unsigned rows[] = {1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 19, 24, 25, 26, 27, 30, 31,
                           32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53};
  // Rebuilds the word sequence from the schema itself: for a class, its record size, then one code
  // per flattened field. A change of a field or record size in the schema therefore shows up here
  // as a mismatch with ProjectSignatureWords.
  std::vector<std::uint16_t> generated;
  for (unsigned code : rows) {
    generated.push_back(schema::RecordSizeOf(code));
    const schema::FlatClass& flat = schema::Flat[code];
    for (int i = 0; i < flat.count; ++i) generated.push_back(SignatureFieldCode(code, flat[i]));
  }
  // The last row stands for the database's six root lists.
  generated.insert(generated.end(), {276, 19, 19, 19, 19, 19, 19});
  EXPECT_EQ(generated, std::vector<std::uint16_t>(ProjectSignatureWords.begin(), ProjectSignatureWords.end()));
}

// The version record is compared as bytes, so the byte order of the words is part of the stored
// format.
TEST(ProjectSignature, BytesAreTheWordsLittleEndian) {
  const auto& bytes = ProjectSignatureBytes();
  // 333 words of two bytes make 666. This is an ASSERT because the checks below index into the
  // array.
  ASSERT_EQ(bytes.size(), 666u);
  // The first eight words, low byte first. 0x13, 0 is 19, the record size of class 1, which opens
  // the table.
  const std::uint8_t first[16] = {0x13, 0, 0x09, 0, 0x15, 0, 0x21, 0, 0x1A, 0, 0x02, 0, 0x02, 0, 0x05, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), first, sizeof first), 0);
  // 276 = 0x114 in the last row: the high byte is not dropped.
  EXPECT_EQ(bytes[666 - 14], 0x14);
  // The last row has seven words, 14 bytes, so it begins at byte 652: 0x14 lies there and 0x01 at
  // 653, giving 1 * 256 + 20 = 276.
  EXPECT_EQ(bytes[666 - 13], 0x01);
}

// --- The template base and opening ---------------------------------------------------------------

TEST_F(ProjectTest, TemplateOpensWithEveryRootLoaded) {
  // The ids bound in memory are compared with what the base's own root table gives for the same
  // names. Index 0 is the header; the lists follow it.
  const TTQP::RootIds ids = db->CurrentRootIds();
  for (std::size_t i = 0; i < ProjectRootCount; ++i) {
    SCOPED_TRACE(ProjectRootNames[i]);
    EXPECT_TRUE(OidIsAssigned(ids[i]));
    EXPECT_EQ(ids[i], db->Roots().Find(ProjectRootNames[i]));
  }
  EXPECT_EQ(db->GetKind(ids[0]), kinds::UserObject);
  EXPECT_EQ(db->GetClassIndex(ids[0]), TProject::kCode);
  // The template's lists are empty, and the later tests rely on that when they expect exact counts
  // such as 1, 2 or 12.
  for (d_List* list : {db->CL(), db->CNL(), db->FPL(), db->TL(), db->LL(), db->CCL()}) EXPECT_EQ(list->Count(), 0);
  // The header's version bytes as stored: major 4, minor 0, model building not switched off.
  std::vector<std::uint8_t> header(db->GetRecordLength(ids[0]));
  // Must stop the test on a mismatch: the next call reads 19 bytes into this buffer, which is only
  // as long as the stored record.
  ASSERT_EQ(header.size(), 19u);
  ASSERT_TRUE(db->ReadRecord(nullptr, ids[0], kinds::UserObject, TProject::kCode, header.data(), 19));
  EXPECT_EQ(header[16], 4);
  EXPECT_EQ(header[17], 0);
  EXPECT_EQ(header[18], 0);
  // The same major version again, this time through the loaded header object, so the stored byte
  // and the decoded field are both covered.
  EXPECT_EQ(db->PrjH()->VersionMajor(), 4);
  EXPECT_EQ(db->PrjH()->RootInstance()->NameText(), "model");
  EXPECT_FALSE(db->Refused());
}

// The version record of the copied base, rewritten by a plain database (the project database never
// writes one).
void SetVersionRecord(const std::string& path, const std::vector<std::uint8_t>* bytes) {
  // A plain d_Database opens the base whatever its version record holds, so the record can be
  // changed without the check under test getting in the way.
  d_Database plain;
  plain.Open(path);
  const TOID v = kernel::GetProjectVerIndex(plain.Handle1(), plain.Handle2());
  // A null pointer stands for "no version record": the root index entry is set to NullOid.
  // Otherwise the record keeps its id and takes the new bytes and length.
  if (bytes == nullptr) {
    ASSERT_TRUE(kernel::SetTQBRootIndex(plain.Handle1(), plain.Handle2(), kernel::RootIndex::ProjectVersion, NullOid));
  } else {
    ASSERT_TRUE(
        plain.WriteRecord(nullptr, v, kinds::BinaryMemo, 0, static_cast<std::uint32_t>(bytes->size()), bytes->data()));
  }
  // Closing with true puts the change into the file, which the callers then read byte by byte and
  // open again.
  plain.CloseBase(true);
}

// One way of spoiling the version record. Both changes start from the correct signature, so a case
// isolates a single difference.
struct VersionCase {
  const char* name;
  int changedByte;   // -1: none
  int lengthChange;  // bytes added (or removed) at the end
  // takes precedence: the changed bytes are then not written at all
  bool missing;
  const char* why;  // the reason the error's text and the last error give
};

class ProjectVersionTest : public ProjectTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ProjectVersionTest, RefusedWith81AndLeftOpenUnwritten) {
  const VersionCase& c = GetParam();
  // The fixture has already opened the base at this path. It is closed unsaved before the plain
  // database works on the same file.
  db->CloseBase(false);
  std::vector<std::uint8_t> bytes(ProjectSignatureBytes().begin(), ProjectSignatureBytes().end());
  // Flipping the lowest bit guarantees a different value whatever the byte held: 0x13 becomes
  // 0x12, 0 becomes 1.
  if (c.changedByte >= 0) bytes[static_cast<std::size_t>(c.changedByte)] ^= 0x01;
  // The sum is done in int because the change can be negative: 666 - 1 = 665, 666 + 65536 = 66202.
  // Added bytes are zero.
  if (c.lengthChange != 0) bytes.resize(static_cast<std::size_t>(static_cast<int>(bytes.size()) + c.lengthChange), 0);
  SetVersionRecord(path, c.missing ? nullptr : &bytes);
  // Taken after the version record was altered, so the comparison at the end measures only what
  // the refused open and the calls after it do.
  const std::vector<char> before = FileBytes(path);

  db = std::make_unique<TTQP>();
  try {
    db->Open(path);
    FAIL() << "opened";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), 81);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(std::string(e.what()).rfind("Error: N=81", 0), 0u) << e.what();
    // The system error is copied from the exception because the test does not fix its value. The
    // OID is (0,0) even when a version record exists.
    EXPECT_EQ(std::string(e.what()), "Error: N=81, OID=(0,0), SysError=" + std::to_string(e.SysError()) + ": " + c.why);
  }
  // The reason outlives the exception: the database still gives the bare text without the "Error:
  // N=81" prefix, and the number through GetLastError.
  EXPECT_EQ(db->LastErrorText(), c.why);
  std::int32_t code = 0;
  TOID id = NullOid;
  db->GetLastError(code, id);
  EXPECT_EQ(code, 81);
  // Open throws yet leaves the base open, so a caller that catches the error still has to close
  // it. No root is bound: the header's id stays null.
  ASSERT_TRUE(db->IsOpen());
  EXPECT_TRUE(db->Refused());
  EXPECT_TRUE(OidIsNull(db->PrjH()->Oid()));

  // Nothing reaches the file, not even through a save or a close that asks for one.
  TOID extra = db->CreateRecord(nullptr, NullOid, "x", kinds::ShortString, 0, 1);
  // Creating a record succeeds even in a refused database. That gives Save and Close a pending
  // change which they must not write.
  EXPECT_TRUE(OidIsAssigned(extra));
  EXPECT_FALSE(db->Save());
  db->Close();
  EXPECT_FALSE(db->IsOpen());
  EXPECT_EQ(FileBytes(path), before);
}

// Offsets 0 and 1 are the two halves of the first word, 333 is the high byte of word 166 counted
// from zero, and 665 is the end of the record. The names become test name suffixes, so they hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Changes, ProjectVersionTest,
    ::testing::Values(VersionCase{"FirstByte", 0, 0, false, "the version record differs from the schema signature"},
                      VersionCase{"HighByteOfFirstWord", 1, 0, false,
                                  "the version record differs from the schema signature"},
                      VersionCase{"Middle", 333, 0, false, "the version record differs from the schema signature"},
                      VersionCase{"LastByte", 665, 0, false, "the version record differs from the schema signature"},
                      VersionCase{"OneShort", -1, -1, false, "the version record is 665 bytes long, not 666"},
                      VersionCase{"OneLonger", -1, 1, false, "the version record is 667 bytes long, not 666"},
                      // The kernel compares only 16 bits of the length: 666 + 65536 starts alike.
                      VersionCase{"LongerBy65536", -1, 65536, false, "the version record is 66202 bytes long, not 666"},
                      VersionCase{"Missing", -1, 0, true, "the base has no version record"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectTest, OlderBaseIsRefusedAndKeepsItsHeader) {
  // A base of the previous version: another signature, a header of version 3.
  db->PrjH()->SetVersionMajor(3);
  // Update carries the new version number from the header object into its record; the close with
  // true then brings it into the file.
  db->PrjH()->Update();
  db->CloseBase(true);
  std::vector<std::uint8_t> older(ProjectSignatureBytes().begin(), ProjectSignatureBytes().end());
  // 600 bytes instead of 666, so this base already fails on the length.
  older.resize(600);
  SetVersionRecord(path, &older);
  const std::vector<char> before = FileBytes(path);

  db = std::make_unique<TTQP>();
  EXPECT_THROW(db->Open(path), tqb_Error);
  EXPECT_TRUE(db->IsOpen());
  // Asks for a save on purpose: a refused base must come out byte for byte the same, version 3
  // header included.
  db->CloseBase(true);
  EXPECT_EQ(FileBytes(path), before);

  // The refusal ends with the close: the template opens in the same database object.
  std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
  // No new TTQP here, unlike above. The refused state must not carry over to the next base opened
  // by the same object.
  db->Open(path);
  EXPECT_FALSE(db->Refused());
  EXPECT_EQ(db->PrjH()->VersionMajor(), 4);
}

TEST_F(ProjectTest, VersionCheckOffOpensAnyRecord) {
  db->CloseBase(false);
  // Wrong in both length and content, so with the check on it would be refused.
  std::vector<std::uint8_t> other(10, 7);
  SetVersionRecord(path, &other);
  db = std::make_unique<TTQP>();
  // Has to come before Open, because the check is part of opening.
  db->SetVersionCheck(false);
  db->Open(path);
  EXPECT_FALSE(db->Refused());
  EXPECT_TRUE(OidIsAssigned(db->CL()->Oid()));
}

// The parameter is an index into ProjectRootNames, with 0 for the header.
class ProjectRootTest : public ProjectTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ProjectRootTest, MissingOrWrongRootIsStartWorkError) {
  const char* name = ProjectRootNames[GetParam()];
  db->CloseBase(false);
  // Both rounds start from a fresh copy of the template, so the damage of the first does not reach
  // the second.
  for (bool wrongKind : {false, true}) {
    SCOPED_TRACE(wrongKind ? "of another kind" : "missing");
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
    {
      d_Database plain;
      plain.Open(path);
      // Both ids are looked up before the removal, since the name removed may be one of these two.
      const TOID header = plain.Roots().Find("PrjH");
      const TOID list = plain.Roots().Find("CL");
      ASSERT_TRUE(plain.Roots().Remove(name));
      // The header under a list's name, a list under the header's.
      if (wrongKind) {
        // The substitute is a valid record that exists, so only a check of what the root points to
        // can reject it, not a failed lookup.
        ASSERT_TRUE(plain.Roots().Add(name, GetParam() == 0 ? list : header));
      }
      plain.CloseBase(true);
    }
    db = std::make_unique<TTQP>();
    try {
      db->Open(path);
      FAIL() << "opened";
    } catch (const tqb_Error&) {
      // Handlers are tried in order, so a tqb_Error ends here and cannot pass as the plain
      // Exception expected below. Damaged roots and a refused version are thus told apart by type.
      FAIL() << "a database error instead of StartWork error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "StartWork error");
    }
    // As with a refused version, the base stays open after the failure and must be closed before
    // the next round overwrites the file.
    EXPECT_TRUE(db->IsOpen());
    db->CloseBase(false);
  }
}

INSTANTIATE_TEST_SUITE_P(Roots, ProjectRootTest, ::testing::Range<std::size_t>(0, ProjectRootCount),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(ProjectRootNames[info.param]);
                         });

TEST_F(ProjectTest, DamagedRootRecordIsStartWorkError) {
  struct Damage {
    const char* root;
    std::vector<std::uint8_t> record;
  };
  // The records fail at different depths: a header of 10 bytes instead of 19, a header of the
  // right length whose contents lead nowhere, and a list whose fault shows only when its first
  // node is followed.
  const std::vector<Damage> damages = {
      {"PrjH", std::vector<std::uint8_t>(10, 0)},                            // shorter than a header
      {"PrjH", std::vector<std::uint8_t>(19, 0xEE)},                         // parts that are not there
      {"CL", {0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}},  // a first node that is not there
  };
  db->CloseBase(false);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.root);
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
    {
      d_Database plain;
      plain.Open(path);
      const TOID id = plain.Roots().Find(d.root);
      // Kind and class index are written back unchanged, so the root still looks right from
      // outside and only its contents are bad.
      ASSERT_TRUE(plain.WriteRecord(nullptr, id, plain.GetKind(id), plain.GetClassIndex(id),
                                    static_cast<std::uint32_t>(d.record.size()), d.record.data()));
      plain.CloseBase(true);
    }
    db = std::make_unique<TTQP>();
    try {
      db->Open(path);
      // ADD_FAILURE records the failure without leaving the test, so the close below still runs
      // and the remaining damages are tried.
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "StartWork error");
    }
    EXPECT_TRUE(db->IsOpen());
    db->CloseBase(false);
  }
}

// --- The factory ---------------------------------------------------------------------------------

class ProjectFactoryTest : public ProjectTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ProjectFactoryTest, LoadObjectMakesExactlyTheClassOfTheCode) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> made = MakeOfCode(db.get(), code);
  made->Insert();
  const TOID id = made->Oid();
  made.reset();
  // After the reopen the object has to be built from its stored record; the one made above has
  // been released.
  Reopen();
  EXPECT_EQ(db->ClassOfIndex(static_cast<std::uint8_t>(code)), SchemaClassOf(static_cast<std::uint8_t>(code)));
  Owned<d_Object> loaded = Own(db->LoadObject(id));
  ASSERT_NE(loaded, nullptr);
  // Classes are compared by address, so an ancestor or a behaviour-only subclass would not pass
  // for the class of the code.
  EXPECT_EQ(loaded->Class(), SchemaClassOf(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(loaded->Oid(), id);
  // Deleting by id takes the parts with the object.
  const std::size_t records = kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size();
  loaded.reset();
  db->DeleteObjectById(id);
  EXPECT_EQ(db->GetKind(id), 0);
  // Only "fewer than before" is required, because the number of parts deleted along with the
  // object depends on the class.
  EXPECT_LT(kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(), records);
}

INSTANTIATE_TEST_SUITE_P(Codes, ProjectFactoryTest, ::testing::ValuesIn(AllCodes()), CodeName);

TEST_F(ProjectTest, ClassIndexOutsideTheSchemaGivesNoneAndIsNotDeleted) {
  const std::uint8_t record[4] = {1, 2, 3, 4};
  // 0 and 54 lie just outside the signature's codes, which run from 1 to 53; 127 is far beyond
  // them.
  for (std::uint8_t index : {std::uint8_t{0}, std::uint8_t{54}, std::uint8_t{127}}) {
    SCOPED_TRACE(static_cast<int>(index));
    const TOID id = db->CreateRecord(nullptr, NullOid, record, kinds::UserObject, index, sizeof record);
    ASSERT_TRUE(OidIsAssigned(id));
    EXPECT_EQ(db->ClassOfIndex(index), nullptr);
    EXPECT_EQ(db->LoadObject(id), nullptr);
    // Without a class the parts of the record are unknown, so the delete leaves it in place. For a
    // known class the kind would read 0 afterwards.
    db->DeleteUserObject(id);
    EXPECT_EQ(db->GetKind(id), kinds::UserObject);
    // A typed fetch does not take none for an answer.
    EXPECT_THROW(FetchSchemaAs<TNamedObject>(db.get(), id), tqb_Error);
  }
}

TEST_F(ProjectTest, TypedFetchOfAnotherClassRaises) {
  Owned<TLink> link = MakeOwned<TLink>(db.get());
  link->Insert();
  Owned<TVariable> variable = MakeOwned<TVariable>(db.get());
  variable->Insert();
  Owned<d_ChStr> plain = MakeOwned<d_ChStr>(db.get());
  plain->SetValue("plain");
  plain->Insert();
  const TOID text = plain->Oid();
  // Two kinds of mismatch: a schema object of another class, and a string that is no schema object
  // at all. The error names the record that was asked for.
  for (const auto& [what, id] : std::vector<std::pair<const char*, TOID>>{{"link", link->Oid()}, {"string", text}}) {
    SCOPED_TRACE(what);
    try {
      FetchSchemaAs<TVariable>(db.get(), id);
      FAIL() << "fetched";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), tqberr::SchemaRecord);
      EXPECT_EQ(e.Oid(), id);
    }
  }
  // The untemplated fetch takes the class as an argument and refuses a mismatch in the same way.
  EXPECT_THROW(db->LoadObjectAs(link->Oid(), &TVariable::StaticClass()), tqb_Error);
  // A descendant fits its ancestor, and a behaviour-only subclass is made as asked.
  EXPECT_NE(FetchSchemaAs<TNamedObject>(db.get(), variable->Oid()), nullptr);
  Owned<d_Object> asChart;
  Owned<TActiveDynObjectClass> cls = NewClass("K");
  asChart = Own(db->LoadObjectAs(cls->Chart()->Oid(), &TtqBChart::StaticClass()));
  ASSERT_NE(asChart, nullptr);
  EXPECT_EQ(asChart->Class(), &TtqBChart::StaticClass());
  // A null id means "no object" and gives null without an error, unlike an existing record whose
  // class is unknown.
  EXPECT_EQ(FetchSchemaAs<TVariable>(db.get(), NullOid), nullptr);
}

// --- Temporary levels and undo -------------------------------------------------------------------

TEST_F(ProjectTest, DroppedLevelGivesTheClassListBackInMemoryAndInTheBase) {
  Owned<TActiveDynObjectClass> kept = NewClass("Kept");
  db->CL()->Append(kept.get());
  // A copy of the ids, not a view of the list, so it keeps the state from before the level.
  const std::vector<TOID> before = Ids(db->CL());
  db->Levels().Open();
  Owned<TActiveDynObjectClass> dropped = NewClass("Dropped");
  db->CL()->Append(dropped.get());
  EXPECT_EQ(db->CL()->Count(), 2);
  db->Levels().Drop();
  EXPECT_EQ(Ids(db->CL()), before);
  // The first comparison saw the list in memory; after the reopen the same ids must come from the
  // file.
  Reopen();
  EXPECT_EQ(Ids(db->CL()), before);

  // An accepted level keeps what was done inside it.
  db->Levels().Open();
  Owned<TActiveDynObjectClass> accepted = NewClass("Accepted");
  db->CL()->Append(accepted.get());
  db->Levels().Save();
  Reopen();
  // Kept and Accepted; Dropped went with its level.
  EXPECT_EQ(db->CL()->Count(), 2);
}

TEST_F(ProjectTest, TwentyNestedLevelsEachRestoreTheirOwnRoots) {
  constexpr int Depth = 20;
  std::vector<TTQP::RootIds> rootsAt;
  std::vector<std::vector<TOID>> classesAt;
  std::vector<std::string> projectNameAt;
  for (int level = 1; level <= Depth; ++level) {
    // Recorded before the level opens, so entry level - 1 holds the state that dropping this level
    // must bring back.
    rootsAt.push_back(db->CurrentRootIds());
    classesAt.push_back(Ids(db->CL()));
    projectNameAt.push_back(db->PrjH()->Name()->Value());
    // Open returns the new depth counted from 1, the same number RootIdsOfLevel takes.
    ASSERT_EQ(db->Levels().Open(), level);
    EXPECT_EQ(db->RootIdsOfLevel(level), rootsAt.back());
    // Inside the level: a class more, a header changed in memory and in the base, and on every
    // other level one root replaced by a list made inside it.
    Owned<TActiveDynObjectClass> cls = NewClass("C" + std::to_string(level));
    db->CL()->Append(cls.get());
    db->PrjH()->Name()->SetValue("level " + std::to_string(level));
    db->PrjH()->Update();
    if (level % 2 == 0) {
      Owned<d_List> replacement = MakeOwned<d_List>(db.get());
      replacement->Insert();
      // Giving the root object another id and loading it rebinds LL to the new list. Dropping
      // level 3 must still show the list made in level 2; dropping level 2 must bring back the
      // template's own.
      db->LL()->SetOid(replacement->Oid());
      db->LL()->Load();
    }
  }
  for (int level = Depth; level >= 1; --level) {
    SCOPED_TRACE(level);
    db->Levels().Drop();
    const auto at = static_cast<std::size_t>(level - 1);
    EXPECT_EQ(db->CurrentRootIds(), rootsAt[at]);
    EXPECT_EQ(Ids(db->CL()), classesAt[at]);
    EXPECT_EQ(db->PrjH()->Name()->Value(), projectNameAt[at]);
  }
  EXPECT_FALSE(db->Levels().Inside());
  // The drops restored memory step by step; this shows that the file, too, is back at the state
  // before level 1.
  Reopen();
  EXPECT_EQ(db->CurrentRootIds(), rootsAt[0]);
  EXPECT_EQ(db->CL()->Count(), 0);
  EXPECT_EQ(db->PrjH()->Name()->Value(), "");
}

TEST_F(ProjectTest, InnerLevelsKeptThenOuterDroppedStillRestoreTheOuterRow) {
  const TTQP::RootIds outer = db->CurrentRootIds();
  db->Levels().Open();
  // Twelve levels inside the outer one, and each binds CNL to a new list, so the inner root rows
  // differ from the outer one.
  for (int i = 0; i < 12; ++i) {
    db->Levels().Open();
    Owned<TActiveDynObjectClass> cls = NewClass("Inner" + std::to_string(i));
    db->CL()->Append(cls.get());
    Owned<d_List> replacement = MakeOwned<d_List>(db.get());
    replacement->Insert();
    db->CNL()->SetOid(replacement->Oid());
    db->CNL()->Load();
  }
  // Saving an inner level hands its changes to the level around it. They are not final while the
  // outer level is open.
  for (int i = 0; i < 12; ++i) db->Levels().Save();
  EXPECT_EQ(db->CL()->Count(), 12);
  // Index 2 is CNL's place in the root ids. The check proves that the root had really moved before
  // the outer level is dropped.
  EXPECT_NE(db->CNL()->Oid(), outer[2]);
  db->Levels().Drop();
  EXPECT_EQ(db->CurrentRootIds(), outer);
  EXPECT_EQ(db->CL()->Count(), 0);
}

TEST_F(ProjectTest, UndoReloadsTheRoots) {
  const kernel::Owner window = 7;
  // The undo step has to begin before the change it covers, and ExecUndo must name the same owner.
  db->Levels().NextUndo(window);
  Owned<TActiveDynObjectClass> cls = NewClass("Undone");
  db->CL()->Append(cls.get());
  ASSERT_EQ(db->CL()->Count(), 1);
  db->Levels().ExecUndo(window);
  // Read from the bound list without a reopen, so the undo itself must have refreshed the objects
  // in memory.
  EXPECT_EQ(db->CL()->Count(), 0);
}

// --- The environment's base ------------------------------------------------------------------------

TEST_F(ProjectTest, IdeBaseIsSetForAScopeOnly) {
  EXPECT_EQ(ideBase(), nullptr);
  {
    // The scope object's lifetime is the switch: its constructor sets the base and its destructor
    // puts back the earlier value, here null.
    SwitchScope<IdeBaseSwitch> scope(db.get());
    EXPECT_EQ(ideBase(), db.get());
  }
  EXPECT_EQ(ideBase(), nullptr);
}

}  // namespace
}  // namespace tq::testing
