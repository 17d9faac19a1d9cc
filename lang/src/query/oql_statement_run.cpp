// Running one SELECT of an OQL statement: opening and walking its ranges, the condition and the
// quantifiers, and the results it adds.
#include "oql_statement.h"
#include "query_steps.h"

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>

namespace tq {

namespace {

// The condition's value as a Boolean: 1 true, 0 false, -1 no value.
int Truth(const TtqValue* value) {
  if (value == nullptr || value->IsEmpty()) return -1;
  return std::visit(
      [](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>)
          return v ? 1 : 0;
        else if constexpr (std::is_arithmetic_v<T>)
          return v != 0 ? 1 : 0;
        else
          return -1;
      },
      value->Value());
}

// A copy of a plain object of its own class, or nullptr when its class has no constructor.
Owned<d_Object> CopyOfObject(d_Object* object) {
  const ClassInfo* cls = object->Class();
  if (cls->create == nullptr) return nullptr;
  Owned<d_Object> copy = Own(cls->New(object->Database()));
  object->CopyTo(copy.get());
  return copy;
}

}  // namespace

// --- Running ----------------------------------------------------------------------------------------

Owned<v_d_Collection> TSelStatement::Execute() {
  VarProcessorScope current(context_.get());
  Owned<v_d_Collection> result = MakeOwned<v_d_Collection>(Db());
  result->SetElementType(collectionClass_.Kind(), collectionClass_.ClassIndex());
  result_ = result.get();
  struct Done {
    TSelStatement* st;
    ~Done() {
      st->result_ = nullptr;
      for (auto& v : st->vars_) st->Close(*v);
      st->context_->SetBasicObject(nullptr);
      st->context_->ForgetReads();
    }
  } done{this};

  std::size_t plain = 0;
  while (plain < vars_.size() && vars_[plain]->quantifier == TSelVar::None) ++plain;
  if (vars_.empty()) return result;
  if (plain == 0) {
    Leaf();
    return result;
  }
  // The loops over the plain variables, nested without recursion: the last one runs innermost.
  std::size_t level = 0;
  Open(*vars_[0]);
  for (;;) {
    if (!Next(*vars_[level])) {
      Close(*vars_[level]);
      if (level == 0) break;
      --level;
      continue;
    }
    if (level + 1 == plain) {
      Leaf();
    } else {
      ++level;
      Open(*vars_[level]);
    }
  }
  return result;
}

Owned<d_Object> TSelStatement::AttrCollection(d_Object* object, TtqbAttr* attr) {
  d_Database* db = Db();
  const TOID id = object != nullptr ? object->Oid() : NullOid;
  if (object == nullptr || object->ObjKind() != kinds::UserObject || OidIsNull(id) || OidIsVirtual(id) ||
      db->GetKind(id) != kinds::UserObject)
    OqlFail(oqlmsg::UndeclaredIdentifier);
  const std::uint8_t cls = db->GetClassIndex(id);
  TtqbClass* c = Project()->Class(cls);
  if (c == nullptr) OqlFail(oqlmsg::AttrDoesNotExist);
  if (attr->Position < 1 || attr->Position > c->AttrCount() || c->Attr(attr->Position)->Name != attr->Name)
    OqlFail(oqlmsg::UndeclaredIdentifier);
  if (!HoldsObjectId(attr->TypeCode)) OqlFail(oqlmsg::ListExpected);
  const std::optional<TOID> target = ReadObjectId(db, id, cls, *c, *attr);
  return !target || OidIsNull(*target) ? nullptr : db->LoadOwned(*target);
}

