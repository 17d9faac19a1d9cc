// The name context of an SQL condition: the attributes of one class read from the current object's
// record, and the three query functions SIZE, LIKE and D_ADDR.
#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/record_codec.h>
#include <tq/base/text.h>
#include <tq/lang/expression.h>
#include <tq/lang/pdf.h>
#include <tq/lang/sql_processor.h>
#include <tq/lang/value.h>
#include <tq/lang/varref.h>

#include "query_steps.h"
#include "variant_value.h"

namespace tq {

namespace {

// A name of the context: the attribute it stands for.
class TsqlAttrName : public d_Object {
  TQ_STORED_CLASS(TsqlAttrName)

 public:
  // The attribute is borrowed: it belongs to the class layout, and this object neither copies nor
  // frees it.
  TsqlAttrName(d_Database* db, TtqbAttr* a) : d_Object(db), attr(a) {}
  TtqbAttr* attr;

 protected:
  ~TsqlAttrName() override = default;
};

// A query function of the context: 1 SIZE, 2 LIKE, 3 D_ADDR.
class TsqlFunction : public d_Object {
 public:
  // Codes start at 1 so that FunctionOf can return 0 for an object that is no function.
  TsqlFunction(d_Database* db, int c) : d_Object(db), code(c) {}
  int code;

 protected:
  ~TsqlFunction() override = default;
};

TQ_DEFINE_ABSTRACT_CLASS(TsqlAttrName, d_Object, 0)

constexpr const char* kFunctionNames[] = {"SIZE", "LIKE", "D_ADDR"};

// The integer a value holds, when it holds one.
std::optional<std::int64_t> IntegerOf(const TtqValue& value) {
  // A real, a string or a Boolean yields nothing, so D_ADDR has no value for such an argument
  // instead of converting it.
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        // C++ counts bool as an integral type, so it has to be excluded by name.
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return static_cast<std::int64_t>(v);
        return std::nullopt;
      },
      value.Value());
}

// The stored expression at id, or none.
Owned<TExpression> StoredExpression(d_Database* db, TOID id) {
  // The kind is checked before loading, so an identifier that leads to some other kind of object
  // ends as "none" and is not loaded.
  if (db == nullptr || OidIsNull(id) || db->GetKind(id) != kinds::Expression) return nullptr;
  Owned<d_Object> loaded = db->LoadOwned(id);
  // The type is tested while loaded still owns the object: on a mismatch it is released here, and
  // only a proven expression is handed over below.
  if (dynamic_cast<TExpression*>(loaded.get()) == nullptr) return nullptr;
  return Owned<TExpression>(static_cast<TExpression*>(loaded.release()));
}

}  // namespace

TsqlAttrProcessor::TsqlAttrProcessor(d_Database* db, TtqbClass* cls) : class_(cls) {
  SetDatabase(db);
  // The buffer gets the class's full record size once. Without a class it stays empty, and
  // SetBasicObject then reads nothing.
  if (class_ != nullptr) record_.assign(class_->RecordSize, 0);
  // Call nodes count their function: the functions are counted objects, freed with the context.
  for (int i = 0; i < 3; ++i) {
    // Function i gets code i + 1, the position of its name in kFunctionNames plus one; GetCodeName
    // and FindFunction rely on this match.
    functions_[i] = MakeOwned<TsqlFunction>(db, i + 1);
    functions_[i]->SetShared(true);
  }
}

TsqlAttrProcessor::~TsqlAttrProcessor() = default;

// Gives one name object per attribute, made on first use and kept in names_, so repeated mentions
// of an attribute in a condition share the same object. The context owns it; callers get a plain
// pointer that must not outlive the context.
d_Object* TsqlAttrProcessor::NameObject(TtqbAttr* attr) {
  if (attr == nullptr) return nullptr;
  for (auto& [a, o] : names_)
    if (a == attr) return o.get();
  names_.emplace_back(attr, MakeOwned<TsqlAttrName>(Database(), attr));
  names_.back().second->SetShared(true);
  return names_.back().second.get();
}

// Null means the object is not an attribute name of this kind; GetVarType and GetValue then pass
// it on to TVarProcessor.
TtqbAttr* TsqlAttrProcessor::AttrOf(d_Object* object) const {
  auto* n = ClassCast<TsqlAttrName>(object);
  return n != nullptr ? n->attr : nullptr;
}

