#include <tq/model/model_class.h>

#include <unordered_set>
#include <utility>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/model/equations.h>
#include <tq/model/ide_base.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>

#include <tq/model/element_ids.h>

#include "stored_of_class.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TtqADOClass, TActiveDynObjectClass, TActiveDynObjectClass::kCode)

namespace {

// A stored object named by base and id; classes of library bases have ids of their own base.
struct Place {
  const d_Database* base;
  TOID id;
  bool operator==(const Place&) const = default;
};
struct PlaceHash {
  std::size_t operator()(const Place& p) const noexcept {
    return std::hash<const void*>()(p.base) ^ (std::hash<TOID>()(p.id) * 0x9E3779B97F4A7C15ull);
  }
};

std::uint8_t KindOf(d_Database& db, TOID id) { return static_cast<std::uint8_t>(db.GetKind(id) & 0x7F); }

// Where a reference stored in db leads: an external reference gives its target in the other base.
// False for the null id and for an external reference that does not resolve.
bool Resolve(d_Database* db, TOID id, d_Database*& base, TOID& target) {
  base = db;
  target = id;
  if (db == nullptr || OidIsNull(id) || OidIsVirtual(id)) return false;
  if (KindOf(*db, id) == kinds::ExternalRef) {
    if (!db->Externals().Target(id, target, base)) return false;
    if (base == nullptr || OidIsNull(target) || OidIsVirtual(target)) return false;
  }
  return true;
}

// Which reference a chain follows: a class's superclass or its enclosing class.
enum class Chain : std::uint8_t { Superclass, Enclosing };

TOID LinkOf(const TNamedObject& cls, Chain chain) {
  if (chain == Chain::Enclosing) {
    auto* c = dynamic_cast<const TActiveDynObjectClass*>(&cls);
    return c != nullptr ? c->Owner()->GetTarget() : NullOid;
  }
  return cls.Reference()->GetTarget();
}

// A chain of classes above a class, one class at a time, each class met once.
class ChainWalk {
 public:
  explicit ChainWalk(const TNamedObject& start, Chain chain = Chain::Superclass)
      : chain_(chain), db_(start.Database()), ref_(LinkOf(start, chain)), start_{db_, start.Oid()} {
    result_.classId = start.Oid();
    result_.className = start.NameText();
  }

  // The base and id of the next ancestor; false at the end of the chain, sound or not.
  bool Next(d_Database*& base, TOID& id) {
    if (ended_) return false;
    ended_ = true;
    if (OidIsNull(ref_)) return false;
    result_.reference = ref_;
    if (!Resolve(db_, ref_, base, id) || !schema::IsStoredOfClass(*base, id, TActiveDynObjectClass::kCode)) {
      result_.end = SuperclassChainEnd::Dangling;
      return false;
    }
    // The start joins the classes met with the first ancestor: most classes have none, and then no
    // set is made.
    if (met_.empty() && OidIsAssigned(start_.id)) met_.insert(start_);
    if (!met_.insert({base, id}).second) {
      result_.end = SuperclassChainEnd::Cycle;
      return false;
    }
    result_.reference = NullOid;
    ended_ = false;
    return true;
  }
  // The ancestor that Next named, loaded: its superclass reference is the next step.
  void Reached(const TNamedObject& ancestor) {
    db_ = ancestor.Database();
    ref_ = LinkOf(ancestor, chain_);
    result_.classId = ancestor.Oid();
    result_.className = ancestor.NameText();
  }
  template <class T>
  Owned<T> NextAs() {
    d_Database* base = nullptr;
    TOID id = NullOid;
    if (!Next(base, id)) return nullptr;
    Owned<T> next = MakeOwned<T>(base);
    next->SetOid(id);
    next->Load();
    Reached(*next);
    return next;
  }
  const SuperclassChainCheck& Result() const { return result_; }

