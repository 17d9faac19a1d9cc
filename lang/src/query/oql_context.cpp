// The name context of an OQL condition: range variables and compound names over their elements,
// and the query functions.
#include <tq/base/kinds.h>
#include <tq/base/values.h>
#include <tq/lang/value.h>
#include <tq/lang/varref.h>

#include "oql_statement.h"
#include "query_steps.h"
#include "variant_value.h"

namespace tq {

// Resolves the names of an OQL condition to TWhereVar objects and reads their values from whatever
// element the range variable currently stands on. FindName and FindCompoundName make one cached
// object for each distinct name, and that object is the key to later questions about type, name
// and value. Reading has two ways: a direct one for a single attribute in the bound record, used
// by IntOf, RealOf and LikeInBoundRecord, and the general path walk of GetValue. The query
// functions are answered from functions_ first, then by the base class. The variables' current and
// bound members must be set before a value is asked for.
TQ_DEFINE_ABSTRACT_CLASS(TWhereVar, d_Object, 0)

TSelAttrProcessor::TSelAttrProcessor(TSelStatement* statement) : statement_(statement), functions_(statement->Db()) {
  SetDatabase(statement->Db());
}

TSelAttrProcessor::~TSelAttrProcessor() = default;

// A name the base does not know is tried as a compound name of one part, which gives a range
// variable with an empty path.
d_Object* TSelAttrProcessor::FindName(const std::string& name) {
  if (d_Object* local = TVarProcessor::FindName(name)) return local;
  return FindCompoundName({name});
}

// Equal parts give the same object again, so a name used twice in a condition shares one
// TWhereVar. For {"p", "addr", "city"} it finds variable p, then addr in p's element class, then
// city in StepClass of addr, so path holds two attributes. An empty list, an unknown variable or
// an unknown attribute gives nullptr, and nothing is cached.
d_Object* TSelAttrProcessor::FindCompoundName(const std::vector<std::string>& parts) {
  if (parts.empty()) return nullptr;
  for (const Owned<TWhereVar>& w : cache_)
    if (w->parts == parts) return w.get();
  // The enclosing statements' variables are current too while a nested statement runs.
  TSelVar* var = statement_->FindVar(parts[0], true);
  if (var == nullptr) return nullptr;
  Owned<TWhereVar> w = MakeOwned<TWhereVar>(statement_->Db());
  w->var = var;
  w->parts = parts;
  w->code = var->code;
  std::uint8_t cls = var->element.ClassIndex();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    TtqbClass* c = cls != 0 ? statement_->Project()->Class(cls) : nullptr;
    TtqbAttr* attr = c != nullptr ? c->FindAttr(parts[i]) : nullptr;
    if (attr == nullptr) return nullptr;
    w->path.push_back(attr);
    w->code = attr->TypeCode;
    // StepClass is 0 for an attribute that leads to no object, so one more name after it makes the
    // whole name unknown.
    cls = StepClass(attr);
  }
  // The direct reads apply to names of exactly one attribute; for longer paths these members are
  // not set here.
  if (w->path.size() == 1) {
    const TtqbAttr* attr = w->path.front();
    // GetValue returns the object held by an attribute of code 19 or 31, not a plain value, so
    // these stay out of the direct reads.
    w->ownAttr = attr->TypeCode != 19 && attr->TypeCode != 31;
    w->ownType = ExpTypeOfAttrCode(attr->TypeCode);
    TtqbClass* element = statement_->Project()->Class(var->element.ClassIndex());
    // The position can be read in a record of the element class only if that class has this very
    // attribute there, hence the comparison of pointers.
    w->elementLayout = element != nullptr && element->Attr(attr->Position) == attr;
  }
  // The cache owns the object; growth of the vector moves the owners, not the objects, so pointers
  // given out earlier stay valid.
  cache_.push_back(std::move(w));
  return cache_.back().get();
}

// The code is that of the last attribute on the path, or the variable's own when the path is
// empty.
TExpType TSelAttrProcessor::GetVarType(d_Object* object) {
  if (auto* w = ClassCast<TWhereVar>(object)) return ExpTypeOfAttrCode(w->code);
  return TVarProcessor::GetVarType(object);
}

std::string TSelAttrProcessor::GetCodeName(d_Object* object) {
  if (auto* w = ClassCast<TWhereVar>(object)) return JoinName(w->parts);
  if (OqlFunctions::Code f = functions_.CodeOf(object)) return OqlFunctions::Name(f);
  return TVarProcessor::GetCodeName(object);
}

