/*
 * Answers the editor's questions about a class and creates, checks and empties it. Look-ups follow
 * two chains, superclasses and enclosing classes, and load each class on the way as a new object.
 * Bases may be damaged or loop, so the walks remember the places they have met and stop at a
 * repeat. Because an id is unique only within its base, walks that can cross bases remember base
 * and id together. Deletion works from the inside out: contents before the record, nested classes
 * before the class that holds them.
 */
#include <tq/project/ide_class.h>

#include <exception>
#include <set>
#include <unordered_set>
#include <utility>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/notice.h>
#include <tq/lang/varref.h>
#include <tq/model/chart_services.h>
#include <tq/model/equations.h>
#include <tq/model/option_letters.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>

#include <tq/project/ide_instance.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/formula_analyser.h>

#include <tq/model/element_ids.h>
#include <tq/project/texts.h>

#include "chart_nodes.h"
#include "stored_class.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TideADOClass, TtqADOClass, TActiveDynObjectClass::kCode)

namespace {

using Place = std::pair<const d_Database*, TOID>;

// Each call gives a new object owned by the caller, so two loads of one class do not see each
// other's unsaved changes. Load also works out the library flag.
Owned<TideADOClass> LoadClass(d_Database& db, TOID id) {
  Owned<TideADOClass> cls = MakeOwned<TideADOClass>(&db);
  cls->SetOid(id);
  cls->Load();
  return cls;
}

// The enclosing class of a local class, loaded; none for a global class or a dangling reference.
Owned<TideADOClass> EnclosingClass(TActiveDynObjectClass& cls) {
  const TOID owner = cls.Owner()->GetTarget();
  if (!IsStoredClassAt(cls.Db(), owner)) return nullptr;
  return LoadClass(cls.Db(), owner);
}

// The classes of the superclass chain, the most distant first, then cls itself (borrowed at the end).
std::vector<Owned<TideADOClass>> AncestorsFarFirst(TtqADOClass& cls) {
  std::vector<Owned<TideADOClass>> up;
  std::set<Place> met{{cls.Database(), cls.Oid()}};
  Owned<TideADOClass> next = IdeSuperclass(cls);
  while (next && met.insert({next->Database(), next->Oid()}).second) {
    Owned<TideADOClass> after = IdeSuperclass(*next);
    up.push_back(std::move(next));
    next = std::move(after);
  }
  // Collected nearest first and returned reversed: for C derived from B derived from A, up holds
  // B, A and the result is A, B. C itself is not in it, so callers add its own elements
  // afterwards.
  return {std::make_move_iterator(up.rbegin()), std::make_move_iterator(up.rend())};
}

// Searches the class's own list only, not its ancestors. Name and behaviour letter must both
// match; the first match wins, and NullOid means none.
TOID FindOwnLocal(TActiveDynObjectClass& cls, std::string_view name, char behaviour) {
  d_Database& db = cls.Db();
  for (TOID id : ElementIds(cls.LocalClasses())) {
    if (!IsStoredClassAt(db, id)) continue;
    Owned<TideADOClass> local = LoadClass(db, id);
    if (local->NameText() == name && options::LetterOf(local->GetOptions(), options::Behaviour) == behaviour) return id;
  }
  return NullOid;
}

// The root class is known by its name alone; GetInstances and GetLinks return empty lists for it.
bool IsRootClass(const TNamedObject& cls) { return cls.NameText() == "CDevice"; }

// The stored layout of the class at its layout id, read again from the base; zeros without one.
BoxLayout StoredLayout(TActiveDynObjectClass& cls) {
  BoxLayout b;
  d_Database& db = cls.Db();
  const TOID id = cls.LayoutOid();
  // Each test guards the next: the stored type is asked for only when the id names a user object,
  // and the record is fetched only when it is a layout.
  if (OidIsNull(id) || OidIsVirtual(id) || (db.GetKind(id) & 0x7F) != kinds::UserObject) return b;
  const ClassInfo* stored = db.ClassOfOid(id);
  if (stored == nullptr || !stored->InheritsFrom(&TDevClassEdInf::StaticClass())) return b;
  Owned<TDevClassEdInf> info = FetchSchemaAs<TDevClassEdInf>(&db, id);
  b.left = info->Left();
  b.top = info->Top();
  b.height = info->Height();
  b.width = info->Width();
  return b;
}

// id and base set to what id names: id itself in db, or the target of the external reference it is.
// False for a reference that does not resolve.
bool FollowExternalRef(d_Database& db, TOID& id, d_Database*& base) {
  // An ordinary id passes through unchanged with its own base. For an external reference both
  // outputs are overwritten, so after false the caller must not rely on them.
  base = &db;
  if (!OidIsAssigned(id) || (db.GetKind(id) & 0x7F) != kinds::ExternalRef) return true;
  return db.Externals().Target(id, id, base);
}

}  // namespace

