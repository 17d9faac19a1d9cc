#include <tq/project/ide_instance.h>

#include <exception>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/exptype.h>
#include <tq/lang/typedef.h>
#include <tq/lang/value.h>
#include <tq/model/class_records.h>
#include <tq/model/class_varproc.h>
#include <tq/model/schema_database.h>
#include <tq/project/check_mode.h>

#include <tq/model/element_ids.h>
#include <tq/project/texts.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TideDevInst, TDevInst, TDevInst::kCode)
TQ_DEFINE_STORED_CLASS(TideLink, TLink, TLink::kCode)

namespace {

int g_checkMode = 0;
const bool g_registered = RegisterClassSwitch<CheckModeSwitch>();

// Where a reference stored in db leads; an external reference gives its target in the other base.
// False for the null id and for what does not resolve.
bool Resolve(d_Database* db, TOID id, d_Database*& base, TOID& target) {
  base = db;
  target = id;
  if (db == nullptr || OidIsNull(id) || OidIsVirtual(id)) return false;
  if ((db->GetKind(id) & 0x7F) == kinds::ExternalRef) {
    try {
      if (!db->Externals().Target(id, target, base)) return false;
    } catch (const Exception&) {
      return false;
    }
  }
  return base != nullptr && OidIsAssigned(target) && !OidIsVirtual(target) && base->GetKind(target) != 0;
}

// The stored class of what the reference leads to; none when nothing is stored there.
const ClassInfo* ClassAt(d_Database* db, TOID id) {
  d_Database* base = nullptr;
  TOID target = NullOid;
  if (!Resolve(db, id, base, target)) return nullptr;
  try {
    return base->ClassOfOid(target);
  } catch (const Exception&) {
    return nullptr;
  }
}

// The object the reference leads to, loaded as a T; none when nothing of the stored class Stored (T
// or the schema class T is the environment's class of) is there, or it does not load.
template <class T, class Stored = T>
Owned<T> LoadAt(d_Database* db, TOID id) {
  d_Database* base = nullptr;
  TOID target = NullOid;
  if (!Resolve(db, id, base, target)) return nullptr;
  const ClassInfo* cls = base->ClassOfOid(target);
  if (cls == nullptr || !cls->InheritsFrom(&Stored::StaticClass())) return nullptr;
  try {
    // The stored class's object (an input stays an input), unless the environment's class is asked.
    if constexpr (std::is_same_v<T, Stored>)
      return OwnedCast<T>(base->LoadOwned(target));
    else
      return FetchSchemaAs<T>(base, target);
  } catch (const Exception&) {
    return nullptr;
  }
}

TExpType TypeOf(const TVariable& v) { return TideVarProc::VarTypeToExpType(v.TypeCode()); }

// Rows and columns of a port: a numeric port is one by one; a vector or matrix has the sizes of its
// type definition, evaluated with the given scope current (the current context when none).
bool SizesOf(TVariable& port, TVarProcessor* scope, std::int32_t& rows, std::int32_t& cols) {
  const TExpType type = TypeOf(port);
  if (NumericTypes.Contains(type)) {
    rows = cols = 1;
    return true;
  }
  if (!MatrixTypes.Contains(type)) return false;
  std::optional<VarProcessorScope> current;
  if (scope != nullptr) current.emplace(scope);
  TypeDefPtr def = TideVarProc::LoadTypeDef(port.Database(), port.TypeDefOid());
  if (!def) return false;
  rows = def->GetRows();
  cols = type == vectorET && !def->HasCols() ? 1 : def->GetCols();
  return true;
}

// One parameter of a signal type: its value type and the id of its type definition in its base.
struct SignalParam {
  TExpType type;
  TOID def;
  d_Database* base;
};

// The parameters of a signal port's type, read from the stored definition: a member is a signal
// parameter variable or a type definition. A port without definition has none.
std::vector<SignalParam> SignalParams(TVariable& port) {
  std::vector<SignalParam> out;
  d_Database* db = port.Database();
  if (db == nullptr || OidIsNull(port.TypeDefOid())) return out;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
  memo->SetOid(port.TypeDefOid());
  memo->Load();
  const TTypeDefRecord record = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
  for (TOID id : record.members) {
    Owned<d_Object> member = db->LoadOwned(id);
    if (auto* v = dynamic_cast<TVariable*>(member.get()))
      out.push_back({TypeOf(*v), v->TypeDefOid(), db});
    else if (auto* d = dynamic_cast<TTypeDef*>(member.get()))
      out.push_back({d->GetExpType(), id, db});
    else
      throw TideLinkExc(projecttext::BadLink);
  }
  return out;
}

}  // namespace

CheckModeSwitch::Type CheckModeSwitch::Get() { return g_checkMode; }
void CheckModeSwitch::Set(Type mode) noexcept { g_checkMode = mode; }

