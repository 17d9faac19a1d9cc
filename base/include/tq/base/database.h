#pragma once
// The database object: one open object base, bound to one base file through the kernel, of which
// it is the only regular caller. Every stored object is read, written, created and deleted through
// it; it turns a stored kind into a class, keeps the named roots, tracks unsaved changes and tells
// a registered sink when the kernel's changed state flips.
//
// Three parts of it are objects it owns, each with its own header: the named roots (Roots()), the
// temporary levels and undo steps (Levels()) and the external references and bases (Externals()).
// The rest is split by concern: database.cpp (open, close, records, objects, errors, the levels'
// calls back), database_transactions.cpp (the ODMG transaction slots), database_space.cpp
// (Dependence and the object space), database_external.cpp (queries, the schema model).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/coded_string.h>
#include <tq/base/database_externals.h>
#include <tq/base/database_levels.h>
#include <tq/base/database_roots.h>
#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/object.h>
#include <tq/base/odmg.h>
#include <tq/base/oid.h>

namespace tq {

class ChangeSink;
class Controller;
class TtqbObjSpace;
class TtqbProject;
class UserSchema;
class d_Transaction;
class d_TransactionEx;

class d_Database : public dDatabase, private DatabaseLevels::Owner {
 public:
  // Closed handles (-1), Writable on, version check on, TrackChanges on, all else off or empty.
  d_Database();
  // Closes the kernel handles without saving or discarding when still open; frees what it owns:
  // the object space, the external bases and a current transaction (aborted when in progress, so
  // it must not be used after its database is gone).
  ~d_Database() override;

  // A new, closed base of the same class as this one (the virtual constructor used for external
  // bases). The caller owns it.
  virtual std::unique_ptr<d_Database> NewSameClass() const;

  // --- ODMG database ------------------------------------------------------------------------------
  // Raises DatabaseOpen "Database already opened" when open; DatabaseNotFound
  // "Error <code> while database opening" when the file does not open.
  void Open(const std::string& path) override;
  // DatabaseClosed "Database already closed" when closed; the current transaction of this thread
  // is committed when in progress and destroyed; then CloseBase(true).
  void Close() override;
  // Each runs CheckTransaction first.
  void SetObjectName(d_Object* object, const std::string& name) override;
  // The caller releases the object given.
  d_Object* RemoveObjectName(const std::string& name) override;
  d_Object* LookupObject(const std::string& name) override;
  void Check() override {}
  d_Transaction* NewTransaction() override;
  d_Transaction* CurrentTransaction() override;
  d_TransactionEx* NewTransactionEx() override;
  d_TransactionEx* CurrentTransactionEx() override;

  // --- Opening, closing, saving -------------------------------------------------------------------
  // Opens the file; false on failure (ErrorCode 82). Overridden by the project database.
  virtual bool OpenBase(const std::string& path, const std::string& keyword);
  // Closes: saves when save is true (raising tqb_Error 85 and leaving the base open when the save
  // fails), else drops the unsaved changes.
  virtual void CloseBase(bool save);
  void CloseFile(bool save) { CloseBase(save); }
  bool IsOpen() const { return h1_ >= 0; }
  // The kernel's save; the notified state becomes false.
  virtual bool Save();
  // A copy of the current state at path; Save when path names the open file (under any spelling).
  // Raises tqb_Error 84 when the copy cannot be written, 85 when the save fails.
  void SaveTo(const std::string& path);
  // Whether the base has unsaved changes (BaseIsChanged, which asks the kernel).
  virtual bool IsChanged();
  virtual bool BaseIsChanged();
  // The kernel's count of changes since the open: equal counts, equal contents. Saving keeps it, so
  // that what was built from the base can be told from a later state without its unsaved flag.
  std::uint64_t Revision() const;
  // "tqBase ver. 8: " + text, with the base path as caption, through the user-notice sink.
  virtual void ShowWarning(const std::string& text);

  void SetReadOnlyMode(bool on);
  // Error 69 when closed; stores the property and sets the kernel's compression bit.
  void SetCompressLargeObjects(bool on);
  bool CompressLargeObjects() const { return compressLargeObjects_; }
  TOID GetProjectOid();
  std::uint32_t GetDeletedCount();
  std::uint32_t GetFileDate();
  // Asked for every text read or written: inline.
  bool HasCodedStrings() const { return IsOpen() && codedStrings_; }

  // The base keyword, kept in memory only in coded form.
  void SetKeyWord(const std::string& keyword);
  std::string GetKeyWord() const;
  // The permutation of the keyword (of "" while none is set or the base is closed), made when the
  // keyword is set: what codes the base's texts, without decoding the keyword for each of them.
  const StringCoder& KeyWordCoder() const { return keyWordCoder_; }