Owned<TideADOClass> IdeSuperclass(TtqADOClass& cls) {
  Owned<TtqADOClass> super = cls.GetSuperclass();
  if (!super) return nullptr;
  if (auto* ide = dynamic_cast<TideADOClass*>(super.get())) {
    // Released only once the cast has succeeded, so the object has one owner throughout. A
    // superclass of another type is read again from its own base instead.
    super.release();
    return Owned<TideADOClass>(ide);
  }
  return LoadClass(super->Db(), super->Oid());
}

TideADOClass::TideADOClass(d_Database* db) : TtqADOClass(db) {}

Owned<TtqADOClass> TideADOClass::MakeModelClass(d_Database* db) const { return MakeOwned<TideADOClass>(db); }

const ClassInfo* TideADOClass::InstanceClass() const { return &TideDevInst::StaticClass(); }

// The flag is not read but derived: a class counts as a library class when it, or a class
// enclosing it, is listed in the CCL of its project base.
void TideADOClass::Load() {
  TtqADOClass::Load();
  library_ = false;
  // This class, then its enclosing classes outward, each met once.
  std::set<Place> met;
  d_Database* db = Database();
  TOID id = Oid();
  Owned<TideADOClass> held;
  while (db != nullptr && OidIsAssigned(id) && met.insert({db, id}).second) {
    auto* project = dynamic_cast<TTQP*>(db);
    if (project != nullptr && project->CCL() != nullptr && project->CCL()->IndexOfOID(id) > 0) {
      library_ = true;
      return;
    }
    // On the first pass nothing is held yet, so the owner comes from this object; afterwards it
    // comes from the enclosing class loaded last.
    const TOID owner = held ? held->Owner()->GetTarget() : Owner()->GetTarget();
    if (!IsStoredClassAt(*db, owner)) return;
    held = MakeOwned<TideADOClass>(db);
    held->SetOid(owner);
    held->TActiveDynObjectClass::Load();  // the plain record: its own flag is this walk's business
    id = owner;
  }
}

void TideADOClass::Delete() {
  // The contents are reached through the class's lists, so they go while the record still exists.
  DeleteContents();
  TtqADOClass::Delete();
}

std::vector<Owned<TDevInst>> TideADOClass::GetInstances(std::uint8_t tag) {
  if (IsRootClass(*this)) return {};
  return TtqADOClass::GetInstances(tag);
}

// --- Look-ups and lists ------------------------------------------------------------------------------

Owned<d_Object> TideADOClass::FindElement(std::string_view name) {
  // Variables come before functions and functions before local classes. Both lists are searched
  // from the end, so the last of several elements with one name is returned; the caller owns it.
  std::vector<Owned<TVariable>> vars = GetVariables(0);
  for (auto it = vars.rbegin(); it != vars.rend(); ++it)
    if ((*it)->NameText() == name) return Owned<d_Object>(it->release());
  std::vector<Owned<TFunction>> funs = GetFunctions(0);
  for (auto it = funs.rbegin(); it != funs.rend(); ++it)
    if ((*it)->NameText() == name) return Owned<d_Object>(it->release());
  for (TOID id : {FindHybridLocalClass(name), FindContinuousLocalClass(name)})
    if (OidIsAssigned(id)) return Owned<d_Object>(LoadClass(Db(), id).release());
  return nullptr;
}