// The path must not be empty. An object other than the bound one is read through its own
// GetAttrValue.
Variant TSelAttrProcessor::FirstAttrValue(const TWhereVar& w, struct_d_Object& user) {
  const TtqbAttr* attr = w.path.front();
  s_user_d_Object* bound = w.var->bound.get();
  // The element bound by the walk over a stored list is of the element class: what its GetAttrValue
  // reads, without finding the class and the attribute again.
  if (w.elementLayout && &user == bound)
    return attr->ReadValue(std::span<const std::uint8_t>(bound->Record().data(), bound->Record().size()));
  return user.GetAttrValue(attr->Position);
}

// False means only that no value was got this way, and covers a missing current element, another
// type and a failed read.
bool TSelAttrProcessor::ReadOwnAttr(const TWhereVar* w, TExpType type, Variant& value) {
  if (w == nullptr || !w->ownAttr || w->ownType != type || w->var->current == nullptr) return false;
  auto* user = ClassCast<struct_d_Object>(w->var->current);
  if (user == nullptr || user->ObjKind() != kinds::UserObject) return false;
  try {
    value = FirstAttrValue(*w, *user);
  } catch (const Exception&) {
    return false;  // GetValue gives no value for it
  }
  return true;
}

// Gives w back when its attribute can be read straight from the bound record. The variable's
// current object must be that same bound object, as otherwise the record would belong to another
// element.
const TWhereVar* TSelAttrProcessor::InBoundRecord(const TWhereVar* w, TExpType type) {
  if (w == nullptr || !w->ownAttr || !w->elementLayout || w->ownType != type) return nullptr;
  return w->var->bound != nullptr && w->var->current == w->var->bound.get() ? w : nullptr;
}

bool TSelAttrProcessor::IntOf(const TWhereVar* w, std::int32_t& value) {
  // Once the record applies, the answer of ReadInt32 is final: a false is not tried again through
  // a Variant.
  if (InBoundRecord(w, integerET) != nullptr) return w->path.front()->ReadInt32(w->var->bound->Record(), value);
  Variant v;
  // The declared type alone is not enough: the Variant must really hold an Int32 before it is
  // taken as one.
  if (!ReadOwnAttr(w, integerET, v) || v.Type() != VariantType::Int32) return false;
  value = v.AsInt32();
  return true;
}

bool TSelAttrProcessor::RealOf(const TWhereVar* w, double& value) {
  if (InBoundRecord(w, doubleET) != nullptr) return w->path.front()->ReadReal(w->var->bound->Record(), value);
  Variant v;
  if (!ReadOwnAttr(w, doubleET, v) || v.Type() != VariantType::Double) return false;
  value = v.AsDouble();
  return true;
}

// An object that is no TWhereVar casts to null, which IntOf answers with false.
bool TSelAttrProcessor::GetIntValue(d_Object* object, std::int32_t& value) {
  return IntOf(ClassCast<TWhereVar>(object), value);
}

bool TSelAttrProcessor::GetRealValue(d_Object* object, double& value) {
  return RealOf(ClassCast<TWhereVar>(object), value);
}

bool TSelAttrProcessor::GetNumber(d_Object* object, TEvalValue& out) {
  // Only a name of one attribute reads a number, of the attribute's own type.
  const TWhereVar* w = ClassCast<TWhereVar>(object);
  if (w == nullptr || !w->ownAttr) return false;
  // ownType is a single type, so at most one of the two reads is tried; when neither succeeds, out
  // is left as it was.
  if (double d = 0; w->ownType == doubleET && RealOf(w, d)) {
    out.SetReal(d);
    return true;
  }
  if (std::int32_t k = 0; w->ownType == integerET && IntOf(w, k)) {
    out.SetInt(k);
    return true;
  }
  return false;
}

