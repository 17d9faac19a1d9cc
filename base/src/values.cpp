/*
 * Moves simple values between memory and their database records: short and long strings, dates,
 * numbers and booleans. Loading first lets NullLoad deal with a null identifier, then reads the
 * bytes and turns them into the value; Update and Insert pack the value and leave the writing to
 * UpdateOwnRecord and InsertOwnRecord. Short strings and dates share one set of helpers, while
 * numbers share d_NumValue and add only their own Pack and Unpack. Arrays take another way: their
 * elements are decoded from a binary memo into a Variant.
 */
#include <tq/base/values.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include <tq/base/dates.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/record_codec.h>
#include <tq/base/text.h>

#include "value_records.h"

namespace tq {

using namespace values_detail;

TQ_DEFINE_ABSTRACT_CLASS(pdf_d_Object, d_Object, 0)
TQ_DEFINE_ABSTRACT_CLASS(d_Value, pdf_d_Object, 0)
TQ_DEFINE_KIND_CLASS(d_ChStr, d_Value, kinds::ShortString)
TQ_DEFINE_KIND_CLASS(d_Date, d_Value, kinds::Date)
TQ_DEFINE_KIND_CLASS(d_String, d_Value, kinds::LongString)
TQ_DEFINE_ABSTRACT_CLASS(d_NumValue, d_Value, 0)
TQ_DEFINE_KIND_CLASS(d_Integer, d_NumValue, kinds::Integer)
TQ_DEFINE_KIND_CLASS(d_Double, d_NumValue, kinds::Double)
TQ_DEFINE_STORED_CLASS(d_DateTime, d_Double, 0)
TQ_DEFINE_KIND_CLASS(d_Boolean, d_Value, kinds::Boolean)
TQ_DEFINE_KIND_CLASS(d_Int64, d_NumValue, kinds::Int64)
TQ_DEFINE_STORED_CLASS(d_Array, d_Value, 0)

// ---------------------------------------------------------------------------------------------
// d_Value

void d_Value::CopyTo(d_Object* target) {
  // Goes through a Variant, so source and target may be different value classes. A target that is
  // no d_Value is left alone without an error.
  if (auto* value = dynamic_cast<d_Value*>(target)) value->SetVariant(GetVariant());
}

// An object without an identifier has no record to be recognised by, so its content is compared.
// With an identifier, or against something that is no d_Value, IsSame decides.
bool d_Value::IsEqual(d_Object* other) {
  if (OidIsNull(Oid()))
    if (auto* value = dynamic_cast<d_Value*>(other)) return GetVariant() == value->GetVariant();
  return IsSame(other);
}

namespace {

// Short strings (kinds 3 and 5): a count byte, then the characters.
std::string LoadShort(d_Object* o, std::uint8_t kind, std::size_t maxLength) {
  // Must live as long as buf, whose span may point into its head or spill.
  WholeRecord where;
  // 256 is the longest such record: the count byte and 255 characters. A record that does not read
  // gives an empty text.
  auto buf = ReadWholeInto(o, kind, 256, where);
  if (!buf || buf->empty()) return {};
  // Decoded before it is cut, because CutUtf8 has to see the real characters and not the coded
  // bytes.
  return std::string(CutUtf8(Decode(DbOf(o), ShortRecordText(buf->data(), buf->size())), maxLength));
}

// The reverse order of LoadShort: the plain text is cut first, then coded, then given its count
// byte.
std::vector<std::uint8_t> PackShort(d_Object* o, const std::string& value, std::size_t maxLength) {
  return ShortRecord(Code(DbOf(o), std::string(CutUtf8(value, maxLength))));
}

void UpdateShort(d_Object* o, std::uint8_t kind, const std::string& value, std::size_t maxLength) {
  UpdateOwnRecord(o, kind, [&] { return PackShort(o, value, maxLength); });
}

void InsertShort(d_Object* o, std::uint8_t kind, const std::string& value, std::size_t maxLength) {
  InsertOwnRecord(o, kind, [&] { return PackShort(o, value, maxLength); });
}

// Long strings: the text with one zero byte behind.
std::vector<std::uint8_t> PackLong(d_Object* o, const std::string& value) {
  std::string t = Code(DbOf(o), value);
  std::vector<std::uint8_t> b(t.begin(), t.end());
  // Added after coding, so the end mark stays a plain zero in a coded base too. An empty text
  // still makes a record of one byte.
  b.push_back(0);
  return b;
}

}  // namespace

// --- d_ChStr ---------------------------------------------------------------------------------------

void d_ChStr::SetValue(std::string_view text) { value_ = CutUtf8(text, MaxLength); }
void d_ChStr::Clear() {
  d_Value::Clear();
  value_.clear();
}
// Narrower than d_Value::CopyTo: only a d_ChStr, or a class derived from it, receives the text;
// for others nothing happens.
void d_ChStr::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_ChStr*>(target)) t->value_ = value_;
}
void d_ChStr::Load() {
  // With a null identifier value_ is kept: in auto-create mode NullLoad has just inserted it as a
  // new record.
  if (NullLoad(this)) return;
  value_ = LoadShort(this, kinds::ShortString, MaxLength);
}
void d_ChStr::Update() { UpdateShort(this, kinds::ShortString, value_, MaxLength); }
void d_ChStr::Insert() { InsertShort(this, kinds::ShortString, value_, MaxLength); }
void d_ChStr::Delete() {
  // The text is gone even if deleting the record raises.
  value_.clear();
  DbOf(this).DeleteRecord(this, Oid(), kinds::ShortString, 0);
}

