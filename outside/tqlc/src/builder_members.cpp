// The members of the classes: declarations without their values (P7) with the pragmas of the
// class's own ports, then the initial values (P8).
#include <set>

#include <tq/base/odmg.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/tqlc/messages.h>

#include "builder.h"
#include "declaration_scope.h"
#include "part_scanner.h"

namespace tq::tqlc {

bool IsBaseFailure(const std::exception& e) {
  return dynamic_cast<const tqb_Error*>(&e) != nullptr || dynamic_cast<const TtqbException*>(&e) != nullptr ||
         dynamic_cast<const odmgException*>(&e) != nullptr || dynamic_cast<const Exception*>(&e) == nullptr;
}

bool DeclarationScope::CheckNewIdentifier(TNamedObject* object) {
  const std::string& name = object->NameText();
  const bool sameAsClass =
      name == Class().NameText() || (EnclosingClass() != nullptr && name == EnclosingClass()->NameText());
  const bool accepted = sameAsClass || suspicious_.count(name) != 0 ? TideClassVarProc::CheckNewIdentifier(object)
                                                                    : TideVarProc::CheckNewIdentifier(object);
  if (accepted) return true;
  if (TScaner::KeywordIndex(name) >= 0 || !TScaner::IsIdentifier(name) || own_.count(name) != 0 || sameAsClass)
    return false;
  hidden_.push_back(Message());
  return true;
}

namespace {

constexpr int kSignalType = 11;
constexpr int kEnumType = 8;

// The class a declaration is read into. A constant is read as a parameter (whose value may come
// later) and made a constant afterwards.
const ClassInfo& ParsedClass(Role role) {
  switch (role) {
    case Role::Input: return TInput::StaticClass();
    case Role::Output: return TOutput::StaticClass();
    case Role::State: return TState::StaticClass();
    case Role::Parameter:
    case Role::Constant: break;
  }
  return TParameter::StaticClass();
}

// The kind letters the class editor gives each kind of variable.
const char* KindCode(Role role) {
  switch (role) {
    case Role::Parameter: return "AP    P";
    case Role::Input: return "AI    P";
    case Role::Output: return "AO    P";
    case Role::State: return "AV    R";
    case Role::Constant: return "AN    R";
  }
  return "";
}

d_List* ListOf(TActiveDynObjectClass& cls, Role role) {
  switch (role) {
    case Role::Parameter: return cls.PL();
    case Role::Input: return cls.IL();
    case Role::Output: return cls.OL();
    case Role::State: return cls.SL();
    case Role::Constant: return cls.CL();
  }
  return nullptr;
}

}  // namespace

void Builder::Declarations(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  c.scope = std::make_unique<DeclarationScope>(*c.cls);
  for (int local : c.text->locals) c.scope->AddOwn(package_.classes[static_cast<std::size_t>(local)].name.text);
  // The local classes, states and instances of the classes above it and around it.
  std::set<int> met{index};
  std::vector<int> next;
  auto follow = [&](int from) {
    const ClassState& s = classes_[static_cast<std::size_t>(from)];
    if (s.super.kind == ClassTarget::Text) next.push_back(s.super.index);
    if (s.text->parent >= 0) next.push_back(s.text->parent);
  };
  follow(index);
  while (!next.empty()) {
    const int at = next.back();
    next.pop_back();
    if (!met.insert(at).second) continue;
    const ClassText& t = *classes_[static_cast<std::size_t>(at)].text;
    for (int local : t.locals) c.scope->AddInherited(package_.classes[static_cast<std::size_t>(local)].name.text);
    for (const Instance& inst : t.instances) c.scope->AddInherited(inst.name.text);
    for (const StateText& state : t.chart.states) c.scope->AddInherited(state.name.text);
    follow(at);
  }
  c.declared.assign(c.text->members.size(), {});
  // Constants first: the sizes of vectors and matrices may name them.
  for (int constants = 1; constants >= 0; --constants)
    for (std::size_t k = 0; k < c.text->members.size(); ++k) {
      const Declaration& d = c.text->members[k];
      if ((d.role == Role::Constant) == (constants == 1)) Declare(c, d, c.declared[k]);
    }
  PortPragmas(index);
  c.cls->Update();
}

void Builder::Declare(ClassState& c, const Declaration& d, std::vector<TVariable*>& made) {
  // The value is read in the next pass: the declaration ends at its type.
  PartScanner scanner(source_, d.declaration, source_.Part(d.declaration) + ";");
  std::vector<Owned<TVariable>> vars;
  Reading(scanner, [&] {
    VarProcessorScope current(c.scope.get());
    TVarDefProc parser(&db_, &scanner);
    scanner.GetLexem();
    vars = parser.ParseVariables(ParsedClass(d.role));
  });
  for (const std::string& hidden : c.scope->TakeHidden()) report_.Warning(d.names.front().at, hidden);
  if (d.role == Role::Constant && vars.front()->TypeCode() == kSignalType)
    Fail(d.declaration.begin, TVarDefProc::MessageText(2));
  for (std::size_t i = 0; i < vars.size(); ++i) {
    Owned<TVariable>& parsed = vars[i];
    Owned<TVariable> v;
    if (d.role == Role::Constant) {
      v = MakeOwned<TConstant>(&db_);
      v->SetNameText(parsed->NameText());
      v->SetTypeCode(parsed->TypeCode());
      v->SetTypeDefOid(parsed->TypeDefOid());
    } else {
      v = std::move(parsed);
    }
    v->SetKindCode(KindCode(d.role));
    v->Comment()->Lines() = TtqStringList(d.comments);
    // A signal with parameters was stored before its type was read.
    if (OidIsNull(v->Oid()))
      v->Insert();
    else
      v->Update();
    ListOf(*c.cls, d.role)->Append(v.get());
    c.scope->AddOwn(v->NameText());
    Remember(v->Oid(), i < d.names.size() ? d.names[i].at : d.at);
    if (v->TypeCode() == kEnumType)
      if (TypeDefPtr def = TideVarProc::LoadTypeDef(&db_, v->TypeDefOid())) c.scope->AddEnumType(def.release());
    made.push_back(v.get());
    c.scope->AddLocal(v.release());
  }
}

void Builder::PortPragmas(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  for (const Pragma& p : c.text->pragmas) {
    if ((p.kind != PragmaKind::Input && p.kind != PragmaKind::Output) || p.target.text.find('.') != std::string::npos)
      continue;
    const Role role = p.kind == PragmaKind::Input ? Role::Input : Role::Output;
    TVariable* port = nullptr;
    for (std::size_t k = 0; k < c.text->members.size(); ++k)
      if (c.text->members[k].role == role)
        for (TVariable* v : c.declared[k])
          if (v->NameText() == p.target.text) port = v;
    if (port == nullptr) {
      PragmaProblem(p.at);
      continue;
    }
    PlacePort(*port, p);
  }
}

void PlacePort(TVariable& port, const Pragma& p) {
  if (p.part == PragmaPart::Position) {
    port.SetSide(static_cast<std::uint8_t>(p.side));
    port.SetDisp(p.disp);
  } else {
    port.SetX(static_cast<std::int16_t>(p.x));
    port.SetY(static_cast<std::int16_t>(p.y));
  }
  port.Update();
}

void Builder::Values(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  for (std::size_t k = 0; k < c.text->members.size(); ++k) {
    const Declaration& d = c.text->members[k];
    if (d.value.Empty()) {
      if (d.role == Role::Constant) Fail(d.semicolon, TVarDefProc::MessageText(14));
      continue;
    }
    StoreValue(*c.scope, d, c.declared[k]);
  }
}

Owned<TExpression> Builder::ParseExpression(TVarProcessor& scope, Span part) {
  PartScanner scanner(source_, part);
  Owned<TExpression> value;
  Reading(scanner, [&] {
    VarProcessorScope current(&scope);
    TExpProcessor parser(&db_);
    value = parser.ParseOwned(scanner, epf::AllowFor);
    if (!value) Fail(scanner.StopOffset(), parser.Message());
    if (scanner.GetLexem().kind != lkEnd) Fail(scanner.StopOffset(), std::string(ExpMessage(expmsg::Invalid)));
  });
  return value;
}

void Builder::StoreValue(TVarProcessor& scope, const Declaration& d, const std::vector<TVariable*>& vars) {
  Owned<TExpression> value = ParseExpression(scope, d.value);
  if (!TideVarProc::CheckValueInScope(vars.front(), value.get(), &scope))
    Fail(d.value.begin, std::string(ExpMessage(expmsg::IncompatibleTypes)));
  value->Insert();
  for (std::size_t i = 0; i < vars.size(); ++i) {
    vars[i]->SetInitOid(i == 0 ? value->Oid() : TExpression::CopyStored(&db_, value->Oid()));
    vars[i]->Update();
  }
}

}  // namespace tq::tqlc
