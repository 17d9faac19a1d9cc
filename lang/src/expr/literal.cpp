// Literal nodes.
#include <tq/lang/literal.h>

#include <charconv>

#include <tq/base/database.h>
#include <tq/base/dates.h>
#include <tq/base/kinds.h>
#include <tq/base/text.h>

#include "node_read_ahead.h"
#include "record_delete.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TLiteral, TExpression, 0)

namespace {
// A record keeps the text's length in a single byte, so 255 bytes is the longest text it can
// describe.
constexpr std::size_t kMaxText = 255;
}

TLiteral::TLiteral(d_Database* db) : TExpression(db) {}

// The text is converted at once through Cached(), so a text that does not fit its type throws here
// and not at the first evaluation. The node already holds the new type and text when it throws. A
// nullET literal is accepted without conversion, and ordinal_ is left as it was.
void TLiteral::SetLiteral(TExpType type, const std::string& text) {
  type_ = type;
  text_ = text;
  if ((type == dateET || type == datetimeET) && text_.empty()) text_ = "01.01.1900";
  cached_.reset();
  cacheTried_ = false;
  if (type != nullET && Cached() == nullptr)
    throw TExpError(std::string(ExpMessage(expmsg::InvalidLiteral)) + " \"" + text_ + "\"");
}

// Gives the narrowest type that holds the number, or nullET when the text is no integer in range.
// "$FF" is read in base 16 as 255 and gives byteET, "-1" gives shortET because bytes hold no
// negatives, and "40000" gives intET.
TExpType TLiteral::ClassifyInteger(const std::string& text) {
  std::int64_t v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  bool negative = false;
  if (begin != end && (*begin == '-' || *begin == '+')) {
    negative = *begin == '-';
    ++begin;
  }
  int base = 10;
  if (begin != end && *begin == '$') {
    base = 16;
    ++begin;
  }
  // A lone sign or a lone "$" has no digits left here and is no number.
  if (begin == end) return nullET;
  auto [ptr, ec] = std::from_chars(begin, end, v, base);
  // The digits must reach the end of the text: "12a" stops at the "a" and is refused.
  if (ec != std::errc() || ptr != end) return nullET;
  if (negative) v = -v;
  if (v >= 0 && v <= 255) return byteET;
  if (v >= -32768 && v <= 32767) return shortET;
  // The outermost 32-bit values are kept out of intET: 2147483647, -2147483647 and -2147483648
  // fall through to realET, and anything beyond them gives nullET.
  if (v >= -2147483646 && v <= 2147483646) return intET;
  if (v >= -2147483648LL && v <= 2147483647) return realET;
  return nullET;
}

const TtqValue* TLiteral::Cached() {
  if (cacheTried_) return cached_.get();
  // Set before the attempt, so a failed conversion is remembered too and not repeated. Whoever
  // changes type_, text_ or ordinal_ must therefore reset both cached_ and cacheTried_.
  cacheTried_ = true;
  try {
    switch (type_) {
      case enumET: cached_ = std::make_unique<TtqEnumValue>(ordinal_, text_); break;
      case dateET: cached_ = std::make_unique<TtqValue>(TValueVariant(Date{TextToDate(text_)})); break;
      case datetimeET: cached_ = std::make_unique<TtqValue>(TValueVariant(Date{TextToDateTime(text_)})); break;
      default: cached_ = TtqValue::FromText(text_, type_); break;
    }
  } catch (const Exception&) {
    // A text that does not convert gives no value.
    cached_.reset();
  }
  // The number in place for evaluation; an enumeration member keeps its value (its ordinal is no
  // number).
  number_ = TEvalValue::Kind::Boxed;
  // The three integer widths all end up in int_, so evaluation has one integer case; any other
  // value stays Boxed and is handed out from cached_.
  if (cached_ != nullptr) {
    const TValueVariant& x = cached_->Value();
    if (const double* d = std::get_if<double>(&x)) {
      number_ = TEvalValue::Kind::Real;
      real_ = *d;
    } else if (const std::uint8_t* b = std::get_if<std::uint8_t>(&x)) {
      number_ = TEvalValue::Kind::Int;
      int_ = *b;
    } else if (const std::int16_t* h = std::get_if<std::int16_t>(&x)) {
      number_ = TEvalValue::Kind::Int;
      int_ = *h;
    } else if (const std::int32_t* i = std::get_if<std::int32_t>(&x); i != nullptr && type_ != enumET) {
      number_ = TEvalValue::Kind::Int;
      int_ = *i;
    }
  }
  return cached_.get();
}

void TLiteral::EvaluateInto(TEvalValue& out) {
  // This call must come before the switch, because it is what fills number_, int_ and real_.
  const TtqValue* v = Cached();
  switch (number_) {
    case TEvalValue::Kind::Real: out.SetReal(real_); return;
    case TEvalValue::Kind::Int: out.SetInt(int_); return;
    // The receiver gets a pointer into this node's cache, not a copy: it holds only until the
    // literal is changed, cleared, reloaded or destroyed. It is null when the text did not
    // convert.
    default: out.SetBorrowed(v); return;
  }
}