// --- d_Date ----------------------------------------------------------------------------------------

void d_Date::SetValue(std::string_view text) { value_ = CutUtf8(text, MaxLength); }
// SetValue accepts any text, so this is where a date is checked; ParseDate answers -1 for a text
// that is no date.
bool d_Date::IsValid() const { return ParseDate(value_) != -1; }
double d_Date::AsDateTime() const { return ShortStrToDate(value_); }
void d_Date::Clear() {
  d_Value::Clear();
  value_.clear();
}
void d_Date::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_Date*>(target)) t->value_ = value_;
}
void d_Date::Load() {
  if (NullLoad(this)) return;
  // The record has the layout of a short string; the kind is what tells the two apart.
  value_ = LoadShort(this, kinds::Date, MaxLength);
}
void d_Date::Update() { UpdateShort(this, kinds::Date, value_, MaxLength); }
void d_Date::Insert() { InsertShort(this, kinds::Date, value_, MaxLength); }
void d_Date::Delete() {
  value_.clear();
  DbOf(this).DeleteRecord(this, Oid(), kinds::Date, 0);
}

// --- d_String --------------------------------------------------------------------------------------

std::string d_String::ReadText(d_Database* db, TOID id) {
  // A null identifier is answered before any object exists. Passed on to Load, it would insert an
  // empty record in auto-create mode.
  if (db == nullptr || OidIsNull(id)) return {};
  Owned<d_String> s = MakeOwned<d_String>(db);
  s->SetOid(id);
  s->Load();
  return s->value_;
}
void d_String::Clear() {
  d_Value::Clear();
  value_.clear();
}
void d_String::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_String*>(target)) t->value_ = value_;
}
void d_String::Load() {
  if (NullLoad(this)) return;
  WholeRecord where;
  auto buf = ReadWholeInto(this, kinds::LongString, std::numeric_limits<std::uint32_t>::max(), where);
  // A record that does not read clears the text, so the value of an earlier load does not linger.
  if (!buf) {
    value_.clear();
    return;
  }
  // Up to the first zero byte; a record without one ends where the record ends.
  const char* chars = reinterpret_cast<const char*>(buf->data());
  // Built and moved in rather than assigned: a name fits the string's own buffer, and building one
  // there costs less than the general replace an assignment goes through.
  value_ = std::string(chars, std::find(chars, chars + buf->size(), '\0'));
  d_Database& db = DbOf(this);
  // Decoded only after the cut at the zero byte, matching PackLong, which adds that byte behind
  // the coded text.
  if (db.HasCodedStrings()) db.KeyWordCoder().DecodeInPlace(std::span<char>(value_));
}
void d_String::Update() {
  UpdateOwnRecord(this, kinds::LongString, [&] { return PackLong(this, value_); });
}
void d_String::Insert() {
  InsertOwnRecord(this, kinds::LongString, [&] { return PackLong(this, value_); });
}
void d_String::Delete() {
  value_.clear();
  DbOf(this).DeleteRecord(this, Oid(), kinds::LongString, 0);
}