  // Folders for external bases: split at ';'; a piece followed by ';' loses one trailing '/' and is
  // kept only when it exists; the last piece is kept unchanged.
  void SetSearchFolders(const std::string& text);
  const std::vector<std::string>& SearchFolders() const { return searchFolders_; }
  const std::string& SearchFolderText() const { return searchFolderText_; }
  // The first file of that name (ASCII case ignored, an exact match preferred) in the search
  // folders, in their order; empty when none.
  std::string FindInSearchFolders(const std::string& fileName) const;

  // Where the changed-state notice goes (the shell registers message 1032). nullptr: nowhere.
  void SetChangeNotify(ChangeSink* sink, std::int32_t message);

  // --- Records -----------------------------------------------------------------------------------
  bool ReadRecord(d_Object* object, TOID id, std::uint8_t kind, std::uint8_t cls, void* buffer, std::uint32_t length);
  bool WriteRecord(d_Object* object, TOID id, std::uint8_t kind, std::uint8_t cls, std::uint32_t length,
                   const void* buffer);
  // CreateRecord for an object that stores itself: a record the kernel does not create raises its
  // error instead of leaving the object unstored while its caller goes on as if it were stored.
  TOID CreateOwnRecord(d_Object* object, TOID id, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                       std::uint32_t length);
  TOID CreateRecord(d_Object* object, TOID id, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                    std::uint32_t length);
  bool DeleteRecord(d_Object* object, TOID id, std::uint8_t kind, std::uint8_t cls);
  std::uint32_t GetRecordLength(TOID id);
  // What a walk over many elements reads of each: the stored kind, class index and length of a
  // record, and as much of its data as fits into length bytes of buffer, in one call to the kernel.
  struct RecordDescr {
    std::uint8_t kind = 0;
    std::uint8_t cls = 0;
    std::uint32_t size = 0;
  };
  // False (descr all 0) for no such record, a null identifier or a closed base.
  bool ReadRecordWithDescr(TOID id, RecordDescr& descr, void* buffer, std::uint32_t length);
  std::uint8_t GetKind(TOID id);
  // The stored kind and class index of id in one call to the kernel, no data read; false (both 0)
  // for no such record, a null identifier or a closed base.
  bool GetKindAndClass(TOID id, std::uint8_t& kind, std::uint8_t& cls);
  // The class index for kinds 9 and 18, else 0.
  std::uint8_t GetClassIndex(TOID id);
  // The class index of a user object (kind 9), else 0: GetKind and GetClassIndex in one call.
  std::uint8_t UserClassIndex(TOID id);
  // The trigger hooks of the stored-object pattern; no triggers are registered, so each is true.
  virtual bool FireCreateTrigger(d_Object*) { return true; }
  virtual bool FireWriteTrigger(d_Object*) { return true; }
  virtual bool FireDeleteTrigger(d_Object*) { return true; }
  // Whether FireDeleteTrigger may refuse: a base that overrides it says so here, and objects are
  // then loaded to be deleted instead of going straight from their records (which have no object
  // to show the trigger).
  virtual bool HasDeleteTrigger() const { return false; }

  // --- Objects (every result is released by the caller) -----------------------------------------
  // A new instance of the class that fits the stored kind, loaded; nullptr when none fits or the
  // load fails.
  virtual d_Object* LoadObject(TOID id);
  virtual d_Object* LoadObjectAs(TOID id, const ClassInfo* cls) { return FetchObjectAs(id, cls); }
  d_Object* FetchObject(TOID id);
  d_Object* FetchObjectAs(TOID id, const ClassInfo* cls);
  Owned<d_Object> LoadOwned(TOID id) { return Own(LoadObject(id)); }
  Owned<d_Object> FetchOwned(TOID id) { return Own(FetchObject(id)); }
  // FetchObjectAs with T's class; none when the object found is not a T (an in-memory object).
  template <class T>
  Owned<T> FetchOwnedAs(TOID id) {
    Owned<d_Object> object = Own(FetchObjectAs(id, &T::StaticClass()));
    if (!object || !object->Class()->InheritsFrom(&T::StaticClass())) return nullptr;
    return Owned<T>(static_cast<T*>(object.release()));
  }

  virtual const ClassInfo* ClassOfOid(TOID id);
  virtual const ClassInfo* ClassOfKind(std::uint8_t kind);
  // The class of a class code; none here (the project database maps its codes). Uses no state.
  virtual const ClassInfo* ClassOfIndex(std::uint8_t classIndex) const;

