// The structures of the classes (P9): component instances with their pragmas, then links with
// their routes; the actual values of the instances (read once the equation sections are compiled);
// and the model instance of the project's header (P13).
#include <set>

#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/model/class_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/variables.h>
#include <tq/tqlc/messages.h>

#include "builder.h"
#include "declaration_scope.h"
#include "part_scanner.h"

namespace tq::tqlc {

namespace {

// The attribute bit of an instance or link that redefines an inherited one.
constexpr std::int32_t kOverrideBit = 0x4;
constexpr int kSignalType = 11;

void CopyLayout(const TDevInst& from, TDevInst& to) {
  const TDevClassEdInf& a = *from.Layout();
  TDevClassEdInf& b = *to.Layout();
  b.SetTop(a.Top());
  b.SetLeft(a.Left());
  b.SetHeight(a.Height());
  b.SetWidth(a.Width());
  b.SetIconX(a.IconX());
  b.SetIconY(a.IconY());
  to.SetX(from.X());
  to.SetY(from.Y());
}

bool SameLayout(const TDevInst& x, const TDevInst& y) {
  const TDevClassEdInf& a = *x.Layout();
  const TDevClassEdInf& b = *y.Layout();
  return a.Top() == b.Top() && a.Left() == b.Left() && a.Height() == b.Height() && a.Width() == b.Width() &&
         a.IconX() == b.IconX() && a.IconY() == b.IconY() && x.X() == y.X() && x.Y() == y.Y();
}

}  // namespace

void Builder::Structure(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  for (const Instance& inst : c.text->instances) {
    const TOID id = MakeInstance(index, inst);
    c.instances.emplace(inst.name.text, id);
    c.scope->AddOwn(inst.name.text);
    Remember(id, inst.name.at);
  }
  InstancePragmas(index);
  Links(index);
  c.cls->Update();
}

TOID Builder::Inherited(int index, const std::string& name, std::map<std::string, TOID> ClassState::*elements) {
  std::set<int> met{index};
  for (const ClassTarget* up = &classes_[static_cast<std::size_t>(index)].super;
       up->kind == ClassTarget::Text && met.insert(up->index).second;) {
    const ClassState& c = classes_[static_cast<std::size_t>(up->index)];
    if (auto found = (c.*elements).find(name); found != (c.*elements).end()) return found->second;
    up = &c.super;
  }
  return NullOid;
}

TOID Builder::MakeInstance(int index, const Instance& text) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  const ClassTarget of = ResolveClass(text.className, index, false);
  // A class that failed was reported where it failed.
  if (of.kind == ClassTarget::Text && !classes_[static_cast<std::size_t>(of.index)].cls) throw Fault{};
  const TOID classId = ClassOid(of);
  if (OidIsNull(classId)) Fail(text.className.at, Message(msg::UnknownClass, {text.className.text}));

  Owned<TDevInst> inst = MakeOwned<TDevInst>(&db_);
  inst->SetNameText(text.name.text);
  inst->ClassRef()->SetTarget(classId);
  // An instance whose name an ancestor's structure has redefines that instance.
  const TOID inherited = InheritedInstance(index, text.name.text);
  if (OidIsAssigned(inherited)) {
    inst->Reference()->SetTarget(inherited);
  } else if (!c.scope->CheckNewIdentifier(inst.get())) {
    Fail(text.name.at, c.scope->Message());
  }
  if (OidIsAssigned(inherited)) {
    // Where no pragma says otherwise a redefining instance keeps the inherited one's layout.
    Owned<TDevInst> from = FetchSchemaAs<TDevInst>(&db_, inherited);
    CopyLayout(*from, *inst);
  } else if (of.kind == ClassTarget::Text) {
    // Where no pragma says otherwise the instance's icon sits where its class's does.
    if (const TDevClassEdInf* block = classes_[static_cast<std::size_t>(of.index)].cls->EdInf()) {
      inst->Layout()->SetIconX(block->IconX());
      inst->Layout()->SetIconY(block->IconY());
    }
  }
  inst->Insert();
  c.cls->Structure()->Instances()->Append(inst.get());
  c.made.push_back({inst->Oid(), of, &text});
  return inst->Oid();
}

void Builder::InstanceValues(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  bool any = false;
  for (const MadeInstance& m : c.made) any = any || !m.text->actuals.empty();
  if (!any) return;
  // The holder's scope with its structure: a value may name what the class holds.
  TideClassVarProc scope(*c.cls);
  for (const MadeInstance& m : c.made) {
    if (m.text->actuals.empty()) continue;
    Owned<TDevInst> inst = FetchSchemaAs<TDevInst>(&db_, m.id);
    Actuals(*inst, scope, m.of, m.text->actuals);
    inst->Update();
  }
}

