#pragma once
// Record helpers shared by the stored value classes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tq/base/coded_string.h>
#include <tq/base/database.h>
#include <tq/base/object.h>
#include <tq/base/record_ahead.h>
#include <tq/base/record_codec.h>

namespace tq::values_detail {

// The object's database; raises tqb_Error 69 when the object has none (an object whose base went
// away must not be dereferenced).
inline d_Database& DbOf(const d_Object* o) { return o->Db(); }

// The first step of every Load: true when there is nothing to read (a null identifier: inserted in
// auto-create mode, left alone otherwise).
inline bool NullLoad(d_Object* o) {
  if (OidIsAssigned(o->Oid())) return false;
  if (DbOf(o).AutoCreate()) o->Insert();
  return true;
}

// Where a record read whole goes: a short one stays in head, a longer one in spill.
struct WholeRecord {
  static constexpr std::uint32_t kShort = 256;
  std::uint8_t head[kShort];
  std::vector<std::uint8_t> spill;
};

// The whole record (at most maxLength bytes): bytes only the kernel gave, in where's head or spill
// or, read ahead, where records_ahead holds them (to be read before anything else is read ahead);
// nullopt when the record does not read (missing, of another kind). Most records are short: read
// with their descriptor in one call; a longer one is read again whole, its length known. One that
// does not read as this kind is read the usual way (which fails as it always did).
inline std::optional<std::span<const std::uint8_t>> ReadWholeInto(d_Object* o, std::uint8_t kind,
                                                                  std::uint32_t maxLength, WholeRecord& where) {
  d_Database& db = DbOf(o);
  // Read ahead by the object that owns this one, and taken here.
  d_Database::RecordDescr descr;
  if (const std::uint8_t* held = records_ahead::Take(db, o->Oid(), kind, descr))
    return std::span<const std::uint8_t>(held, std::min({descr.size, maxLength, WholeRecord::kShort}));
  if (db.ReadRecordWithDescr(o->Oid(), descr, where.head, WholeRecord::kShort) && descr.kind == kind) {
    const std::uint32_t n = std::min(descr.size, maxLength);
    if (n <= WholeRecord::kShort) return std::span<const std::uint8_t>(where.head, n);
    where.spill.assign(n, 0);
    if (db.ReadRecord(o, o->Oid(), kind, 0, where.spill.data(), n)) return std::span<const std::uint8_t>(where.spill);
  }
  std::uint32_t n = db.GetRecordLength(o->Oid());
  if (n > maxLength) n = maxLength;
  where.spill.assign(n, 0);
  std::uint8_t dummy = 0;
  if (!db.ReadRecord(o, o->Oid(), kind, 0, n ? where.spill.data() : &dummy, n)) return std::nullopt;
  return std::span<const std::uint8_t>(where.spill);
}

// The same in a buffer of its own.
inline std::optional<std::vector<std::uint8_t>> ReadWhole(
    d_Object* o, std::uint8_t kind, std::uint32_t maxLength = std::numeric_limits<std::uint32_t>::max()) {
  WholeRecord where;
  const std::optional<std::span<const std::uint8_t>> read = ReadWholeInto(o, kind, maxLength, where);
  if (!read) return std::nullopt;
  if (read->data() == where.spill.data()) return std::move(where.spill);
  return std::vector<std::uint8_t>(read->begin(), read->end());
}

// Creates the record and takes its identifier.
inline void CreateAndTake(d_Object* o, std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
  std::uint8_t dummy = 0;
  o->SetOid(DbOf(o).CreateOwnRecord(o, o->Oid(), bytes.empty() ? &dummy : bytes.data(), kind, 0,
                                    static_cast<std::uint32_t>(bytes.size())));
}

inline void Rewrite(d_Object* o, std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
  std::uint8_t dummy = 0;
  DbOf(o).WriteRecord(o, o->Oid(), kind, 0, static_cast<std::uint32_t>(bytes.size()),
                      bytes.empty() ? &dummy : bytes.data());
}

// The Update of a value that owns its record: nothing while it has no identifier, else the record
// rewritten with pack()'s bytes (not computed when there is nothing to write).
template <typename Pack>
void UpdateOwnRecord(d_Object* o, std::uint8_t kind, Pack pack) {
  if (OidIsNull(o->Oid())) return;
  Rewrite(o, kind, pack());
}

// The Insert of a value that owns its record: in auto-create mode one that has an identifier is
// updated instead; otherwise a new record of pack()'s bytes.
template <typename Pack>
void InsertOwnRecord(d_Object* o, std::uint8_t kind, Pack pack) {
  if (OidIsAssigned(o->Oid()) && DbOf(o).AutoCreate()) {
    o->Update();
    return;
  }
  CreateAndTake(o, kind, pack());
}

// Texts of coded bases.
inline std::string Code(d_Database& db, const std::string& s) {
  return db.HasCodedStrings() ? db.KeyWordCoder().Code(s) : s;
}
inline std::string Decode(d_Database& db, const std::string& s) {
  return db.HasCodedStrings() ? db.KeyWordCoder().Decode(s) : s;
}
inline void CodeBytes(d_Database& db, std::vector<std::uint8_t>& b, bool decode) {
  if (!db.HasCodedStrings()) return;
  if (decode)
    db.KeyWordCoder().DecodeInPlace(std::span<std::uint8_t>(b));
  else
    db.KeyWordCoder().CodeInPlace(std::span<std::uint8_t>(b));
}

// Short-string records: a count byte, then the characters (the callers cut the text to 255).
inline std::vector<std::uint8_t> ShortRecord(const std::string& text) {
  return RecordWriter(text.size() + 1).ShortString(text).Take();
}
// The characters of the n bytes read of one (n > 0): the count byte never reaches past them.
inline std::string ShortRecordText(const std::uint8_t* b, std::size_t n) {
  RecordReader r(b, n);
  std::size_t count = r.U8();
  std::span<const std::uint8_t> chars = r.Bytes(std::min(count, r.remaining()));
  return std::string(chars.begin(), chars.end());
}

}  // namespace tq::values_detail
