// The database object: open and close, records, the class factory, in-memory objects, errors and
// the changed-state notice.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <tq/base/coded_string.h>
#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/notice.h>
#include <tq/base/object_space.h>
#include <tq/base/schema_access.h>
#include <tq/base/text.h>
#include <tq/base/texts.h>
#include <tq/base/transaction.h>

#include "at_exit.h"

namespace tq {

namespace fs = std::filesystem;

namespace {

// The key under which the keyword is held in memory; built at run time so that it is not one
// literal in the program's data.
const std::string& KeywordKey() {
  static const std::string key = [] {
    std::string k;
    for (int i = 0; i < 16; ++i) k.push_back(static_cast<char>('!' + (i * 37 + 11) % 90));
    return k;
  }();
  return key;
}

// The kind's class, or the "not available" error naming it.
const ClassInfo* RequireClass(std::uint8_t kind, const StoredKind& entry) {
  if (entry.cls == nullptr)
    throw NotAvailable(std::string("The stored class ") + entry.className + " of kind " + std::to_string(kind));
  return entry.cls;
}

// The "not available" error of a kind whose own loader or deletion is not installed.
[[noreturn]] void FunctionMissing(std::uint8_t kind, const StoredKind& entry) {
  if (entry.what != nullptr) throw NotAvailable(entry.what);
  throw NotAvailable(std::string("The stored class ") + entry.className + " of kind " + std::to_string(kind));
}

// The subtype byte of a stored binary memo (its last byte); -1 when it cannot be read.
int MemoSubtype(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind) {
  std::uint32_t n = kernel::GetTQBObjLength(h1, h2, id);
  if (n == 0) return -1;
  std::vector<std::uint8_t> buf(n);
  if (!kernel::ReadTQBObj(h1, h2, id, kind, 0, buf.data(), n)) return -1;
  return buf.back();
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------------

d_Database::d_Database() = default;

d_Database::~d_Database() {
  try {
    // A transaction still held goes first, while its level can still be dropped.
    transaction_.reset();
    FreeProjectModel();
    externals_.Drop();
    DestroyObjectSpace();
    if (IsOpen()) kernel::CloseTQBase(h1_, h2_);
    h1_ = h2_ = -1;
    externals_.LeaveHomeList();
  } catch (...) {  // a destructor: nothing may leave it
  }
  // Last: the object space's instances and the external bases' objects have been given up above;
  // whatever is still held must not reach this database once it is gone.
  DetachBoundObjects();
}

void d_Database::DetachBoundObjects() noexcept {
  while (d_Object* object = bound_) {
    bound_ = object->boundNext_;
    object->boundPrev_ = object->boundNext_ = nullptr;
    // Shared and in-memory objects live by their count; with no database to ask they keep doing
    // so, and their last release frees them.
    if (object->shared_ || object->inMemoryList_) object->orphan_ = true;
    object->inMemoryList_ = false;
    object->db_ = nullptr;
  }
  virtual_.clear();
}

void d_Database::DropFromMemoryList(d_Object* object) noexcept {
  object->inMemoryList_ = false;
  std::replace(virtual_.begin(), virtual_.end(), object, static_cast<d_Object*>(nullptr));
}

std::unique_ptr<d_Database> d_Database::NewSameClass() const { return std::make_unique<d_Database>(); }

// --- Open and close --------------------------------------------------------------------------------

void d_Database::Open(const std::string& path) {
  opening_ = true;
  detail::AtExit opened{[this] { opening_ = false; }};
  if (IsOpen()) throw DatabaseOpen("Database already opened");
  if (!OpenBase(path, GetKeyWord())) {
    std::int32_t code = 0;
    TOID id = NullOid;
    GetLastError(code, id);
    std::string message = "Error " + std::to_string(code) + " while database opening";
    if (!errorText_.empty()) message += ": " + errorText_;
    throw DatabaseNotFound(message);
  }
}

void d_Database::Close() {
  if (!IsOpen()) throw DatabaseClosed("Database already closed");
  EndTransactionOnClose();
  CloseBase(true);
}

std::string d_Database::BaseNameOf(const std::string& path) {
  std::string name = path;
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
  return AsciiUpper(name);
}

bool d_Database::OpenBase(const std::string& path, const std::string& keyword) {
  tqbPath_ = path;
  if (IsOpen()) {
    kernel::CloseTQBase(h1_, h2_);
    h1_ = h2_ = -1;
  }
  // The read-only attribute is the owner write bit: access() would call every file writable for
  // root.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IWUSR) == 0) {
    readOnly_ = true;
    writable_ = false;
  }
  kernel::OpenTQBase(path, h1_, h2_);
  if (h1_ >= 0) {
    kernel::SetTQBKeyWord(h1_, h2_, keyword);
    SetKeyWord(keyword);
    // Fixed when the base was made: asked once, not for every text a query reads.
    codedStrings_ = kernel::TQBaseHasCodedStrings(h1_, h2_);
  }
  if (h1_ < 0) {
    h1_ = h2_ = -1;
    errorCode_ = tqberr::OpenFailed;
    // The kernel's reason, so that a person knows what happened to the file.
    errorText_ = kernel::GetLastTQBOpenFailure();
    return false;
  }
  RefuseWithoutLanguage(path);
  baseName_ = BaseNameOf(path);
  externals_.ResolveAll();
  return true;
}

void d_Database::RefuseWithoutLanguage(const std::string& path) {
  // Without the language nothing could load the base's expression trees: such a program would fail
  // later and obscurely, at the first tree it touches.
  if (GetExpressionHooks().expressionClass != nullptr || !kernel::TQBaseHeldKind(h1_, h2_, kinds::Expression)) return;
  kernel::CloseTQBase(h1_, h2_);
  h1_ = h2_ = -1;
  throw tqb_Error(std::string(basetext::LanguageNotInstalled) + path);
}

void d_Database::CloseBase(bool save) {
  // A save that fails raises before anything is dropped, so the base stays open with its changes
  // and can still be saved elsewhere.
  if (save && IsOpen() && BaseIsChanged() && !kernel::SaveTQBase(h1_, h2_)) RaiseError(tqberr::SaveFailed);
  searchFolders_.clear();
  externals_.Drop();
  if (!IsOpen()) return;
  SetDependence(false);
  if (!save) kernel::UndoTQBase(h1_, h2_);
  kernel::CloseTQBase(h1_, h2_);
  h1_ = h2_ = -1;
  codedKeyword_.clear();
  keyWordCoder_ = StringCoder::OfEmptyKey();
  baseName_.clear();
  notifiedState_ = false;
  // The kernel's levels went with the handles, a transaction's own among them: it is no longer in
  // progress, so that ending it later cannot close a level of the next session.
  levels_.Reset();
  if (transaction_ != nullptr) transaction_->inProgress_ = false;
  FreeProjectModel();
}

bool d_Database::Save() {
  bool r = kernel::SaveTQBase(h1_, h2_);
  notifiedState_ = false;
  return r;
}

void d_Database::SaveTo(const std::string& path) {
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  bool same = path == tqbPath_;
  if (!same) {
    // Another spelling of the open file ("./p.tqb", a symlink, "a//p.tqb") must not be copied over.
    std::error_code ec;
    same = fs::exists(path, ec) && fs::equivalent(path, tqbPath_, ec);
  }
  if (same) {
    if (!Save()) RaiseError(tqberr::SaveFailed);
  } else {
    if (!kernel::KeepTQBase(h1_, h2_, path)) RaiseError(tqberr::CopyFailed);
  }
  notifiedState_ = false;
}

bool d_Database::IsChanged() { return BaseIsChanged(); }
bool d_Database::BaseIsChanged() { return kernel::TQBaseIsChanged(h1_, h2_); }
std::uint64_t d_Database::Revision() const { return kernel::TQBaseRevision(h1_, h2_); }

void d_Database::ShowWarning(const std::string& text) {
  CurrentUserNotice().Warning(tqbPath_, "tqBase ver. 8: " + text);
}

void d_Database::SetReadOnlyMode(bool on) { kernel::SetTQBaseMode(h1_, h2_, kernel::ModeReadOnly, on ? 1 : 0); }

void d_Database::SetCompressLargeObjects(bool on) {
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  compressLargeObjects_ = on;
  kernel::SetTQBaseMode(h1_, h2_, kernel::ModeCompress, on ? 1 : 0);
}

TOID d_Database::GetProjectOid() { return kernel::GetTQBPrjIndex(h1_, h2_); }
std::uint32_t d_Database::GetDeletedCount() { return kernel::GetDelObjNumber(h1_, h2_); }
std::uint32_t d_Database::GetFileDate() { return kernel::tqbFileDate(h1_, h2_); }

void d_Database::SetKeyWord(const std::string& keyword) {
  codedKeyword_ = CodePrintableString(keyword, KeywordKey());
  keyWordCoder_ = StringCoder(keyword);
  if (IsOpen()) kernel::SetTQBKeyWord(h1_, h2_, keyword);
}

std::string d_Database::GetKeyWord() const { return DecodePrintableString(codedKeyword_, KeywordKey()); }

void d_Database::SetSearchFolders(const std::string& text) {
  searchFolderText_ = text;
  searchFolders_.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = text.find(';', start);
    if (semi == std::string::npos) {
      std::string last = text.substr(start);
      if (!last.empty()) searchFolders_.push_back(last);
      return;
    }
    std::string piece = text.substr(start, semi - start);
    start = semi + 1;
    if (piece.empty()) continue;
    if (piece.back() == '/') piece.pop_back();
    std::error_code ec;
    if (!piece.empty() && fs::is_directory(piece, ec)) searchFolders_.push_back(piece);
  }
}

std::string d_Database::FindInSearchFolders(const std::string& fileName) const {
  for (const std::string& folder : searchFolders_)
    if (std::string path = FindRegularFileNoCase(folder, fileName); !path.empty()) return path;
  return {};
}

void d_Database::SetChangeNotify(ChangeSink* sink, std::int32_t message) {
  notifySink_ = sink;
  notifyMessage_ = message;
}

// --- Records -------------------------------------------------------------------------------------

bool d_Database::ReadRecord(d_Object* object, TOID id, std::uint8_t kind, std::uint8_t cls, void* buffer,
                            std::uint32_t length) {
  if (OidIsNull(id) && autoCreate_) {
    if (object != nullptr) object->Insert();
    return true;
  }
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  return kernel::ReadTQBObj(h1_, h2_, id, kind, cls, buffer, length);
}

bool d_Database::WriteRecord(d_Object* object, TOID id, std::uint8_t kind, std::uint8_t cls, std::uint32_t length,
                             const void* buffer) {
  if (OidIsNull(id) && autoCreate_) {
    if (object != nullptr) object->Insert();
    return true;
  }
  if (readOnly_) {
    errorCode_ = tqberr::ReadOnly;
    errorText_.clear();
    throw TtqbAccessExc("writing " + OidToStr(id) + " on ReadOnly mode");
  }
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  bool r = kernel::WriteTQBObj(h1_, h2_, id, kind, cls, length, buffer);
  SetModified(modified_ || r);
  if (r && dependence_ && trackChanges_) NoteWritten(id, object);
  return r;
}

TOID d_Database::CreateRecord(d_Object* object, TOID id, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                              std::uint32_t length) {
  if (object != nullptr) object->CheckLocalAccess();
  if (virtualMode_) {
    if (object == nullptr) return NullOid;
    if (OidIsNull(object->Oid())) AddVirtualObject(object);
    return object->Oid();
  }
  if (autoCreate_ && OidIsAssigned(id)) return WriteRecord(object, id, kind, cls, length, buffer) ? id : NullOid;
  if (readOnly_) throw TtqbAccessExc("creating on ReadOnly mode");
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  TOID created = kernel::CreateTQBObj(h1_, h2_, buffer, kind, cls, length);
  SetModified(modified_ || OidIsAssigned(created));
  return created;
}

TOID d_Database::CreateOwnRecord(d_Object* object, TOID id, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                                 std::uint32_t length) {
  const TOID created = CreateRecord(object, id, buffer, kind, cls, length);
  if (OidIsAssigned(created)) return created;
  std::int32_t code = 0;
  TOID at = NullOid;
  kernel::GetLastTQBError(h1_, h2_, code, at);
  const int number = code != 0 ? code : tqberr::SaveFailed;
  RaiseErrorAt(number, id);
  throw tqb_Error(number, id, 0);  // an override that returns still raises
}

bool d_Database::DeleteRecord(d_Object* object, TOID id, std::uint8_t kind, std::uint8_t cls) {
  if (object != nullptr) object->CheckLocalAccess();
  if (readOnly_) throw TtqbAccessExc("deleting " + OidToStr(id) + " on ReadOnly mode");
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  if (virtualMode_) {
    if (object != nullptr) RemoveVirtualObject(object);
    return true;
  }
  bool r = kernel::DelTQBObj(h1_, h2_, id, kind, cls);
  SetModified(modified_ || r);
  if (dependence_ && trackChanges_) NoteDeleted(id);
  return r;
}

std::uint32_t d_Database::GetRecordLength(TOID id) { return IsOpen() ? kernel::GetTQBObjLength(h1_, h2_, id) : 0; }

bool d_Database::ReadRecordWithDescr(TOID id, RecordDescr& descr, void* buffer, std::uint32_t length) {
  descr = {};
  if (!IsOpen() || OidIsNull(id)) return false;
  return kernel::ReadTQBObjWithDescr(h1_, h2_, id, descr.kind, descr.cls, descr.size, buffer, length);
}

std::uint8_t d_Database::GetKind(TOID id) {
  if (!IsOpen() || OidIsNull(id)) return 0;
  std::uint8_t kind = 0, cls = 0;
  kernel::GetTQBObjDescr(h1_, h2_, id, kind, cls);
  return kind;
}

bool d_Database::GetKindAndClass(TOID id, std::uint8_t& kind, std::uint8_t& cls) {
  kind = cls = 0;
  if (!IsOpen() || OidIsNull(id)) return false;
  kernel::GetTQBObjDescr(h1_, h2_, id, kind, cls);
  return kind != 0;
}

std::uint8_t d_Database::GetClassIndex(TOID id) {
  if (!IsOpen() || OidIsNull(id)) return 0;
  std::uint8_t kind = 0, cls = 0;
  kernel::GetTQBObjDescr(h1_, h2_, id, kind, cls);
  kind &= 0x7F;
  return kind == kinds::UserObject || kind == kinds::Expression ? cls : 0;
}

std::uint8_t d_Database::UserClassIndex(TOID id) {
  if (!IsOpen() || OidIsNull(id)) return 0;
  std::uint8_t kind = 0, cls = 0;
  kernel::GetTQBObjDescr(h1_, h2_, id, kind, cls);
  return kind == kinds::UserObject ? cls : 0;
}

// --- In-memory objects ---------------------------------------------------------------------------

void d_Database::AddVirtualObject(d_Object* object) {
  if (object == nullptr || OidIsAssigned(object->Oid())) return;
  // Position 65536 would shift to the null identifier and later ones would alias stored ids.
  if (virtual_.size() >= 0xFFFF) RaiseError(tqberr::TooManyVirtual);
  virtual_.push_back(object);
  object->inMemoryList_ = true;
  object->SetOid(static_cast<TOID>(virtual_.size()) << 16);
}

d_Object* d_Database::GetVirtualObject(TOID id) const {
  if (OidLow(id) != 0) return nullptr;
  std::size_t pos = OidHigh(id);
  if (pos == 0 || pos > virtual_.size()) return nullptr;
  return virtual_[pos - 1];
}

void d_Database::RemoveVirtualObject(d_Object* object) {
  if (object == nullptr || !OidIsVirtual(object->Oid())) return;
  std::size_t pos = OidHigh(object->Oid());
  // Only the object's own position: a stale identifier must not free another object's slot.
  if (pos <= virtual_.size() && virtual_[pos - 1] == object) {
    virtual_[pos - 1] = nullptr;
    object->inMemoryList_ = false;
    object->SetOid(OidLow(object->Oid()));
  }
}

d_Object* d_Database::FetchVirtual(TOID id) const {
  d_Object* object = GetVirtualObject(id);
  if (object != nullptr) object->AddRef();
  return object;
}

// --- Objects -------------------------------------------------------------------------------------

d_Object* d_Database::LoadObject(TOID id) {
  if (OidIsVirtual(id)) return FetchVirtual(id);
  if (OidIsNull(id)) return nullptr;
  std::uint8_t kind = GetKind(id);
  if (kind >= kinds::SchemaFirst && kind <= kinds::SchemaLast) {
    // The system base's factory makes these (named-root entries among them); without it, or when
    // it fails, the load fails like any other: none.
    SystemObjectFactory factory = GetSystemObjectFactory();
    if (factory == nullptr) return nullptr;
    try {
      return factory(this, id);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // An old kind number is read as the kind it stands for.
  const StoredKind* entry = FindStoredKind(kind);
  std::uint8_t asKind = kind;
  if (entry != nullptr && entry->readAs != 0) entry = FindStoredKind(asKind = entry->readAs);
  if (entry == nullptr || entry->load == KindAction::None) return nullptr;
  if (entry->load == KindAction::ByFunction) {
    if (entry->loader == nullptr) FunctionMissing(asKind, *entry);
    return entry->loader(this, id);
  }
  const ClassInfo* cls = RequireClass(asKind, *entry);
  Owned<d_Object> object;
  try {
    object = Own(cls->New(this));
    if (OidIsNull(object->Oid())) {
      object->SetOid(id);
      object->Load();
    }
  } catch (const Exception&) {
    // A record that does not load gives nothing; any other failure (no memory) goes on.
    return nullptr;
  }
  if (asKind == kinds::BinaryMemo) {
    const TypeDefHooks& td = GetTypeDefHooks();
    if (td.build != nullptr) {
      d_Object* typeDef = nullptr;
      try {
        typeDef = td.build(this, object.get());
      } catch (const Exception&) {
        return nullptr;
      }
      if (typeDef != nullptr) return typeDef;
    } else if (MemoSubtype(h1_, h2_, id, kind) == 6) {
      throw NotAvailable("Stored type definitions (binary memos of subtype 6)");
    }
  }
  return object.release();
}

d_Object* d_Database::FetchObject(TOID id) {
  if (OidIsVirtual(id)) return FetchVirtual(id);
  if (!dependence_) return LoadObject(id);
  try {
    return SpaceFetch(id, nullptr);  // the space takes the stored class
  } catch (const Exception&) {
    return nullptr;
  }
}

d_Object* d_Database::FetchObjectAs(TOID id, const ClassInfo* cls) {
  if (OidIsVirtual(id)) return FetchVirtual(id);
  if (dependence_) return SpaceFetch(id, cls);
  if (OidIsNull(id) || cls == nullptr) return nullptr;
  Owned<d_Object> object;
  try {
    object = Own(cls->New(this));
    object->SetOid(id);
    object->Load();
  } catch (const Exception&) {
    return nullptr;
  }
  return object.release();
}

const ClassInfo* d_Database::ClassOfOid(TOID id) {
  std::uint8_t kind = 0, cls = 0;
  GetKindAndClass(id, kind, cls);
  if (kind == kinds::UserObject) return ClassOfIndex(cls);
  if (kind == kinds::Expression) {
    const ExpressionHooks& hooks = GetExpressionHooks();
    if (hooks.classOfNode == nullptr) throw NotAvailable("The expression node classes (kind 18)");
    return hooks.classOfNode(cls);
  }
  return ClassOfKind(kind);
}

const ClassInfo* d_Database::ClassOfKind(std::uint8_t kind) {
  const StoredKind* entry = FindStoredKind(kind);
  if (entry == nullptr || !entry->classOf) return nullptr;
  return RequireClass(kind, *entry);
}

const ClassInfo* d_Database::ClassOfIndex(std::uint8_t /*classIndex*/) const { return nullptr; }

void d_Database::DeleteObjectById(TOID id) {
  if (OidIsNull(id)) return;
  // Kind and class index in one call: most of what is deleted by id is a user object, whose class
  // index chooses how it goes.
  std::uint8_t kind = 0, cls = 0;
  GetKindAndClass(id, kind, cls);
  DeleteObjectOfKind(id, kind & 0x7F, cls);
}

void d_Database::DeleteObjectOfKind(TOID id, std::uint8_t kind, std::uint8_t cls) {
  if (OidIsNull(id)) return;
  if (kind == kinds::UserObject) {
    DeleteUserObjectOfClass(id, cls);
    return;
  }
  // A binary memo may hold a stored type definition, whose literals, parameters and size
  // expressions go with it.
  if (kind == kinds::BinaryMemo) {
    if (const TypeDefHooks& td = GetTypeDefHooks(); td.remove != nullptr) {
      td.remove(this, id);
      return;
    }
  }
  const StoredKind* entry = FindStoredKind(kind);
  if (entry == nullptr) return;
  switch (entry->remove) {
    case KindAction::None: return;
    case KindAction::ByFunction:
      if (entry->deleter == nullptr) FunctionMissing(kind, *entry);
      entry->deleter(this, id);
      return;
    case KindAction::ByClass: {
      Owned<d_Object> object = Own(RequireClass(kind, *entry)->New(this));
      object->SetOid(id);
      object->Delete();
      return;
    }
  }
}

d_Object* d_Database::DuplicateObject(TOID id) {
  if (OidIsNull(id)) return nullptr;
  // An object that does not load (a missing id, or a kind the base class cannot make) has no
  // copy.
  Owned<d_Object> loaded = Own(LoadObject(id));
  if (!loaded) return nullptr;
  const ClassInfo* cls = nullptr;
  const TypeDefHooks& td = GetTypeDefHooks();
  if (td.typeDefClass != nullptr && loaded->Class()->InheritsFrom(td.typeDefClass)) {
    cls = loaded->Class();
  } else {
    cls = ClassOfOid(id);
    // CopyTo needs a target of the loaded object's class.
    if (cls == nullptr || !loaded->Class()->InheritsFrom(cls)) cls = loaded->Class();
  }
  Owned<d_Object> copy = Own(cls->New(this));
  loaded->CopyTo(copy.get());
  loaded.reset();
  copy->Insert();
  return copy.release();
}

TOID d_Database::RefOid(d_Object* /*context*/, d_Object* object) {
  return object != nullptr && object->Database() == this ? object->Oid() : NullOid;
}

bool d_Database::CheckProjectVersion(std::uint32_t length, const void* bytes) {
  if (!versionCheck_) return true;
  TOID v = kernel::GetProjectVerIndex(h1_, h2_);
  if (OidIsNull(v)) return false;
  // The whole length counts: a record that only starts with the signature (its length equal in the
  // low 16 bits, say 666 + 65536 bytes) belongs to another schema.
  if (GetRecordLength(v) != length) return false;
  std::vector<std::uint8_t> buf(length);
  if (!ReadRecord(nullptr, v, kinds::BinaryMemo, 0, buf.data(), length)) return false;
  return length == 0 || std::memcmp(buf.data(), bytes, length) == 0;
}

void d_Database::ChangeContainer(d_Object* object, d_Object* newContainer) {
  if (object != nullptr && object->container_ != nullptr) object->container_ = newContainer;
}

// --- Errors --------------------------------------------------------------------------------------

void d_Database::RaiseError(int number) {
  RaiseErrorAt(number, NullOid);
  throw tqb_Error(number, NullOid, 0);  // an override that returns still raises
}

void d_Database::RaiseErrorAt(int number, TOID id) {
  int sys = errno;
  errorCode_ = number;
  errorOid_ = id;
  sysError_ = sys;
  errorText_.clear();
  throw tqb_Error(number, id, sys);
}

void d_Database::RaiseErrorBecause(int number, const std::string& why) {
  int sys = errno;
  errorCode_ = number;
  errorOid_ = NullOid;
  sysError_ = sys;
  errorText_ = why;
  throw tqb_Error(number, NullOid, sys, why);
}

void d_Database::GetLastError(std::int32_t& code, TOID& id) {
  if (errorCode_ != 0) {
    code = errorCode_;
    id = errorOid_;
  } else {
    kernel::GetLastTQBError(h1_, h2_, code, id);
  }
  errorOid_ = NullOid;
  sysError_ = 0;
}

// --- Modified state ------------------------------------------------------------------------------

void d_Database::NotifyChanged(bool changed) {
  if (notifySink_ == nullptr || changed == notifiedState_) return;
  notifySink_->Post(notifyMessage_, 0, 0);
  notifiedState_ = changed;
}

void d_Database::SetModified(bool value) {
  if (!levels_.Inside() && notifySink_ != nullptr) NotifyChanged(IsChanged());
  modified_ = value;
}

// --- What the levels ask of the base -------------------------------------------------------------

void d_Database::LevelOpened(std::int32_t level) { TempLevelOpened(level); }

void d_Database::LevelClosed(std::int32_t remaining, bool kept) {
  if (kept) {
    TempLevelSaved(remaining);
  } else {
    TempLevelDropped(remaining);
  }
}

void d_Database::OutermostLevelClosed(bool kept) {
  if (dependence_) SpaceLevelEnded(kept);
}

void d_Database::UndoDone(const std::vector<TOID>& restored) {
  AfterUndo();
  if (dependence_) SpaceRefreshRestored(restored);
  NotifyChanged(IsChanged());
}

}  // namespace tq
