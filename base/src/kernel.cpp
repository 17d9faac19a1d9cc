// Open, close, save and copy a base; modes, dates and roots; the test seams.
#include <tq/base/kernel.h>
#include <tq/base/texts.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "kernel_state.h"

namespace tq::kernel {
namespace detail {
namespace {

// Safe to call on a base without a lock and to call twice, since -1 marks the descriptor as
// closed.
void CloseLockFd(Base& b) {
  if (b.lockFd >= 0) {
    ::close(b.lockFd);  // releases the flock
    b.lockFd = -1;
  }
}

// Opens the file for writing and takes the session lock. ErrNone, ErrLocked, or errno in err.
std::int32_t TakeLock(const std::string& path, int& fd, int& err) {
  // O_CLOEXEC matters here because a flock belongs to the open file description: a program started
  // by this process would otherwise inherit the descriptor and keep the lock after the base is
  // closed.
  fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return ErrIO;
  }
  // LOCK_NB fails at once instead of waiting. The callers hold the kernel mutex, so a wait here
  // would stop every other kernel call that needs it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, which may overwrite it.
    err = errno;
    ::close(fd);
    fd = -1;
    return err == EWOULDBLOCK ? ErrLocked : ErrIO;
  }
  return ErrNone;
}

bool OwnerCanWrite(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

// Counts the records that the file still holds but the session has deleted, for the meta data of a
// copy. SaveTQBase counts the same set while it builds its row changes. A record created and
// deleted since the last save adds nothing.
std::uint32_t PendingDeletions(const Base& b) {
  std::uint32_t n = 0;
  for (std::uint32_t id : b.dirty) {
    const detail::Slot* s = b.records.Find(id);
    if (s && s->SavedExisted() && !s->Exists()) ++n;
  }
  return n;
}

// Stops at the largest value instead of wrapping, and tests before adding so that the test itself
// cannot overflow. With a = 0xFFFFFFFE and b = 3, a is above 0xFFFFFFFC, so the result is
// 0xFFFFFFFF.
std::uint32_t AddCount(std::uint32_t a, std::uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

}  // namespace

// Tells whether a failure of this kind was armed by FailNext and disarms it in the same step, so
// one arming fails one call. The caller must hold the kernel mutex, as the flags live in the
// shared registry.
bool TakeInjectedFailure(testing::Fail what) {
  Registry& r = Reg();
  bool taken = false;
  switch (what) {
    case testing::Fail::Save: taken = std::exchange(r.failSave, false); break;
    case testing::Fail::Keep: taken = std::exchange(r.failKeep, false); break;
    case testing::Fail::Create: taken = std::exchange(r.failCreate, false); break;
    case testing::Fail::CreateBase: taken = std::exchange(r.failCreateBase, false); break;
  }
  // Recomputed from all four flags, because taking one kind may leave another still armed.
  failurePending = r.failSave || r.failKeep || r.failCreate || r.failCreateBase;
  return taken;
}

// Records the injected failure on the base, where GetLastTQBError finds it. CreateTQBase has no
// base yet and records it in the registry instead.
bool Base::InjectedNow(testing::Fail what) {
  if (!TakeInjectedFailure(what)) return false;
  Fail(ErrInjected);
  return true;
}

}  // namespace detail

using detail::Base;
using detail::FindBase;
using detail::Rec;
using detail::Reg;
using Guard = detail::KernelGuard;

// Checks the file, takes the session lock unless the open is read-only, loads every record and
// then puts the base into a slot. The lock comes before the load, so another process that honours
// it cannot save between the two. On failure both handles stay -1.
void OpenTQBase(const std::string& path, std::int32_t& h1, std::int32_t& h2) {
  Guard g(detail::KernelMutex());
  auto& r = Reg();
  ++r.totalCalls;
  h1 = h2 = -1;
  // The one-shot flag belongs to this open alone, whether or not it succeeds.
  bool readOnly = r.oneShotReadOnly;
  r.oneShotReadOnly = false;
  r.lastOpenFailure.clear();
  // A failed open has no base to carry its error, so the code and id go to the registry, where
  // GetLastTQBError looks when the handles match no base. The text goes to GetLastTQBOpenFailure.
  auto fail = [&](std::int32_t code, TOID id = NullOid, std::string why = {}) {
    r.Fail(code, id);
    r.lastOpenFailure = std::move(why);
  };

  struct stat st {};
  // A file that is not there is not refused: it has no reason to give.
  if (::stat(path.c_str(), &st) != 0) return fail(ErrBadFile, NullOid, errno == ENOENT ? "" : std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(ErrBadFile, NullOid, std::string(basetext::NoRegularFile));
  // The owner write bit decides, as the read-only attribute did; access() would say "writable" to root.
  bool fileWritable = detail::OwnerCanWrite(st);
  if (!fileWritable) readOnly = true;

  // A copy to this path killed midway left its temporary file beside it: nothing else would remove it.
  if (!readOnly) detail::RemoveStaleTemps(path);
  auto b = std::make_unique<Base>();
  b->path = path;
  if (!readOnly) {
    int err = 0;
    std::int32_t code = detail::TakeLock(path, b->lockFd, err);
    // The owner write bit can be set while this process still may not write, for example on a
    // read-only file system or a file of another user. Such a base is opened read-only rather than
    // refused; a lock held elsewhere is still an error.
    if (code == ErrIO && (err == EACCES || err == EROFS || err == EPERM)) {
      readOnly = true;
      fileWritable = false;
    } else if (code != ErrNone) {
      return fail(code, NullOid,
                  code == ErrLocked ? std::string(basetext::AlreadyOpenForWriting)
                                    : std::string(basetext::LockNotTaken) + std::strerror(err));
    }
  }
  b->readOnly = readOnly;
  std::uint32_t badId = 0;
  std::string why;
  // fileWritable, not readOnly, is passed: a one-shot read-only open of a writable file still
  // gives SQLite a read-write connection, with which it can roll back a journal left by a crash.
  std::int32_t code = detail::LoadFile(path, fileWritable, b->records, b->saved, badId, why);
  if (code != ErrNone) {
    detail::CloseLockFd(*b);
    return fail(code, badId, std::move(why));  // the damaged record, when one was found
  }
  // saved mirrors what the file holds and live carries the session's changes. Undo copies the
  // roots back from saved, and a save compares the file's generation with it.
  b->live = b->saved;
  // Open has checked that every stored id lies below next_id.
  b->highestId = TOID(std::min<std::uint64_t>(b->live.nextId - 1, 0xFFFFFFFFu));

  // The first free slot is used again, so an index alone does not identify a base over time; the
  // cookie stored below makes the pair differ from that of the slot's earlier base.
  std::size_t index = 0;
  while (index < r.slots.size() && r.slots[index].base) ++index;
  if (index == r.slots.size()) r.slots.emplace_back();
  if (index > 0x7FFFFFFF) {
    detail::CloseLockFd(*b);
    return fail(ErrIO, NullOid, std::string(basetext::TooManyBases));
  }
  detail::OpenSlot& slot = r.slots[index];
  slot.base = std::move(b);
  slot.cookie = r.nextCookie;
  // Wraps from 0x7FFFFFFF to 1, which keeps clear of 0, used with -1 to address the process-wide
  // mode, and of -1, the cookie of a closed slot.
  r.nextCookie = r.nextCookie == 0x7FFFFFFF ? 1 : r.nextCookie + 1;
  h1 = std::int32_t(index);
  h2 = slot.cookie;
}

// Drops unsaved changes without a word; the caller must save first. The slot stays in the table
// for a later open, so the indexes of other open bases do not move.
void CloseTQBase(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return;
  assert(b->lockDepth == 0 && "LockTQBase without UnLockTQBase");
  detail::CloseLockFd(*b);
  auto& slot = Reg().slots[std::size_t(h1)];
  slot.base.reset();
  slot.cookie = -1;
}

// Returns records and roots to the last saved state, from memory and without reading the file.
// Open levels and logged steps are discarded too, since they describe edits that no longer exist.
void UndoTQBase(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return;
  for (std::uint32_t id : b->dirty) {
    detail::Slot& s = b->records.At(id);
    if (s.SavedExisted()) {
      // Each dirty record that the file holds must have a saved image; at() throws when one is
      // missing.
      const Rec& saved = b->savedImages.at(id);
      b->records.Assign(id, s, saved.kind, saved.cls, saved.data.data(), saved.data.size());
    } else {
      b->records.Erase(id, s);
    }
  }
  b->ClearDirty();
  b->levels.clear();
  b->ReleaseTouchesWhenNoLevel();
  b->stepLog.clear();
  b->steps.clear();
  b->currentStep = 0;
  // next_id stays: identifiers handed out in this session are never given again.
  b->live.golIndex = b->saved.golIndex;
  b->live.versionIndex = b->saved.versionIndex;
  b->live.projectIndex = b->saved.projectIndex;
  b->metaDirty = false;
  b->changed = false;
  // The revision moves forward on an undo as well, because the contents differ from what a caller
  // saw at the previous number.
  ++b->revision;
}

// Writes the net change since the last save in one transaction. The in-memory state is marked
// saved after that succeeds, so a failed save keeps its changes and can be tried again.
bool SaveTQBase(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b || !b->Writable() || b->Injected(testing::Fail::Save)) return false;
  if (b->dirty.empty() && !b->metaDirty) {
    // Nothing to write: leave the file and its date alone.
    b->changed = false;
    return true;
  }
  std::vector<detail::RowChange> changes;
  std::uint32_t deletions = 0;
  // A file without checksums has every row written again, with its checksum.
  const bool upgrade = b->saved.format == detail::FormatNoChecksums;
  if (upgrade) {
    // Room for every present record plus, at most, one deletion for each dirty id.
    changes.reserve(b->records.Count() + b->dirty.size());
    b->records.ForEach([&](std::uint32_t id, const detail::Slot& rec) { changes.push_back({id, &rec, true}); });
  } else {
    changes.reserve(b->dirty.size());
  }
  for (std::uint32_t id : b->dirty) {
    const detail::Slot& s = b->records.At(id);
    if (s.Exists()) {
      // In an upgrade the loop above has already listed every present record, so adding it here
      // would write it twice. Otherwise the last field tells WriteRows whether to replace a row or
      // insert a new one.
      if (!upgrade) changes.push_back({id, &s, s.SavedExisted()});
    } else if (s.SavedExisted()) {
      // A null record makes WriteRows delete the row.
      changes.push_back({id, nullptr});
      ++deletions;
    }
    // Created and deleted again since the last save: the file never held it.
  }
  // Built as a copy, so that live and saved stay untouched if the write fails.
  detail::Meta meta = b->live;
  meta.deletedCount = detail::AddCount(b->saved.deletedCount, deletions);
  // SaveChanges refuses when the file's generation is not the saved one. If two sessions loaded
  // generation 4 and one saves 5, the other gets ErrChangedOnDisk instead of overwriting that
  // work.
  meta.generation = b->saved.generation + 1;
  meta.format = detail::FormatVersion;
  std::int32_t code = detail::SaveChanges(b->path, b->saved.generation, b->saved.format, changes, meta, b->compress);
  if (code != ErrNone) {
    b->Fail(code);
    return false;
  }
  b->saved = meta;
  b->live.deletedCount = meta.deletedCount;
  b->live.generation = meta.generation;
  b->live.format = meta.format;
  b->ClearDirty();
  b->metaDirty = false;
  b->changed = false;
  // The file now holds the edits of every open level: dropping one leaves the base changed.
  for (auto& lv : b->levels) lv.changedAtOpen = true;
  return true;
}

// Writes the current contents, unsaved edits included, as a new file. The open base keeps its
// path, its dirty records and its changed flag, and a read-only base can be copied too.
bool KeepTQBase(std::int32_t h1, std::int32_t h2, const std::string& path) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b || b->Injected(testing::Fail::Keep)) return false;
  struct stat target {
  }, own{};
  if (::stat(path.c_str(), &target) == 0) {
    // Renaming a copy over the open file would leave this base holding a lock on a dead inode.
    if (::stat(b->path.c_str(), &own) == 0 && own.st_dev == target.st_dev && own.st_ino == target.st_ino) {
      b->Fail(ErrIO);
      return false;
    }
    // Renaming over a file needs write permission on the folder, not on the file, so without this
    // test a write-protected target would be replaced.
    if (S_ISREG(target.st_mode) && !detail::OwnerCanWrite(target)) {
      b->Fail(ErrReadOnly);
      return false;
    }
  }
  detail::Meta meta = b->live;
  meta.deletedCount = detail::AddCount(b->saved.deletedCount, detail::PendingDeletions(*b));
  // The copy starts its own count of saves.
  meta.generation = 0;
  meta.format = detail::FormatVersion;
  // The last argument allows an existing target to be replaced; CreateTQBase passes false there.
  std::int32_t code = detail::WriteNewFile(path, b->records, meta, b->compress, true);
  if (code != ErrNone) {
    b->Fail(code);
    return false;
  }
  return true;
}