void TSelStatement::Open(TSelVar& var) {
  Close(var);
  d_Object* reached = nullptr;
  Owned<d_Object> hold;
  switch (var.head) {
    case TSelVar::Head::SchemaVar:
      if (OidIsAssigned(var.schemaVar->RootId)) hold = Db()->LoadOwned(var.schemaVar->RootId);
      break;
    case TSelVar::Head::ThisAttr: hold = AttrCollection(self_, var.thisAttr); break;
    case TSelVar::Head::RangeVar: reached = var.rangeVar->current; break;
    case TSelVar::Head::Nested: {
      // Each opening runs the nested statement anew into a result of its own.
      Owned<v_d_Collection> r = var.nested->Execute();
      hold = Owned<d_Object>(r.release());
      break;
    }
    case TSelVar::Head::ThisCollection: reached = self_; break;
  }
  if (hold) reached = hold.get();
  for (TtqbAttr* step : var.steps) {
    if (reached == nullptr) break;
    Owned<d_Object> next = AttrCollection(reached, step);
    hold = std::move(next);
    reached = hold.get();
  }
  if (reached == nullptr) return;  // a null reference on the way: an empty range
  auto* collection = dynamic_cast<d_Collection*>(reached);
  if (collection == nullptr) OqlFail(oqlmsg::ListExpected);
  var.opened = std::move(hold);
  var.collection = collection;
  var.list = dynamic_cast<d_List*>(collection);
  if (var.list != nullptr) {
    var.list->First();
    if (var.element.ClassIndex() != 0 && Project()->Class(var.element.ClassIndex()) != nullptr) {
      var.bound = MakeOwned<s_user_d_Object>(Db());
      var.bound->SetType(kinds::UserObject, var.element.ClassIndex());
    }
  } else {
    collection->First();
  }
}

bool TSelStatement::Next(TSelVar& var) {
  var.current = nullptr;
  var.owned.reset();
  if (var.collection == nullptr) return false;
  if (var.list != nullptr) {
    // The walk is bounded by the list: a damaged chain raises the list's own error.
    while (!var.list->AtEnd()) {
      processor_->CountStep();
      const TOID id = var.list->NextOID();
      if (var.bound) {
        // Only objects of the element class or a class derived from it share its record layout.
        if (OidIsNull(id) || OidIsVirtual(id)) continue;
        const std::uint8_t element = var.element.ClassIndex();
        const bool loaded = var.bound->LoadIfAccepted(id, [&](std::uint8_t cls) {
          if (cls == element) return true;
          TtqbClass* c = cls != 0 ? Project()->Class(cls) : nullptr;
          return c != nullptr && c->IsDerivedFrom(element);
        });
        if (!loaded) continue;
        var.current = var.bound.get();
        return true;
      }
      var.owned = FetchElement(Db(), id);
      if (!var.owned) continue;
      var.current = var.owned.get();
      return true;
    }
    return false;
  }
  while (var.collection->MoreElements()) {
    processor_->CountStep();
    ElementRef e = var.collection->NextElement();
    if (!e) continue;
    if (e.IsOwned()) {
      var.owned = e.TakeOwned();
      var.current = var.owned.get();
    } else {
      var.current = e.get();
    }
    return true;
  }
  return false;
}

void TSelStatement::Close(TSelVar& var) {
  var.current = nullptr;
  var.owned.reset();
  var.bound.reset();
  var.list = nullptr;
  var.collection = nullptr;
  var.opened.reset();
}

int TSelStatement::Test() {
  context_->ForgetReads();
  // Evaluated in place: a comparison of numbers makes no value on the heap.
  TEvalValue v;
  condition_->EvaluateInto(v);
  switch (v.kind) {
    case TEvalValue::Kind::Int: return v.i != 0 ? 1 : 0;
    case TEvalValue::Kind::Real: return v.d != 0 ? 1 : 0;
    case TEvalValue::Kind::Boxed: return Truth(v.value);
    case TEvalValue::Kind::None: break;
  }
  return -1;
}

void TSelStatement::Leaf() {
  TSelVar* q = !vars_.empty() && vars_.back()->quantifier != TSelVar::None ? vars_.back().get() : nullptr;
  if (q == nullptr) {
    if (!condition_ || Test() == 1) AddResult();
    return;
  }
  if (!condition_) {
    AddResult();
    return;
  }
  Open(*q);
  if (q->quantifier == TSelVar::Exists) {
    bool found = false;
    while (!found && Next(*q)) found = Test() == 1;
    Close(*q);
    if (found) AddResult();
    return;
  }
  bool all = true;
  while (all && Next(*q)) {
    const int t = Test();
    if (t >= 0) all = t == 1;
  }
  Close(*q);
  if (all) AddResult();
}