TOID TideADOClass::FindHybridLocalClass(std::string_view name) { return FindOwnLocal(*this, name, 'H'); }

TOID TideADOClass::FindContinuousLocalClass(std::string_view name) { return FindOwnLocal(*this, name, 'C'); }

std::vector<Owned<TVariable>> TideADOClass::GetPortList(std::uint8_t tag) {
  // The enclosing classes outward, each met once; their lists go in from the outermost inward.
  std::vector<Owned<TideADOClass>> enclosing;
  std::set<Place> met{{Database(), Oid()}};
  for (Owned<TideADOClass> e = EnclosingClass(*this); e && met.insert({e->Database(), e->Oid()}).second;) {
    // The next enclosing class is found before e is moved into the list, because the search needs
    // e.
    Owned<TideADOClass> next = EnclosingClass(*e);
    enclosing.push_back(std::move(e));
    e = std::move(next);
  }
  // The list of a class is its ancestors' ports, its enclosing class's list, then its own ports:
  // unrolled, the ancestors' ports of this class and of each enclosing class outward, then the own
  // ports of each enclosing class inward, then this class's own.
  std::vector<Owned<TVariable>> out;
  auto ancestorPorts = [&out](TideADOClass& cls) {
    for (Owned<TideADOClass>& up : AncestorsFarFirst(cls)) {
      AppendElements(up->IL(), 1, out);
      AppendElements(up->OL(), 1, out);
    }
  };
  // For C inside B inside A, with superclasses Cs, Bs and As, the ports come out in the order Cs,
  // Bs, As, A, B, C. Ancestors' ports carry tag 1, those of the enclosing classes 0, and this
  // class's the caller's tag.
  ancestorPorts(*this);
  for (Owned<TideADOClass>& e : enclosing) ancestorPorts(*e);
  for (auto it = enclosing.rbegin(); it != enclosing.rend(); ++it) {
    AppendElements((*it)->IL(), 0, out);
    AppendElements((*it)->OL(), 0, out);
  }
  AppendElements(IL(), tag, out);
  AppendElements(OL(), tag, out);
  return out;
}

// Unlike GetPortList, this leaves enclosing classes out: inherited parameters and ports come first
// with tag 1, then the class's own with the caller's tag.
std::vector<Owned<TVariable>> TideADOClass::GetParamAndPortList(std::uint8_t tag) {
  std::vector<Owned<TVariable>> out;
  for (Owned<TideADOClass>& up : AncestorsFarFirst(*this)) {
    AppendElements(up->PL(), 1, out);
    AppendElements(up->IL(), 1, out);
    AppendElements(up->OL(), 1, out);
  }
  AppendElements(PL(), tag, out);
  AppendElements(IL(), tag, out);
  AppendElements(OL(), tag, out);
  return out;
}

std::vector<Owned<TLink>> TideADOClass::GetLinks(std::uint8_t tag) {
  std::vector<Owned<TLink>> out;
  if (IsRootClass(*this)) return out;
  auto append = [&out](d_List* list, std::uint8_t t) {
    d_Database& db = list->Db();
    for (TOID id : ElementIds(list)) {
      if (OidIsNull(id)) continue;
      Owned<TideLink> link = FetchSchemaAs<TideLink>(&db, id);
      // The tag marks only the loaded object; nothing is written back to the base.
      link->SetTag(t);
      out.push_back(std::move(link));
    }
  };
  for (Owned<TideADOClass>& up : AncestorsFarFirst(*this)) append(up->Structure()->Links(), 1);
  append(Structure()->Links(), tag);
  return out;
}