void GetLastTQBError(std::int32_t h1, std::int32_t h2, std::int32_t& code, TOID& id) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (b) {
    code = b->lastCode;
    id = b->lastId;
  } else {
    code = Reg().lastCode;
    id = Reg().lastId;
  }
}

std::string GetLastTQBOpenFailure() {
  Guard g(detail::KernelMutex());
  return Reg().lastOpenFailure;
}

void SetTQBKeyWord(std::int32_t h1, std::int32_t h2, const std::string& keyword) {
  Guard g(detail::KernelMutex());
  if (Base* b = FindBase(h1, h2)) b->keyword = keyword;
}

bool TQBaseHasCodedStrings(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  return b && b->live.codedStrings;
}

bool TQBaseHeldKind(std::int32_t h1, std::int32_t h2, std::uint8_t kind) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  return b && b->records.HeldKind(kind);
}

bool TQBaseIsChanged(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  return b && b->changed;
}

std::uint64_t TQBaseRevision(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  return b ? b->revision : 0;
}

namespace {

// Where the meta data hold a root index.
using MetaRoot = TOID detail::Meta::*;
// One mapping for both reading and setting a root, so the two cannot disagree. Project leaves the
// switch and shares the final return, which also gives every path a value.
MetaRoot RootField(RootIndex which) {
  switch (which) {
    case RootIndex::Gol: return &detail::Meta::golIndex;
    case RootIndex::ProjectVersion: return &detail::Meta::versionIndex;
    case RootIndex::Project: break;
  }
  return &detail::Meta::projectIndex;
}

TOID GetRootIndex(std::int32_t h1, std::int32_t h2, RootIndex which) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  // Reads live, so a root set in this session is seen before it is saved.
  return b ? b->live.*RootField(which) : NullOid;
}

}  // namespace

