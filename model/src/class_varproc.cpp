// The name context inside a class.
#include <tq/model/class_varproc.h>

#include <algorithm>
#include <unordered_set>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/text.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>
#include <tq/model/chart_lookup.h>
#include <tq/model/equations.h>
#include <tq/model/ide_base.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>

#include <tq/model/element_ids.h>
#include <tq/model/texts.h>
#include "class_varproc_loading.h"

namespace tq {

namespace {

// Qualified names are made two or three parts deep; a deeper owner chain is a damaged tree.
constexpr int kMaxQualifiedDepth = 16;

// Objects that are not named share one static empty string, so the returned reference stays valid
// for them too.
const std::string& NameOf(const d_Object* object) {
  static const std::string empty;
  auto* named = ClassCast<TNamedObject>(object);
  return named != nullptr ? named->NameText() : empty;
}

bool IsPort(const d_Object* v) { return ClassCast<TInput>(v) != nullptr || ClassCast<TOutput>(v) != nullptr; }

}  // namespace

// --- Building ----------------------------------------------------------------------------------------

TideClassVarProc::TideClassVarProc(TtqADOClass& cls) : TideVarProc(cls.Database()), class_(&cls) { Build(); }

// Members are initialised in the order of their declaration, not of this list: class_ has to be
// declared before ownedClass_, or it would be read from a pointer already moved away.
TideClassVarProc::TideClassVarProc(Owned<TtqADOClass> cls)
    : TideVarProc(cls->Database()), class_(cls.get()), ownedClass_(std::move(cls)) {
  Build();
}

// The scope owns the class it loads but only borrows the instance, which must outlive it. The
// instance is set after the build, and from then on GetValue looks among its actual parameters
// first. Null is returned when the class cannot be loaded.
std::unique_ptr<TideClassVarProc> TideClassVarProc::CreateForInstance(TDevInst& instance) {
  Owned<TtqADOClass> cls = scope_loading::LoadModelClass(instance.Database(), instance.ClassRef()->GetTarget());
  if (!cls) return nullptr;
  auto scope = std::make_unique<TideClassVarProc>(std::move(cls));
  scope->instance_ = &instance;
  return scope;
}

TideClassVarProc::~TideClassVarProc() {
  // The qualified variables borrow their owners (instances, states, other qualified variables) and
  // members from what the scope holds: they go first.
  compoundIndex_.clear();
  // Nodes are then popped newest first, because a signal parameter's node borrows its port's node,
  // which was added before it.
  pending_.clear();
  while (!compounds_.empty()) compounds_.pop_back();
}

// Returns the enclosing classes with the nearest first; Build relies on that order when it walks
// them backwards and keeps the front one.
std::vector<Owned<TtqADOClass>> TideClassVarProc::EnclosingChain() {
  std::vector<Owned<TtqADOClass>> enclosing;
  try {
    enclosing = class_->GetEnclosingClasses();
  } catch (const Exception&) {
    // A class on the chain that names a record it cannot load: the chain ends before it.
    enclosing.clear();
    // The class itself counts as met, so for a class A owned by B, itself owned by A, the walk
    // gives B alone and stops.
    std::unordered_set<TOID> met{class_->Oid()};
    for (TOID owner = class_->Owner()->GetTarget(); OidIsAssigned(owner) && met.insert(owner).second;) {
      Owned<TtqADOClass> up = scope_loading::LoadModelClass(class_->Database(), owner);
      if (!up) break;
      owner = up->Owner()->GetTarget();
      enclosing.push_back(std::move(up));
    }
  }
  // The cut falls on the outermost classes, since they stand at the end.
  if (enclosing.size() > MaxEnclosingDepth) enclosing.resize(MaxEnclosingDepth);
  return enclosing;
}

// Fills the scope in a fixed order: the project's globals, which MarkGlobals must see before
// anything else is added, then the enclosing classes and last the class itself. Names of instance
// ports are only noted here; MakePendingCompounds creates their nodes when a qualified name is
// first needed.
void TideClassVarProc::Build() {
  LoadProjectGlobals();
  MarkGlobals();
  // The enclosing classes, the outermost first; a chain that loops or goes too deep ends there.
  std::vector<Owned<TtqADOClass>> enclosing = EnclosingChain();
  // Loaded before the class's own elements are added, because AddInstanceComponents names these
  // very objects. With the list still empty it would load and hold a second set.
  if (class_->IsComposite()) instances_ = class_->GetInstances(OwnInstanceTag);
  // For instances with equal names, emplace leaves the earlier entry in place.
  for (const Owned<TDevInst>& inst : instances_) instanceNamed_.emplace(inst->NameText(), inst.get());
  for (auto it = enclosing.rbegin(); it != enclosing.rend(); ++it) AddClassElements(**it);
  AddClassElements(*class_);
  // The nearest enclosing class is the one the scope keeps; the outer ones were needed for their names.
  if (!enclosing.empty()) enclosing_ = std::move(enclosing.front());
  SetStatic(false);
  libraryRef_ = FindLibraryReference(*class_);
}

void TideClassVarProc::LoadProjectGlobals() {
  // A class whose base is not a project, such as one from a library, takes its globals from the
  // project that ideBase() gives. With neither, the scope has no globals.
  TTQP* project = dynamic_cast<TTQP*>(class_->Database());
  if (project == nullptr) project = ideBase();
  if (project == nullptr) return;
  // A damaged list (an element that does not load) gives no globals rather than no scope.
  std::vector<Owned<d_Object>> constants, functions;
  // The two lists are read under separate guards, so a damaged list of constants does not cost the
  // scope its functions.
  try {
    constants = TprjVarProc::LoadGlobalConstants(project);
  } catch (const Exception&) {
    constants.clear();
  }
  try {
    functions = TprjVarProc::LoadGlobalFunctions(project);
  } catch (const Exception&) {
    functions.clear();
  }
  // Only elements of the expected type are released to the scope; the others are freed with the
  // vector.
  for (Owned<d_Object>& c : constants)
    if (dynamic_cast<TVariable*>(c.get()) != nullptr) AddLocal(c.release());
  for (Owned<d_Object>& f : functions)
    if (dynamic_cast<TFunction*>(f.get()) != nullptr) AddFunction(f.release());
}

void TideClassVarProc::AddClassElements(TtqADOClass& cls) {
  // Only the scope's own class records its list ids; for an enclosing class the null pointer
  // leaves ownListIds_ untouched.
  std::vector<Owned<TVariable>> variables = cls.GetVariables(0, &cls == class_ ? &ownListIds_ : nullptr);
  ReserveLocals(variables.size());
  for (Owned<TVariable>& v : variables) {
    // Type code 8 brings a type definition that must be known to the scope as an enumeration. One
    // that gives no definition is passed over, and the variable is still added.
    if (v->TypeCode() == 8) {
      if (TypeDefPtr def = LoadTypeDef(v->Database(), v->TypeDefOid())) AddEnumType(def.release());
    }
    AddLocal(v.release());
  }
  for (Owned<TFunction>& f : cls.GetFunctions(0)) AddFunction(f.release());
  AddInstanceComponents(cls);
}

// Notes each instance with the group of ports its class has, without making any qualified name
// yet. Objects loaded on the way go to held_, because the nodes made later keep plain pointers to
// them.
void TideClassVarProc::AddInstanceComponents(TtqADOClass& cls) {
  // The scope's own class names its instances with the objects it holds for them already; those of
  // another class are loaded and kept for the scope's life (the nodes borrow them).
  const bool own = &cls == class_ && !instances_.empty();
  // Instances loaded here occupy held_ from this position. With 5 objects held and 3 instances
  // loaded, they are at 5 to 7, and the ports held during the loop follow from 8.
  const std::size_t first = held_.size();
  if (!own)
    for (Owned<TDevInst>& loaded : cls.GetInstances(0)) Hold(std::move(loaded));
  // Counted before the loop, since holding ports makes held_ grow. The loop goes by index for the
  // same reason: growth can move the vector's storage and invalidate iterators.
  const std::size_t count = own ? instances_.size() : held_.size() - first;
  pending_.reserve(pending_.size() + count);
  // Instances of one class share its ports, loaded once. The classes are few (the instances of one
  // class mostly come in a row), so a group is found by a walk from the newest.
  for (std::size_t k = 0; k < count; ++k) {
    TDevInst* inst = own ? instances_[k].get() : static_cast<TDevInst*>(held_[first + k].get());
    // The base is part of the key because equal ids in two bases mean different classes.
    const std::pair<const void*, TOID> key(inst->Database(), inst->ClassRef()->GetTarget());
    auto found = std::find_if(portGroups_.rbegin(), portGroups_.rend(),
                              [&key](const PortGroup& g) { return g.classKey == key; });
    // Turns the reverse iterator into an index: with 3 groups and a match in the newest, the
    // distance to rend is 3 and the index 2. Without a match the subtraction wraps round, and the
    // value is replaced below before it is used.
    std::size_t group = static_cast<std::size_t>(portGroups_.rend() - found) - 1;
    if (found == portGroups_.rend()) {
      // A class that cannot be loaded still gets a group, an empty one, so its other instances do
      // not try the load again.
      PortGroup ports{key, {}, {}};
      if (Owned<TtqADOClass> of = scope_loading::LoadModelClass(inst->Database(), key.second)) {
        std::vector<Owned<TVariable>> read = of->GetPorts(0);
        ports.ports.reserve(read.size());
        ports.params.reserve(read.size());
        held_.reserve(held_.size() + read.size());
        for (Owned<TVariable>& v : read) {
          if (!IsPort(v.get())) continue;
          auto* port = static_cast<TVariable*>(Hold(std::move(v)));
          ports.ports.push_back(port);
          // Each port gets an entry here, empty unless it is a signal (type code 11), so that
          // ports and params can be read with the same index.
          ports.params.push_back(port->TypeCode() == 11 ? SignalParams(*port) : std::vector<d_Object*>{});
        }
      }
      group = portGroups_.size();
      portGroups_.push_back(std::move(ports));
    }
    // The group is kept as an index, which stays right when portGroups_ grows and moves its
    // elements.
    pending_.push_back({inst, inst->NameText(), group});
  }
}

// Turns the noted instances into qualified nodes, once per batch. Every method that reads or
// changes compounds_ or its index calls this first; one that did not would miss the names still
// pending. It works on members from const methods, so a const look-up may still create nodes.
void TideClassVarProc::MakePendingCompounds() const {
  if (pending_.empty()) return;
  // The lists are taken over and emptied before any node is made, so a second call finds nothing
  // pending and makes no duplicates.
  std::vector<PendingOwner> pending = std::move(pending_);
  std::vector<PortGroup> groups = std::move(portGroups_);
  pending_.clear();
  portGroups_.clear();
  // Counts one name per port and one per signal parameter. Two instances of a class with 2 ports,
  // one of them carrying 3 parameters, give 2 * (2 + 3) = 10.
  std::size_t names = 0;
  for (const PendingOwner& owner : pending) {
    const PortGroup& ports = groups[owner.group];
    names += ports.ports.size();
    for (const std::vector<d_Object*>& params : ports.params) names += params.size();
  }
  compounds_.reserve(compounds_.size() + names);
  auto add = [this](std::string text, d_Object* owner, d_Object* member) {
    Owned<TQuaVar> q = MakeOwned<TQuaVar>(Database());
    q->SetVars(owner, member);
    // The index keeps plain pointers to the nodes. They survive growth of compounds_, which moves
    // the owning handles and not the nodes.
    TQuaVar* raw = q.get();
    compounds_.push_back({std::move(text), std::move(q)});
    // Keys are in upper case, and one key may lead to several nodes, in the order they were added.
    compoundIndex_[AsciiUpper(compounds_.back().text)].push_back(raw);
    return raw;
  };
  for (const PendingOwner& owner : pending) {
    const PortGroup& ports = groups[owner.group];
    for (std::size_t i = 0; i < ports.ports.size(); ++i) {
      TVariable* port = ports.ports[i];
      std::string text;
      text.reserve(owner.name.size() + 1 + port->NameText().size());
      // An instance P1 with a signal port S and parameter a gives "P1.S", owned by P1, and
      // "P1.S.a", owned by the node of "P1.S".
      text.append(owner.name).append(".").append(port->NameText());
      // A signal parameter's owner is its port's name.
      TQuaVar* portName = add(text, owner.instance, port);
      for (d_Object* param : ports.params[i]) add(text + "." + NameOf(param), portName, param);
    }
  }
}

// Climbs the superclass references within the class's base until one is an external reference, and
// returns that loaded record. If C derives from B and B from a library class, the result is B's
// reference. Null means the chain ended, looped, reached a virtual id or hit a record that is not
// a class or does not load.
Owned<TtqbExtObj> TideClassVarProc::FindLibraryReference(TtqADOClass& cls) {
  d_Database* db = cls.Database();
  TOID ref = cls.Reference()->GetTarget();
  std::unordered_set<TOID> met{cls.Oid()};
  while (db != nullptr && OidIsAssigned(ref) && !OidIsVirtual(ref) && met.insert(ref).second) {
    // The top bit of the kind byte is masked off, so it does not affect the comparison.
    if ((db->GetKind(ref) & 0x7F) == kinds::ExternalRef) {
      try {
        Owned<TtqbExtObj> ext = MakeOwned<TtqbExtObj>(db);
        ext->SetOid(ref);
        ext->Load();
        return ext;
      } catch (const Exception&) {
        return nullptr;
      }
    }
    Owned<d_Object> up = scope_loading::LoadQuietly(db, ref);
    auto* named = dynamic_cast<TActiveDynObjectClass*>(up.get());
    if (named == nullptr) return nullptr;
    ref = named->Reference()->GetTarget();
  }
  return nullptr;
}

// --- Held objects and compound names -----------------------------------------------------------------

d_Object* TideClassVarProc::Hold(Owned<d_Object> object) {
  d_Object* raw = object.get();
  // Held objects stay until the scope ends, so plain pointers to them may be handed out. Null
  // passes through without being stored.
  if (raw != nullptr) held_.push_back(std::move(object));
  return raw;
}

std::vector<d_Object*> TideClassVarProc::SignalParams(TVariable& signal) {
  std::vector<d_Object*> out;
  for (Owned<TSParam>& p : scope_loading::LoadSignalParams(signal)) out.push_back(Hold(std::move(p)));
  return out;
}

TQuaVar* TideClassVarProc::AddCompoundName(const std::string& text, Owned<TQuaVar> node) {
  // Pending names are made first, so those from the build stand ahead of the added one.
  // FindCompoundNode takes the front entry, and the order decides between equal names.
  MakePendingCompounds();
  TQuaVar* raw = node.get();
  compounds_.push_back({text, std::move(node)});
  compoundIndex_[AsciiUpper(text)].push_back(raw);
  return raw;
}

// Removes the names whose direct owner is the given object, compared by address. The rest keep
// their order.
void TideClassVarProc::RemoveCompoundNamesOf(const d_Object* owner) {
  MakePendingCompounds();
  std::vector<Compound> kept;
  std::vector<Compound> gone;
  for (Compound& c : compounds_) {
    if (c.node->Owner() == owner) {
      auto it = compoundIndex_.find(AsciiUpper(c.text));
      if (it != compoundIndex_.end()) {
        // Only this node leaves the index entry; others with the same upper-case name remain
        // findable. An entry left empty is erased.
        std::erase(it->second, c.node.get());
        if (it->second.empty()) compoundIndex_.erase(it);
      }
      // Removed nodes stay alive until the method returns, so no later comparison or index step
      // meets a freed node.
      gone.push_back(std::move(c));
    } else {
      kept.push_back(std::move(c));
    }
  }
  compounds_ = std::move(kept);
}

// The nodes remain property of the scope; RemoveCompoundNamesOf ends their life.
std::vector<TQuaVar*> TideClassVarProc::CompoundNodesOf(const d_Object* owner) const {
  MakePendingCompounds();
  std::vector<TQuaVar*> out;
  for (const Compound& c : compounds_)
    if (c.node->Owner() == owner) out.push_back(c.node.get());
  return out;
}

std::vector<std::string> TideClassVarProc::CompoundNames() const {
  MakePendingCompounds();
  std::vector<std::string> out;
  out.reserve(compounds_.size());
  for (const Compound& c : compounds_) out.push_back(c.text);
  return out;
}

// --- Names -------------------------------------------------------------------------------------------

d_Object* TideClassVarProc::FindName(const std::string& name) {
  // Names the inherited look-up knows come before instances. If no external object can be had for
  // a library variable, the variable itself is returned.
  if (d_Object* o = TideVarProc::FindName(name)) {
    // An inherited variable of a library class is referred to from this base through the library
    // reference.
    if (o->Tag() == 1 && o->Database() != Database() && ClassCast<TVariable>(o) != nullptr)
      if (d_Object* external = GetExternalObject(o)) return external;
    return o;
  }
  // The first instance of that name, by the names the instances had when the scope was built.
  auto it = instanceNamed_.find(name);
  // The current name is compared too: an instance called P1 at the build and renamed since is no
  // longer returned for "P1".
  return it != instanceNamed_.end() && it->second->NameText() == name ? it->second : nullptr;
}

// Matches without regard to ASCII case and returns the earliest node of that name, still owned by
// the scope. JoinName must put the parts together with dots, as the stored texts are.
TQuaVar* TideClassVarProc::FindCompoundNode(const std::vector<std::string>& parts) const {
  MakePendingCompounds();
  auto it = compoundIndex_.find(AsciiUpper(JoinName(parts)));
  return it == compoundIndex_.end() || it->second.empty() ? nullptr : it->second.front();
}

d_Object* TideClassVarProc::FindCompoundName(const std::vector<std::string>& parts) {
  if (d_Object* o = TideVarProc::FindCompoundName(parts)) return o;
  TQuaVar* node = FindCompoundNode(parts);
  if (node == nullptr) return nullptr;
  // The caller gets a new node with the same owner and member, not the one in compounds_, so the
  // two differ by address. Each successful call adds one to held_, where it stays for the scope's
  // life.
  Owned<TQuaVar> copy = MakeOwned<TQuaVar>(Database());
  copy->SetVars(node->Owner(), node->Member());
  return Hold(std::move(copy));
}

// A variable, the object of nearly every name a text uses, is neither an instance nor a qualified
// name: it is asked first, and answered without the other questions.
TExpType TideClassVarProc::GetVarType(d_Object* object) {
  if (auto* v = ClassCast<TVariable>(object)) return VarTypeToExpType(v->TypeCode());
  if (ClassCast<TActiveDynObject>(object) != nullptr) return objET;
  // A qualified name has the type of its last part: P1.S.a is answered by asking again for a. A
  // node without a member has the error type.
  if (auto* q = ClassCast<TQuaVar>(object)) return q->Member() != nullptr ? GetVarType(q->Member()) : errorET;
  return TideVarProc::GetVarType(object);
}

TypeDefPtr TideClassVarProc::GetVarTypeDef(d_Object* object) {
  if (auto* v = ClassCast<TVariable>(object)) return VarTypeDef(*v);
  if (auto* q = ClassCast<TQuaVar>(object)) return q->Member() != nullptr ? GetVarTypeDef(q->Member()) : nullptr;
  return TideVarProc::GetVarTypeDef(object);
}

int TideClassVarProc::GetVarKind(d_Object* object) {
  // The inherited answer is given for the member, since the kind belongs to the variable and not
  // to the path leading to it.
  if (auto* q = ClassCast<TQuaVar>(object)) object = q->Member();
  return TideVarProc::GetVarKind(object);
}

bool TideClassVarProc::IsConstVar(d_Object* object) {
  if (ClassCast<TVariable>(object) == nullptr)
    if (auto* q = ClassCast<TQuaVar>(object)) object = q->Member();
  return TideVarProc::IsConstVar(object);
}

std::string TideClassVarProc::GetCodeName(d_Object* object) {
  auto* q = ClassCast<TQuaVar>(object);
  if (q == nullptr) return TideVarProc::GetCodeName(object);
  // Walked from the member outward: a.b.c is owner(owner(c)).
  std::string text = TideVarProc::GetCodeName(q->Member());
  // For P1.S.a the text starts as a; the owner is the node P1.S, which makes it S.a and moves on
  // to P1, added after the loop.
  d_Object* owner = q->Owner();
  for (int depth = 0; auto* up = ClassCast<TQuaVar>(owner); ++depth) {
    // Sixteen qualified owners are accepted; one more gives an empty name, which also ends a chain
    // of owners that loops.
    if (depth >= kMaxQualifiedDepth) return "";
    text = TideVarProc::GetCodeName(up->Member()) + "." + text;
    owner = up->Owner();
  }
  return TideVarProc::GetCodeName(owner) + "." + text;
}

ValuePtr TideClassVarProc::GetValue(d_Object* object) {
  auto* param = ClassCast<TParameter>(object);
  // Only a parameter seen through an instance can have an actual value; everything else gets the
  // inherited value.
  if (param == nullptr || instance_ == nullptr) return TideVarProc::GetValue(object);
  // The trees of actual values load their own copies of the parameters they name: a parameter is
  // known by its base and id.
  const std::pair<const void*, TOID> key = OidIsAssigned(param->Oid())
                                               ? std::pair<const void*, TOID>(param->Database(), param->Oid())
                                               : std::pair<const void*, TOID>(param, NullOid);
  // A value that comes back to the parameter itself has none.
  if (evaluating_.contains(key)) return nullptr;
  for (TOID id : ElementIds(instance_->ActualParams())) {
    Owned<TAParameter> actual = OwnedCast<TAParameter>(scope_loading::LoadQuietly(instance_->Database(), id));
    if (!actual || actual->Parameter()->GetTarget() != param->Oid()) continue;
    Owned<TExpression> value = Own(TExpression::LoadStored(instance_->Database(), actual->ValueOid()));
    // An actual parameter with no stored expression ends the search, and the inherited value is
    // used. An expression that evaluates to null, by contrast, returns null without that fallback.
    if (!value) break;
    evaluating_.insert(key);
    // The destructor takes the key out on return and also when Evaluate throws; a key left behind
    // would make every later request for this parameter give null.
    struct Done {
      std::set<std::pair<const void*, TOID>>& set;
      std::pair<const void*, TOID> key;
      ~Done() { set.erase(key); }
    } done{evaluating_, key};
    return value->Evaluate();
  }
  return TideVarProc::GetValue(object);
}

// Functions the inherited code cannot evaluate but the scope knows get a placeholder result,
// provided that every argument can be evaluated.
ValuePtr TideClassVarProc::EvalFunction(d_Object* function, const TArgList& args) {
  if (ValuePtr v = TideVarProc::EvalFunction(function, args)) return v;
  // FindFunction hands out a copy loaded anew, so the scope's functions are matched by base and id.
  if (function == nullptr) return nullptr;
  const auto& functions = Functions();
  const bool ours = std::any_of(functions.begin(), functions.end(), [function](d_Object* f) {
    return f == function ||
           (f->Database() == function->Database() && OidIsAssigned(f->Oid()) && f->Oid() == function->Oid());
  });
  if (!ours) return nullptr;
  // The argument values are tested and dropped. One missing or null argument makes the whole call
  // null.
  for (TExpression* arg : args) {
    if (arg == nullptr) return nullptr;
    if (!arg->Evaluate()) return nullptr;
  }
  // The value is default-constructed and carries no computed result; its being non-null is what
  // tells the caller the call could be evaluated.
  return std::make_unique<TtqValue>();
}

// Finds the object by which this base refers to an object of a library, loads it and holds it for
// the scope's life. Null is returned when there is no such id or the load fails.
d_Object* TideClassVarProc::GetExternalObject(d_Object* object) {
  if (object == nullptr) return nullptr;
  d_Database* db = Database();
  if (db == nullptr) return nullptr;
  const std::pair<const void*, TOID> key(object->Database(), object->Oid());
  // A failed search is remembered as null and is not tried again either.
  if (auto it = externalOf_.find(key); it != externalOf_.end()) return it->second;
  d_Object* found = nullptr;
  try {
    const TOID id = db->RefOid(libraryRef_.get(), object);
    if (OidIsAssigned(id)) found = Hold(Own(db->LoadObject(id)));
  } catch (const Exception&) {
    found = nullptr;
  }
  // Asked once per object: a look-up repeated by every parse loads nothing more.
  if (OidIsAssigned(object->Oid())) externalOf_[key] = found;
  return found;
}

// --- New identifiers -----------------------------------------------------------------------------------

bool TideClassVarProc::CheckNewIdentifier(TNamedObject* object) {
  if (object == nullptr) return false;
  const std::string& name = object->NameText();
  // The class may be present as another loaded copy, so besides the address its id and base are
  // compared. Without this, the class's own name would be refused as used.
  const bool isTheClass = object == class_ || (OidIsAssigned(object->Oid()) && object->Oid() == class_->Oid() &&
                                               object->Database() == class_->Database());
  if (!isTheClass && (name == class_->NameText() || (enclosing_ && name == enclosing_->NameText()))) {
    SetMessage(modeltext::UsedIdentifier + name);
    return false;
  }
  if (!TideVarProc::CheckNewIdentifier(object)) return false;
  auto takenBy = [&](const d_Object* other) {
    // Neither the object itself nor another copy with its id counts as a clash, so a stored object
    // can keep its name. A new object has no id, and any other object of that name blocks it.
    return other != object && NameOf(other) == name && (OidIsNull(object->Oid()) || other->Oid() != object->Oid());
  };
  bool taken = false;
  // The remaining checks read the class's lists afresh, so local classes, chart nodes and
  // instances added since the build count as well.
  for (const Owned<TtqADOClass>& local : class_->GetHybridLocalClasses(4)) taken = taken || takenBy(local.get());
  for (const Owned<TtqADOClass>& local : class_->GetContinuousLocalClasses(4)) taken = taken || takenBy(local.get());
  if (!taken && class_->IsHybrid())
    for (const Owned<TtqBChartNode>& node : ListChartNodes(class_->Chart(), ChartOwnThenUp))
      taken = taken || takenBy(node.get());
  if (!taken && class_->IsComposite())
    for (const Owned<TDevInst>& inst : class_->GetInstances(0)) taken = taken || takenBy(inst.get());
  if (taken) SetMessage(modeltext::UsedIdentifier + name);
  return !taken;
}

// Returns all matching variables in the order of the locals, including those from globals and
// enclosing classes. Unless exact is set, "speed" also finds "SPEED"; only ASCII letters are
// folded. The pointers are borrowed from the scope.
std::vector<d_Object*> TideClassVarProc::FindVarsByName(const std::string& name, bool exact) {
  std::vector<d_Object*> out;
  const std::string upper = exact ? std::string() : AsciiUpper(name);
  for (d_Object* o : Locals()) {
    auto* v = dynamic_cast<TVariable*>(o);
    if (v == nullptr) continue;
    if (exact ? v->NameText() == name : AsciiUpper(v->NameText()) == upper) out.push_back(v);
  }
  return out;
}

}  // namespace tq