std::vector<Owned<TideADOClass>> TideADOClass::GetLocalClassesAll() {
  std::vector<Owned<TideADOClass>> out;
  auto append = [&out](TActiveDynObjectClass& cls) {
    for (TOID id : ElementIds(cls.LocalClasses()))
      if (IsStoredClassAt(cls.Db(), id)) out.push_back(LoadClass(cls.Db(), id));
  };
  for (Owned<TideADOClass>& up : AncestorsFarFirst(*this)) append(*up);
  append(*this);
  return out;
}

Owned<TideADOClass> TideADOClass::FindLocalClassByPath(std::string_view path) {
  Owned<TideADOClass> found;
  std::size_t start = 0;
  bool first = true;
  // The comparison admits start equal to the size, so an empty path, or the empty part after a
  // final dot as in "A.", is still looked up as an empty name.
  while (start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::string_view part =
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    Owned<TideADOClass> next;
    if (first) {
      // The first part may name an inherited class. Inherited ones are listed first, so they win
      // over an own class of the same name; later parts are sought only in the own list of the
      // class just found.
      for (Owned<TideADOClass>& local : GetLocalClassesAll())
        if (local->NameText() == part) {
          next = std::move(local);
          break;
        }
    } else {
      for (TOID id : ElementIds(found->LocalClasses()))
        if (IsStoredClassAt(found->Db(), id)) {
          Owned<TideADOClass> local = LoadClass(found->Db(), id);
          if (local->NameText() == part) {
            next = std::move(local);
            break;
          }
        }
    }
    if (!next) return nullptr;
    // Replaced only now, since the loop above still needs the previous class for its list and
    // base.
    found = std::move(next);
    first = false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return found;
}

// A class L inside M inside global G gives "G.M.L". If the chain breaks or loops before a global
// class, the name holds the part reached so far.
std::string TideADOClass::GetFullName() {
  std::string name = NameText();
  if (IsGlobal()) return name;
  std::set<Place> met{{Database(), Oid()}};
  for (Owned<TideADOClass> e = EnclosingClass(*this); e && met.insert({e->Database(), e->Oid()}).second;) {
    name = e->NameText() + "." + name;
    if (e->IsGlobal()) break;
    e = EnclosingClass(*e);
  }
  return name;
}

// Null has three causes: the class is itself global, an owner reference leads nowhere, or the
// enclosing chain loops.
Owned<TideADOClass> TideADOClass::GetGlobalOwner() {
  if (IsGlobal()) return nullptr;
  std::set<Place> met{{Database(), Oid()}};
  for (Owned<TideADOClass> e = EnclosingClass(*this); e && met.insert({e->Database(), e->Oid()}).second;
       e = EnclosingClass(*e)) {
    if (e->IsGlobal()) return e;
  }
  return nullptr;
}

BoxLayout TideADOClass::GetBoxLayout() {
  BoxLayout b;
  std::set<Place> met{{Database(), Oid()}};
  Owned<TideADOClass> super = IdeSuperclass(*this);
  // Three sources, with origin telling which was used: without a superclass the stored layout,
  // with a non-composite superclass or the own-layout bit the layout held in memory, otherwise an
  // ancestor's stored layout.
  if (!super) {
    b = StoredLayout(*this);
    b.origin = BoxLayout::Own;
  } else if (!super->IsComposite() || (Attribute() & OwnLayoutBit) != 0) {
    // The layout this class holds, as the editor may have changed it.
    if (TDevClassEdInf* info = EdInf()) {
      b.left = info->Left();
      b.top = info->Top();
      b.height = info->Height();
      b.width = info->Width();
    }
    b.origin = BoxLayout::OwnWithSuper;
  } else {
    // The nearest ancestor that has its own values (none above it, a non-composite superclass or
    // the bit); a chain that loops ends at the last class met.
    Owned<TideADOClass> at = std::move(super);
    while (true) {
      met.insert({at->Database(), at->Oid()});
      Owned<TideADOClass> up = IdeSuperclass(*at);
      // The tests look at the class above but decide about this one: if up is missing or not
      // composite, at has nothing to inherit and its values count. A repeated place ends a loop.
      if (!up || !up->IsComposite() || (at->Attribute() & OwnLayoutBit) != 0 ||
          met.count({up->Database(), up->Oid()}) != 0)
        break;
      at = std::move(up);
    }
    b = StoredLayout(*at);
    b.origin = BoxLayout::FromSuperclass;
  }
  // Zero means unset for all four values, so 0, 0, 30, 0 becomes 40, 40, 30, 40. A box really
  // placed at 0 is therefore also reported at 40.
  for (int* v : {&b.left, &b.top, &b.height, &b.width})
    if (*v == 0) *v = 40;
  return b;
}

// Looks for the port among the equations' unknowns, first in this class and then level by level in
// its nested local classes. Without an instance only the port itself counts; with one, the port
// qualified by that instance does too.
bool TideADOClass::EquationsUsePort(TDevInst* instance, TVariable* port) {
  if (port == nullptr) return false;
  try {
    std::vector<Owned<TideADOClass>> pending;
    std::unordered_set<TOID> met{Oid()};
    TideADOClass* at = this;
    std::size_t next = 0;
    while (at != nullptr) {
      d_Database& db = at->Db();
      for (TOID id : ElementIds(at->Equations()->Unknowns())) {
        if (OidIsNull(id)) continue;
        // The base is compared as well, because the same id in another base names another object.
        if (id == port->Oid() && &db == port->Database()) return true;
        if (instance == nullptr) continue;
        Owned<TQuaVar> qualified = OwnedCast<TQuaVar>(db.LoadOwned(id));
        if (qualified && qualified->OwnerOid() == instance->Oid() && qualified->TargetOid() == port->Oid()) return true;
      }
      for (TOID id : ElementIds(at->LocalClasses()))
        if (IsStoredClassAt(db, id) && met.insert(id).second) pending.push_back(LoadClass(db, id));
      // Only pointers move when pending grows, so at stays valid while its local classes are being
      // added.
      at = next < pending.size() ? pending[next++].get() : nullptr;
    }
  } catch (const std::exception&) {}
  // Also reached when an exception ended the walk, so false means that no use was found, not that
  // every equation was read.
  return false;
}

bool TideADOClass::CheckInitCycles(std::string& message) {
  std::vector<Owned<TVariable>> vars;
  for (d_List* list : {PL(), CL(), IL(), OL(), SL()}) AppendElements(list, 0, vars);
  std::vector<TVariable*> borrowed;
  // The pointers are borrowed from vars, which must outlive the check.
  for (const Owned<TVariable>& v : vars) borrowed.push_back(v.get());
  return CheckInitCycles(message, borrowed);
}

bool TideADOClass::CheckInitCycles(std::string& message, const std::vector<TVariable*>& variables) {
  // No trees given: each formula is loaded by its identifier.
  return CheckInitCycles(message, variables, {});
}

// True means a cycle was found and message describes it; false leaves message empty.
bool TideADOClass::CheckInitCycles(std::string& message, const std::vector<TVariable*>& variables,
                                   const std::vector<TExpression*>& values) {
  message.clear();
  TFormulaAnalyser analyser;
  analyser.Reserve(variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    TVariable* v = variables[i];
    // Variables without an initial value cannot be part of a cycle and are skipped. values runs
    // parallel to variables and may be shorter; a missing tree is passed as null.
    if (OidIsAssigned(v->InitOid())) analyser.AddOwnFormula(v, v->InitOid(), i < values.size() ? values[i] : nullptr);
  }
  std::vector<d_Object*> path;
  // The analyser's answer is the reverse of this method's: true means there is no cycle, otherwise
  // path holds the objects on it. Objects A and B are shown as "A => B".
  if (analyser.Analyse(path)) return false;
  message = projecttext::InitialCycle;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) message += " => ";
    auto* named = dynamic_cast<TNamedObject*>(path[i]);
    message += named != nullptr ? named->NameText() : std::string("?");
  }
  return true;
}