TOID GetGOLindex(std::int32_t h1, std::int32_t h2) { return GetRootIndex(h1, h2, RootIndex::Gol); }
TOID GetProjectVerIndex(std::int32_t h1, std::int32_t h2) { return GetRootIndex(h1, h2, RootIndex::ProjectVersion); }
TOID GetTQBPrjIndex(std::int32_t h1, std::int32_t h2) { return GetRootIndex(h1, h2, RootIndex::Project); }

void LockTQBase(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  if (Base* b = FindBase(h1, h2)) ++b->lockDepth;
}

void UnLockTQBase(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return;
  assert(b->lockDepth > 0 && "UnLockTQBase without LockTQBase");
  // With asserts compiled out, this test still keeps an unmatched call from taking the depth below
  // zero.
  if (b->lockDepth > 0) --b->lockDepth;
}

// Gives the count as of the last save. With 5 saved and 2 deletions pending it returns 5, and 7
// once they are saved.
std::uint32_t GetDelObjNumber(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  return b ? b->saved.deletedCount : 0;
}

// Gives the file's modification time in local time, packed into 32 bits. Returns 0 for an unknown
// base, a failed stat or a failed conversion; the failed stat also records ErrIO.
std::uint32_t tqbFileDate(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return 0;
  struct stat st {};
  if (::stat(b->path.c_str(), &st) != 0) {
    b->Fail(ErrIO);
    return 0;
  }
  std::tm tm{};
  time_t t = st.st_mtim.tv_sec;
  if (!localtime_r(&t, &tm)) return 0;
  int year = tm.tm_year + 1900;
  // The packed form holds the years 1980 to 2107.
  if (year < 1980) return (1u << 21) | (1u << 16);
  // Seven bits hold the year offset, at most 127. Later years keep their month, day and time but
  // are shown as 2107.
  if (year > 2107) year = 2107;
  // Seconds are halved to fit five bits, so odd ones round down. 2 January 2000, 03:04:06 gives
  // year 20, month 1, day 2, hour 3, minute 4 and 3 for the seconds: 0x28221883.
  return std::uint32_t(year - 1980) << 25 | std::uint32_t(tm.tm_mon + 1) << 21 | std::uint32_t(tm.tm_mday) << 16 |
         std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 | std::uint32_t(tm.tm_sec / 2);
}