 private:
  Chain chain_;
  d_Database* db_;
  TOID ref_;
  Place start_;
  bool ended_ = false;
  std::unordered_set<Place, PlaceHash> met_;
  SuperclassChainCheck result_;
};

// The ancestors of a class, nearest first.
std::vector<Owned<TActiveDynObjectClass>> Ancestors(const TNamedObject& cls) {
  std::vector<Owned<TActiveDynObjectClass>> out;
  ChainWalk walk(cls);
  while (Owned<TActiveDynObjectClass> up = walk.NextAs<TActiveDynObjectClass>()) out.push_back(std::move(up));
  return out;
}

// Lists of the chain, the most distant ancestor's first (tag 1), then the class's own (tag); the ids
// of the own lists, one vector a list, go to ownIds when given.
template <class T, class Lists>
std::vector<Owned<T>> ChainList(TActiveDynObjectClass& cls, std::uint8_t tag, Lists lists,
                                std::vector<std::vector<TOID>>* ownIds = nullptr) {
  std::vector<Owned<T>> out;
  std::vector<Owned<TActiveDynObjectClass>> up = Ancestors(cls);
  for (auto it = up.rbegin(); it != up.rend(); ++it)
    for (d_List* list : lists(**it)) AppendElements(list, 1, out);
  if (ownIds != nullptr) ownIds->clear();
  for (d_List* list : lists(cls)) {
    std::vector<TOID> ids = ElementIds(list);
    AppendElements(list, ids, tag, out);
    if (ownIds != nullptr) ownIds->push_back(std::move(ids));
  }
  return out;
}

// The id of the first element of the list named exactly name; null when none.
TOID FindNamed(d_List* list, std::string_view name) {
  d_Database* db = &list->Db();
  for (TOID id : ElementIds(list)) {
    if (OidIsNull(id)) continue;
    Owned<TNamedObject> element = FetchSchemaAs<TNamedObject>(db, id);
    if (element->NameText() == name) return id;
  }
  return NullOid;
}

// The id in the own list, else in the ancestors' lists, nearest first.
template <class ListOf>
TOID FindAlongChain(TActiveDynObjectClass& cls, std::string_view name, ListOf listOf) {
  if (TOID id = FindNamed(listOf(cls), name); OidIsAssigned(id)) return id;
  ChainWalk walk(cls);
  while (Owned<TActiveDynObjectClass> up = walk.NextAs<TActiveDynObjectClass>())
    if (TOID id = FindNamed(listOf(*up), name); OidIsAssigned(id)) return id;
  return NullOid;
}

d_List* ListOfKind(TActiveDynObjectClass& cls, const ClassInfo* kind) {
  if (kind == &TParameter::StaticClass()) return cls.PL();
  if (kind == &TInput::StaticClass()) return cls.IL();
  if (kind == &TOutput::StaticClass()) return cls.OL();
  if (kind == &TState::StaticClass()) return cls.SL();
  if (kind == &TConstant::StaticClass()) return cls.CL();
  return nullptr;
}

bool IsStoredIcon(d_Database& db, TOID id) {
  if (OidIsNull(id) || OidIsVirtual(id)) return false;
  const std::uint8_t kind = KindOf(db, id);
  return kind == kinds::BinaryMemo || kind == kinds::BinaryMemoOld;
}

Owned<TtqbIcon> LoadIcon(d_Database& db, TOID id, std::uint8_t tag) {
  Owned<TtqbIcon> icon = MakeOwned<TtqbIcon>(&db);
  icon->SetOid(id);
  icon->Load();
  icon->SetTag(tag);
  return icon;
}

// True when the reference stored in db leads to the object (the same id in the object's base).
bool LeadsTo(d_Database* db, TOID ref, const d_Object* object) {
  d_Database* base = nullptr;
  TOID target = NullOid;
  if (!Resolve(db, ref, base, target)) return false;
  return base == object->Database() && target == object->Oid();
}

}  // namespace