int TsqlAttrProcessor::FunctionOf(d_Object* object) const {
  auto* f = dynamic_cast<TsqlFunction*>(object);
  return f != nullptr ? f->code : 0;
}

// Names known to TVarProcessor are looked up first, so they hide an attribute of the same name.
d_Object* TsqlAttrProcessor::FindName(const std::string& name) {
  if (d_Object* local = TVarProcessor::FindName(name)) return local;
  return class_ != nullptr ? NameObject(class_->FindAttr(name)) : nullptr;
}

// For most codes the type follows from the attribute alone. Code 29 takes it from the expression
// stored in the current object, so it may differ between elements and is nullET while no object is
// set.
TExpType TsqlAttrProcessor::GetVarType(d_Object* object) {
  TtqbAttr* attr = AttrOf(object);
  if (attr == nullptr) return TVarProcessor::GetVarType(object);
  switch (attr->TypeCode) {
    case 29: {
      if (current_ == nullptr) return nullET;
      Owned<TExpression> e = StoredExpression(Database(), GetLE<std::uint32_t>(record_.data() + attr->Offset - 1));
      return e ? e->GetExpType() : nullET;
    }
    case 1: return shortET;
    case 2: return byteET;
    case 3:
    case 4: return integerET;
    case 5: return booleanET;
    case 7:
    case 24: return doubleET;
    case 9:
    case 11:
    case 15:
    case 17: return stringET;
    case 10: return charET;
    case 16: return dateET;
    case 18:
    case 21:
    case 27: return drefET;
    case 19: return listET;
    default: return nullET;
  }
}

std::string TsqlAttrProcessor::GetCodeName(d_Object* object) {
  if (TtqbAttr* attr = AttrOf(object)) return attr->Name;
  if (int f = FunctionOf(object)) return kFunctionNames[f - 1];
  return "?";
}

// Reads the object's record into record_ and then hands over to SetBasicRead, which judges the
// bytes by the kind and size just read. Passing null unbinds the context.
void TsqlAttrProcessor::SetBasicObject(d_Object* object) {
  d_Database::RecordDescr descr;
  if (object != nullptr && Database() != nullptr && !record_.empty() && OidIsAssigned(object->Oid()))
    Database()->ReadRecordWithDescr(object->Oid(), descr, record_.data(), static_cast<std::uint32_t>(record_.size()));
  SetBasicRead(object, descr.kind, descr.size);
}

// The second half of SetBasicObject, called directly by a caller that has already read the record
// into the context's buffer, as the filtering walk does. The buffer must hold this object's bytes
// before the call, since nothing is read here.
void TsqlAttrProcessor::SetBasicRead(d_Object* object, std::uint8_t kind, std::uint32_t size) {
  TVarProcessor::SetBasicObject(object);
  current_ = object;
  // Only a user object's record is read by the attributes.
  if (object == nullptr || kind != kinds::UserObject) {
    std::fill(record_.begin(), record_.end(), std::uint8_t{0});
    return;
  }
  // A record shorter than the class's (a damaged base) would read its missing fields as zero and
  // could match: the element raises the schema-record error instead.
  if (size < record_.size()) {
    // With a 16-byte buffer and a 10-byte record, bytes 10 to 15 still come from the previous
    // element; they are cleared before the error is raised.
    std::fill(record_.begin() + size, record_.end(), std::uint8_t{0});
    Database()->RaiseErrorAt(tqberr::SchemaRecord, object->Oid());
  }
}