void TideADOClass::PurgeInstancePortsOf(TtqADOClass& cls) {
  Owned<TideADOClass> target = LoadClass(cls.Db(), cls.Oid());
  std::set<TOID> ports;
  // Only ports in the class's own base are collected, so bare ids are enough for the comparison
  // below.
  for (const Owned<TVariable>& p : target->GetPortList(0))
    if (p->Database() == cls.Database()) ports.insert(p->Oid());
  d_Database& db = Db();
  for (TOID instId : ElementIds(Structure()->Instances())) {
    if (OidIsNull(instId)) continue;
    Owned<TDevInst> inst = FetchSchemaAs<TDevInst>(&db, instId);
    TOID classId = inst->ClassRef()->GetTarget();
    d_Database* classBase = nullptr;
    // An instance whose class cannot be resolved is left untouched, as it cannot be shown to
    // belong to cls.
    if (!FollowExternalRef(db, classId, classBase)) continue;
    if (classBase != cls.Database() || classId != cls.Oid()) continue;
    d_List* list = inst->Ports();
    for (TOID portId : ElementIds(list)) {
      if (OidIsNull(portId)) continue;
      Owned<TItfInst> port = FetchSchemaAs<TItfInst>(&db, portId);
      TOID classPort = port->ClassPort()->GetTarget();
      d_Database* portBase = nullptr;
      // An unresolved class port gets no base, so it fails the test below and the instance port is
      // removed.
      if (!FollowExternalRef(db, classPort, portBase)) portBase = nullptr;
      if (portBase == cls.Database() && ports.count(classPort) != 0) continue;
      // Taken off the list before it is deleted, so the list does not keep the id of a deleted
      // port.
      list->RemoveOID(portId);
      port->Delete();
    }
  }
}