// --- Numbers ---------------------------------------------------------------------------------------

void d_NumValue::Load() {
  // The shared path of the numeric classes: ObjKind and RecordSize say what to read, and the
  // class's Unpack interprets it.
  if (NullLoad(this)) return;
  // Eight bytes hold the widest number here; a class with a larger RecordSize would need a larger
  // buffer.
  std::uint8_t b[8] = {};
  // A short record leaves the rest of the zero-filled buffer as it is.
  DbOf(this).ReadRecord(this, Oid(), ObjKind(), 0, b, RecordSize());
  Unpack(b);
}
// The buffer is exactly RecordSize() long, so a Pack must not write more than that: four bytes for
// d_Integer, eight for d_Double and d_Int64.
std::vector<std::uint8_t> d_NumValue::Packed() {
  std::vector<std::uint8_t> b(RecordSize());
  Pack(b.data());
  return b;
}
void d_NumValue::Update() {
  UpdateOwnRecord(this, ObjKind(), [&] { return Packed(); });
}
void d_NumValue::Insert() {
  InsertOwnRecord(this, ObjKind(), [&] { return Packed(); });
}
// Value keeps its number, whereas the string classes clear their text on Delete.
void d_NumValue::Delete() { DbOf(this).DeleteRecord(this, Oid(), ObjKind(), 0); }

void d_Integer::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_Integer*>(target)) t->Value = Value;
}
void d_Integer::Unpack(const std::uint8_t* b) { Value = GetLE<std::int32_t>(b); }
// Least significant byte first, whatever the machine: 258 is stored as 02 01 00 00.
void d_Integer::Pack(std::uint8_t* b) const { PutLE<std::int32_t>(b, Value); }

void d_Double::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_Double*>(target)) t->Value = Value;
}
std::string d_Double::AsText() {
  char buf[40];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 2.0 as 2. The
  // longest result, such as -1.23456789012345e-308, has 22 characters and fits well within buf.
  std::snprintf(buf, sizeof buf, "%.15g", Value);
  return buf;
}
void d_Double::Unpack(const std::uint8_t* b) { Value = GetLE<double>(b); }
void d_Double::Pack(std::uint8_t* b) const { PutLE<double>(b, Value); }

// The number is stored and loaded as d_Double does it; what changes here is the text form.
std::string d_DateTime::AsText() { return DateTimeToText(Value); }

void d_Int64::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_Int64*>(target)) t->Value = Value;
}
void d_Int64::Unpack(const std::uint8_t* b) { Value = GetLE<std::int64_t>(b); }
void d_Int64::Pack(std::uint8_t* b) const { PutLE<std::int64_t>(b, Value); }

void d_Boolean::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_Boolean*>(target)) t->Value = Value;
}
void d_Boolean::Load() {
  if (NullLoad(this)) return;
  // Starts at zero, so a read that delivers no byte gives false. Any other byte than zero counts
  // as true, though only 0 and 1 are written.
  std::uint8_t b = 0;
  DbOf(this).ReadRecord(this, Oid(), kinds::Boolean, 0, &b, 1);
  Value = b != 0;
}
void d_Boolean::Update() {
  // Round brackets matter: they make one byte with this value, while braces would make a list of
  // two bytes.
  UpdateOwnRecord(this, kinds::Boolean, [&] { return std::vector<std::uint8_t>(1, Value ? 1 : 0); });
}
void d_Boolean::Insert() {
  InsertOwnRecord(this, kinds::Boolean, [&] { return std::vector<std::uint8_t>(1, Value ? 1 : 0); });
}
void d_Boolean::Delete() { DbOf(this).DeleteRecord(this, Oid(), kinds::Boolean, 0); }