// --- Instances -------------------------------------------------------------------------------------

void TideDevInst::Load() {
  TDevInst::Load();
  ResolveOverride();
}

void TideDevInst::ResolveOverride() {
  TOID ref = Reference()->GetTarget();
  // Most instances override none: they set up nothing.
  if (!OidIsAssigned(ref)) return;
  // The chain of overridden instances, nearest first, each met once.
  std::vector<Owned<TDevInst>> chain;
  std::set<std::pair<const d_Database*, TOID>> met{{Database(), Oid()}};
  d_Database* db = Database();
  while (OidIsAssigned(ref)) {
    Owned<TDevInst> up = LoadAt<TDevInst>(db, ref);
    if (!up || !met.insert({up->Database(), up->Oid()}).second) break;
    db = up->Database();
    ref = up->Reference()->GetTarget();
    chain.push_back(std::move(up));
  }
  if (chain.empty()) return;
  // From the farthest inward: each instance takes the name and class of the one it overrides, and
  // unless it keeps its own, the name position and layout too.
  auto takeOver = [](TDevInst& at, const TDevInst& from) {
    at.SetNameText(from.NameText());
    at.ClassRef()->SetTarget(from.ClassRef()->GetTarget());
    if ((at.Attribute() & OwnLayoutBit) != 0) return;
    at.SetX(from.X());
    at.SetY(from.Y());
    TDevClassEdInf& mine = *at.Layout();
    const TDevClassEdInf& theirs = *from.Layout();
    mine.SetTop(theirs.Top());
    mine.SetLeft(theirs.Left());
    mine.SetHeight(theirs.Height());
    mine.SetWidth(theirs.Width());
    mine.SetIconX(theirs.IconX());
    mine.SetIconY(theirs.IconY());
    mine.SetOid(NullOid);
  };
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) takeOver(**it, **(it - 1));
  takeOver(*this, *chain.front());
}

bool TideDevInst::Check(TErrorList& items) {
  auto item = std::make_unique<TErrorInfo>(Oid(), "");
  bool ok = true;
  try {
    ResolveOverride();
    const ClassInfo* cls = ClassAt(Database(), ClassRef()->GetTarget());
    if (cls == nullptr || !cls->InheritsFrom(&TActiveDynObjectClass::StaticClass()))
      throw TideDevInstExc(projecttext::BadClassGiven);

    d_Database& db = Db();
    std::vector<TOID> dropParams;
    for (TOID id : ElementIds(ActualParams())) {
      if (OidIsNull(id)) continue;
      Owned<TAParameter> actual = FetchSchemaAs<TAParameter>(&db, id);
      Owned<TExpression> value;
      try {
        value = TExpression::LoadOwned(&db, actual->ValueOid());
      } catch (const Exception&) {
        value.reset();
      }
      if (!value) {
        item->AddItem(id, projecttext::BadValue);
        ok = false;
        continue;
      }
      const ClassInfo* sets = ClassAt(&db, actual->Parameter()->GetTarget());
      if (sets == nullptr && CheckMode() != 0) {
        // The element was deleted just now: its setting goes with it.
        dropParams.push_back(id);
        continue;
      }
      std::string message;
      const bool setsSomething = sets != nullptr && (sets->InheritsFrom(&TVariable::StaticClass()) ||
                                                     sets->InheritsFrom(&TDerivative::StaticClass()));
      if (!setsSomething || !TExpression::Validate(value.get(), message)) {
        item->AddItem(id, projecttext::NoParameter);
        ok = false;
      }
    }
    for (TOID id : dropParams) {
      ActualParams()->RemoveOID(id);
      db.DeleteObjectById(id);
    }

    // Port records of class ports that are gone; the instance is written, the base left for the
    // user to save (a check may run inside a temporary level or on a base that is not writable).
    std::vector<TOID> dropPorts;
    for (TOID id : ElementIds(Ports())) {
      if (OidIsNull(id)) continue;
      Owned<TItfInst> port = LoadAt<TItfInst>(&db, id);
      if (!port || !LoadAt<TVariable>(&db, port->ClassPort()->GetTarget())) dropPorts.push_back(id);
    }
    if (!dropPorts.empty()) {
      for (TOID id : dropPorts) {
        Ports()->RemoveOID(id);
        if (db.GetKind(id) != 0) db.DeleteObjectById(id);
      }
      if (OidIsAssigned(Oid()) && (Attribute() & OwnLayoutBit) == 0 && OidIsAssigned(Reference()->GetTarget())) {
        // The layout held is the overridden instance's copy: write the record without it.
        Owned<TDevInst> plain = FetchSchemaAs<TDevInst>(&db, Oid());
        plain->Update();
      } else if (OidIsAssigned(Oid())) {
        Update();
      }
    }
  } catch (const TideDevInstExc& e) {
    item = std::make_unique<TErrorInfo>(Oid(), e.Message());
    ok = false;
  } catch (const std::exception&) {
    item = std::make_unique<TErrorInfo>(Oid(), projecttext::BadInstance);
    ok = false;
  }
  if (!ok) items.push_back(std::move(item));
  return ok;
}