void Builder::Actuals(TActiveDynObject& target, TVarProcessor& holderScope, const ClassTarget& of,
                      const std::vector<Actual>& actuals) {
  // A library class is its copy in this base.
  Owned<TideADOClass> library = of.kind == ClassTarget::Library ? FetchSchemaAs<TideADOClass>(&db_, of.id) : nullptr;
  TtqADOClass* cls =
      of.kind == ClassTarget::Text ? classes_[static_cast<std::size_t>(of.index)].cls.get() : library.get();
  const std::string className = cls != nullptr ? cls->NameText() : std::string(TtqlBase::RootClassName);
  std::optional<Derivatives> derivatives;
  for (const Actual& a : actuals) {
    TOID id = NullOid;
    Owned<TExpression> value;
    if (a.derivative) {
      // The derivative of the class's initial-value equation.
      Owned<TExpression> derivative = cls != nullptr ? DerivativeOf(*cls, a, derivatives) : nullptr;
      if (!derivative) Fail(a.target.at, Message(msg::NoSuchMember, {className, a.target.text}));
      id = derivative->Oid();
      value = ParseExpression(holderScope, a.value);
      VarProcessorScope current(&holderScope);
      if (!value->CheckType(derivative->GetExpType(), derivative->GetTypeDef().get()))
        Fail(a.value.begin, Message(msg::ValueTypeMismatch));
    } else {
      // A parameter or variable of the class, own or inherited; constants and signals take no value.
      id = cls != nullptr ? cls->FindVariableOid(a.target.text) : NullOid;
      Owned<TVariable> member = OidIsAssigned(id) ? FetchSchemaAs<TVariable>(&db_, id) : nullptr;
      const ClassInfo* stored = member ? db_.ClassOfOid(id) : nullptr;
      if (!member || stored == nullptr || stored->InheritsFrom(&TConstant::StaticClass()) ||
          member->TypeCode() == kSignalType)
        Fail(a.target.at, Message(msg::NoSuchMember, {className, a.target.text}));
      value = ParseExpression(holderScope, a.value);
      // The value dialog's check: the value must fit the element's type in the holder's scope.
      if (!TideVarProc::CheckValueInScope(member.get(), value.get(), &holderScope))
        Fail(a.value.begin, Message(msg::ValueTypeMismatch));
    }
    value->Insert();
    Owned<TAParameter> actual = MakeOwned<TAParameter>(&db_);
    actual->Parameter()->SetTarget(id);
    actual->SetValueOid(value->Oid());
    actual->Insert();
    target.ActualParams()->Append(actual.get());
  }
}

void Builder::InstancePragmas(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  std::map<std::string, Owned<TDevInst>> touched;
  auto instance = [&](const std::string& name) -> TDevInst* {
    auto own = c.instances.find(name);
    if (own == c.instances.end()) return nullptr;
    auto& held = touched[name];
    if (!held) held = FetchSchemaAs<TDevInst>(&db_, own->second);
    return held.get();
  };
  for (const Pragma& p : c.text->pragmas) {
    if (p.kind == PragmaKind::Object) {
      TDevInst* inst = instance(p.target.text);
      if (inst == nullptr) {
        PragmaProblem(p.at);
        continue;
      }
      if (p.part == PragmaPart::Rectangle) {
        inst->Layout()->SetTop(static_cast<std::int16_t>(p.top));
        inst->Layout()->SetLeft(static_cast<std::int16_t>(p.left));
        inst->Layout()->SetHeight(static_cast<std::int16_t>(p.height));
        inst->Layout()->SetWidth(static_cast<std::int16_t>(p.width));
      } else if (p.part == PragmaPart::NamePoint) {
        inst->SetX(static_cast<std::int16_t>(p.x));
        inst->SetY(static_cast<std::int16_t>(p.y));
      } else {
        inst->Layout()->SetIconX(static_cast<std::int16_t>(p.x));
        inst->Layout()->SetIconY(static_cast<std::int16_t>(p.y));
      }
      continue;
    }
    if ((p.kind != PragmaKind::Input && p.kind != PragmaKind::Output) || p.target.text.find('.') == std::string::npos)
      continue;
    // "a.p": the port record of instance a for the port p of its class, made on first use.
    const std::size_t dot = p.target.text.find('.');
    TDevInst* inst = instance(p.target.text.substr(0, dot));
    const std::string portName = p.target.text.substr(dot + 1);
    Owned<TtqADOClass> cls =
        inst != nullptr ? FetchSchemaAs<TtqADOClass>(&db_, inst->ClassRef()->GetTarget()) : nullptr;
    const ClassInfo& kind = p.kind == PragmaKind::Input ? TInput::StaticClass() : TOutput::StaticClass();
    const TOID portId = cls ? cls->FindVariableOidByKind(portName, &kind) : NullOid;
    if (OidIsNull(portId)) {
      PragmaProblem(p.at);
      continue;
    }
    Owned<TItfInst> record;
    for (TOID id : ElementIds(inst->Ports())) {
      Owned<TItfInst> r = FetchSchemaAs<TItfInst>(&db_, id);
      if (r && r->ClassPort()->GetTarget() == portId) record = std::move(r);
    }
    if (!record) {
      // A copy of the class port that refers to it and shares its type definition.
      Owned<TVariable> classPort = FetchSchemaAs<TVariable>(&db_, portId);
      record = MakeOwned<TItfInst>(&db_);
      record->SetNameText(classPort->NameText());
      record->SetKindCode(classPort->KindCode());
      record->SetTypeCode(classPort->TypeCode());
      record->SetTypeDefOid(classPort->TypeDefOid());
      record->ClassPort()->SetTarget(portId);
      record->Insert();
      inst->Ports()->Append(record.get());
    }
    PlacePort(*record, p);
  }
  for (auto& [name, inst] : touched) {
    // A redefining instance whose layout is not the inherited one's keeps its own: the text says
    // no more than where it is.
    if (const TOID id = inst->Reference()->GetTarget(); OidIsAssigned(id)) {
      Owned<TDevInst> from = FetchSchemaAs<TDevInst>(&db_, id);
      if (!SameLayout(*from, *inst)) inst->SetAttribute(inst->Attribute() | kOverrideBit);
    }
    inst->Update();
  }
}

