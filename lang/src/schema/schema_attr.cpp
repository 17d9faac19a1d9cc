// The attribute type codes and the fields of user-object records: widths, values, attribute objects.
#include <cstring>

#include <tq/base/coded_string.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/record_codec.h>
#include <tq/base/user_object.h>
#include <tq/lang/schema_model.h>

namespace tq {

namespace {

// One row per attribute type code. The position in the table is the code itself, so rows can't be
// reordered or removed. Kind 0 means that no object kind is tied to the code, and nullET that the
// code has no expression type.
struct CodeInfo {
  std::uint8_t width;  // 0xFF: code 11, maximum length + 1
  std::uint8_t kind;
  TExpType type;
};

// Codes 0 to 33; codes above take no bytes and stand for nothing.
constexpr CodeInfo kCodes[34] = {
    {0, 0, nullET},     {2, 24, shortET},     {1, 24, byteET},   {2, 24, integerET}, {4, 24, integerET},
    {1, 26, booleanET}, {0, 0, nullET},       {8, 25, doubleET}, {4, 0, nullET},     {4, 21, stringET},
    {1, 21, charET},    {0xFF, 21, stringET}, {11, 0, dateET},   {4, 0, nullET},     {4, 0, nullET},
    {4, 3, stringET},   {4, 5, dateET},       {4, 6, stringET},  {4, 0, drefET},     {4, 7, listET},
    {4, 9, nullET},     {4, 0, drefET},       {0, 0, nullET},    {0, 0, nullET},     {4, 25, doubleET},
    {8, 0, datetimeET}, {4, 15, nullET},      {4, 0, drefET},    {4, 24, nullET},    {4, 18, nullET},
    {0, 19, nullET},    {0, 29, nullET},      {0, 27, recordET}, {8, 24, nullET},
};

// Codes come from stored definitions and may exceed the table. The null result lets the three
// lookups below answer with width 0, kind 0 or nullET instead of reading past the end.
const CodeInfo* Info(std::uint8_t code) { return code < 34 ? &kCodes[code] : nullptr; }

// The stored object at id when the base holds one of that kind there.
template <class T>
Owned<T> StoredOfKind(d_Database* db, TOID id, std::uint8_t kind) {
  // The kind is asked for last, once a missing base and null or virtual ids are ruled out. The
  // mask drops the top bit of the kind byte, so an object with that bit set still matches.
  if (db == nullptr || OidIsNull(id) || OidIsVirtual(id) || (db->GetKind(id) & 0x7F) != kind) return nullptr;
  Owned<T> object = MakeOwned<T>(db);
  object->SetOid(id);
  object->Load();
  return object;
}

// Without a base, or in one without coded strings, the text passes through unchanged. Reading
// calls this with decode true, writing with false.
std::string CodeText(d_Database* db, const std::string& s, bool decode) {
  if (db == nullptr || !db->HasCodedStrings()) return s;
  return decode ? db->KeyWordCoder().Decode(s) : db->KeyWordCoder().Code(s);
}

// Cuts a text to at most n bytes without splitting a UTF-8 sequence.
std::string CutText(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  // s[end] is the first byte left out, and it exists because the text is longer than n. While it
  // is a continuation byte the cut moves back: for the bytes 61 C3 A9 and n = 2, s[2] is A9, so
  // end drops to 1 and only 61 is kept.
  std::size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string ShortStringIn(std::span<const std::uint8_t> field) {
  if (field.empty()) return {};
  // The first byte is a count, bounded by the bytes that follow it. In an 11-byte field a count of
  // 200 gives 10 characters.
  std::size_t n = std::min<std::size_t>(field[0], field.size() - 1);
  return std::string(reinterpret_cast<const char*>(field.data()) + 1, n);
}

}  // namespace

std::uint32_t AttrCodeWidth(std::uint8_t code, std::uint32_t maxLength) {
  const CodeInfo* info = Info(code);
  if (info == nullptr) return 0;
  // The extra byte holds the count, which can't exceed 255. A maximum length of 20 takes 21 bytes,
  // and one of 300 takes 256.
  if (info->width == 0xFF) return std::min<std::uint32_t>(maxLength, 255) + 1;
  return info->width;
}

std::uint8_t KindOfAttrCode(std::uint8_t code) {
  const CodeInfo* info = Info(code);
  return info != nullptr ? info->kind : 0;
}

TExpType ExpTypeOfAttrCode(std::uint8_t code) {
  const CodeInfo* info = Info(code);
  return info != nullptr ? info->type : nullET;
}

// Several codes share a kind, so this is not a full inverse of the table: kind 24 belongs to codes
// 1 to 4, 28 and 33, and 4 is the one chosen. Kinds without a case give code 0, which has no
// width.
std::uint8_t AttrCodeOfKind(std::uint8_t kind) {
  switch (kind) {
    case 3: return 15;
    case 5: return 16;
    case 6: return 17;
    case 7: return 19;
    case 9: return 20;
    case 15: return 26;
    case 18: return 29;
    case 21: return 9;
    case 24: return 4;
    case 25: return 7;
    case 26: return 5;
    case 27: return 32;
    case 29: return 31;
    default: return 0;
  }
}

// Makes an attribute that has no stored field definition, for value processors and structure
// classes. The code is set first because the expression type is looked up from it: kind 25 gives
// code 7, then doubleET. Name and Position are left to the caller.
std::unique_ptr<TtqbAttr> TtqbAttr::CreateForKind(TtqbProject* project, std::uint8_t cls, std::uint8_t kind) {
  auto attr = std::make_unique<TtqbAttr>(project);
  attr->ClassIndex = cls;
  attr->TypeCode = AttrCodeOfKind(kind);
  attr->ExpType = ExpTypeOfAttrCode(attr->TypeCode);
  attr->Element = d_Class(kind, cls);
  return attr;
}

std::optional<std::span<const std::uint8_t>> TtqbAttr::Field(std::span<const std::uint8_t> record) const {
  const std::uint32_t width = Width();
  // Offsets count from 1, so anything below 1 means that no place was assigned. With offset 5 and
  // width 4 the field is bytes 4 to 7, and a record shorter than 8 bytes yields nothing rather
  // than part of a field.
  if (width == 0 || Offset < 1) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(Offset - 1);
  if (start + width > record.size()) return std::nullopt;
  return record.subspan(start, width);
}

// On false the value is left untouched. Codes 18 to 21 deliver the stored object id as a signed
// number. Codes 28 and 33 are refused because their values may not fit in 32 bits, and ReadValue
// handles them itself.
bool TtqbAttr::ReadInt32(std::span<const std::uint8_t> record, std::int32_t& value) const {
  switch (TypeCode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 18:
    case 19:
    case 20:
    case 21: break;
    default: return false;
  }
  std::optional<std::span<const std::uint8_t>> field = Field(record);
  if (!field) return false;
  const std::uint8_t* p = field->data();
  switch (TypeCode) {
    case 1: value = GetLE<std::int16_t>(p); break;
    // Codes 2 and 3 are unsigned, so a byte of FF reads as 255 and not -1. Only code 1
    // sign-extends a narrow field.
    case 2: value = p[0]; break;
    case 3: value = GetLE<std::uint16_t>(p); break;
    default: value = GetLE<std::int32_t>(p); break;
  }
  return true;
}

bool TtqbAttr::ReadReal(std::span<const std::uint8_t> record, double& value) const {
  if (TypeCode != 7 && TypeCode != 24) return false;
  std::optional<std::span<const std::uint8_t>> field = Field(record);
  if (!field) return false;
  value = TypeCode == 7 ? GetLE<double>(field->data()) : static_cast<double>(GetLE<float>(field->data()));
  return true;
}

namespace {

// The text of a code-11 field: the count byte is trusted only as far as the field's maximum length.
std::string_view ShortTextIn(std::span<const std::uint8_t> field, std::uint32_t maxLength) {
  // When the maximum length is above 255 the field is only 256 bytes wide, and its own size is
  // then the tighter bound. The result is a view into the record, not a copy.
  field = field.first(std::min<std::size_t>(field.size(), maxLength + 1));
  if (field.empty()) return {};
  const std::size_t n = std::min<std::size_t>(field[0], field.size() - 1);
  return std::string_view(reinterpret_cast<const char*>(field.data()) + 1, n);
}

}  // namespace

// The text points into the record, or into hold when the base codes its strings. Both must
// therefore outlive the text. hold is written only in the second case.
bool TtqbAttr::ReadShortText(std::span<const std::uint8_t> record, std::string_view& text, std::string& hold) const {
  if (TypeCode != 11) return false;
  std::optional<std::span<const std::uint8_t>> field = Field(record);
  if (!field) return false;
  text = ShortTextIn(*field, MaxLength);
  d_Database* db = Project() != nullptr ? Project()->Database() : nullptr;
  if (db != nullptr && db->HasCodedStrings()) {
    hold = CodeText(db, std::string(text), true);
    text = hold;
  }
  return true;
}

Variant TtqbAttr::ReadValue(std::span<const std::uint8_t> record) const {
  // The two readers accept different codes, so at most one answers. If they refuse because the
  // field lies outside the record, the Field call below fails as well and the result is an empty
  // Variant.
  if (std::int32_t i = 0; ReadInt32(record, i)) return Variant(i);
  if (double d = 0; ReadReal(record, d)) return Variant(d);
  std::optional<std::span<const std::uint8_t>> field = Field(record);
  if (!field) return {};
  const std::uint8_t* p = field->data();
  d_Database* db = Project() != nullptr ? Project()->Database() : nullptr;
  switch (TypeCode) {
    case 5: return Variant(p[0] != 0);
    case 8:
    case 9:
      // From here on, codes whose field holds an object id read the value from the stored object.
      // A null or virtual id, or an object of another kind, gives an empty Variant and not an
      // error.
      if (auto s = StoredOfKind<d_String>(db, GetLE<std::uint32_t>(p), kinds::LongString)) return Variant(s->Value());
      return {};
    case 10: return Variant(std::string(1, static_cast<char>(p[0])));
    case 11: {
      std::string hold;
      std::string_view text;
      ReadShortText(record, text, hold);
      // The copy is needed because the view may point into hold, which ends with this block.
      return Variant(std::string(text));
    }
    case 12: return Variant(ShortStringIn(*field));
    case 15:
      if (auto s = StoredOfKind<d_ChStr>(db, GetLE<std::uint32_t>(p), kinds::ShortString)) return Variant(s->Value());
      return {};
    case 16:
      if (auto s = StoredOfKind<d_Date>(db, GetLE<std::uint32_t>(p), kinds::Date)) return Variant(s->Value());
      return {};
    case 17:
      if (auto m = StoredOfKind<d_SMemo>(db, GetLE<std::uint32_t>(p), kinds::TextMemo)) {
        std::string text;
        // Each line gets its line end, the last one too: the lines a and b become "a\r\nb\r\n".
        for (const std::string& line : m->Lines()) text += line + "\r\n";
        return Variant(text);
      }
      return {};
    case 25: return Variant(DateTime{GetLE<double>(p)});
    case 26:
      if (auto m = StoredOfKind<d_AMemo>(db, GetLE<std::uint32_t>(p), kinds::BinaryMemo)) {
        // A memo of another subtype gives an empty string, while a memo that is not there gives an
        // empty Variant. Callers can tell the two apart.
        if (m->Subtype != memo_subtype::Data) return Variant(std::string());
        std::vector<std::uint8_t> data = m->Data();
        std::size_t n = 0;
        while (n < data.size() && data[n] != 0) ++n;
        return Variant(std::string(reinterpret_cast<const char*>(data.data()), n));
      }
      return {};
    // Widened from an unsigned number, so 4294967295 stays positive.
    case 28: return Variant(std::int64_t{GetLE<std::uint32_t>(p)});
    case 33: return Variant(GetLE<std::int64_t>(p));
    default: return {};
  }
}

void TtqbAttr::WriteValue(std::span<std::uint8_t> record, const Variant& value) const {
  std::optional<std::span<const std::uint8_t>> found = Field(record);
  if (!found) return;
  // Field gives a read-only view. Its distance from the start of the record is applied to the
  // writable span, so the bounds check above holds for the writes too.
  std::uint8_t* p = record.data() + (found->data() - record.data());
  const std::size_t width = found->size();
  d_Database* db = Project() != nullptr ? Project()->Database() : nullptr;
  switch (TypeCode) {
    case 1: PutLE<std::int16_t>(p, static_cast<std::int16_t>(value.AsInt32())); return;
    // Values are narrowed without a range check: 70000 is stored here as 4464.
    case 3: PutLE<std::uint16_t>(p, static_cast<std::uint16_t>(value.AsInt32())); return;
    case 2: p[0] = static_cast<std::uint8_t>(value.AsInt32()); return;
    case 10: {
      std::string s = value.AsString();
      p[0] = s.empty() ? 0 : static_cast<std::uint8_t>(s[0]);
      return;
    }
    case 4:
    case 18:
    case 21: PutLE<std::int32_t>(p, value.AsInt32()); return;
    case 28: PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(value.AsInt64())); return;
    case 5: p[0] = value.AsBool() ? 1 : 0; return;
    case 7: PutLE<double>(p, value.AsDouble()); return;
    case 24: PutLE<float>(p, static_cast<float>(value.AsDouble())); return;
    case 33: PutLE<std::int64_t>(p, value.AsInt64()); return;
    case 11: {
      // A longer text is cut to the field's maximum length: the next attribute is never touched.
      std::string s = CodeText(db, CutText(value.AsString(), width - 1), false);
      // Clearing the whole field keeps the tail of a longer old text from staying in the record
      // behind the new one.
      std::memset(p, 0, width);
      p[0] = static_cast<std::uint8_t>(s.size());
      std::memcpy(p + 1, s.data(), s.size());
      return;
    }
    case 9:
    case 15:
    case 16: {
      TOID id = GetLE<std::uint32_t>(p);
      const std::uint8_t kind = TypeCode == 9 ? kinds::LongString : TypeCode == 15 ? kinds::ShortString : kinds::Date;
      // The value goes into the object the record already points to, and the record bytes stay as
      // they are. Where there is no such object, none is created and the value is dropped.
      if (db == nullptr || OidIsNull(id) || OidIsVirtual(id) || (db->GetKind(id) & 0x7F) != kind) return;
      Owned<d_Object> object = Own(db->LoadObject(id));
      if (auto* v = dynamic_cast<d_Value*>(object.get())) {
        v->SetVariant(value);
        v->Update();
      }
      return;
    }
    default: return;
  }
}

// The caller takes over the object returned. It is either newly made from the field's value or the
// stored object itself, depending on the code. Without a base, or for a code with no case below,
// the result is null.
d_Object* TtqbAttr::BuildObject(std::span<const std::uint8_t> record) const {
  d_Database* db = Project() != nullptr ? Project()->Database() : nullptr;
  if (db == nullptr) return nullptr;
  std::optional<std::span<const std::uint8_t>> field = Field(record);
  const Variant value = ReadValue(record);
  // The id is meaningful only for codes whose field holds one. For the 8-byte codes it is merely
  // the first half of a number, and their cases don't use it.
  const TOID id = field && field->size() >= 4 ? GetLE<std::uint32_t>(field->data()) : NullOid;
  auto loaded = [&](TOID at) -> d_Object* { return OidIsNull(at) ? nullptr : db->LoadObject(at); };
  switch (TypeCode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 28: {
      auto o = MakeOwned<d_Integer>(db);
      o->Value = static_cast<std::int32_t>(value.IsEmpty() ? 0 : value.AsInt64());
      return o.release();
    }
    case 5: {
      auto o = MakeOwned<d_Boolean>(db);
      o->Value = value.AsBool();
      return o.release();
    }
    case 7:
    case 24: {
      auto o = MakeOwned<d_Double>(db);
      o->Value = value.AsDouble();
      return o.release();
    }
    // Codes 8 and 9 read the same text but differ here: 8 yields a new string object holding a
    // copy, 9 the stored object itself, so changes to the latter concern the stored string.
    case 8:
    case 10:
    case 11: {
      auto o = MakeOwned<d_String>(db);
      o->SetValue(value.AsString());
      return o.release();
    }
    case 12: {
      auto o = MakeOwned<d_Date>(db);
      o->SetValue(value.AsString());
      return o.release();
    }
    case 13: {
      if (auto m = StoredOfKind<d_SMemo>(db, id, kinds::TextMemo)) return m.release();
      return MakeOwned<d_SMemo>(db).release();
    }
    case 14: {
      // An unassigned or virtual id, or a memo that gives no array, falls through to a new empty
      // array. Code 13 does the same with an empty memo, so neither case returns null.
      if (OidIsAssigned(id) && !OidIsVirtual(id))
        if (auto a = d_Array::CreateFromMemo(db, id, ArrayCode)) return a.release();
      return MakeOwned<d_Array>(db).release();
    }
    case 9:
    case 15:
    case 16:
    case 17:
    case 19:
    case 26:
    case 29: {
      // The object stored there, when it is of the kind the code stands for.
      if (OidIsVirtual(id) || (db->GetKind(id) & 0x7F) != KindOfAttrCode(TypeCode)) return nullptr;
      return loaded(id);
    }
    // The reference object is made even for a null id, so callers test IsNull on it and not just
    // the pointer. The target type comes from the schema and not from the object referred to.
    case 18:
    case 21:
    case 27: {
      auto r = MakeOwned<d_Ref>(db);
      r->InitTarget(id);
      r->SetTargetType(Element.Kind(), Element.ClassIndex());
      return r.release();
    }
    case 20: {
      auto u = MakeOwned<s_user_d_Object>(db);
      // The type is set before loading. With an unassigned id the object is returned typed but not
      // loaded.
      u->SetType(Element.Kind(), Element.ClassIndex());
      u->SetOid(id);
      if (OidIsAssigned(id)) u->Load();
      return u.release();
    }
    case 25: {
      auto o = MakeOwned<d_DateTime>(db);
      o->Value = value.IsEmpty() ? 0.0 : value.AsDateTime().value;
      return o.release();
    }
    case 33: {
      auto o = MakeOwned<d_Int64>(db);
      o->Value = value.IsEmpty() ? 0 : value.AsInt64();
      return o.release();
    }
    default: return nullptr;
  }
}

// --- Tagged text -------------------------------------------------------------------------------------

void TtqbProjectElement::WriteComment(TTextWriter& writer, const std::string& comment) {
  if (comment.empty()) return;
  writer.WriteLn("<comment>");
  writer.Indent();
  writer.WriteLn(comment);
  writer.Unindent();
  writer.WriteLn("</comment>");
}

void TtqbAttr::WriteTagged(TTextWriter& writer) {
  writer.WriteLn("<Attr name=\"" + Name + "\">");
  writer.Indent();
  WriteComment(writer, Comment);
  if (Secret) writer.WriteLn("<secret/>");
  writer.WriteLn("<type>");
  writer.Indent();
  writer.Unindent();
  writer.WriteLn("</type>");
  writer.Unindent();
  writer.WriteLn("</Attr>");
}

void TtqbClass::WriteTagged(TTextWriter& writer) {
  // The tag stays open on this line so that the superclass can be added before the closing
  // bracket. SuperIndex 0 means that the class has none.
  writer.Write("<d_class name=\"" + Name + "\"");
  if (SuperIndex > 0 && Project() != nullptr)
    if (TtqbClass* super = Project()->Class(SuperIndex)) writer.Write(" super=\"" + super->Name + "\"");
  writer.WriteLn(">");
  writer.Indent();
  WriteComment(writer, Comment);
  // Slot 0 is an empty placeholder and must not be dereferenced. The list includes inherited
  // attributes, so these are written again for each subclass.
  for (std::size_t i = 1; i < Attrs.size(); ++i) Attrs[i]->WriteTagged(writer);
  writer.Unindent();
  writer.WriteLn("</d_class>");
}

}  // namespace tq