  virtual void DeleteObjectById(TOID id);
  // DeleteObjectById for a record whose kind (without its high bit) and class index the caller
  // read already: a walk that looked at a record to choose what to do spares the second look-up.
  void DeleteObjectOfKind(TOID id, std::uint8_t kind, std::uint8_t cls);
  virtual void DeleteUserObject(TOID /*id*/) {}
  // DeleteUserObject with the class index its record holds, as the caller read it; by default the
  // plain DeleteUserObject, which reads it again.
  virtual void DeleteUserObjectOfClass(TOID id, std::uint8_t /*classIndex*/) { DeleteUserObject(id); }
  // A stored copy of the object at id; nullptr for the null id or an object that does not load.
  d_Object* DuplicateObject(TOID id);
  // The object's identifier when it belongs to this base, else null.
  virtual TOID RefOid(d_Object* context, d_Object* object);
  TOID OidInBase(d_Object* object) { return RefOid(nullptr, object); }
  // Called when a deleted object drops its reference to id; nothing here.
  virtual void ReferenceDropped(TOID /*id*/) {}
  // The stored version record compared with bytes (always true with the check off).
  bool CheckProjectVersion(std::uint32_t length, const void* bytes);
  // Gives a local part a new container; an object without container is left alone.
  void ChangeContainer(d_Object* object, d_Object* newContainer);

  // Queries and the schema model (filled by later libraries).
  d_Object* ExecOQL(const std::string& query);
  d_Object* ExecObjectOQL(d_Object* object, const std::string& query);
  // The schema model of the open base, built on first use by the installed factory and kept until
  // the base closes. NotAvailable when no schema library is linked; loading errors pass through.
  TtqbProject* GetProject();
  // The same as base/ sees it; nullptr when closed or when no schema library is linked.
  UserSchema* GetUserSchema();

  // --- In-memory objects -------------------------------------------------------------------------
  // Gives an object without identifier the next in-memory identifier ((position) << 16). Raises
  // tqb_Error 86 when no position is left.
  void AddVirtualObject(d_Object* object);
  // The in-memory object of id, or nullptr (not counted).
  d_Object* GetVirtualObject(TOID id) const;
  void RemoveVirtualObject(d_Object* object);
  std::size_t VirtualCount() const { return virtual_.size(); }

  // --- Parts ------------------------------------------------------------------------------------
  DatabaseRoots& Roots() { return roots_; }
  DatabaseLevels& Levels() { return levels_; }
  const DatabaseLevels& Levels() const { return levels_; }
  DatabaseExternals& Externals() { return externals_; }

  // --- Errors ------------------------------------------------------------------------------------
  [[noreturn]] virtual void RaiseError(int number);
  [[noreturn]] virtual void RaiseErrorAt(int number, TOID id);
  // RaiseError with why the error happened, in its message and in LastErrorText.
  [[noreturn]] void RaiseErrorBecause(int number, const std::string& why);
  // The database's own last error when ErrorCode is set, else the kernel's; the error identifier
  // and the system error are then reset (ErrorCode stays).
  void GetLastError(std::int32_t& code, TOID& id);
  std::int32_t ErrorCode() const { return errorCode_; }
  // Why the error of ErrorCode happened, when that is known (a refused base file: the structural
  // check failed, the checksum of a record does not match, the file is of a newer format, the
  // version record differs); else empty.
  const std::string& LastErrorText() const { return errorText_; }

  // --- Modified state ----------------------------------------------------------------------------
  // Posts the notice when the kernel's changed state differs from the one last announced (never
  // inside a temporary level), then Modified := value.
  virtual void SetModified(bool value);
  bool Modified() const { return modified_; }

  // --- Hooks of the temporary levels and undo steps (Levels()) ------------------------------------
  virtual void TempLevelOpened(std::int32_t /*level*/) {}
  virtual void TempLevelSaved(std::int32_t /*level*/) {}
  virtual void TempLevelDropped(std::int32_t /*level*/) {}
  virtual void AfterUndo() {}

  // --- Transactions ------------------------------------------------------------------------------

  // The guard of the ODMG name operations: DatabaseClosed "Database is closed" when closed;
  // passes while Open runs; TransactionNotInprogress "Thread=<tid>" without a current transaction
  // of the calling thread.
  void CheckTransaction();

  // --- Object space ------------------------------------------------------------------------------
  bool Dependence() const { return dependence_; }
  void SetDependence(bool on);
  TtqbObjSpace* ObjSpace() const { return space_.get(); }
  bool TrackChanges() const { return trackChanges_; }
  void SetTrackChanges(bool on) { trackChanges_ = on; }

