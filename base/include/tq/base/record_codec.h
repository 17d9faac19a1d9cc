#pragma once
// The one encoding of stored records: packed little-endian fields, no alignment and no padding,
// whatever the host. Every stored class writes its record with RecordWriter and reads it with
// RecordReader; fixed layouts that patch a field in place use PutLE/GetLE.
//
// The reader is bounds-checked and sticky: a read past the end gives zero (or an empty string),
// marks the reader failed and stays failed, so a caller reads every field and checks ok() once.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tq/base/oid.h>

namespace tq {

namespace record_detail {
// The unsigned integer of T's width that carries its bytes.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                   std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
}  // namespace record_detail

// Writes v at p as sizeof(T) little-endian bytes (integers of any width, float, double; bool as one
// byte 0 or 1).
template <typename T>
inline void PutLE(std::uint8_t* p, T v) {
  static_assert(std::is_arithmetic_v<T>);
  using U = record_detail::Bits<T>;
  U u;
  if constexpr (std::is_same_v<T, bool>)
    u = v ? 1 : 0;
  else
    u = std::bit_cast<U>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Writes a short string as a field of 1 + capacity bytes at p: a count byte, the characters, zeros to
// fill. A longer text is cut to capacity (capacity is at most 255).
inline void PutShortString(std::uint8_t* p, std::string_view s, std::size_t capacity) {
  if (capacity > 255) capacity = 255;
  const std::size_t n = s.size() < capacity ? s.size() : capacity;
  p[0] = static_cast<std::uint8_t>(n);
  if (n != 0) std::memcpy(p + 1, s.data(), n);
  std::memset(p + 1 + n, 0, capacity - n);
}

// Reads a T from sizeof(T) little-endian bytes at p.
template <typename T>
inline T GetLE(const std::uint8_t* p) {
  static_assert(std::is_arithmetic_v<T>);
  using U = record_detail::Bits<T>;
  U u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | static_cast<U>(U(p[i]) << (8 * i)));
  if constexpr (std::is_same_v<T, bool>)
    return u != 0;
  else
    return std::bit_cast<T>(u);
}

class RecordWriter {
 public:
  RecordWriter() = default;
  explicit RecordWriter(std::size_t reserve) { bytes_.reserve(reserve); }

  RecordWriter& U8(std::uint8_t v) { return Put(v); }
  RecordWriter& I8(std::int8_t v) { return Put(v); }
  RecordWriter& U16(std::uint16_t v) { return Put(v); }
  RecordWriter& I16(std::int16_t v) { return Put(v); }
  RecordWriter& U32(std::uint32_t v) { return Put(v); }
  RecordWriter& I32(std::int32_t v) { return Put(v); }
  RecordWriter& U64(std::uint64_t v) { return Put(v); }
  RecordWriter& I64(std::int64_t v) { return Put(v); }
  RecordWriter& F64(double v) { return Put(v); }
  RecordWriter& Bool(bool v) { return Put(static_cast<std::uint8_t>(v ? 1 : 0)); }
  RecordWriter& Oid(TOID v) { return Put(static_cast<std::uint32_t>(v)); }
  // A kind code or class index: one byte.
  RecordWriter& Kind(std::uint8_t v) { return Put(v); }

