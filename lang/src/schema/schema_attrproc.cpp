// The name context over the attributes of a class of the schema model.
#include <tq/base/kinds.h>
#include <tq/base/text.h>
#include <tq/base/user_object.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/varref.h>

#include "variant_value.h"

namespace tq {

namespace {

// The in-memory object that a name of the context stands for: the attribute it names.
class TAttrName : public d_Object {
 public:
  TAttrName(d_Database* db, TtqbAttr* a) : d_Object(db), attr(a) {}
  // Borrowed: the attribute belongs to the class or to the processor's value_, which must live at
  // least as long as this name.
  TtqbAttr* attr;

 protected:
  ~TAttrName() override = default;
};

}  // namespace

TClassAttrProcessor::TClassAttrProcessor(d_Database* db, std::uint8_t cls, std::uint8_t kind, TtqbProject* project)
    : cls_(cls), kind_(kind) {
  SetDatabase(db);
  // A project that passes itself in avoids the call to the base.
  project_ = project != nullptr ? project : db->GetProject();
  if (cls != 0) {
    class_ = project_->Class(cls);
    return;
  }
  // Class index 0 stands for a plain value of the given kind. The kind must belong to a class
  // derived from d_Value, and the processor then offers one attribute, called Value.
  const ClassInfo* valueClass = db->ClassOfKind(kind);
  if (valueClass == nullptr || !valueClass->InheritsFrom(&d_Value::StaticClass()))
    throw ToqlError("TClassAttrProcessor: SD=" + std::to_string(kind));
  value_ = TtqbAttr::CreateForKind(project_, 0, kind);
  value_->Name = "Value";
}

TClassAttrProcessor::~TClassAttrProcessor() = default;

// Each attribute gets one name object, made at first use and then reused, so equal names give
// equal pointers. names_ owns the objects, and its growth moves only the owners.
d_Object* TClassAttrProcessor::NameObject(TtqbAttr* attr) {
  if (attr == nullptr) return nullptr;
  for (auto& [a, o] : names_)
    if (a == attr) return o.get();
  names_.emplace_back(attr, MakeOwned<TAttrName>(Database(), attr));
  return names_.back().second.get();
}

TtqbAttr* TClassAttrProcessor::AttrOf(d_Object* object) const {
  auto* n = dynamic_cast<TAttrName*>(object);
  return n != nullptr ? n->attr : nullptr;
}

d_Object* TClassAttrProcessor::FindName(const std::string& name) {
  // Names known to the base processor come first and hide attributes of the same name. Attribute
  // names must match exactly, whereas VALUE is accepted in any case.
  if (d_Object* local = TVarProcessor::FindName(name)) return local;
  if (class_ != nullptr) return NameObject(class_->FindAttr(name));
  if (value_ != nullptr && AsciiUpper(name) == "VALUE") return NameObject(value_.get());
  return nullptr;
}

// Resolves a path such as owner.name: the head must be a reference attribute of this class, and
// the rest is looked up in the processor of the class it refers to. Longer paths recurse and give
// nested pairs. A reference back to this same processor is refused with null.
d_Object* TClassAttrProcessor::FindCompoundName(const std::vector<std::string>& parts) {
  if (class_ == nullptr || parts.size() < 2) return nullptr;
  TtqbAttr* head = class_->FindAttr(parts[0]);
  if (head == nullptr || head->ExpType != drefET) return nullptr;
  TClassAttrProcessor* target = project_->GetClassProcessor(head->Element.Kind(), head->Element.ClassIndex());
  if (target == nullptr || target == this) return nullptr;
  std::vector<std::string> rest(parts.begin() + 1, parts.end());
  d_Object* member = rest.size() == 1 ? target->FindName(rest[0]) : target->FindCompoundName(rest);
  if (member == nullptr) return nullptr;
  Owned<TQuaVar> q = MakeOwned<TQuaVar>(Database());
  q->SetVars(NameObject(head), member);
  // The list keeps the pair alive for the caller. Unlike NameObject, every successful lookup adds
  // a new entry.
  qualified_.push_back(Owned<d_Object>(q.release()));
  return qualified_.back().get();
}

TExpType TClassAttrProcessor::GetVarType(d_Object* object) {
  if (auto* q = dynamic_cast<TQuaVar*>(object)) {
    TtqbAttr* head = AttrOf(q->Owner());
    TClassAttrProcessor* target =
        head != nullptr ? project_->GetClassProcessor(head->Element.Kind(), head->Element.ClassIndex()) : nullptr;
    return target != nullptr ? target->GetVarType(q->Member()) : nullET;
  }
  TtqbAttr* attr = AttrOf(object);
  if (attr == nullptr) return TVarProcessor::GetVarType(object);
  // For Value the type follows the kind and not the attribute's code. Kind 24 would give integerET
  // by its code but is intET here, and kind 30 has no code at all yet is int64ET.
  if (attr != value_.get()) return attr->ExpType;
  switch (kind_) {
    case 3:
    case 21: return stringET;
    case 5: return dateET;
    case 24: return intET;
    case 25: return doubleET;
    case 26: return booleanET;
    case 30: return int64ET;
    default: return nullET;
  }
}

std::string TClassAttrProcessor::GetCodeName(d_Object* object) {
  if (TtqbAttr* attr = AttrOf(object)) return attr->Name;
  return TVarProcessor::GetCodeName(object);
}

ValuePtr TClassAttrProcessor::GetValue(d_Object* object) {
  // The element being evaluated must have been set beforehand. Without a suitable one the result
  // is null.
  d_Object* element = BasicObject();
  if (auto* q = dynamic_cast<TQuaVar*>(object)) {
    auto* user = dynamic_cast<s_user_d_Object*>(element);
    TtqbAttr* head = AttrOf(q->Owner());
    if (user == nullptr || head == nullptr) return nullptr;
    auto* ref = dynamic_cast<d_Ref*>(user->GetAttrObject(head->Position));
    TClassAttrProcessor* target = project_->GetClassProcessor(head->Element.Kind(), head->Element.ClassIndex());
    if (ref == nullptr || ref->IsNull() || target == nullptr) return nullptr;
    Owned<s_user_d_Object> referenced = s_user_d_Object::FromRef(*ref);
    // Processors are shared per class, so the target may be in use for another element. Its
    // element is swapped for the referenced object only while the member is read, then put back
    // before that object is released.
    d_Object* saved = target->BasicObject();
    target->SetBasicObject(referenced.get());
    ValuePtr v = target->GetValue(q->Member());
    target->SetBasicObject(saved);
    return v;
  }
  TtqbAttr* attr = AttrOf(object);
  if (attr == nullptr) return TVarProcessor::GetValue(object);
  if (attr == value_.get()) {
    auto* value = dynamic_cast<d_Value*>(element);
    return value != nullptr ? ValueOfVariant(value->GetVariant(), GetVarType(object)) : nullptr;
  }
  auto* user = dynamic_cast<s_user_d_Object*>(element);
  if (user == nullptr) return nullptr;
  // Lists, sets and references are passed on as objects so that the expression can go on into
  // them. Other types become plain values.
  if (attr->ExpType == listET || attr->ExpType == setET || attr->ExpType == drefET)
    return TtqValue::CreateObj(user->GetAttrObject(attr->Position));
  return ValueOfVariant(user->GetAttrValue(attr->Position), attr->ExpType);
}

}  // namespace tq