// --- Links -------------------------------------------------------------------------------------------

bool TideLink::IsDeliveringEnd(TOID instance, TVariable* port) {
  const bool input = port != nullptr && port->Class()->InheritsFrom(&TInput::StaticClass());
  return OidIsAssigned(instance) ? !input : input;
}

bool TideLink::CheckEndTypes(TDevInst* sourceInstance, TDevInst* targetInstance, TVariable* targetPort,
                             TVariable* sourcePort) {
  if (sourcePort == nullptr || targetPort == nullptr) return false;
  const TExpType s = TypeOf(*sourcePort), t = TypeOf(*targetPort);
  const bool fits = (MatrixTypes.Contains(s) && MatrixTypes.Contains(t)) ||
                    (MatrixTypes.Contains(s) && NumericTypes.Contains(t)) ||
                    (NumericTypes.Contains(s) && MatrixTypes.Contains(t));
  if (!fits) return false;
  // Both sizes are evaluated with the end's instance scope current: a size given by a class
  // parameter then takes the value the instance sets.
  std::int32_t sr = 0, sc = 0, tr = 0, tc = 0;
  std::unique_ptr<TideClassVarProc> sourceScope, targetScope;
  if (sourceInstance != nullptr) sourceScope = TideClassVarProc::CreateForInstance(*sourceInstance);
  if (targetInstance != nullptr) targetScope = TideClassVarProc::CreateForInstance(*targetInstance);
  if (!SizesOf(*sourcePort, sourceScope.get(), sr, sc) || !SizesOf(*targetPort, targetScope.get(), tr, tc))
    return false;
  return sr == tr && sc == tc;
}

bool TideLink::Check(TErrorList& items) {
  std::string failure;
  try {
    d_Database& db = Db();
    // A null port is as broken as one that does not load.
    Owned<TVariable> source = LoadAt<TVariable>(&db, PortA()->GetTarget());
    Owned<TVariable> target = LoadAt<TVariable>(&db, PortB()->GetTarget());
    if (!source || !target) throw TideLinkExc(projecttext::BadLink);
    const TOID sourceInst = InstanceA()->GetTarget(), targetInst = InstanceB()->GetTarget();
    const bool sourceDelivers = IsDeliveringEnd(sourceInst, source.get());
    const bool targetDelivers = IsDeliveringEnd(targetInst, target.get());
    if (sourceDelivers == targetDelivers) throw TideLinkExc(projecttext::BadLink);

    Owned<TideDevInst> a = OidIsAssigned(sourceInst) ? LoadAt<TideDevInst, TDevInst>(&db, sourceInst) : nullptr;
    Owned<TideDevInst> b = OidIsAssigned(targetInst) ? LoadAt<TideDevInst, TDevInst>(&db, targetInst) : nullptr;
    if ((OidIsAssigned(sourceInst) && !a) || (OidIsAssigned(targetInst) && !b)) throw TideLinkExc(projecttext::BadLink);
    TVariable& from = sourceDelivers ? *source : *target;
    TVariable& to = sourceDelivers ? *target : *source;
    if (!TExpression::TypesCompatible(from.Database(), to.Database(), TypeOf(from), from.TypeDefOid(), TypeOf(to),
                                      to.TypeDefOid()) &&
        !CheckEndTypes(a.get(), b.get(), target.get(), source.get()))
      throw TideLinkExc(projecttext::Types);

    if (TypeOf(*source) == signalET) {
      const std::vector<SignalParam> sp = SignalParams(*source), tp = SignalParams(*target);
      if (sp.size() != tp.size()) throw TideLinkExc(projecttext::SignalCounts);
      for (std::size_t i = 0; i < sp.size(); ++i) {
        const bool pair =
            TExpression::TypesCompatible(sp[i].base, tp[i].base, sp[i].type, sp[i].def, tp[i].type, tp[i].def);
        if (!pair && !CheckEndTypes(a.get(), b.get(), target.get(), source.get()))
          throw TideLinkExc(projecttext::SignalParams);
      }
    }
    return true;
  } catch (const TideLinkExc& e) {
    failure = e.Message();
  } catch (const std::exception&) {
    failure = projecttext::BadInstance;
  }
  items.push_back(std::make_unique<TErrorInfo>(Oid(), failure));
  return false;
}

}  // namespace tq