void SetTQBaseMode(std::int32_t h1, std::int32_t h2, std::uint32_t mode, std::int32_t value) {
  Guard g(detail::KernelMutex());
  // This pair stands for no base: it arms the read-only flag that the next OpenTQBase consumes.
  // Other mode bits are ignored here.
  if (h1 == -1 && h2 == 0) {
    ++Reg().totalCalls;
    if (mode & ModeReadOnly) Reg().oneShotReadOnly = value != 0;
    return;
  }
  Base* b = FindBase(h1, h2);
  if (!b) return;  // a closed base (the project manager calls with -1, -1) is ignored
  // The bits are tested one by one, so a call can set several modes, all to the same value.
  if (mode & ModeCompress) b->compress = value != 0;
  if (mode & ModeSystem) b->systemMode = value != 0;
  if (mode & ModeReadOnly) {
    if (value != 0) {
      // The lock is kept, so other writers stay shut out and the base can become writable again
      // without taking it anew.
      b->readOnly = true;
    } else if (b->readOnly) {
      // Writable again only when the file allows it and no other process holds it.
      struct stat st {};
      if (b->lockFd >= 0) {
        b->readOnly = false;
      } else if (::stat(b->path.c_str(), &st) == 0 && detail::OwnerCanWrite(st)) {
        int err = 0;
        // The records are not read again here. If another process saved while this base was open
        // read-only, the generation check in SaveChanges refuses the next save.
        std::int32_t code = detail::TakeLock(b->path, b->lockFd, err);
        if (code == ErrNone)
          b->readOnly = false;
        else
          b->Fail(code);
      } else {
        b->Fail(ErrReadOnly);
      }
    }
  }
}