ValuePtr TLiteral::Evaluate() {
  const TtqValue* v = Cached();
  if (v == nullptr) return nullptr;
  // The caller owns the result, so it gets a copy and the cached value stays with the node.
  return v->Clone();
}

bool TLiteral::Check() {
  bool ok = TExpression::Check();
  if (Cached() == nullptr) Raise(expmsg::InvalidLiteral);
  return ok;
}

std::string TLiteral::AsText() {
  switch (type_) {
    case booleanET: {
      std::string s = text_;
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return s;
    }
    case charET:
    case stringET: {
      char q = TScaner::GetQuoteChar();
      return std::string(1, q) + text_ + std::string(1, q);
    }
    default: return text_;
  }
}

void TLiteral::Clear() {
  TExpression::Clear();
  type_ = nullET;
  text_.clear();
  ordinal_ = -1;
  cached_.reset();
  cacheTried_ = false;
}

void TLiteral::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TLiteral*>(target);
  if (t == nullptr) return;
  t->type_ = type_;
  t->ordinal_ = ordinal_;
  t->text_ = text_;
  // The target drops its old cache and converts the copied text itself at first use.
  t->cached_.reset();
  t->cacheTried_ = false;
}

TExpression* TLiteral::CloneStored() {
  Owned<TLiteral> copy = MakeOwned<TLiteral>(Database());
  CopyTo(copy.get());
  // The copy stays in its owner until the insert has succeeded; an exception there frees it.
  copy->Insert();
  return copy.release();
}

// Layout: one byte of type, one byte of text length, then the text. An enumeration member puts its
// ordinal before the text, so ordinal 3 with text "Red" is stored with length 5 and text "3:Red".
std::string TLiteral::Record() const {
  std::string text = type_ == enumET ? std::to_string(ordinal_) + ":" + text_ : text_;
  // The cut comes after the ordinal is added, so the prefix counts towards the limit and the
  // length byte below cannot overflow.
  text = std::string(CutUtf8(text, kMaxText));
  std::string rec;
  rec.reserve(text.size() + 2);
  rec += static_cast<char>(type_);
  rec += static_cast<char>(text.size());
  rec += text;
  return rec;
}

void TLiteral::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  // The record with its length as read ahead, or in one call; anything unusual is read again the
  // usual way.
  char read[2 + kMaxText];
  std::uint32_t length = 0;
  std::string rec;
  const bool taken = expr_detail::ReadNodeRecordSized(Database(), Oid(), read, sizeof read, length);
  // Only a record that fitted the buffer whole is taken; otherwise the length is asked for again
  // and checked before the second read.
  if (taken && length >= 2 && length <= sizeof read) {
    rec.assign(read, length);
  } else {
    length = Database()->GetRecordLength(Oid());
    if (length < 2 || length > 2 + kMaxText) Raise(expmsg::Invalid);
    rec.assign(length, '\0');
    if (!ReadNodeRecord(rec.data(), length)) Raise(expmsg::Invalid);
  }
  auto type = static_cast<std::uint8_t>(rec[0]);
  std::size_t n = static_cast<std::uint8_t>(rec[1]);
  // The stated text must lie inside the record. A record longer than its text needs is accepted
  // and the rest ignored.
  if (type >= ExpTypeCount || n > length - 2) Raise(expmsg::Invalid);
  type_ = static_cast<TExpType>(type);
  text_ = rec.substr(2, n);
  if (type_ == enumET) {
    // The first colon ends the ordinal, so the member's own text may contain colons.
    std::size_t colon = text_.find(':');
    if (colon != std::string::npos) {
      std::int32_t ordinal = -1;
      auto [p, ec] = std::from_chars(text_.data(), text_.data() + colon, ordinal);
      // The whole prefix must be a number: "3:Red" gives 3, while "3x:Red" gives -1 and still
      // keeps "Red" as the text.
      ordinal_ = ec == std::errc() && p == text_.data() + colon ? ordinal : -1;
      text_ = text_.substr(colon + 1);
    }
  }
  // Nothing is converted during the load; a stored text that does not fit its type shows up in
  // Check() or as a missing value.
  cached_.reset();
  cacheTried_ = false;
}

void TLiteral::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  std::string rec = Record();
  WriteNodeRecord(rec.data(), static_cast<std::uint32_t>(rec.size()));
}

void TLiteral::Insert() {
  if (Database() == nullptr) return;
  // Insert() and Update() call each other but cannot loop: this way needs an assigned id, the way
  // back a null one.
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  std::string rec = Record();
  CreateNodeRecord(rec.data(), static_cast<std::uint32_t>(rec.size()));
}

void TLiteral::Delete() { DeleteNodeRecord(); }

// Deletes a stored literal from the first bytes of its record, without making a node. When the
// length, type or text length does not fit the record layout it returns false and deletes nothing.
bool DeleteLiteralRecord(d_Database* db, TOID id, const std::uint8_t* head, std::uint32_t length) {
  if (length < 2 || length > 2 + kMaxText) return false;
  if (head[0] >= ExpTypeCount || head[1] > length - 2) return false;
  db->DeleteRecord(nullptr, id, kinds::Expression, nkLiteral);
  return true;
}

}  // namespace tq