ValuePtr TsqlAttrProcessor::GetValue(d_Object* object) {
  TtqbAttr* attr = AttrOf(object);
  if (attr == nullptr) return TVarProcessor::GetValue(object);
  if (current_ == nullptr) return nullptr;
  // Offsets count from 1. In a 10-byte record a 4-byte field at offset 7 fits (6 + 4 = 10), while
  // one at offset 8 does not. The sum is made in 64 bits so that a huge offset cannot wrap round.
  const auto wholeField = [&](std::uint32_t width) {
    return attr->Offset >= 1 && static_cast<std::uint64_t>(attr->Offset) - 1 + width <= record_.size();
  };
  // A field outside the record reads as the null identifier, which the memo and expression cases
  // treat as no value.
  const auto idAt = [&]() -> TOID {
    return wholeField(4) ? GetLE<std::uint32_t>(record_.data() + attr->Offset - 1) : NullOid;
  };
  switch (attr->TypeCode) {
    case 17: {
      // The lines of the memo, each followed by "?".
      TOID id = idAt();
      if (OidIsNull(id) || Database()->GetKind(id) != kinds::TextMemo) return nullptr;
      Owned<d_SMemo> memo = MakeOwned<d_SMemo>(Database());
      memo->SetOid(id);
      memo->Load();
      std::string text;
      for (const std::string& line : memo->Lines()) text += line + "?";
      return std::make_unique<TtqValue>(TValueVariant(text));
    }
    case 18:
    case 19:
    case 20:
    case 21:
    case 27:
      // Tested apart from idAt so that a field outside the record gives no value, while a null
      // identifier really stored there gives a reference value that holds it.
      if (!wholeField(4)) return nullptr;
      return std::make_unique<TtqDRefValue>(idAt());
    case 28:
      if (!wholeField(4)) return nullptr;
      return std::make_unique<TtqValue>(TValueVariant(GetLE<std::int32_t>(record_.data() + attr->Offset - 1)));
    case 29: {
      Owned<TExpression> e = StoredExpression(Database(), idAt());
      return e ? e->Evaluate() : nullptr;
    }
    case 12:
    case 25:
    case 32: return nullptr;
    // Code 29 was handled above, so GetVarType answers here from the code alone and loads no
    // expression.
    default: return ValueOfVariant(attr->ReadValue(record_), GetVarType(object));
  }
}

// Accepts either of two type codes; a caller interested in one passes it twice. Null also when no
// object is current, so callers need no test of their own.
TtqbAttr* TsqlAttrProcessor::PlainAttr(d_Object* object, std::uint8_t code, std::uint8_t other) const {
  TtqbAttr* attr = AttrOf(object);
  if (attr == nullptr || current_ == nullptr || (attr->TypeCode != code && attr->TypeCode != other)) return nullptr;
  return attr;
}

bool TsqlAttrProcessor::GetIntValue(d_Object* object, std::int32_t& value) {
  // Codes 3 and 4 are integer values of a 32-bit integer (GetValue's default branch).
  TtqbAttr* attr = PlainAttr(object, 3, 4);
  return attr != nullptr && attr->ReadInt32(record_, value);
}

bool TsqlAttrProcessor::GetRealValue(d_Object* object, double& value) {
  TtqbAttr* attr = PlainAttr(object, 7, 24);
  return attr != nullptr && attr->ReadReal(record_, value);
}

// Delivers the number without boxing it. On false, out is left untouched: the attribute has
// another code, its field could not be read, or no object is current.
bool TsqlAttrProcessor::GetNumber(d_Object* object, TEvalValue& out) {
  TtqbAttr* attr = AttrOf(object);
  if (attr == nullptr || current_ == nullptr) return false;
  switch (attr->TypeCode) {
    case 3:
    case 4:
      if (std::int32_t k = 0; attr->ReadInt32(record_, k)) {
        out.SetInt(k);
        return true;
      }
      return false;
    case 7:
    case 24:
      if (double d = 0; attr->ReadReal(record_, d)) {
        out.SetReal(d);
        return true;
      }
      return false;
    default: return false;
  }
}

d_Object* TsqlAttrProcessor::FindFunction(const std::string& name) {
  // The table is in upper case, so "size" and "Size" both find SIZE.
  const std::string upper = AsciiUpper(name);
  for (int i = 0; i < 3; ++i)
    if (upper == kFunctionNames[i]) return functions_[i].get();
  return nullptr;
}

TExpType TsqlAttrProcessor::GetFunctionType(d_Object* function) {
  switch (FunctionOf(function)) {
    case 1: return integerET;
    case 2: return booleanET;
    case 3: return integerET;
    default: return nullET;
  }
}

