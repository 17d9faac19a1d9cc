/*
 * Stores memos of two kinds, lines of text and plain bytes, with icons and polylines built on the
 * byte memo. On the way out Packed turns the members into record bytes and codes them; Load reads
 * the whole record and decodes it. A byte memo's buffer holds the data followed by one subtype
 * byte, so even an empty memo has a buffer of length 1. Icons and polylines set Subtype and then
 * hand over to d_AMemo, which copies it into that last byte just before writing.
 */
#include <tq/base/memos.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include <boost/container/small_vector.hpp>

#include <tq/base/files.h>
#include <tq/base/kinds.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/text_writer.h>

#include "value_records.h"

namespace tq {

using namespace values_detail;

TQ_DEFINE_KIND_CLASS(d_SMemo, pdf_d_Object, kinds::TextMemo)
TQ_DEFINE_KIND_CLASS(d_AMemo, pdf_d_Object, kinds::BinaryMemo)
TQ_DEFINE_STORED_CLASS(TtqbIcon, d_AMemo, 0)
TQ_DEFINE_STORED_CLASS(TtqbPolyline, d_AMemo, 0)

// --- d_SMemo ---------------------------------------------------------------------------------------

void d_SMemo::ReadLines(d_Database* db, TOID id, TStrings& lines) {
  // Cleared first, so that a null id or one of another kind gives no lines instead of the caller's
  // old ones.
  lines.clear();
  if (db == nullptr || OidIsNull(id)) return;
  if (db->GetKind(id) != kinds::TextMemo) return;
  Owned<d_SMemo> m = MakeOwned<d_SMemo>(db);
  m->SetOid(id);
  m->Load();
  lines.assign(m->lines_.begin(), m->lines_.end());
}

void d_SMemo::Clear() {
  pdf_d_Object::Clear();
  lines_.clear();
}

void d_SMemo::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_SMemo*>(target)) t->lines_ = lines_;
}

void d_SMemo::Load() {
  if (NullLoad(this)) return;
  // Emptied before the read, so a record that yields nothing leaves an empty memo and not the
  // former lines.
  lines_.clear();
  WholeRecord where;
  auto buf = ReadWholeInto(this, kinds::TextMemo, std::numeric_limits<std::uint32_t>::max(), where);
  if (!buf || buf->empty()) return;
  d_Database& db = DbOf(this);
  if (!db.HasCodedStrings()) {
    BufferToStrings(buf->data(), buf->size(), lines_);
    return;
  }
  // Decoded in a buffer of its own, on the stack for a memo as short as most are.
  boost::container::small_vector<std::uint8_t, WholeRecord::kShort> decoded(buf->begin(), buf->end());
  db.KeyWordCoder().DecodeInPlace(std::span<std::uint8_t>(decoded.data(), decoded.size()));
  BufferToStrings(decoded.data(), decoded.size(), lines_);
}

std::vector<std::uint8_t> d_SMemo::Packed() const {
  std::vector<std::uint8_t> b = StringsToBuffer(lines_);  // raises "#0 detected"
  CodeBytes(DbOf(this), b, false);
  return b;
}

void d_SMemo::Update() {
  UpdateOwnRecord(this, kinds::TextMemo, [&] { return Packed(); });
}

void d_SMemo::Insert() {
  InsertOwnRecord(this, kinds::TextMemo, [&] { return Packed(); });
}

void d_SMemo::Delete() {
  // A text memo without an id is skipped silently, whereas d_AMemo::Delete raises an error.
  if (OidIsAssigned(Oid())) DbOf(this).DeleteRecord(this, Oid(), kinds::TextMemo, 0);
}

// --- d_AMemo ---------------------------------------------------------------------------------------

void d_AMemo::SetSize(std::uint32_t n) { buffer_.assign(static_cast<std::size_t>(n) + 1, 0); }

// The bytes must not lie in this memo's own buffer, which SetSize overwrites before the copy.
// Three bytes give a buffer of four; the last stays 0 until Update or Insert puts the subtype
// there.
void d_AMemo::SetData(const void* bytes, std::uint32_t n) {
  SetSize(n);
  if (n) std::memcpy(buffer_.data(), bytes, n);
}

void d_AMemo::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InOutError("I/O error " + std::to_string(errno) + " reading " + path);
  // Read into a separate vector, so that a failure leaves the present buffer untouched.
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw InOutError("I/O error reading " + path);
  // The file holds data only; the subtype byte is added here and left out again by SaveToFile.
  data.push_back(Subtype);
  buffer_ = std::move(data);
}