// Creates a file without opening it; the caller opens it with OpenTQBase. An existing file is not
// replaced but gives ErrIO.
bool CreateTQBase(const std::string& path, bool codedStrings) {
  Guard g(detail::KernelMutex());
  auto& r = Reg();
  ++r.totalCalls;
  if (detail::TakeInjectedFailure(testing::Fail::CreateBase)) {
    r.Fail(ErrInjected);
    return false;
  }
  detail::RecordTable records;
  // The named-root list: an empty list header (first, last, count and a spare word, all 0).
  const std::uint8_t header[16] = {};
  // Record 1 is the root list, so golIndex is 1 and nextId 2 below: LoadFile refuses a record
  // whose id is not below next_id.
  records.Assign(1, records.At(1), 7, 0, header, sizeof header);
  detail::Meta meta;
  meta.nextId = 2;
  meta.golIndex = 1;
  meta.codedStrings = codedStrings;
  std::int32_t code = detail::WriteNewFile(path, records, meta, false, false);
  if (code != ErrNone) {
    r.Fail(code);
    return false;
  }
  return true;
}

bool SetTQBRootIndex(std::int32_t h1, std::int32_t h2, RootIndex which, TOID id) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b || !b->Writable(id)) return false;
  b->live.*RootField(which) = id;
  // A changed root touches no record, so without this flag SaveTQBase would find nothing to write.
  b->metaDirty = true;
  b->changed = true;
  ++b->revision;
  return true;
}