TtqADOClass::TtqADOClass(d_Database* db) : TActiveDynObjectClass(db) { SetKindCode(options::Constructed); }

void TtqADOClass::Load() {
  TActiveDynObjectClass::Load();
  SetKindCode(options::Padded(KindCode()));
  edInf_.reset();
  d_Database& db = Db();
  // A layout id that names no stored layout holds an empty one: the class stays usable, nothing of
  // another class is ever written or deleted through it, and SetIsolated clears the id.
  if (schema::IsStoredOfClass(db, LayoutOid(), TDevClassEdInf::kCode))
    edInf_ = FetchSchemaAs<TDevClassEdInf>(&db, LayoutOid());
  else
    edInf_ = MakeOwned<TDevClassEdInf>(&db);
}

void TtqADOClass::Update() {
  if (edInf_ && OidIsAssigned(edInf_->Oid())) edInf_->Update();
  TActiveDynObjectClass::Update();
}

void TtqADOClass::Clear() {
  TActiveDynObjectClass::Clear();
  // Without a database there is nothing to hold a layout for.
  if (Database() != nullptr)
    edInf_ = MakeOwned<TDevClassEdInf>(Database());
  else
    edInf_.reset();
}

void TtqADOClass::CopyTo(d_Object* target) {
  TActiveDynObjectClass::CopyTo(target);
  auto* copy = dynamic_cast<TtqADOClass*>(target);
  if (copy == nullptr || copy == this || copy->Database() == nullptr) return;
  // The copy's held layout is the one its id names now (a stored duplicate of ours, or ours itself
  // under shallow copy), never the layout it held before.
  d_Database& db = copy->Db();
  if (schema::IsStoredOfClass(db, copy->LayoutOid(), TDevClassEdInf::kCode))
    copy->edInf_ = FetchSchemaAs<TDevClassEdInf>(&db, copy->LayoutOid());
  else
    copy->edInf_ = MakeOwned<TDevClassEdInf>(&db);
  // The values held here may not be written yet: the copy carries them too.
  if (edInf_) edInf_->CopyTo(copy->edInf_.get());
}

Owned<TtqADOClass> TtqADOClass::MakeModelClass(d_Database* db) const { return MakeOwned<TtqADOClass>(db); }

const ClassInfo* TtqADOClass::InstanceClass() const { return &TDevInst::StaticClass(); }

// --- The superclass chain ------------------------------------------------------------------------

Owned<TtqADOClass> TtqADOClass::GetSuperclass() {
  ChainWalk walk(*this);
  d_Database* base = nullptr;
  TOID id = NullOid;
  if (!walk.Next(base, id)) return nullptr;
  Owned<TtqADOClass> super = MakeModelClass(base);
  super->SetOid(id);
  super->Load();
  return super;
}

bool TtqADOClass::InheritsFrom(const d_Object* object) {
  if (object == nullptr || OidIsNull(object->Oid())) return false;
  ChainWalk walk(*this);
  d_Database* base = nullptr;
  TOID id = NullOid;
  while (walk.Next(base, id)) {
    if (base == object->Database() && id == object->Oid()) return true;
    Owned<TNamedObject> up = FetchSchemaAs<TNamedObject>(base, id);
    walk.Reached(*up);
  }
  return false;
}

SuperclassChainCheck TtqADOClass::CheckSuperclassChain() {
  ChainWalk walk(*this);
  while (walk.NextAs<TNamedObject>()) {}
  return walk.Result();
}

// --- The enclosing-class chain ------------------------------------------------------------------

Owned<TtqADOClass> TtqADOClass::GetEnclosingClass() {
  ChainWalk walk(*this, Chain::Enclosing);
  d_Database* base = nullptr;
  TOID id = NullOid;
  if (!walk.Next(base, id)) return nullptr;
  Owned<TtqADOClass> enclosing = MakeModelClass(base);
  enclosing->SetOid(id);
  enclosing->Load();
  return enclosing;
}

