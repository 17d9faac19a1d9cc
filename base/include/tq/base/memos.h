#pragma once
// Stored memos: text memos (kind 6), binary memos (kind 15) with their icon and polyline forms,
// named-root entries (kind 14) and the record of references into other bases (kind 19).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tq/base/containers.h>
#include <tq/base/small_blocks.h>
#include <tq/base/text_writer.h>  // InOutError
#include <tq/base/textops.h>
#include <tq/base/values.h>

namespace tq {

// Lines of text, stored joined by CR LF with one zero byte behind.
class d_SMemo : public pdf_d_Object {
  TQ_STORED_CLASS(d_SMemo)
 public:
  using pdf_d_Object::pdf_d_Object;

  // Every named object owns one as its comment: kept in the thread's small blocks.
  TQ_IN_SMALL_BLOCKS

  TtqStringList& Lines() { return lines_; }
  const TtqStringList& Lines() const { return lines_; }
  // Clears lines, then copies the lines of the memo stored at id (nothing when db is missing, the id
  // is null or nothing is found).
  static void ReadLines(d_Database* db, TOID id, TStrings& lines);

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  // A line holding a zero byte raises "#0 detected" and nothing is written.
  void Update() override;
  void Insert() override;
  // Deletes the record; the lines stay.
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }
  std::string AsText() override { return lines_.ToSetText(); }

 private:
  std::vector<std::uint8_t> Packed() const;
  TtqStringList lines_;
};

// Subtypes of binary memos: the memo record's last byte.
namespace memo_subtype {
inline constexpr std::uint8_t Data = 0;
inline constexpr std::uint8_t Polyline = 3;
inline constexpr std::uint8_t Icon = 4;
inline constexpr std::uint8_t TypeDef = 6;
}  // namespace memo_subtype

// Data bytes followed by one subtype byte.
class d_AMemo : public pdf_d_Object {
  TQ_STORED_CLASS(d_AMemo)
 public:
  using pdf_d_Object::pdf_d_Object;

  std::uint32_t GetSize() const { return static_cast<std::uint32_t>(buffer_.size() - 1); }
  const std::uint8_t* GetData() const { return buffer_.data(); }
  std::uint8_t* GetData() { return buffer_.data(); }
  // A new zero-filled buffer of n data bytes.
  void SetSize(std::uint32_t n);
  void SetData(const void* bytes, std::uint32_t n);
  std::vector<std::uint8_t> Data() const { return {buffer_.begin(), buffer_.end() - 1}; }
  // The data become the whole file (the subtype stays); raises InOutError when it cannot be read.
  void LoadFromFile(const std::string& path);
  // The file becomes the data bytes; raises InOutError when it cannot be written.
  void SaveToFile(const std::string& path) const;
  std::uint8_t Subtype = memo_subtype::Data;

  // Keeps the subtype.
  void Clear() override;
  void CopyTo(d_Object* target) override;
  // Error 76 for the null identifier outside auto-create mode.
  void Load() override;
  // Error 76 for the null identifier.
  void Update() override;
  void Insert() override;
  // Error 76 for the null identifier; the identifier becomes null.
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }

 private:
  std::vector<std::uint8_t> Packed() const;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1, 0);
};

// An icon file that does not have the ".ico" form.
class IconError : public Exception {
 public:
  using Exception::Exception;
};

// The bytes of an ".ico" file, kept verbatim, with the header checked and the first image's size.
struct IcoImage {
  std::vector<std::uint8_t> bytes;
  int count = 0;
  int width = 0;  // of the first image; 256 where the file says 0
  int height = 0;
  // Checks the header (reserved 0, type 1, at least one image, every image inside the file);
  // raises IconError otherwise.
  static IcoImage FromBytes(std::vector<std::uint8_t> bytes);
};

// A binary memo of subtype 4 holding an icon. Nothing passes through a temporary file.
class TtqbIcon : public d_AMemo {
  TQ_STORED_CLASS(TtqbIcon)
 public:
  explicit TtqbIcon(d_Database* db) : d_AMemo(db) { Subtype = memo_subtype::Icon; }

  const std::optional<IcoImage>& Icon() const { return icon_; }
  // Raises IconError for bytes that are no icon; the old icon stays then.
  void SetIcon(std::vector<std::uint8_t> bytes);
  // When the file exists and can be opened for exclusive reading, the icon is read from it (raising
  // IconError for a file that is no icon); otherwise nothing changes.
  void LoadIconFile(const std::string& path);

  void Clear() override;
  void CopyTo(d_Object* target) override;
  // Raises IconError when the stored data are not empty and no icon.
  void Load() override;
  void Update() override;
  void Insert() override;

 private:
  std::optional<IcoImage> icon_;
};

// A binary memo of subtype 3: points of int32 x and int32 y.
class TtqbPolyline : public d_AMemo {
  TQ_STORED_CLASS(TtqbPolyline)
 public:
  explicit TtqbPolyline(d_Database* db) : d_AMemo(db) { Subtype = memo_subtype::Polyline; }

  // A two-dimensional integer array [1..n, 1..2]: [i,1] = x and [i,2] = y of point i.
  Variant GetPoints() const;
  // Points 1 to the high bound of the first dimension from [i,1] and [i,2]; raises
  // VariantIndexError or VariantConversionError (keeping the old points) when they are missing or
  // no integers.
  void SetPoints(const Variant& points);
  std::vector<TPoint> Points() const;
  void SetPointList(const std::vector<TPoint>& points);
  int PointCount() const { return static_cast<int>(GetSize() / 8); }

  void Update() override;

 private:
  void SetRaw(const std::vector<TPoint>& points);
};

// A named-root entry: the name (a short string it owns) and the named identifier.
class TGO : public pdf_d_Object {
  TQ_STORED_CLASS(TGO)
 public:
  explicit TGO(d_Database* db);
  ~TGO() override;

  d_ChStr* Name() const { return name_; }
  TOID Named = NullOid;

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  // Deletes the name, then the entry.
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }
  std::uint32_t RecordSize() override { return 8; }

 private:
  std::vector<std::uint8_t> Packed() const;
  d_ChStr* name_ = nullptr;
};

// A reference to an object of another base: the stored record (use count, context, base name and
// query text) and the two fields filled when the reference is resolved.
class TtqbExtObj : public pdf_d_Object {
  TQ_STORED_CLASS(TtqbExtObj)
 public:
  using pdf_d_Object::pdf_d_Object;

  std::string BaseName;
  std::string Query;
  TOID Context = NullOid;
  std::int32_t UseCount = 0;
  // Not stored: the target in the other base, and that base.
  TOID Target = NullOid;
  d_Database* TargetBase = nullptr;

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  // Error 71 when the context names an object of another kind than 19.
  void Update() override;
  // Always a new record.
  void Insert() override;
  // Only while the use count is 0 or less.
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }

 private:
  std::vector<std::uint8_t> Packed() const;
};

}  // namespace tq
