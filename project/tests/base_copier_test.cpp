// The base copier: every record of the old base under its identifier with its bytes, the current
// version and schema records, the roots a project needs; a current base's content kept; damaged,
// truncated and foreign bases refused with a clear message and the old and the new base untouched;
// the switches of its command line.
#include <fstream>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/process.h>
#include <tq/lang/schema_records.h>
#include <tq/model/project_signature.h>
#include <tq/project/base_copier.h>
#include <tq/testing/v3_bases.h>

#include "v3_fixture.h"

namespace tq::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rec {
  std::uint8_t kind = 0, cls = 0;
  Bytes bytes;
  bool operator==(const Rec&) const = default;
};

// Every record of the base file with its kind, class and bytes, read through the kernel alone.
std::map<TOID, Rec> Records(const std::string& path, TOID* version = nullptr, TOID* gol = nullptr) {
  std::map<TOID, Rec> out;
  std::int32_t h1 = -1, h2 = -1;
  kernel::SetTQBaseMode(-1, 0, kernel::ModeReadOnly, 1);
  kernel::OpenTQBase(path, h1, h2);
  if (h1 < 0) return out;
  if (version != nullptr) *version = kernel::GetProjectVerIndex(h1, h2);
  if (gol != nullptr) *gol = kernel::GetGOLindex(h1, h2);
  for (TOID id : kernel::ListTQBObjIds(h1, h2)) {
    Rec r;
    kernel::GetTQBObjDescr(h1, h2, id, r.kind, r.cls);
    r.bytes.resize(kernel::GetTQBObjLength(h1, h2, id));
    kernel::ReadTQBObj(h1, h2, id, r.kind, r.cls, r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
    out[id] = std::move(r);
  }
  kernel::CloseTQBase(h1, h2);
  return out;
}

bool SchemaKind(std::uint8_t kind) {
  kind &= 0x7F;
  return (kind >= schema_kind::Project && kind <= schema_kind::VarDef) || kind == schema_kind::ConstDef;
}

class BaseCopier : public V3Test {};

TEST_F(BaseCopier, EveryOldRecordKeepsItsIdentifierAndBytes) {
  Project("project.tqb");
  FreshCopy();
  TOID oldVersion = NullOid, gol = NullOid;
  const std::map<TOID, Rec> before = Records(project, &oldVersion, &gol);
  const std::string file = TempDir::Read(project);
  const CopierResult result = CopyOldBase(project, copy);
  ASSERT_EQ(result.outcome, CopyOutcome::Done) << result.message;
  EXPECT_EQ(TempDir::Read(project), file) << "the old base is only read";

  TOID newVersion = NullOid;
  const std::map<TOID, Rec> after = Records(copy, &newVersion);
  // The list of named roots gains the root the old base lacked (CCL): its header and its last
  // node change; nothing else does.
  const Bytes& header = before.at(gol).bytes;
  const TOID lastRoot = header[4] | header[5] << 8 | header[6] << 16 | static_cast<TOID>(header[7]) << 24;
  for (const auto& [id, rec] : before) {
    if (id == oldVersion || id == gol || id == lastRoot) continue;
    ASSERT_TRUE(after.count(id)) << OidToStr(id);
    EXPECT_EQ(after.at(id), rec) << OidToStr(id);
  }
  ASSERT_TRUE(after.count(newVersion));
  const auto& signature = ProjectSignatureBytes();
  EXPECT_EQ(after.at(newVersion).bytes, Bytes(signature.begin(), signature.end()));
  EXPECT_FALSE(std::filesystem::exists(CopierWorkFile(copy)));

  // It opens as a project: the signature is current and all seven roots are there (CCL made).
  TtqlBase& db = Open(copy);
  EXPECT_FALSE(db.Refused());
  EXPECT_NE(db.CCL(), nullptr);
  EXPECT_EQ(db.CCL()->Count(), 0);
  // The current schema records describe its classes: queries name them.
  Owned<d_Object> found = Own(db.ExecOQL("select c from CL.c where c.Name=\"Plant\";"));
  auto* hits = dynamic_cast<d_Collection*>(found.get());
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->Cardinality(), 1);
}