std::vector<Owned<TtqADOClass>> TtqADOClass::GetEnclosingClasses() {
  std::vector<Owned<TtqADOClass>> out;
  ChainWalk walk(*this, Chain::Enclosing);
  d_Database* base = nullptr;
  TOID id = NullOid;
  while (walk.Next(base, id)) {
    Owned<TtqADOClass> enclosing = MakeModelClass(base);
    enclosing->SetOid(id);
    enclosing->Load();
    walk.Reached(*enclosing);
    out.push_back(std::move(enclosing));
  }
  return out;
}

SuperclassChainCheck TtqADOClass::CheckEnclosingChain() {
  ChainWalk walk(*this, Chain::Enclosing);
  while (walk.NextAs<TActiveDynObjectClass>()) {}
  return walk.Result();
}

std::string TtqADOClass::GetFullName() {
  std::string name = NameText();
  if (!IsLocal()) return name;
  // Each local class in turn adds its enclosing class's name; a global one ends the name.
  ChainWalk walk(*this, Chain::Enclosing);
  d_Database* base = nullptr;
  TOID id = NullOid;
  while (walk.Next(base, id)) {
    Owned<TtqADOClass> up = MakeModelClass(base);
    up->SetOid(id);
    up->Load();
    walk.Reached(*up);
    name = up->NameText() + "." + name;
    if (!up->IsLocal()) break;
  }
  return name;
}

Owned<TtqADOClass> TtqADOClass::GetGlobalOwner() {
  if (!IsLocal()) return nullptr;
  for (Owned<TtqADOClass>& enclosing : GetEnclosingClasses())
    if (enclosing->IsGlobal()) return std::move(enclosing);
  return nullptr;
}

// --- Lists ---------------------------------------------------------------------------------------

std::vector<Owned<TDevInst>> TtqADOClass::GetInstances(std::uint8_t tag) {
  const ClassInfo* cls = InstanceClass();
  auto append = [cls](TActiveDynObjectClass& owner, std::uint8_t t, std::vector<Owned<TDevInst>>& out) {
    d_List* list = owner.Structure()->Instances();
    d_Database& db = list->Db();
    for (TOID id : ElementIds(list)) {
      if (OidIsNull(id)) continue;
      Owned<TDevInst> inst = OwnedCast<TDevInst>(Own(cls->New(&db)));
      if (!inst) throw tqb_Error("The class of instances is no instance class");
      inst->SetOid(id);
      inst->Load();
      inst->SetTag(t);
      out.push_back(std::move(inst));
    }
  };
  std::vector<Owned<TDevInst>> out;
  std::vector<Owned<TActiveDynObjectClass>> up = Ancestors(*this);
  for (auto it = up.rbegin(); it != up.rend(); ++it) append(**it, 1, out);
  append(*this, tag, out);
  return out;
}

std::vector<Owned<TVariable>> TtqADOClass::GetVariables(std::uint8_t tag, std::vector<std::vector<TOID>>* ownIds) {
  return ChainList<TVariable>(
      *this, tag,
      [](TActiveDynObjectClass& c) {
        return std::vector<d_List*>{c.PL(), c.CL(), c.IL(), c.OL(), c.SL()};
      },
      ownIds);
}

std::vector<Owned<TVariable>> TtqADOClass::GetPorts(std::uint8_t tag) {
  return ChainList<TVariable>(*this, tag, [](TActiveDynObjectClass& c) {
    return std::vector<d_List*>{c.IL(), c.OL()};
  });
}

std::vector<Owned<TFunction>> TtqADOClass::GetFunctions(std::uint8_t tag) {
  return ChainList<TFunction>(*this, tag, [](TActiveDynObjectClass& c) { return std::vector<d_List*>{c.Functions()}; });
}