// --- d_Array ---------------------------------------------------------------------------------------

namespace {

// These widths must agree with what ReadElement reads for the same code, since ReadFromMemo steps
// through the memo by them. The default of 1 also keeps its division from dividing by zero.
int ElementWidth(int code) {
  switch (code) {
    case 1:
    case 3: return 2;
    case 4:
    case 24:
    case 28: return 4;
    case 7:
    case 33: return 8;
    default: return 1;
  }
}

// Small integers are widened to 32 bits and float to double. A code not listed gives an empty
// Variant, so with a width of 1 the array gets one empty element for each byte.
Variant ReadElement(const std::uint8_t* p, int code) {
  switch (code) {
    case 1: return Variant(static_cast<std::int32_t>(GetLE<std::int16_t>(p)));
    case 2:
    case 10: return Variant(static_cast<std::int32_t>(p[0]));
    case 3: return Variant(static_cast<std::int32_t>(GetLE<std::uint16_t>(p)));
    case 4: return Variant(GetLE<std::int32_t>(p));
    case 5: return Variant(p[0] != 0);
    case 7: return Variant(GetLE<double>(p));
    case 24: return Variant(static_cast<double>(GetLE<float>(p)));
    // Widened to 64 bits because values above 2147483647 do not fit a signed 32-bit number.
    case 28: return Variant(static_cast<std::int64_t>(GetLE<std::uint32_t>(p)));
    case 33: return Variant(GetLE<std::int64_t>(p));
    default: return Variant();
  }
}

// Calls itself for nested arrays, giving text such as "[1,[2,3]]". Elements are neither quoted nor
// escaped, so a comma inside a text looks like a separator.
std::string ElementText(const Variant& v) {
  if (!v.IsArray()) return v.AsString();
  std::string r = "[";
  const auto& items = v.AsArray().Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) r += ',';
    r += ElementText(items[i]);
  }
  return r + "]";
}

}  // namespace

// An empty Variant, which is not an array, means there was no memo to read: no database, a null
// identifier or a record of another kind. An empty memo gives an array without elements.
Variant d_Array::ReadFromMemo(d_Database* db, TOID memoId, int typeCode) {
  if (db == nullptr || OidIsNull(memoId)) return {};
  std::uint8_t kind = db->GetKind(memoId);
  if (kind != kinds::BinaryMemo && kind != kinds::BinaryMemoOld) return {};
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
  memo->SetOid(memoId);
  memo->Load();
  const int width = ElementWidth(typeCode);
  // Whole elements only: 10 bytes at width 4 make 2 elements, and the last 2 bytes are ignored.
  const std::size_t count = memo->GetSize() / static_cast<std::size_t>(width);
  std::vector<Variant> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items.push_back(ReadElement(memo->GetData() + i * width, typeCode));
  return Variant(VariantArray::OfValues(std::move(items)));
}

Owned<d_Array> d_Array::CreateFromMemo(d_Database* db, TOID memoId, int typeCode) {
  Owned<d_Array> a = MakeOwned<d_Array>(db);
  // Set directly, past the check in SetVariant, so value_ may be no array when the memo could not
  // be read. An object is returned even then.
  a->value_ = ReadFromMemo(db, memoId, typeCode);
  return a;
}

void d_Array::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<d_Array*>(target)) t->value_ = value_;
}

std::string d_Array::AsText() {
  // A value that was never set or read looks the same as an empty array.
  if (!value_.IsArray()) return "[]";
  return ElementText(value_);
}

void d_Array::SetVariant(const Variant& value) {
  // Accepts only one-dimensional arrays indexed from 0. The check comes before the assignment, so
  // a rejected value leaves the old one in place.
  if (!value.IsArray() || value.AsArray().Dimensions() != 1 || value.AsArray().Low(1) != 0)
    throw Exception("Invalid value for d_Array");
  value_ = value;
}

}  // namespace tq
