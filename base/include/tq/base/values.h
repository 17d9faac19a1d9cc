#pragma once
// Stored scalar values: every scalar that a stored structure owns lives in a record of its own.
// Short strings (kind 3), dates (5), long strings (21), numbers (24, 25, 26, 30) and the transient
// array value. Each class loads, updates, inserts and deletes its record through the database with
// class index 0; numbers in records are little-endian. A record that is missing, short or damaged
// loads as a defined value (empty text, zero, the fields that could be read); it never brings in
// bytes that were not read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/object.h>
#include <tq/base/small_blocks.h>
#include <tq/base/variant.h>

namespace tq {

// The persistent object with a fixed record of its own kind (the parent of the values, memos and
// entries); its class index is 0.
class pdf_d_Object : public d_Object {
  TQ_STORED_CLASS(pdf_d_Object)
 public:
  using d_Object::d_Object;
  std::uint8_t ObjClassIndex() override { return 0; }
};

// A persistent scalar value: its value as a variant, and from one.
class d_Value : public pdf_d_Object {
  TQ_STORED_CLASS(d_Value)
 public:
  using pdf_d_Object::pdf_d_Object;
  virtual Variant GetVariant() { return {}; }
  virtual void SetVariant(const Variant& /*value*/) {}
  // The target's variant := this one's (a target that is no value is left alone).
  void CopyTo(d_Object* target) override;
  // The variant's text.
  std::string AsText() override { return GetVariant().AsString(); }
  // A value not stored (null identifier) compares its variant with another value's; otherwise, and
  // against an object that is no value, the identifiers decide (IsSame).
  bool IsEqual(d_Object* other) override;
};

// A short string of at most 255 bytes (cut at a UTF-8 boundary).
class d_ChStr : public d_Value {
  TQ_STORED_CLASS(d_ChStr)
 public:
  static constexpr std::size_t MaxLength = 255;
  using d_Value::d_Value;

  const std::string& Value() const { return value_; }
  void SetValue(std::string_view text);

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }
  std::string AsText() override { return "\"" + value_ + "\""; }
  Variant GetVariant() override { return Variant(value_); }
  void SetVariant(const Variant& value) override { SetValue(value.AsString()); }

 private:
  std::string value_;
};

// A date text "dd.mm.yyyy" of at most 10 bytes.
class d_Date : public d_Value {
  TQ_STORED_CLASS(d_Date)
 public:
  static constexpr std::size_t MaxLength = 10;
  using d_Value::d_Value;

  const std::string& Value() const { return value_; }
  void SetValue(std::string_view text);
  bool IsValid() const;
  // The date-time of the value; the empty value gives 0 (30.12.1899). Raises ConvertError.
  double AsDateTime() const;

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }
  std::string AsText() override { return IsValid() ? value_ : "?"; }
  Variant GetVariant() override { return Variant(value_); }
  void SetVariant(const Variant& value) override { SetValue(value.AsString()); }

 private:
  std::string value_;
};

// A long string of any length, stored with one zero byte behind it.
class d_String : public d_Value {
  TQ_STORED_CLASS(d_String)
 public:
  using d_Value::d_Value;

  // Every named object owns one as its name: kept in the thread's small blocks.
  TQ_IN_SMALL_BLOCKS

  const std::string& Value() const { return value_; }
  void SetValue(std::string_view text) { value_ = text; }
  // The text stored at id; "" when db is missing, id is null or nothing is found.
  static std::string ReadText(d_Database* db, TOID id);

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }
  std::string AsText() override { return "\"" + value_ + "\""; }
  Variant GetVariant() override { return Variant(value_); }
  void SetVariant(const Variant& value) override { value_ = value.AsString(); }

 private:
  std::string value_;
};

// The common parent of the numbers: a fixed record of RecordSize bytes.
class d_NumValue : public d_Value {
  TQ_STORED_CLASS(d_NumValue)
 public:
  using d_Value::d_Value;