void Builder::Links(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  // An end "a.p" or "p": the instance (own first, then inherited) and the port of its class; or the
  // class's own port.
  auto end = [&](const PortRef& ref, TOID& instance, TOID& port) {
    TtqADOClass* of = c.cls.get();
    Owned<TtqADOClass> loaded;
    instance = NullOid;
    if (!ref.instance.Empty()) {
      auto own = c.instances.find(ref.instance.text);
      instance = own != c.instances.end() ? own->second : InheritedInstance(index, ref.instance.text);
      Owned<TDevInst> inst = OidIsAssigned(instance) ? FetchSchemaAs<TDevInst>(&db_, instance) : nullptr;
      loaded = inst ? FetchSchemaAs<TtqADOClass>(&db_, inst->ClassRef()->GetTarget()) : nullptr;
      of = loaded.get();
    }
    port = NullOid;
    if (of != nullptr) {
      port = of->FindVariableOidByKind(ref.port.text, &TInput::StaticClass());
      if (OidIsNull(port)) port = of->FindVariableOidByKind(ref.port.text, &TOutput::StaticClass());
    }
    if (OidIsNull(port)) Fail(ref.port.at, Message(msg::UnknownPort, {ref.Text()}));
  };
  for (const Link& l : c.text->links) {
    Owned<TLink> link = MakeOwned<TLink>(&db_);
    link->SetNameText(l.name.text);
    if (l.override) {
      const TOID inherited = InheritedLink(index, l.name.text);
      if (OidIsAssigned(inherited)) {
        link->SetAttribute(kOverrideBit);
        link->Reference()->SetTarget(inherited);
      } else if (options_.tolerant) {
        // After a superclass change the link is the class's own.
        report_.Warning(l.at, Message(msg::InheritedElementMissing, {l.name.text}));
      } else {
        Fail(l.at, Message(msg::InheritedElementMissing, {l.name.text}));
      }
    }
    if (l.hasEnds) {
      TOID instance = NullOid, port = NullOid;
      end(l.from, instance, port);
      link->InstanceA()->SetTarget(instance);
      link->PortA()->SetTarget(port);
      end(l.to, instance, port);
      link->InstanceB()->SetTarget(instance);
      link->PortB()->SetTarget(port);
    }
    for (const Pragma& p : c.text->pragmas)
      if (p.kind == PragmaKind::Link && p.target.text == l.name.text) {
        std::vector<TPoint> points;
        for (const auto& [x, y] : p.points) points.push_back({x, y});
        if (OidIsAssigned(link->PolylineOid())) db_.DeleteObjectById(link->PolylineOid());
        Owned<TtqbPolyline> line = MakeOwned<TtqbPolyline>(&db_);
        line->SetPointList(points);
        line->Insert();
        link->SetPolylineOid(line->Oid());
      }
    link->Insert();
    c.cls->Structure()->Links()->Append(link.get());
    c.links.emplace(l.name.text, link->Oid());
    Remember(link->Oid(), l.name.at);
  }
  for (const Pragma& p : c.text->pragmas)
    if (p.kind == PragmaKind::Link && c.links.count(p.target.text) == 0) PragmaProblem(p.at);
}

// --- P13: the model instance ----------------------------------------------------------------------------

void Builder::ModelInstance() {
  if (modelClass_ < 0 && !package_.model) return;
  if (report_.Full()) return;
  try {
    TDevInst* root = db_.PrjH()->RootInstance();
    if (package_.model) {
      const Instance& m = *package_.model;
      if (m.className.text != "Model") Fail(m.className.at, Message(msg::ModelNotOfClassModel));
      if (modelClass_ < 0) Fail(m.className.at, Message(msg::UnknownClass, {m.className.text}));
    }
    ClassState& model = classes_[static_cast<std::size_t>(modelClass_)];
    if (DependsOnFailed(modelClass_)) return;
    root->SetNameText("model");
    root->ClassRef()->SetTarget(model.cls->Oid());
    if (package_.model) {
      TprjVarProc scope(&db_);
      Actuals(*root, scope, {ClassTarget::Text, modelClass_}, package_.model->actuals);
    }
    db_.PrjH()->Update();
  } catch (const Fault&) {}
}

}  // namespace tq::tqlc