bool TSelStatement::ElementValue(const ResultElement& e, Value& out) {
  d_Object* object = e.var->current;
  if (object == nullptr) return false;
  if (e.path.empty()) {
    out.object = object;
    return true;
  }
  for (std::size_t i = 0; i < e.path.size(); ++i) {
    auto* user = dynamic_cast<struct_d_Object*>(object);
    if (user == nullptr || user->ObjKind() != kinds::UserObject) return false;
    d_Object* a = user->GetAttrObject(e.path[i]->Position);
    if (a == nullptr) return false;
    if (i + 1 == e.path.size()) {
      out.object = a;
      return true;
    }
    if (auto* ref = dynamic_cast<d_Ref*>(a)) {
      if (ref->IsNull()) return false;
      Owned<d_Ref> typed = MakeOwned<d_Ref>(Db());
      typed->InitTarget(ref->GetTarget());
      typed->SetTargetType(kinds::UserObject, StepClass(e.path[i]));
      Owned<s_user_d_Object> target = s_user_d_Object::FromRef(*typed);
      // The object reached keeps the attribute objects read from it alive.
      out.keep.push_back(Owned<d_Object>(target.release()));
      object = out.keep.back().get();
    } else {
      object = a;
    }
  }
  return false;
}

void TSelStatement::Insert(d_Object* value) {
  if (distinct_) {
    const TOID id = value->Oid();
    for (d_Object* item : result_->Items()) {
      if (OidIsAssigned(id) ? item->Oid() == id : value->IsEqual(item)) return;
    }
  }
  // A stored user object goes in as an object of the base's class for it, or as a copy.
  if (auto* user = ClassCast<s_user_d_Object>(value)) {
    if (Owned<d_Object> schema = user->AsSchemaObject()) {
      result_->InsertElement(schema.get());
      return;
    }
    result_->InsertElement(value);
    return;
  }
  // Attribute objects and walked elements belong to their objects, which reuse them for the next
  // element: collections and plain values are copied by the result itself, anything else here.
  if (dynamic_cast<d_Collection*>(value) != nullptr || value->ObjClassIndex() == 0 ||
      dynamic_cast<v_user_d_Object*>(value) != nullptr || dynamic_cast<v_d_Struct*>(value) != nullptr) {
    result_->InsertElement(value);
    return;
  }
  if (Owned<d_Object> copy = CopyOfObject(value)) result_->InsertElement(copy.get());
}

void TSelStatement::AddResult() {
  if (!structResult_) {
    Value value;
    if (ElementValue(elements_.front(), value)) Insert(value.object);
    return;
  }
  Owned<v_d_Struct> st = MakeOwned<v_d_Struct>(Db(), structClass_);
  for (const ResultElement& e : elements_) {
    Value value;
    if (!ElementValue(e, value)) return;
    d_Object* v = value.object;
    if (auto* user = dynamic_cast<s_user_d_Object*>(v)) {
      Owned<v_user_d_Object> copy = MakeOwned<v_user_d_Object>(Db());
      copy->CopyFrom(*user);
      st->AddAttr(e.label, copy.get());
      (void)copy.release();  // taken over by the structure
    } else if (auto* c = dynamic_cast<d_Collection*>(v); c != nullptr && dynamic_cast<v_d_Collection*>(v) == nullptr) {
      // A stored collection goes in as an in-memory one.
      Owned<v_d_Collection> copy = MakeOwned<v_d_Collection>(Db());
      copy->SetElementType(c->ElementKind(), c->ElementClassIndex());
      copy->AppendFrom(*c);
      st->AddAttr(e.label, copy.get());
    } else {
      st->AddAttr(e.label, v);
    }
  }
  Insert(st.get());
}

}  // namespace tq
