#pragma once
// The kernel store: the whole working state of an open base in memory (records, temporary levels,
// undo steps by owner, the changed flag), with an SQLite file as its format on disk. Open reads every
// row; Save writes the changed rows in one short transaction; KeepTQBase writes the whole current state
// to a new file. The database object is its only regular caller.
//
// Every call takes the two handles that OpenTQBase gave and validates them: on a closed or unknown
// base a call does nothing and gives false, 0 or null.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/oid.h>

namespace tq::kernel {

using Owner = std::int64_t;  // owner of undo steps: a window id

// Mode bits of SetTQBaseMode.
inline constexpr std::uint32_t ModeSystem = 0x20000000u;
inline constexpr std::uint32_t ModeReadOnly = 0x40000000u;
inline constexpr std::uint32_t ModeCompress = 0x04000000u;

// Last-error codes (GetLastTQBError).
enum ErrorCode : std::int32_t {
  ErrNone = 0,
  ErrNoObject = 1,       // no record with that identifier
  ErrKindMismatch = 2,   // the record is of another kind
  ErrReadOnly = 3,       // the base is read-only
  ErrIO = 4,             // the file could not be read or written
  ErrBadFile = 5,        // missing, foreign or damaged file
  ErrLocked = 6,         // another process holds the base open for writing
  ErrChangedOnDisk = 7,  // another process saved the file since it was opened
  ErrBadHandle = 8,      // the handles name no open base
  ErrInjected = 9,       // failure injected by a test (kernel_testing.h)
};

void OpenTQBase(const std::string& path, std::int32_t& h1, std::int32_t& h2);
void CloseTQBase(std::int32_t h1, std::int32_t h2);
void UndoTQBase(std::int32_t h1, std::int32_t h2);
bool SaveTQBase(std::int32_t h1, std::int32_t h2);
// Writes the current state, unsaved edits included, to path. True when the copy was written.
bool KeepTQBase(std::int32_t h1, std::int32_t h2, const std::string& path);
void GetLastTQBError(std::int32_t h1, std::int32_t h2, std::int32_t& code, TOID& id);
// Why the last OpenTQBase refused its file, in words a person can act on (the structural check
// failed, the checksum of record N does not match, the file is of a newer format, ...); empty after
// an open that succeeded and for a file that is not there (an addition).
std::string GetLastTQBOpenFailure();
void GetTQBObjDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t& kind, std::uint8_t& cls);
bool ChangeUserDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t cls);
std::uint32_t GetTQBObjLength(std::int32_t h1, std::int32_t h2, TOID id);
bool ReadTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t cls, void* buffer,
                std::uint32_t length);
// GetTQBObjDescr, GetTQBObjLength and ReadTQBObj of any kind in one call, for walks that read
// every element: the stored kind, class index and length of id, and as much of its data as fits into
// length bytes of buffer; false (all three 0, nothing read) when there is no such record.
bool ReadTQBObjWithDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t& kind, std::uint8_t& cls,
                         std::uint32_t& size, void* buffer, std::uint32_t length);
bool WriteTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t cls, std::uint32_t length,
                 const void* buffer);
TOID CreateTQBObj(std::int32_t h1, std::int32_t h2, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                  std::uint32_t length);
bool DelTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t cls);
void SetTQBKeyWord(std::int32_t h1, std::int32_t h2, const std::string& keyword);
bool TQBaseHasCodedStrings(std::int32_t h1, std::int32_t h2);
// Whether a record of the kind has been held since the base was opened (right after the open:
// whether the file holds one).
bool TQBaseHeldKind(std::int32_t h1, std::int32_t h2, std::uint8_t kind);
bool TQBaseIsChanged(std::int32_t h1, std::int32_t h2);
// How many changes the working state has had since the open (an addition): every record written,
// created, deleted or given back by an undo or a dropped level, and every root set. A save leaves it.
std::uint64_t TQBaseRevision(std::int32_t h1, std::int32_t h2);
TOID GetGOLindex(std::int32_t h1, std::int32_t h2);
TOID GetProjectVerIndex(std::int32_t h1, std::int32_t h2);
TOID GetTQBPrjIndex(std::int32_t h1, std::int32_t h2);
std::int32_t NextTQBTempLevel(std::int32_t h1, std::int32_t h2);
std::int32_t SaveTQBTempLevel(std::int32_t h1, std::int32_t h2);
// restored (an addition): when given, receives every identifier the drop gave back its state.
std::int32_t DelTQBTempLevel(std::int32_t h1, std::int32_t h2, std::vector<TOID>* restored = nullptr);
void LockTQBase(std::int32_t h1, std::int32_t h2);
void UnLockTQBase(std::int32_t h1, std::int32_t h2);
std::uint32_t GetDelObjNumber(std::int32_t h1, std::int32_t h2);
std::uint32_t tqbFileDate(std::int32_t h1, std::int32_t h2);
void SetTQBaseMode(std::int32_t h1, std::int32_t h2, std::uint32_t mode, std::int32_t value);
std::int32_t tqbNextUndo(std::int32_t h1, std::int32_t h2, Owner owner);
// restored (an addition): when given, receives every identifier the step gave back its state.
void tqbExecUndo(std::int32_t h1, std::int32_t h2, Owner owner, std::vector<TOID>* restored = nullptr);
std::int32_t tqbCloseUndo(std::int32_t h1, std::int32_t h2, Owner owner);

// Extensions for new bases, which the original never creates through the kernel.
// An empty base whose named-root list (an empty 16-byte kind-7 header) already exists.
bool CreateTQBase(const std::string& path, bool codedStrings = false);
enum class RootIndex { Gol, ProjectVersion, Project };
bool SetTQBRootIndex(std::int32_t h1, std::int32_t h2, RootIndex which, TOID id);

// Extensions for the base copier, which rebuilds a base record by record under the same identifiers.
// Every identifier of the base in increasing order.
std::vector<TOID> ListTQBObjIds(std::int32_t h1, std::int32_t h2);
// Creates a record under the identifier given, as a change like any other. False (the base unchanged)
// for the null identifier, one with a zero low half (those name in-memory objects), one in use, and in
// read-only mode; later creations never give an identifier at or below it.
bool CreateTQBObjAt(std::int32_t h1, std::int32_t h2, TOID id, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                    std::uint32_t length);

}  // namespace tq::kernel
