// COUNT, LIKE, D_ADDR, AVG, SUM, MIN and MAX of OQL conditions.
#include "oql_functions.h"
#include "query_steps.h"

#include <optional>

#include <tq/base/collection.h>
#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/text.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/oql_processor.h>
#include <tq/lang/pdf.h>
#include <tq/lang/value.h>

namespace tq {

namespace {

constexpr const char* kNames[] = {"", "COUNT", "LIKE", "D_ADDR", "AVG", "SUM", "MIN", "MAX"};

// A function object: the code it stands for. Call nodes count it, so it is a counted object.
class ToqlFunction : public d_Object {
 public:
  ToqlFunction(d_Database* db, OqlFunctions::Code c) : d_Object(db), code(c) {}
  OqlFunctions::Code code;

 protected:
  ~ToqlFunction() override = default;
};

std::optional<std::int64_t> IntegerOf(const TtqValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
          return static_cast<std::int64_t>(v);
        else if constexpr (std::is_floating_point_v<T>) {
          if (v >= -2147483648.0 && v <= 4294967295.0) return static_cast<std::int64_t>(v);
          return std::nullopt;
        } else
          return std::nullopt;
      },
      value.Value());
}

// The collection an argument's value holds; an invalid-type error for a value that holds none.
d_Collection& CollectionOf(const TtqValue& value, OqlFunctions::Code code) {
  auto* c = dynamic_cast<d_Collection*>(value.Object());
  if (c == nullptr) throw ToqlError(std::string("Invalid argument type of ") + kNames[code] + ": no collection");
  return *c;
}

ValuePtr Real(double v) { return std::make_unique<TtqValue>(TValueVariant(v)); }

}  // namespace

Owned<d_Object> FetchElement(d_Database* db, TOID id) {
  try {
    if (Owned<d_Object> o = Own(db->FetchObject(id))) return o;
    // Numbers are loaded by their holders: as the class of their kind.
    const ClassInfo* cls = db->ClassOfKind(db->GetKind(id) & 0x7F);
    return cls != nullptr ? Own(db->FetchObjectAs(id, cls)) : nullptr;
  } catch (const Exception&) {
    return nullptr;  // an element that does not load is left out
  }
}

OqlFunctions::OqlFunctions(d_Database* db) {
  for (int i = 0; i < 7; ++i) {
    functions_[i] = MakeOwned<ToqlFunction>(db, static_cast<Code>(i + 1));
    functions_[i]->SetShared(true);
  }
}

d_Object* OqlFunctions::Find(const std::string& name) const {
  const std::string upper = AsciiUpper(name);
  for (int i = 0; i < 7; ++i)
    if (upper == kNames[i + 1]) return functions_[i].get();
  return nullptr;
}

OqlFunctions::Code OqlFunctions::CodeOf(d_Object* object) const {
  for (int i = 0; i < 7; ++i)
    if (functions_[i].get() == object) return static_cast<Code>(i + 1);
  return None;
}

const char* OqlFunctions::Name(Code code) { return kNames[code]; }

TExpType OqlFunctions::Type(Code code) {
  switch (code) {
    case Count:
    case DAddr: return integerET;
    case Like: return booleanET;
    case Avg:
    case Sum:
    case Min:
    case Max: return doubleET;
    default: return nullET;
  }
}

TFormalParamList OqlFunctions::Params(Code code) {
  TFormalParamList params;
  switch (code) {
    case None: break;
    case Like:
      params.push_back(TFormalParam::CreateForType(stringET));
      params.push_back(TFormalParam::CreateForType(stringET));
      break;
    case DAddr:
      params.push_back(TFormalParam::CreateForType(integerET));
      params.push_back(TFormalParam::CreateForType(integerET));
      break;
    default: params.push_back(TFormalParam::CreateForType(setET)); break;
  }
  return params;
}

ValuePtr OqlFunctions::Eval(Code code, const TArgList& args) {
  if (code == None) return nullptr;
  const std::size_t arity = code == Like || code == DAddr ? 2 : 1;
  if (args.size() != arity) return nullptr;
  for (TExpression* a : args)
    if (a == nullptr) return nullptr;
  if (code == Like) return QueryLike(*args[0], *args[1]);
  if (code == DAddr) {
    ValuePtr a = args[0]->Evaluate();
    ValuePtr b = args[1]->Evaluate();
    if (!a || !b) return nullptr;
    std::optional<std::int64_t> low = IntegerOf(*a), high = IntegerOf(*b);
    if (!low || !high) return nullptr;
    const std::uint32_t id =
        (static_cast<std::uint32_t>(*low) & 0xFFFFu) | ((static_cast<std::uint32_t>(*high) & 0xFFFFu) << 16);
    return std::make_unique<TtqValue>(TValueVariant(static_cast<std::int32_t>(id)));
  }
  ValuePtr v = args[0]->Evaluate();
  // No value (a list attribute that names no list) gives no value.
  if (!v || (v->Object() == nullptr && v->IsEmpty())) return nullptr;
  d_Collection& c = CollectionOf(*v, code);
  if (code == Count) return std::make_unique<TtqValue>(TValueVariant(c.Cardinality()));
  // MIN and MAX start from the first element, so that values beyond the 32-bit range come out
  // right; only an empty collection gives the start value.
  double acc = code == Min ? 2147483647.0 : code == Max ? -2147483647.0 : 0.0;
  std::int64_t n = 0;
  auto* list = dynamic_cast<d_List*>(&c);
  c.First();
  while (c.MoreElements()) {
    // Stored numbers load only as the class of their kind.
    ElementRef e = list != nullptr ? ElementRef(FetchElement(list->Database(), list->NextOID())) : c.NextElement();
    auto* num = dynamic_cast<d_NumValue*>(e.get());
    if (num == nullptr) throw ToqlError(std::string(oqlmsg::Text(oqlmsg::NumericSetExpected)) + " --> " + kNames[code]);
    const double x = num->GetVariant().AsDouble();
    if (code == Min)
      acc = n == 0 || x < acc ? x : acc;
    else if (code == Max)
      acc = n == 0 || x > acc ? x : acc;
    else
      acc += x;
    ++n;
  }
  // The average of nothing has no value (rather than a NaN reported as a number).
  if (code == Avg) return n == 0 ? nullptr : Real(acc / static_cast<double>(n));
  return Real(acc);
}

}  // namespace tq
