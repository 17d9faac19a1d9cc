#include <tq/project/base_copier.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/lang/schema_records.h>
#include <tq/model/project_database.h>
#include <tq/model/project_signature.h>
#include <tq/model/schema_database.h>
#include <tq/model/schema_records_writer.h>
#include <tq/model/schema_table.h>

namespace tq {

namespace {

namespace fs = std::filesystem;

// The copier's own messages.
const char* const kMissing = "Файл не найден: ";
const char* const kSameBase = "Старая и новая базы совпадают: ";
const char* const kUnreadable = "База данных повреждена или не читается (код ошибки ";
const char* const kNotProject = "Это не база данных проекта: ";
const char* const kBadRecords = "База данных содержит неизвестные или повреждённые записи: ";
const char* const kNotTemplate = "Новая база не является пустой базой данных текущей версии: ";
const char* const kInternal = "Внутренняя ошибка: ";

CopierResult Fail(CopyOutcome outcome, std::string message) { return {outcome, std::move(message)}; }

// One record of the old base.
struct Record {
  TOID id = NullOid;
  std::uint8_t kind = 0, cls = 0;
  std::vector<std::uint8_t> bytes;
};

// A base opened read-only through the kernel alone, closed when the object goes.
class ReadOnlyBase {
 public:
  explicit ReadOnlyBase(const std::string& path) {
    kernel::SetTQBaseMode(-1, 0, kernel::ModeReadOnly, 1);
    kernel::OpenTQBase(path, h1_, h2_);
  }
  ~ReadOnlyBase() {
    if (h1_ >= 0) kernel::CloseTQBase(h1_, h2_);
  }
  ReadOnlyBase(const ReadOnlyBase&) = delete;
  ReadOnlyBase& operator=(const ReadOnlyBase&) = delete;
  bool Open() const { return h1_ >= 0; }
  std::int32_t H1() const { return h1_; }
  std::int32_t H2() const { return h2_; }
  std::int32_t OpenError() const {
    std::int32_t code = 0;
    TOID id = NullOid;
    kernel::GetLastTQBError(-1, -1, code, id);
    return code;
  }
  std::optional<Record> Read(TOID id) const {
    Record r;
    r.id = id;
    kernel::GetTQBObjDescr(h1_, h2_, id, r.kind, r.cls);
    r.bytes.resize(kernel::GetTQBObjLength(h1_, h2_, id));
    if (r.kind == 0 ||
        !kernel::ReadTQBObj(h1_, h2_, id, r.kind, r.cls, r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size())))
      return std::nullopt;
    return r;
  }