// --- Names -----------------------------------------------------------------------------------------

std::string TideADOClass::NewLocalClassName(std::string_view baseName) {
  const bool automatic = baseName.empty();
  const std::string base = automatic ? std::string(LocalClassBaseName) : std::string(baseName);
  std::string candidate = base;
  // A given name "Pump" is tried as Pump, Pump_1, Pump_2; the automatic name goes from the plain
  // form straight to _2. Variables and functions also occupy names, since FindElement covers them.
  for (int n = automatic ? 2 : 1; FindElement(candidate); ++n) candidate = base + "_" + std::to_string(n);
  return candidate;
}

std::string TideADOClass::NewContinuousLocalClassName(std::string_view baseName) { return NewLocalClassName(baseName); }

std::string TideADOClass::NewHybridLocalClassName(std::string_view baseName) { return NewLocalClassName(baseName); }

bool TideADOClass::CheckNameFree(std::string_view name, UserNotice* prompter) {
  if (!FindElement(name)) return true;
  if (prompter != nullptr)
    prompter->Error(projecttext::TakenNameCaption, projecttext::SuchNameTaken + std::string(name));
  return false;
}

// --- Creation and deletion -------------------------------------------------------------------------

Owned<TideADOClass> TideADOClass::NewClass(d_Database* db) {
  Owned<TideADOClass> cls = MakeOwned<TideADOClass>(db);
  // Inserted first because the three owner references need the class's id; Update then stores them
  // with the kind code.
  cls->Insert();
  cls->Equations()->Owner()->SetTarget(cls->Oid());
  cls->Chart()->Owner()->SetTarget(cls->Oid());
  cls->Structure()->Owner()->SetTarget(cls->Oid());
  cls->SetKindCode(options::NewClass);
  cls->Update();
  return cls;
}