  // --- Properties ---------------------------------------------------------------------------------
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool Writable() const { return writable_; }
  const std::string& BaseName() const { return baseName_; }
  const std::string& tqbPath() const { return tqbPath_; }
  bool VersionCheck() const { return versionCheck_; }
  void SetVersionCheck(bool on) { versionCheck_ = on; }
  bool AutoCreate() const { return autoCreate_; }
  void SetAutoCreate(bool on) { autoCreate_ = on; }
  bool CanDelVirtObj() const { return canDelVirtObj_; }
  void SetCanDelVirtObj(bool on) { canDelVirtObj_ = on; }
  bool VirtualMode() const { return virtualMode_; }
  void SetVirtualMode(bool on) { virtualMode_ = on; }
  bool IsOpening() const { return opening_; }
  std::int32_t Handle1() const { return h1_; }
  std::int32_t Handle2() const { return h2_; }

  // --- For d_Object and the object space ---------------------------------------------------------
  // Removes a shared instance from the object space (nothing without Dependence).
  void ForgetShared(d_Object* object);
  Controller* SpaceGetController(TOID id);
  void SpaceRegisterController(TOID id, Controller* window);
  void SpaceUnregisterController(TOID id, Controller* window);

 protected:
  // The shared instance of id for cls (or the stored class when cls is null), counted once more;
  // exceptions while loading pass to the caller.
  d_Object* SpaceFetch(TOID id, const ClassInfo* cls);
  // Drops the object space (the instances still held become orphans).
  void DestroyObjectSpace() noexcept;
  // The object space's side of a record write (by writer, when an object wrote it) or deletion.
  void NoteWritten(TOID id, const d_Object* writer);
  void NoteDeleted(TOID id);
  // The object space's deferred work at the outermost level's close, and after an undo (restored:
  // the identifiers the undo step gave back their state).
  void SpaceLevelEnded(bool accepted);
  void SpaceRefreshRestored(const std::vector<TOID>& restored);
  // The schema model (made on first use, freed on close).
  void FreeProjectModel() noexcept;
  // Posts the notice when changed differs from the state last announced.
  void NotifyChanged(bool changed);

  // The base name of a path: the file name without folder and from its first dot, upper-cased.
  static std::string BaseNameOf(const std::string& path);

 private:
  friend class d_Object;
  friend class d_Transaction;
  friend class d_TransactionEx;

  // Destruction: every object still bound loses its database; a counted one becomes an orphan.
  void DetachBoundObjects() noexcept;
  // Clears the in-memory position that still holds object.
  void DropFromMemoryList(d_Object* object) noexcept;

  // Commits and frees a transaction of this thread still in progress (Close).
  void EndTransactionOnClose();
  // Closes the base just opened and raises tqb_Error when it holds expression trees and the
  // language is not installed (tq::InstallLanguage).
  void RefuseWithoutLanguage(const std::string& path);

  d_Object* FetchVirtual(TOID id) const;

  // What the levels ask of this base.
  void LevelOpened(std::int32_t level) override;
  void LevelClosed(std::int32_t remaining, bool kept) override;
  void OutermostLevelClosed(bool kept) override;
  bool WantsRestored() const override { return dependence_; }
  void UndoDone(const std::vector<TOID>& restored) override;
  bool LevelModified() const override { return modified_; }
  void SetLevelModified(bool value) override { SetModified(value); }

  bool readOnly_ = false;
  std::string baseName_;
  std::string searchFolderText_;
  bool versionCheck_ = true;
  bool autoCreate_ = false;
  std::int32_t h1_ = -1;
  // Whether the open base stores its short strings coded (fixed when it was made).
  bool codedStrings_ = false;
  std::int32_t h2_ = -1;
  std::vector<std::string> searchFolders_;
  std::unique_ptr<TtqbObjSpace> space_;
  bool dependence_ = false;
  bool trackChanges_ = true;
  std::vector<d_Object*> virtual_;
  std::string codedKeyword_;
  StringCoder keyWordCoder_{StringCoder::OfEmptyKey()};
  std::string tqbPath_;
  std::int32_t errorCode_ = 0;
  std::string errorText_;
  TOID errorOid_ = NullOid;
  std::int32_t sysError_ = 0;
  bool canDelVirtObj_ = false;
  bool virtualMode_ = false;
  bool modified_ = false;
  ChangeSink* notifySink_ = nullptr;
  std::int32_t notifyMessage_ = 0;
  bool notifiedState_ = false;
  bool writable_ = true;
  std::unique_ptr<UserSchema> schema_;
  bool buildingSchema_ = false;
  bool compressLargeObjects_ = false;
  // The current transaction. Its user may destroy it (it then lets this handle go); Close and the
  // destructor destroy one still held.
  std::unique_ptr<d_Transaction> transaction_;
  bool opening_ = false;
  // The objects bound to this base (made with it or rebound to it), chained through the objects.
  d_Object* bound_ = nullptr;
  DatabaseRoots roots_{*this};
  DatabaseLevels levels_{*this, h1_, h2_};
  DatabaseExternals externals_{*this};
};

}  // namespace tq