std::vector<Owned<d_Object>> TtqADOClass::GetExtraItems(std::uint8_t tag) {
  return ChainList<d_Object>(*this, tag, [](TActiveDynObjectClass& c) { return std::vector<d_List*>{c.ExtraItems()}; });
}

std::vector<Owned<TtqADOClass>> TtqADOClass::LocalClassesOfKind(int mode, char behaviour) {
  std::vector<Owned<TtqADOClass>> out;
  auto append = [&](TActiveDynObjectClass& owner, std::uint8_t tag) {
    d_List* list = owner.LocalClasses();
    d_Database& db = list->Db();
    for (TOID id : ElementIds(list)) {
      if (OidIsNull(id)) continue;
      Owned<TtqADOClass> local = MakeModelClass(&db);
      local->SetOid(id);
      local->Load();
      if (local->Option(options::Behaviour) != behaviour) continue;
      local->SetTag(tag);
      out.push_back(std::move(local));
    }
  };
  if (mode == 1 || mode == 4) {
    std::vector<Owned<TActiveDynObjectClass>> up = Ancestors(*this);
    for (auto it = up.rbegin(); it != up.rend(); ++it) append(**it, 1);
  }
  append(*this, 0);
  return out;
}

std::vector<Owned<TtqADOClass>> TtqADOClass::GetHybridLocalClasses(int mode) { return LocalClassesOfKind(mode, 'H'); }

std::vector<Owned<TtqADOClass>> TtqADOClass::GetContinuousLocalClasses(int mode) {
  return LocalClassesOfKind(mode, 'C');
}

bool TtqADOClass::HasInstanceOf(const d_Object* cls) {
  if (cls == nullptr || OidIsNull(cls->Oid())) return false;
  for (const Owned<TDevInst>& inst : GetInstances(0))
    if (LeadsTo(inst->Database(), inst->ClassRef()->GetTarget(), cls)) return true;
  return false;
}

// --- Look-ups --------------------------------------------------------------------------------------

TOID TtqADOClass::FindVariableOidByKind(std::string_view name, const ClassInfo* variableClass) {
  if (ListOfKind(*this, variableClass) == nullptr) return NullOid;
  return FindAlongChain(*this, name,
                        [variableClass](TActiveDynObjectClass& c) { return ListOfKind(c, variableClass); });
}

TOID TtqADOClass::FindVariableOid(std::string_view name) {
  for (const ClassInfo* kind : {&TParameter::StaticClass(), &TInput::StaticClass(), &TOutput::StaticClass(),
                                &TState::StaticClass(), &TConstant::StaticClass()}) {
    if (TOID id = FindVariableOidByKind(name, kind); OidIsAssigned(id)) return id;
  }
  return NullOid;
}

TOID TtqADOClass::FindFunctionOid(std::string_view name) {
  return FindAlongChain(*this, name, [](TActiveDynObjectClass& c) { return c.Functions(); });
}

Owned<TtqbIcon> TtqADOClass::GetIcon(std::uint8_t tag) {
  if (IsStoredIcon(Db(), IconOid())) return LoadIcon(Db(), IconOid(), tag);
  ChainWalk walk(*this);
  while (Owned<TActiveDynObjectClass> up = walk.NextAs<TActiveDynObjectClass>())
    if (IsStoredIcon(up->Db(), up->IconOid())) return LoadIcon(up->Db(), up->IconOid(), 1);
  return nullptr;
}

// --- Options -----------------------------------------------------------------------------------------

std::string TtqADOClass::GetOptions() {
  if ((Attribute() & options::OwnOptionsBit) != 0 || Reference()->IsNull()) return options::Padded(KindCode());
  ChainWalk walk(*this);
  Owned<TNamedObject> last;
  while (Owned<TNamedObject> up = walk.NextAs<TNamedObject>()) {
    if ((up->Attribute() & options::OwnOptionsBit) != 0 || up->Reference()->IsNull())
      return options::Padded(up->KindCode());
    last = std::move(up);
  }
  // The chain loops or dangles above the last sound class, which then counts as having none.
  return options::Padded(last ? last->KindCode() : KindCode());
}