 private:
  std::int32_t h1_ = -1, h2_ = -1;
};

// Whether a record can be what its kind and class say: a kind the base knows, and for a user object
// a class of the project schema with a record at least that class's size.
bool Known(const Record& r) {
  const std::uint8_t kind = r.kind & 0x7F;
  if (kind == kinds::UserObject) return schema::IsCode(r.cls) && r.bytes.size() >= schema::RecordSizeOf(r.cls);
  const bool schemaRecord =
      (kind >= schema_kind::Project && kind <= schema_kind::VarDef) || kind == schema_kind::ConstDef;
  return schemaRecord || FindStoredKind(kind) != nullptr;
}

std::string IdList(const std::vector<TOID>& ids) {
  std::string text;
  const std::size_t shown = ids.size() < 20 ? ids.size() : 20;
  for (std::size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + OidToStr(ids[i]);
  if (shown < ids.size()) text += " ... (" + std::to_string(ids.size()) + ")";
  return text;
}

// The schema records of the old base (the project record at its index and the definitions it
// lists) leave the copy: the current ones take their place.
void DeleteSchemaRecords(d_Database& db, TOID project) {
  if (OidIsNull(project) || (db.GetKind(project) & 0x7F) != schema_kind::Project) return;
  Owned<TPRJ> old = MakeOwned<TPRJ>(&db);
  old->SetOid(project);
  old->Load();
  for (d_List* list : {old->Classes(), old->Variables(), old->Constants()}) {
    if (OidIsNull(list->Oid())) continue;
    for (std::int32_t p = 1; p <= list->Count(); ++p) {
      Owned<d_Object> definition = Own(CreateSystemObject(&db, list->GetOIDAt(p)));
      if (definition) definition->Delete();
    }
    list->RemoveAllNodes();
  }
  old->Delete();
}

CopierResult Copy(const std::string& oldBase, const std::string& newBase) {
  std::error_code ec;
  for (const std::string& path : {oldBase, newBase})
    if (!fs::is_regular_file(path, ec)) return Fail(CopyOutcome::MissingFile, kMissing + path);
  if (fs::equivalent(oldBase, newBase, ec)) return Fail(CopyOutcome::MissingFile, kSameBase + oldBase);

  // The new base is the installation's empty base: it gives the version record.
  std::vector<std::uint8_t> version;
  {
    ReadOnlyBase target(newBase);
    if (!target.Open()) return Fail(CopyOutcome::NotCurrent, kNotTemplate + newBase);
    std::optional<Record> v = target.Read(kernel::GetProjectVerIndex(target.H1(), target.H2()));
    const auto& current = ProjectSignatureBytes();
    if (!v || v->bytes.size() != current.size() || !std::equal(current.begin(), current.end(), v->bytes.begin()))
      return Fail(CopyOutcome::NotCurrent, kNotTemplate + newBase);
    version = std::move(v->bytes);
  }

  // Every record of the old base, checked before anything is written.
  ReadOnlyBase source(oldBase);
  if (!source.Open())
    return Fail(CopyOutcome::BadInput, kUnreadable + std::to_string(source.OpenError()) + "): " + oldBase);
  const TOID oldVersion = kernel::GetProjectVerIndex(source.H1(), source.H2());
  const TOID oldProject = kernel::GetTQBPrjIndex(source.H1(), source.H2());
  const TOID gol = kernel::GetGOLindex(source.H1(), source.H2());
  const bool coded = kernel::TQBaseHasCodedStrings(source.H1(), source.H2());
  std::vector<Record> records;
  std::vector<TOID> bad;
  for (TOID id : kernel::ListTQBObjIds(source.H1(), source.H2())) {
    if (id == oldVersion) continue;
    std::optional<Record> r = source.Read(id);
    if (!r || !Known(*r))
      bad.push_back(id);
    else
      records.push_back(std::move(*r));
  }
  if (!bad.empty()) return Fail(CopyOutcome::BadInput, kBadRecords + IdList(bad) + ": " + oldBase);
  if (OidIsNull(gol)) return Fail(CopyOutcome::BadInput, kNotProject + oldBase);

  // A work file left by a copier that was killed goes with its journal: SQLite would otherwise
  // take that journal for the new file's and roll the new file back by it.
  const std::string work = CopierWorkFile(newBase);
  fs::remove(work, ec);
  fs::remove(work + "-journal", ec);
  if (!kernel::CreateTQBase(work, coded)) return Fail(CopyOutcome::Internal, kInternal + work);
  try {
    TSchemaDatabase db;
    db.Open(work);
    // The new file's own list of named roots gives way to the old base's.
    std::uint8_t kind = 0, cls = 0;
    const TOID fresh = kernel::GetGOLindex(db.Handle1(), db.Handle2());
    kernel::GetTQBObjDescr(db.Handle1(), db.Handle2(), fresh, kind, cls);
    if (!kernel::DelTQBObj(db.Handle1(), db.Handle2(), fresh, kind, cls)) throw Exception("the new file");
    for (const Record& r : records)
      if (!kernel::CreateTQBObjAt(db.Handle1(), db.Handle2(), r.id, r.bytes.data(), r.kind, r.cls,
                                  static_cast<std::uint32_t>(r.bytes.size())))
        throw Exception("record " + OidToStr(r.id));
    if (!kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Gol, gol))
      throw Exception("the named roots");
    db.CloseBase(true);

    // Now as a base with named roots: a project header, the current version and schema, and every
    // root of a project.
    TSchemaDatabase copy;
    copy.Open(work);
    // A list of named roots that does not read is the old base's damage, like a missing header.
    TOID header = NullOid;
    try {
      header = copy.Roots().Find(ProjectRootNames[0]);
    } catch (const std::exception&) {
      header = NullOid;
    }
    if (OidIsNull(header) || (copy.GetKind(header) & 0x7F) != kinds::UserObject ||
        copy.GetClassIndex(header) != TProject::kCode) {
      copy.CloseBase(false);
      fs::remove(work, ec);
      return Fail(CopyOutcome::BadInput, kNotProject + oldBase);
    }
    const TOID versionId = copy.CreateRecord(nullptr, NullOid, version.data(), kinds::BinaryMemo, 0,
                                             static_cast<std::uint32_t>(version.size()));
    if (OidIsNull(versionId) ||
        !kernel::SetTQBRootIndex(copy.Handle1(), copy.Handle2(), kernel::RootIndex::ProjectVersion, versionId))
      throw Exception("the version record");
    DeleteSchemaRecords(copy, oldProject);
    WriteProjectSchemaRecords(copy);
    for (std::size_t i = 1; i < ProjectRootCount; ++i) {
      if (OidIsAssigned(copy.Roots().Find(ProjectRootNames[i]))) continue;
      Owned<d_List> list = MakeOwned<d_List>(&copy);
      list->Insert();
      if (!copy.Roots().Add(ProjectRootNames[i], list->Oid())) throw Exception(ProjectRootNames[i]);
    }
    copy.CloseBase(true);
  } catch (const std::exception& e) {
    fs::remove(work, ec);
    return Fail(CopyOutcome::Internal, kInternal + std::string(e.what()));
  }
  fs::rename(work, newBase, ec);
  if (ec) {
    fs::remove(work, ec);
    return Fail(CopyOutcome::Internal, kInternal + newBase);
  }
  return {};
}

}  // namespace

std::string CopierWorkFile(const std::string& newBase) { return newBase + ".part"; }
std::string CopierLogFile(const std::string& newBase) { return newBase + ".log"; }

CopierResult CopyOldBase(const std::string& oldBase, const std::string& newBase) {
  try {
    return Copy(oldBase, newBase);
  } catch (const std::exception& e) {
    return Fail(CopyOutcome::Internal, kInternal + std::string(e.what()));
  }
}

}  // namespace tq