void d_AMemo::SaveToFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw InOutError("I/O error " + std::to_string(errno) + " writing " + path);
  out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size() - 1));
  // Closed by hand so that the last buffered bytes are written before the check below; the
  // destructor would hide a failure.
  out.close();
  if (!out) throw InOutError("I/O error writing " + path);
}

void d_AMemo::Clear() {
  pdf_d_Object::Clear();
  buffer_.assign(1, 0);
}

void d_AMemo::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_AMemo*>(target)) {
    t->buffer_ = buffer_;
    t->Subtype = Subtype;
  }
}

void d_AMemo::Load() {
  if (OidIsNull(Oid())) {
    // With AutoCreate on, loading a memo that has no id stores its present content as a new
    // record.
    if (DbOf(this).AutoCreate()) {
      Insert();
      return;
    }
    DbOf(this).RaiseError(tqberr::MemoNoOid);
  }
  auto buf = ReadWhole(this, kinds::BinaryMemo);
  if (!buf || buf->empty()) {
    // Nothing could be read: no data, the subtype as it was.
    buffer_.assign(1, Subtype);
    return;
  }
  // The subtype byte was coded along with the data, so it can be read from the end only after
  // decoding.
  CodeBytes(DbOf(this), *buf, true);
  buffer_ = std::move(*buf);
  Subtype = buffer_.back();
}

std::vector<std::uint8_t> d_AMemo::Packed() const {
  std::vector<std::uint8_t> b = buffer_;  // the buffer itself stays plain
  CodeBytes(DbOf(this), b, false);
  return b;
}

void d_AMemo::Update() {
  // Has to precede Packed, which copies the buffer: with three data bytes the subtype goes to
  // index 3.
  buffer_.back() = Subtype;
  if (OidIsNull(Oid())) DbOf(this).RaiseError(tqberr::MemoNoOid);
  Rewrite(this, kinds::BinaryMemo, Packed());
}

void d_AMemo::Insert() {
  buffer_.back() = Subtype;
  InsertOwnRecord(this, kinds::BinaryMemo, [&] { return Packed(); });
}

void d_AMemo::Delete() {
  if (OidIsNull(Oid())) DbOf(this).RaiseError(tqberr::MemoNoOid);
  DbOf(this).DeleteRecord(this, Oid(), kinds::BinaryMemo, 0);
  // Given up only after the deletion, which needs it. A later Update then raises for the missing
  // id.
  SetOid(NullOid);
}

// --- Icons -----------------------------------------------------------------------------------------

IcoImage IcoImage::FromBytes(std::vector<std::uint8_t> bytes) {
  // ICONDIR: reserved (0), type (1 = icon), count; then one 16-byte ICONDIRENTRY per image with its
  // size at offset 8 and its offset in the file at 12.
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(GetLE<std::uint16_t>(bytes.data() + at)); };
  // The length test stands first because the u16 reads touch the first six bytes.
  if (bytes.size() < 6 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) throw IconError("Invalid icon file");
  const std::size_t count = u16(4);
  // The whole directory must fit: two images need 6 + 32 = 38 bytes.
  if (6 + 16 * count > bytes.size()) throw IconError("Invalid icon file");
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + 6 + 16 * i;
    // Held in 64 bits so that offset + size cannot wrap: in 32 bits 0xFFFFFFFF + 2 would give 1
    // and pass the bounds test.
    std::uint64_t size = GetLE<std::uint32_t>(e + 8), offset = GetLE<std::uint32_t>(e + 12);
    if (size == 0 || offset < 6 + 16 * count || offset + size > bytes.size()) throw IconError("Invalid icon file");
  }
  IcoImage ico;
  ico.count = static_cast<int>(count);
  // Width and height come from the first directory entry only. A byte cannot hold 256, so the
  // format writes it as 0.
  ico.width = bytes[6] == 0 ? 256 : bytes[6];
  ico.height = bytes[7] == 0 ? 256 : bytes[7];
  ico.bytes = std::move(bytes);
  return ico;
}

// Bytes that do not parse raise IconError before the assignment, and the old icon stays. The memo
// buffer is not touched until Update or Insert copies the icon into it.
void TtqbIcon::SetIcon(std::vector<std::uint8_t> bytes) { icon_ = IcoImage::FromBytes(std::move(bytes)); }