void TtqADOClass::MakeOptionsOwn() {
  if (Reference()->IsNull() || (Attribute() & options::OwnOptionsBit) != 0) return;
  SetKindCode(GetOptions());
  SetAttribute(Attribute() | options::OwnOptionsBit);
}

bool TtqADOClass::IsCompositeBlockDiagram() {
  const std::string o = GetOptions();
  return options::LetterOf(o, options::Behaviour) == ' ' && options::LetterOf(o, options::Structure) == 'C';
}

void TtqADOClass::WriteOwnLetter(int position, char letter) {
  MakeOptionsOwn();
  // A letter past the stored length would be kept in memory only and lost on the next write.
  SetKindCode(options::Padded(KindCode()));
  SetLetter(position, letter);
}

void TtqADOClass::SetHybrid(bool on) {
  if (on)
    WriteOwnLetter(options::Behaviour, 'H');
  else
    SetContinuous(true);
}

void TtqADOClass::SetContinuous(bool on) {
  if (on)
    WriteOwnLetter(options::Behaviour, 'C');
  else
    SetHybrid(true);
}

void TtqADOClass::SetBlockDiagram(bool on) {
  if (on)
    WriteOwnLetter(options::Behaviour, ' ');
  else
    SetContinuous(true);
}

void TtqADOClass::SetElementary(bool on) {
  if (on)
    WriteOwnLetter(options::Structure, 'E');
  else
    SetComposite(true);
}

void TtqADOClass::SetComposite(bool on) {
  if (on)
    WriteOwnLetter(options::Structure, 'C');
  else
    SetElementary(true);
}

void TtqADOClass::SetLocal(bool on) {
  if (on)
    WriteOwnLetter(options::Scope, 'L');
  else
    SetGlobal(true);
}

void TtqADOClass::SetGlobal(bool on) {
  if (on)
    WriteOwnLetter(options::Scope, 'G');
  else
    SetLocal(true);
}

void TtqADOClass::SetOpen(bool on) {
  if (!on) {
    SetIsolated(true);
    return;
  }
  WriteOwnLetter(options::Interface, 'O');
  if (OidIsNull(LayoutOid())) {
    edInf_.reset();
    edInf_ = MakeOwned<TDevClassEdInf>(&Db());
    edInf_->Insert();
    SetLayoutOid(edInf_->Oid());
  }
}

void TtqADOClass::SetIsolated(bool on) {
  if (!on) {
    SetOpen(true);
    return;
  }
  WriteOwnLetter(options::Interface, 'I');
  if (edInf_) {
    if (OidIsAssigned(edInf_->Oid())) edInf_->Delete();
    edInf_.reset();
    SetLayoutOid(NullOid);
  }
}

void TtqADOClass::SetPublic(bool on) {
  if (on)
    WriteOwnLetter(options::Access, 'P');
  else
    SetPrivate(true);
}

void TtqADOClass::SetPrivate(bool on) {
  if (on)
    WriteOwnLetter(options::Access, 'R');
  else
    SetPublic(true);
}

// --- The project ---------------------------------------------------------------------------------------

bool IsSuperclassInProject(TTQP* project, const d_Object* cls) {
  if (project == nullptr || cls == nullptr || OidIsNull(cls->Oid()) || project->CL() == nullptr) return false;
  for (TOID id : ElementIds(project->CL())) {
    if (OidIsNull(id)) continue;
    Owned<TNamedObject> member = FetchSchemaAs<TNamedObject>(project, id);
    if (LeadsTo(member->Database(), member->Reference()->GetTarget(), cls)) return true;
  }
  return false;
}

bool IsSuperclassInProject(const d_Object* cls) { return IsSuperclassInProject(ideBase(), cls); }

}  // namespace tq