  void Load() override;
  void Update() override;
  void Insert() override;
  // Deletes the record; the value stays.
  void Delete() override;
  std::uint8_t ObjClassIndex() override { return 0; }

 protected:
  // The value from the first RecordSize() bytes of a zero-filled buffer, and to it.
  virtual void Unpack(const std::uint8_t* bytes) = 0;
  virtual void Pack(std::uint8_t* bytes) const = 0;

 private:
  std::vector<std::uint8_t> Packed();
};

class d_Integer : public d_NumValue {
  TQ_STORED_CLASS(d_Integer)
 public:
  using d_NumValue::d_NumValue;
  std::int32_t Value = 0;

  void CopyTo(d_Object* target) override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint32_t RecordSize() override { return 4; }
  std::string AsText() override { return std::to_string(Value); }
  Variant GetVariant() override { return Variant(Value); }
  void SetVariant(const Variant& value) override { Value = value.AsInt32(); }

 protected:
  void Unpack(const std::uint8_t* bytes) override;
  void Pack(std::uint8_t* bytes) const override;
};

class d_Double : public d_NumValue {
  TQ_STORED_CLASS(d_Double)
 public:
  using d_NumValue::d_NumValue;
  double Value = 0.0;

  void CopyTo(d_Object* target) override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint32_t RecordSize() override { return 8; }
  std::string AsText() override;
  Variant GetVariant() override { return Variant(Value); }
  void SetVariant(const Variant& value) override { Value = value.AsDouble(); }

 protected:
  void Unpack(const std::uint8_t* bytes) override;
  void Pack(std::uint8_t* bytes) const override;
};

// A date-time: days since 30.12.1899, the time of day as the fraction.
class d_DateTime : public d_Double {
  TQ_STORED_CLASS(d_DateTime)
 public:
  using d_Double::d_Double;
  std::string AsText() override;
  Variant GetVariant() override { return Variant(DateTime{Value}); }
  void SetVariant(const Variant& value) override { Value = value.AsDateTime().value; }
};

class d_Boolean : public d_Value {
  TQ_STORED_CLASS(d_Boolean)
 public:
  using d_Value::d_Value;
  bool Value = false;

  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }
  std::uint32_t RecordSize() override { return 1; }
  std::string AsText() override { return Value ? "true" : "false"; }
  Variant GetVariant() override { return Variant(Value); }
  void SetVariant(const Variant& value) override { Value = value.AsBool(); }
};

class d_Int64 : public d_NumValue {
  TQ_STORED_CLASS(d_Int64)
 public:
  using d_NumValue::d_NumValue;
  std::int64_t Value = 0;

  void CopyTo(d_Object* target) override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint32_t RecordSize() override { return 8; }
  std::string AsText() override { return std::to_string(Value); }
  Variant GetVariant() override { return Variant(Value); }
  void SetVariant(const Variant& value) override { Value = value.AsInt64(); }

 protected:
  void Unpack(const std::uint8_t* bytes) override;
  void Pack(std::uint8_t* bytes) const override;
};

// A one-dimensional array of variants with low bound 0; never stored by itself.
class d_Array : public d_Value {
  TQ_STORED_CLASS(d_Array)
 public:
  using d_Value::d_Value;

  // The array read from the binary memo at memoId, its elements of the schema's attribute type code:
  // empty when the id is null or no binary memo is there.
  static Variant ReadFromMemo(d_Database* db, TOID memoId, int typeCode);
  // A new d_Array holding ReadFromMemo.
  static Owned<d_Array> CreateFromMemo(d_Database* db, TOID memoId, int typeCode);

  const Variant& Value() const { return value_; }
  void CopyTo(d_Object* target) override;
  // "[" the elements' texts separated by "," "]"; "[]" when empty.
  std::string AsText() override;
  Variant GetVariant() override { return value_; }
  // Raises tq::Exception "Invalid value for d_Array" (keeping the old value) unless the value is an
  // array of one dimension with low bound 0.
  void SetVariant(const Variant& value) override;

 private:
  Variant value_;
};

}  // namespace tq