  RecordWriter& Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  RecordWriter& Bytes(std::span<const std::uint8_t> b) { return Bytes(b.data(), b.size()); }
  RecordWriter& Zeros(std::size_t n) {
    bytes_.resize(bytes_.size() + n, 0);
    return *this;
  }
  // A short string in a field of 1 + capacity bytes: a count byte, the characters, zeros to fill.
  // A longer text is cut to capacity (capacity is at most 255).
  RecordWriter& ShortString(std::string_view s, std::size_t capacity) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 1 + (capacity > 255 ? 255 : capacity));
    PutShortString(bytes_.data() + at, s, capacity);
    return *this;
  }
  // A short string taking only its own length: a count byte and at most 255 characters.
  RecordWriter& ShortString(std::string_view s) {
    std::size_t n = s.size() < 255 ? s.size() : 255;
    U8(static_cast<std::uint8_t>(n));
    return Bytes(s.data(), n);
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }
  // Overwrites a field already written at offset (a count known only at the end).
  template <typename T>
  void PatchAt(std::size_t offset, T v) {
    if (offset + sizeof(T) <= bytes_.size()) PutLE<T>(bytes_.data() + offset, v);
  }

 private:
  template <typename T>
  RecordWriter& Put(T v) {
    std::size_t at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    PutLE<T>(bytes_.data() + at, v);
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// RecordWriter's encoding written straight into a caller's buffer of the record's size, for records
// packed so often that a vector grown field by field would cost more than the fields.
class RecordPacker {
 public:
  explicit RecordPacker(void* buffer) : p_(static_cast<std::uint8_t*>(buffer)) {}

  template <typename T>
  RecordPacker& Put(T v) {
    PutLE<T>(p_, v);
    p_ += sizeof(T);
    return *this;
  }
  RecordPacker& Oid(TOID v) { return Put(static_cast<std::uint32_t>(v)); }
  RecordPacker& ShortString(std::string_view s, std::size_t capacity) {
    PutShortString(p_, s, capacity);
    p_ += 1 + (capacity > 255 ? 255 : capacity);
    return *this;
  }

 private:
  std::uint8_t* p_;
};

class RecordReader {
 public:
  RecordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit RecordReader(std::span<const std::uint8_t> b) : data_(b.data()), size_(b.size()) {}
  explicit RecordReader(const std::vector<std::uint8_t>& b) : data_(b.data()), size_(b.size()) {}

  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::int8_t I8() { return Get<std::int8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::int16_t I16() { return Get<std::int16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::int32_t I32() { return Get<std::int32_t>(); }
  std::uint64_t U64() { return Get<std::uint64_t>(); }
  std::int64_t I64() { return Get<std::int64_t>(); }
  double F64() { return Get<double>(); }
  bool Bool() { return Get<std::uint8_t>() != 0; }
  TOID Oid() { return static_cast<TOID>(Get<std::uint32_t>()); }
  std::uint8_t Kind() { return Get<std::uint8_t>(); }

  // Copies n bytes to out; a short record fills out with zeros and fails the reader.
  void Bytes(void* out, std::size_t n) {
    if (!Have(n)) {
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
  }
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    if (!Have(n)) return {};
    std::span<const std::uint8_t> s(data_ + pos_, n);
    pos_ += n;
    return s;
  }
  void Skip(std::size_t n) {
    if (Have(n)) pos_ += n;
  }
  // A short string in a field of 1 + capacity bytes; a count byte over capacity is cut to it.
  std::string ShortString(std::size_t capacity) { return std::string(ShortStringView(capacity)); }
  // The same, viewing the record's bytes (valid while they are).
  std::string_view ShortStringView(std::size_t capacity) {
    if (capacity > 255) capacity = 255;
    if (!Have(1 + capacity)) return {};
    std::size_t n = data_[pos_];
    if (n > capacity) n = capacity;
    const std::string_view s(reinterpret_cast<const char*>(data_ + pos_ + 1), n);
    pos_ += 1 + capacity;
    return s;
  }
  // A short string of its own length: a count byte and that many characters.
  std::string ShortString() {
    if (!Have(1)) return {};
    std::size_t n = data_[pos_];
    if (!Have(1 + n)) return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_ + 1), n);
    pos_ += 1 + n;
    return s;
  }

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }
  // Moves to an absolute offset; past the end fails the reader.
  void Seek(std::size_t offset) {
    if (offset > size_)
      ok_ = false;
    else
      pos_ = offset;
  }

 private:
  bool Have(std::size_t n) {
    if (ok_ && n <= size_ - pos_) return true;
    ok_ = false;
    return false;
  }
  template <typename T>
  T Get() {
    if (!Have(sizeof(T))) return T{};
    T v = GetLE<T>(data_ + pos_);
    pos_ += sizeof(T);
    return v;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace tq