TEST_F(BaseCopier, ACurrentBaseKeepsEveryRecordButItsSchemaRecords) {
  // A current project with a class, copied over the empty base.
  std::filesystem::copy_file(TQ_TEMPLATE_BASE, project);
  {
    TtqlBase& db = Open(project);
    Owned<TideADOClass> cls = TideADOClass::NewClassWithChart(&db, true);
    cls->SetNameText("K");
    cls->Update();
    db.CL()->Append(cls.get());
    db.CloseBase(true);
  }
  FreshCopy();
  TOID version = NullOid;
  const std::map<TOID, Rec> before = Records(project, &version);
  ASSERT_EQ(CopyOldBase(project, copy).outcome, CopyOutcome::Done);
  const std::map<TOID, Rec> after = Records(copy);
  EXPECT_EQ(after.size(), before.size()) << "the old schema records gave way to as many current ones";
  std::size_t kept = 0;
  for (const auto& [id, rec] : before) {
    if (id == version || SchemaKind(rec.kind) || rec.kind == kinds::ShortString || rec.kind == kinds::List ||
        rec.kind == kinds::ListNode)
      continue;
    ++kept;
    ASSERT_TRUE(after.count(id)) << OidToStr(id);
    EXPECT_EQ(after.at(id), rec) << OidToStr(id);
  }
  EXPECT_GT(kept, 10u);
  TtqlBase& db = Open(copy);
  EXPECT_EQ(Names(db.CL()), std::vector<std::string>{"K"});
}

TEST_F(BaseCopier, BadInputIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<void()> make;  // writes the old base at project (and may change the new one)
    CopyOutcome outcome;
    std::string message;  // the start of the message
  };
  // Writes through the kernel into the kept base copied to the project path, then saves.
  auto edit = [&](const std::function<void(std::int32_t, std::int32_t)>& change) {
    Project("project.tqb");
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(project, h1, h2);
    ASSERT_GE(h1, 0);
    change(h1, h2);
    ASSERT_TRUE(kernel::SaveTQBase(h1, h2));
    kernel::CloseTQBase(h1, h2);
  };
  auto firstOfClass = [](std::int32_t h1, std::int32_t h2, std::uint8_t cls) {
    for (TOID id : kernel::ListTQBObjIds(h1, h2)) {
      std::uint8_t k = 0, c = 0;
      kernel::GetTQBObjDescr(h1, h2, id, k, c);
      if (k == kinds::UserObject && c == cls) return id;
    }
    return NullOid;
  };
  TOID badId = NullOid;
  const std::vector<Case> cases = {
      {"a truncated base",
       [&] {
         Project("project.tqb");
         std::filesystem::resize_file(project, std::filesystem::file_size(project) / 2);
       },
       CopyOutcome::BadInput, "База данных повреждена или не читается"},
      {"a file that is no base", [&] { dir.Write("plant.tqb", "not a base at all"); }, CopyOutcome::BadInput,
       "База данных повреждена или не читается"},
      {"a record of a class the schema does not know",
       [&] {
         edit([&](std::int32_t h1, std::int32_t h2) {
           const std::uint8_t data[4] = {1, 2, 3, 4};
           badId = kernel::CreateTQBObj(h1, h2, data, kinds::UserObject, 77, sizeof data);
         });
       },
       CopyOutcome::BadInput, "База данных содержит неизвестные или повреждённые записи: "},
      {"a class record cut short",
       [&] {
         edit([&](std::int32_t h1, std::int32_t h2) {
           badId = firstOfClass(h1, h2, TDevClass::kCode);
           const std::uint8_t data[10] = {};
           kernel::WriteTQBObj(h1, h2, badId, kinds::UserObject, TDevClass::kCode, sizeof data, data);
         });
       },
       CopyOutcome::BadInput, "База данных содержит неизвестные или повреждённые записи: "},
      {"a list of named roots that does not read",
       [&] {
         edit([&](std::int32_t h1, std::int32_t h2) {
           const std::uint8_t garbage[16] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 9, 0, 0, 0};
           kernel::WriteTQBObj(h1, h2, kernel::GetGOLindex(h1, h2), kinds::List, 0, sizeof garbage, garbage);
         });
       },
       CopyOutcome::BadInput, "Это не база данных проекта: "},
      {"a base without a project header",
       [&] {
         std::filesystem::remove(project);
         ASSERT_TRUE(kernel::CreateTQBase(project));
       },
       CopyOutcome::BadInput, "Это не база данных проекта: "},
      {"a new base that is not the empty base of the current version",
       [&] {
         Project("project.tqb");
         std::filesystem::copy_file(std::string(TQ_V3_BASES) + "/tank.tqb", copy,
                                    std::filesystem::copy_options::overwrite_existing);
       },
       CopyOutcome::NotCurrent, "Новая база не является пустой базой данных текущей версии: "},
      {"an old base that is missing", [&] { std::filesystem::remove(project); }, CopyOutcome::MissingFile,
       "Файл не найден: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    badId = NullOid;
    FreshCopy();
    c.make();
    const bool hadOld = std::filesystem::exists(project);
    const std::string oldBytes = hadOld ? TempDir::Read(project) : "";
    const std::string newBytes = TempDir::Read(copy);
    const CopierResult result = CopyOldBase(project, copy);
    EXPECT_EQ(result.outcome, c.outcome) << result.message;
    EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
    if (OidIsAssigned(badId)) {
      EXPECT_NE(result.message.find(OidToStr(badId)), std::string::npos) << result.message;
    }
    if (hadOld) {
      EXPECT_EQ(TempDir::Read(project), oldBytes);
    }
    EXPECT_EQ(TempDir::Read(copy), newBytes) << "the new base is as it was";
    EXPECT_FALSE(std::filesystem::exists(CopierWorkFile(copy)));
  }
  // The same base as old and new.
  Project("project.tqb");
  EXPECT_EQ(CopyOldBase(project, project).outcome, CopyOutcome::MissingFile);
}