// Walks from the current element along the path, loading the target of each reference on the way.
// A null result stands for no value: no current element, a step on something that is no user
// object, a null reference or an exception.
ValuePtr TSelAttrProcessor::GetValue(d_Object* object) {
  auto* w = ClassCast<TWhereVar>(object);
  if (w == nullptr) return TVarProcessor::GetValue(object);
  d_Object* element = w->var->current;
  if (element == nullptr) return nullptr;
  try {
    // The name is the range variable itself: a stored value gives its content and a collection
    // gives itself, while other elements have no value here.
    if (w->path.empty()) {
      if (auto* value = dynamic_cast<d_Value*>(element)) return ValueOfVariant(value->GetVariant(), GetVarType(w));
      if (dynamic_cast<d_Collection*>(element) != nullptr) return TtqValue::CreateObj(element);
      return nullptr;
    }
    d_Object* at = element;
    for (std::size_t i = 0; i < w->path.size(); ++i) {
      auto* user = ClassCast<struct_d_Object>(at);
      if (user == nullptr || user->ObjKind() != kinds::UserObject) return nullptr;
      const TtqbAttr* attr = w->path[i];
      if (i + 1 == w->path.size()) {
        if (attr->TypeCode == 19 || attr->TypeCode == 31) {
          d_Object* held = user->GetAttrObject(attr->Position);
          return held != nullptr ? TtqValue::CreateObj(held) : nullptr;
        }
        // FirstAttrValue reads path.front(), so it fits only when the last step is also the first.
        return ValueOfVariant(i == 0 ? FirstAttrValue(*w, *user) : user->GetAttrValue(attr->Position),
                              ExpTypeOfAttrCode(attr->TypeCode));
      }
      d_Object* a = user->GetAttrObject(attr->Position);
      switch (attr->TypeCode) {
        case 18:
        case 21: {
          auto* ref = dynamic_cast<d_Ref*>(a);
          if (ref == nullptr || ref->IsNull()) return nullptr;
          // The class declared by the schema is set on a separate reference, which leaves the
          // attribute's own reference unchanged.
          Owned<d_Ref> typed = MakeOwned<d_Ref>(Database());
          typed->InitTarget(ref->GetTarget());
          typed->SetTargetType(kinds::UserObject, StepClass(attr));
          Owned<s_user_d_Object> target = s_user_d_Object::FromRef(*typed);
          // Kept until the next element: a value may stand for one of its attribute objects.
          reads_.push_back(Owned<d_Object>(target.release()));
          at = reads_.back().get();
          break;
        }
        // With code 20 the attribute object is itself the next object to step into, so nothing is
        // loaded.
        case 20: at = a; break;
        default: return nullptr;
      }
    }
  } catch (const Exception&) {
    // A value that cannot be read is no value.
  }
  return nullptr;
}

// Only the seven query functions are found by name here; the base is not asked.
d_Object* TSelAttrProcessor::FindFunction(const std::string& name) { return functions_.Find(name); }

TExpType TSelAttrProcessor::GetFunctionType(d_Object* function) {
  if (OqlFunctions::Code f = functions_.CodeOf(function)) return OqlFunctions::Type(f);
  return TVarProcessor::GetFunctionType(function);
}

TFormalParamList TSelAttrProcessor::GetFormalParams(d_Object* function) {
  if (OqlFunctions::Code f = functions_.CodeOf(function)) return OqlFunctions::Params(f);
  return TVarProcessor::GetFormalParams(function);
}

// The returned flag tells whether the call was handled, and an empty result with true means that
// LIKE has no value. Each return of false comes before the pattern is evaluated, so a caller that
// then takes the general path does not evaluate it twice.
bool TSelAttrProcessor::LikeInBoundRecord(const TArgList& args, std::optional<bool>& result) {
  if (args.size() != 2 || args[0] == nullptr || args[1] == nullptr) return false;
  auto* ref = ClassCast<TVarRef>(args[0]);
  const TWhereVar* w = ref != nullptr ? InBoundRecord(ClassCast<TWhereVar>(ref->Target()), stringET) : nullptr;
  if (w == nullptr) return false;
  // A short text is read where the record holds it; any other text through its Variant.
  std::string held;
  std::string_view text;
  try {
    const std::vector<std::uint8_t>& record = w->var->bound->Record();
    if (!w->path.front()->ReadShortText(record, text, held)) {
      Variant value = FirstAttrValue(*w, *w->var->bound);
      const auto* s = std::get_if<std::string>(&value.Raw());
      if (s == nullptr) return false;
      // text is only a view, so the copied string has to stay in held until LikeMatch is done.
      held = *s;
      text = held;
    }
  } catch (const Exception&) {
    return false;  // the general path gives no value for it
  }
  TEvalValue pattern;
  args[1]->EvaluateInto(pattern);
  if (pattern.kind == TEvalValue::Kind::None) {
    result.reset();
    return true;
  }
  std::string hold;
  result = LikeMatch(text, QueryText(pattern, hold));
  return true;
}

ValuePtr TSelAttrProcessor::EvalFunction(d_Object* function, const TArgList& args) {
  if (OqlFunctions::Code f = functions_.CodeOf(function)) {
    // LIKE over a text attribute of the element reads the text where the record holds it.
    if (std::optional<bool> like; f == OqlFunctions::Like && LikeInBoundRecord(args, like))
      return like ? std::make_unique<TtqValue>(TValueVariant(*like)) : nullptr;
    return OqlFunctions::Eval(f, args);
  }
  return TVarProcessor::EvalFunction(function, args);
}

// False leaves out untouched. A handled LIKE without a value returns true and stores a null owned
// value, so the two cases stay apart.
bool TSelAttrProcessor::EvalFunctionInto(d_Object* function, const TArgList& args, TEvalValue& out) {
  std::optional<bool> like;
  if (functions_.CodeOf(function) != OqlFunctions::Like || !LikeInBoundRecord(args, like)) return false;
  if (like)
    out.SetBool(*like);
  else
    out.SetOwned(nullptr);
  return true;
}

}  // namespace tq