Owned<TideADOClass> TideADOClass::NewClassWithChart(d_Database* db, bool hybrid) {
  Owned<TideADOClass> cls = NewClass(db);
  if (!hybrid) return cls;
  cls->SetHybrid(true);
  TBehavChart& chart = *cls->Chart();
  Owned<TBChartNode> initial = AppendChartNode(chart, "", "I", {20, 40, 20, 20, 0, 0});
  // Possible only after the node was stored, since the reference takes its id.
  chart.InitialNode()->SetTarget(initial->Oid());
  Owned<TBChartNode> state = AppendChartNode(chart, "S1", "O", {80, 40, 20, 40, 0, -15});
  chartServices().NewModelTransition(chart, *initial, *state);
  // NewClass stored the class before it was hybrid, so it must be written again.
  cls->Update();
  return cls;
}

void TideADOClass::DeleteOwnContents() {
  for (d_List* list : {IL(), OL(), PL(), SL(), CL()}) list->DeleteAll();
  // A function goes with its parameters, locals and body (every statement with its argument and
  // choice lists): they are its parts.
  Functions()->DeleteAll();
  chartServices().DeleteContents(*Chart());
  // The equations and initial values go with the trees of both their sides; the declared unknowns
  // are the class's variables, so they are only unlisted.
  TideContinuous::DeleteContents(*Equations());
  ExtraItems()->DeleteAll();

  d_Database& db = Db();
  for (TOID instId : ElementIds(Structure()->Instances())) {
    if (OidIsNull(instId)) continue;
    Owned<TDevInst> inst = FetchSchemaAs<TDevInst>(&db, instId);
    inst->ActualParams()->DeleteAll();
    for (TOID portId : ElementIds(inst->Ports())) {
      if (OidIsNull(portId)) continue;
      Owned<TItfInst> port = FetchSchemaAs<TItfInst>(&db, portId);
      const TOID classPort = port->ClassPort()->GetTarget();
      // Ports without a type definition have nothing to protect, and a class port that is not a
      // user object in this base cannot be compared.
      if (OidIsNull(port->TypeDefOid()) || OidIsNull(classPort) || OidIsVirtual(classPort) ||
          (db.GetKind(classPort) & 0x7F) != kinds::UserObject)
        continue;
      const ClassInfo* stored = db.ClassOfOid(classPort);
      if (stored == nullptr || !stored->InheritsFrom(&TVariable::StaticClass())) continue;
      Owned<TVariable> original = FetchSchemaAs<TVariable>(&db, classPort);
      // Only a definition shared with the class port is spared; a port's own one stays attached
      // when the port is deleted.
      if (original->TypeDefOid() != port->TypeDefOid()) continue;
      // The shared type definition stays with the class port.
      port->SetTypeDefOid(NullOid);
      port->Update();
    }
    inst->Ports()->DeleteAll();
  }
  Structure()->Instances()->DeleteAll();
  Structure()->Links()->DeleteAll();
}

void TideADOClass::DeleteContents() {
  // Every local class below this one, each met once, parents before children; the contents go
  // children first, so no list is emptied twice and no nesting depth reaches the stack. A damaged
  // base whose local class lists lead back to a class met already loses only that entry.
  std::vector<Owned<TideADOClass>> all;
  // Starting with this class's id means that a nested list leading back to it loses that entry
  // instead of deleting the class.
  std::unordered_set<TOID> met{Oid()};
  d_Database& db = Db();
  auto collect = [&](TActiveDynObjectClass& owner) {
    for (TOID id : ElementIds(owner.LocalClasses())) {
      if (!IsStoredClassAt(db, id)) continue;
      if (met.insert(id).second)
        all.push_back(LoadClass(db, id));
      else
        owner.LocalClasses()->RemoveOID(id);
    }
  };
  collect(*this);
  // The vector grows during the loop, so it is walked by index. If this class holds A and B, and A
  // holds C, it becomes A, B, C and is emptied as C, B, A.
  for (std::size_t i = 0; i < all.size(); ++i) collect(*all[i]);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    (*it)->DeleteOwnContents();
    (*it)->LocalClasses()->DeleteAll();
  }
  DeleteOwnContents();
  LocalClasses()->DeleteAll();
  // Reads the class again, so the object in memory reflects the emptied lists.
  Load();
}

}  // namespace tq