// The program as the environment starts it: its switches, its exit codes and the log beside the
// new base.
TEST_F(BaseCopier, TheProgramTakesItsSwitchesAndSaysWhyItFailed) {
  struct Case {
    std::vector<std::string> args;  // "<old>" and "<new>" stand for the paths
    int exitCode;
  };
  const std::vector<Case> cases = {
      {{"/1<old>", "/2<new>", "/H", "/M"}, 0},
      {{"/1", "<old>", "/2", "\"<new>\"", "/H", "/M"}, 0},
      {{"-1<old>", "-2<new>", "-m", "-h"}, 0},
      {{"/1<old>", "/2<new>", "/H"}, 2},
      {{"/1<old>", "/H", "/M"}, 2},
      {{"/1<old>", "/2<new>", "/H", "/M", "/X"}, 2},
      {{"/1<old>", "/2<new>", "/H", "/M", "plain"}, 2},
      {{"/1<new>", "/2<new>", "/H", "/M"}, 2},
      {{"/1" + std::string(TQ_V3_BASES) + "/tank.tqb", "/2" + std::string(TQ_V3_BASES) + "/project.tqb", "/H", "/M"},
       3},
  };
  for (const Case& c : cases) {
    Project("project.tqb");
    FreshCopy();
    std::filesystem::remove(CopierLogFile(copy));
    TStrings argv{TQ_DBCOPY_PROGRAM};
    std::string shown;
    for (std::string a : c.args) {
      for (auto [mark, path] : {std::pair{std::string("<old>"), project}, {std::string("<new>"), copy}})
        if (const std::size_t at = a.find(mark); at != std::string::npos) a.replace(at, mark.size(), path);
      argv.push_back(a);
      shown += " " + a;
    }
    int exitCode = -1;
    ASSERT_TRUE(ExecArgvAndWait(argv, exitCode));
    EXPECT_EQ(exitCode, c.exitCode) << shown;
  }
  // A damaged base: exit code 1 and the reason in the log beside the new base.
  Project("project.tqb");
  FreshCopy();
  std::filesystem::resize_file(project, 100);
  int exitCode = -1;
  ASSERT_TRUE(ExecArgvAndWait({TQ_DBCOPY_PROGRAM, "/1" + project, "/2" + copy, "/H", "/M"}, exitCode));
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(TempDir::Read(CopierLogFile(copy)).rfind("База данных повреждена или не читается", 0), 0u);
}

}  // namespace
}  // namespace tq::testing
