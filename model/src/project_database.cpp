/*
 * Opens, saves and closes a project base whose roots are one header and a fixed set of lists. The
 * root objects are made once by the constructor; opening checks the version record and then binds
 * them to stored ids and loads them. Temporary levels remember the root ids, and dropping a level
 * or undoing sets ids and reloads the same objects in place, so pointers to the roots stay valid.
 * A base refused for its version is marked, and the mark blocks saving until the base is closed or
 * another open begins.
 */
#include <tq/model/project_database.h>

#include <exception>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/model/texts.h>

namespace tq {

// The bytes are built once, on the first call, with the low byte of each word first on any
// machine: a word 0x1234 would be stored as 34 12.
const std::array<std::uint8_t, ProjectSignatureSize>& ProjectSignatureBytes() {
  static const std::array<std::uint8_t, ProjectSignatureSize> bytes = [] {
    std::array<std::uint8_t, ProjectSignatureSize> b{};
    for (std::size_t i = 0; i < ProjectSignatureWordCount; ++i)
      PutLE<std::uint16_t>(b.data() + 2 * i, ProjectSignatureWords[i]);
    return b;
  }();
  return bytes;
}

TTQP::TTQP() {
  header_ = MakeOwned<TProject>(this);
  for (Owned<d_List>& list : lists_) list = MakeOwned<d_List>(this);
}

// The roots go before the inherited destructor closes the handles.
TTQP::~TTQP() {
  header_.reset();
  for (Owned<d_List>& list : lists_) list.reset();
}

d_Object* TTQP::Root(ProjectRoot root) const {
  if (root == ProjectRoot::PrjH) return header_.get();
  return List(root);
}

// The position in RootIds is the ProjectRoot value, which is also the index into ProjectRootNames;
// the three must keep the same order.
TTQP::RootIds TTQP::CurrentRootIds() const {
  RootIds ids{};
  for (std::size_t i = 0; i < ProjectRootCount; ++i) ids[i] = Root(static_cast<ProjectRoot>(i))->Oid();
  return ids;
}

// Levels count from 1, so level 1 is row 0. A level that was not recorded gives null ids.
TTQP::RootIds TTQP::RootIdsOfLevel(std::int32_t level) const {
  if (level < 1 || static_cast<std::size_t>(level) > rootIds_.size()) return RootIds{};
  return rootIds_[static_cast<std::size_t>(level) - 1];
}

bool TTQP::OpenBase(const std::string& path, const std::string& keyword) {
  refused_ = false;
  rootIds_.clear();
  if (!TSchemaDatabase::OpenBase(path, keyword)) return false;

  // The kernel's comparison takes the record length as 16 bits; the length is checked here in full
  // so that a record of 666 + 65536 bytes starting with the signature is not taken for it.
  const auto& signature = ProjectSignatureBytes();
  if (!CheckProjectVersion(ProjectSignatureSize, signature.data())) {
    // The mark is set before the error is raised, so that Save and CloseBase already see it when
    // the caller handles the error.
    refused_ = true;
    // Said in words: a base of another version, a damaged one and a foreign one differ here.
    const TOID version = kernel::GetProjectVerIndex(Handle1(), Handle2());
    const std::uint32_t length = OidIsNull(version) ? 0 : GetRecordLength(version);
    RaiseErrorBecause(tqberr::VersionMismatch, OidIsNull(version) || GetKind(version) == 0 ? modeltext::NoVersionRecord
                                               : length != ProjectSignatureSize
                                                   ? modeltext::VersionRecordIs + std::to_string(length) +
                                                         modeltext::BytesLongNot + std::to_string(ProjectSignatureSize)
                                                   : modeltext::VersionRecordDiffers);
  }

  try {
    // An Exception from here reaches the caller as one general message, so the name of a missing
    // root is not passed on.
    BindRoots();
  } catch (const Exception&) {
    throw Exception("StartWork error");
  }
  return true;
}

void TTQP::BindRoots() {
  for (std::size_t i = 0; i < ProjectRootCount; ++i) {
    const TOID id = Roots().Find(ProjectRootNames[i]);
    if (OidIsNull(id)) throw Exception(std::string("no root ") + ProjectRootNames[i]);
    d_Object* root = Root(static_cast<ProjectRoot>(i));
    if (i == 0) {
      root->SetOid(id);
      root->Load();  // refuses a record that is not a header
    } else {
      if (GetKind(id) != kinds::List) RaiseErrorAt(tqberr::ListElement, id);
      // The cast holds because the constructor fills each slot after the header with a d_List.
      auto* list = static_cast<d_List*>(root);
      list->SetOid(id);
      list->Load();
      list->First();
    }
  }
}

void TTQP::CloseBase(bool save) {
  // A refused base is closed without saving even when the caller asks for it. The mark and the
  // remembered ids go only if the base really closed; otherwise the refusal stays in force.
  TSchemaDatabase::CloseBase(save && !refused_);
  if (!IsOpen()) {
    refused_ = false;
    rootIds_.clear();
  }
}

bool TTQP::Save() {
  if (refused_) return false;
  return TSchemaDatabase::Save();
}

void TTQP::TempLevelOpened(std::int32_t level) {
  if (level < 1) return;
  const auto row = static_cast<std::size_t>(level);
  // The table only grows. If level 3 opens first, rows 0 and 1 are filled with null ids; a level
  // opened again overwrites its row.
  if (rootIds_.size() < row) rootIds_.resize(row, RootIds{});
  rootIds_[row - 1] = CurrentRootIds();
}

void TTQP::TempLevelSaved(std::int32_t /*level*/) {}

void TTQP::TempLevelDropped(std::int32_t level) {
  if (level < 1 || static_cast<std::size_t>(level) > rootIds_.size()) return;
  // The ids go back to those recorded when the level opened.
  RestoreRoots(rootIds_[static_cast<std::size_t>(level) - 1]);
}

// The ids do not change here; the call serves to read each root's contents again after the undo.
void TTQP::AfterUndo() { RestoreRoots(CurrentRootIds()); }

void TTQP::RestoreRoots(const RootIds& ids) {
  // One failing root must not leave the later ones with old ids, so the loop goes on and the first
  // failure is thrown at the end.
  std::exception_ptr failure;
  for (std::size_t i = 0; i < ProjectRootCount; ++i) {
    d_Object* root = Root(static_cast<ProjectRoot>(i));
    root->SetOid(ids[i]);
    if (OidIsNull(ids[i])) continue;
    try {
      root->Load();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tq