// The number of parameters for each function must agree with the argument counts that EvalFunction
// accepts.
TFormalParamList TsqlAttrProcessor::GetFormalParams(d_Object* function) {
  TFormalParamList params;
  switch (FunctionOf(function)) {
    case 1: params.push_back(TFormalParam::CreateForType(listET)); break;
    case 2:
      params.push_back(TFormalParam::CreateForType(stringET));
      params.push_back(TFormalParam::CreateForType(stringET));
      break;
    case 3:
      params.push_back(TFormalParam::CreateForType(integerET));
      params.push_back(TFormalParam::CreateForType(integerET));
      break;
    default: break;
  }
  return params;
}

// True means out has been set, possibly to no value; false means this path does not apply and out
// is unchanged. Only LIKE with two arguments is handled.
bool TsqlAttrProcessor::EvalFunctionInto(d_Object* function, const TArgList& args, TEvalValue& out) {
  if (FunctionOf(function) != 2 || args.size() != 2 || args[0] == nullptr || args[1] == nullptr) return false;
  // LIKE, evaluated as EvalFunction does (the text, then the pattern), without a value on the heap;
  // a short text attribute is read where the record holds it.
  auto* ref = ClassCast<TVarRef>(args[0]);
  TtqbAttr* attr = ref != nullptr ? PlainAttr(ref->Target(), 11, 11) : nullptr;
  std::string holdText, holdPattern;
  std::string_view text;
  TEvalValue a, b;
  // The text may be a view into record_ or holdText, so holdText is declared outside and lives
  // until the match is done. If the direct read fails, the argument is evaluated in the ordinary
  // way.
  const bool inRecord = attr != nullptr && attr->ReadShortText(record_, text, holdText);
  if (!inRecord) args[0]->EvaluateInto(a);
  args[1]->EvaluateInto(b);
  // A missing text or pattern gives no value, not false, as in QueryLike; as a whole condition it
  // still counts as false.
  if ((!inRecord && a.kind == TEvalValue::Kind::None) || b.kind == TEvalValue::Kind::None) {
    out.SetOwned(nullptr);
    return true;
  }
  if (!inRecord) text = QueryText(a, holdText);
  out.SetBool(LikeMatch(text, QueryText(b, holdPattern)));
  return true;
}

ValuePtr TsqlAttrProcessor::EvalFunction(d_Object* function, const TArgList& args) {
  const int f = FunctionOf(function);
  if (f == 0) return nullptr;
  if (args.size() != (f == 1 ? 1u : 2u)) return nullptr;
  for (TExpression* a : args)
    if (a == nullptr) return nullptr;
  // SIZE expects a reference value, which is what GetValue makes of a list attribute. A null
  // identifier or one of another kind gives no value, not 0.
  if (f == 1) {
    ValuePtr v = args[0]->Evaluate();
    auto* ref = dynamic_cast<TtqDRefValue*>(v.get());
    if (ref == nullptr) return nullptr;
    const TOID id = ref->Oid();
    if (OidIsNull(id) || Database() == nullptr || Database()->GetKind(id) != kinds::List) return nullptr;
    Owned<d_List> list = MakeOwned<d_List>(Database());
    list->SetOid(id);
    list->Load();
    return std::make_unique<TtqValue>(TValueVariant(list->Count()));
  }
  if (f == 2) return QueryLike(*args[0], *args[1]);
  ValuePtr a = args[0]->Evaluate();
  ValuePtr b = args[1]->Evaluate();
  if (!a || !b) return nullptr;
  std::optional<std::int64_t> low = IntegerOf(*a), high = IntegerOf(*b);
  if (!low || !high) return nullptr;
  // Each argument supplies 16 bits, the first the low half and the second the high half; higher
  // bits are dropped. D_ADDR(5, 2) gives 5 + 2 * 65536 = 131077, and a first argument of 65537
  // counts as 1.
  const std::uint32_t id =
      (static_cast<std::uint32_t>(*low) & 0xFFFFu) | ((static_cast<std::uint32_t>(*high) & 0xFFFFu) << 16);
  // The result is a signed 32-bit integer, so a second argument whose low 16 bits are 32768 or
  // more makes it negative: D_ADDR(0, 32768) is -2147483648.
  return std::make_unique<TtqValue>(TValueVariant(static_cast<std::int32_t>(id)));
}

}  // namespace tq