std::vector<TOID> ListTQBObjIds(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  std::vector<TOID> ids;
  Base* b = FindBase(h1, h2);
  if (!b) return ids;
  ids.reserve(b->records.Count());
  b->records.ForEach([&](std::uint32_t id, const detail::Slot&) { ids.push_back(id); });
  return ids;
}

namespace testing {

Counters GetCounters(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = Reg().Peek(h1, h2);
  return b ? b->counters : Counters{};
}

std::uint64_t TotalCalls() {
  Guard g(detail::KernelMutex());
  return Reg().totalCalls;
}

void ResetCounters(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  if (Base* b = Reg().Peek(h1, h2)) b->counters = {};
}

// Arms one failure of the given kind for the whole process, not for one base. Arming the same kind
// twice before it is taken still fails one call.
void FailNext(Fail what) {
  Guard g(detail::KernelMutex());
  auto& r = Reg();
  switch (what) {
    case Fail::Save: r.failSave = true; break;
    case Fail::Keep: r.failKeep = true; break;
    case Fail::Create: r.failCreate = true; break;
    case Fail::CreateBase: r.failCreateBase = true; break;
  }
  detail::failurePending = true;
}

void SetNextId(std::int32_t h1, std::int32_t h2, TOID next) {
  Guard g(detail::KernelMutex());
  Base* b = Reg().Peek(h1, h2);
  if (!b) return;
  // Never below an identifier in use: the file's next_id must stay above every stored one.
  std::uint64_t floor = 1;
  // Keeps the last id visited, so it relies on ForEach going in increasing order. With records 1
  // and 5 the floor is 6: asking for 3 gives 6, asking for 9 gives 9. The sum is 64 bits wide, so
  // the id 0xFFFFFFFF does not wrap to 0.
  b->records.ForEach([&](std::uint32_t id, const detail::Slot&) { floor = std::uint64_t(id) + 1; });
  b->live.nextId = std::max<std::uint64_t>(next, floor);
  b->metaDirty = true;
}

std::vector<TOID> RecordIds(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  std::vector<TOID> ids;
  Base* b = Reg().Peek(h1, h2);
  if (!b) return ids;
  ids.reserve(b->records.Count());
  b->records.ForEach([&](std::uint32_t id, const detail::Slot&) { ids.push_back(id); });
  return ids;
}

std::size_t RecordPages(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = Reg().Peek(h1, h2);
  return b ? b->records.PageCount() : 0;
}

// Counts the ids touched since the last save or undo, including records created and deleted again,
// which a save would not write.
std::size_t ChangedIdCount(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = Reg().Peek(h1, h2);
  return b ? b->dirty.size() : 0;
}

// Takes no handles: the cached pages belong to the RecordTable class, not to one base.
void ReleaseCachedMemory() {
  Guard g(detail::KernelMutex());
  detail::RecordTable::ReleaseCachedPages();
}

}  // namespace testing
}  // namespace tq::kernel