void TtqbIcon::LoadIconFile(const std::string& path) {
  // A file that fails this test or cannot be opened leaves the icon unchanged without an error; a
  // file that is read but is no valid icon raises IconError.
  if (!FileIsFree(path)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SetIcon(std::move(bytes));
}

void TtqbIcon::Clear() {
  icon_.reset();
  d_AMemo::Clear();
}

void TtqbIcon::CopyTo(d_Object* target) {
  d_AMemo::CopyTo(target);
  if (auto* t = dynamic_cast<TtqbIcon*>(target)) t->icon_ = icon_;
}

void TtqbIcon::Load() {
  // Handled before the base Load, because a record just created has nothing to be read back and
  // parsed.
  if (OidIsNull(Oid()) && DbOf(this).AutoCreate()) {
    Insert();
    return;
  }
  d_AMemo::Load();
  // FromBytes refuses empty data, so a memo without data simply means no icon.
  if (GetSize() == 0) {
    icon_.reset();
    return;
  }
  // The memo data are the ".ico" bytes: the icon is read from memory, no file in between.
  icon_ = IcoImage::FromBytes(Data());
}

void TtqbIcon::Update() {
  Subtype = memo_subtype::Icon;
  // SetData clears the subtype byte as well, which does no harm as d_AMemo writes it afterwards.
  // Without an icon the buffer goes out as it is.
  if (icon_) SetData(icon_->bytes.data(), static_cast<std::uint32_t>(icon_->bytes.size()));
  // An icon without an id is inserted, where d_AMemo::Update would raise.
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  d_AMemo::Update();
}

void TtqbIcon::Insert() {
  Subtype = memo_subtype::Icon;
  if (icon_) SetData(icon_->bytes.data(), static_cast<std::uint32_t>(icon_->bytes.size()));
  d_AMemo::Insert();
}

// --- Polylines -------------------------------------------------------------------------------------

std::vector<TPoint> TtqbPolyline::Points() const {
  // Each point takes 8 bytes, X then Y, so 20 bytes give two points.
  std::vector<TPoint> r(GetSize() / 8);  // a remainder is ignored
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i].X = GetLE<std::int32_t>(GetData() + 8 * i);
    r[i].Y = GetLE<std::int32_t>(GetData() + 8 * i + 4);
  }
  return r;
}

Variant TtqbPolyline::GetPoints() const {
  std::vector<TPoint> pts = Points();
  // Rows run from 1 to the number of points; column 1 is X and column 2 is Y.
  VariantArray a({{1, static_cast<int>(pts.size())}, {1, 2}});
  for (std::size_t i = 0; i < pts.size(); ++i) {
    a.at(static_cast<int>(i) + 1, 1) = pts[i].X;
    a.at(static_cast<int>(i) + 1, 2) = pts[i].Y;
  }
  return Variant(std::move(a));
}

void TtqbPolyline::SetRaw(const std::vector<TPoint>& points) {
  // The second point fills bytes 8 to 15. SetSize adds the subtype byte behind the last point, and
  // Points drops it through GetSize.
  SetSize(static_cast<std::uint32_t>(points.size() * 8));
  for (std::size_t i = 0; i < points.size(); ++i) {
    PutLE<std::int32_t>(GetData() + 8 * i, points[i].X);
    PutLE<std::int32_t>(GetData() + 8 * i + 4, points[i].Y);
  }
}

void TtqbPolyline::SetPoints(const Variant& points) {
  // All rows are converted before SetRaw, so a cell that raises leaves the memo's points as they
  // were.
  const VariantArray& a = points.AsArray();
  const int high = a.High(1);
  std::vector<TPoint> pts;
  // Rows 1 to the high bound; a row 0 is not read.
  for (int i = 1; i <= high; ++i) pts.push_back({a.at(i, 1).AsInt32(), a.at(i, 2).AsInt32()});
  Subtype = memo_subtype::Polyline;
  SetRaw(pts);
}

void TtqbPolyline::SetPointList(const std::vector<TPoint>& points) {
  Subtype = memo_subtype::Polyline;
  SetRaw(points);
}

void TtqbPolyline::Update() {
  // Set again because Load takes Subtype from the record and CopyTo from another memo.
  Subtype = memo_subtype::Polyline;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  d_AMemo::Update();
}

}  // namespace tq
