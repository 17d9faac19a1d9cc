// Reference nodes: plain, qualified and indexed references.
#include <tq/lang/varref.h>

#include <array>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/switches.h>
#include <tq/lang/derivative.h>
#include <tq/lang/iteration.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>

#include "node_read_ahead.h"
#include "node_util.h"
#include "record_delete.h"

namespace tq {

TQ_DEFINE_ABSTRACT_CLASS(TAnyVarRef, TExpression, 0)
TQ_DEFINE_STORED_CLASS(TVarRef, TAnyVarRef, 0)
TQ_DEFINE_STORED_CLASS(TQuaVar, TAnyVarRef, 0)
TQ_DEFINE_STORED_CLASS(TVarIndexed, TAnyVarRef, 0)

namespace {

// One setting for the whole process, not one per database or context; TQuaVar::Check reads it.
bool g_strictCheck = false;
// Registers the switch while static objects are being initialised; the constant is there to hold
// the call.
const bool g_registered = RegisterClassSwitch<StrictCheckSwitch>();

// A copied reference names a qualified-name node made for it in the copy's base by its id with this
// bit set; loading strips the bit and loads that node.
constexpr TOID kCopiedQuaBit = 0x80000000u;

// The alias variables of derivatives, made by the derivative nodes: every reference of every
// equation asks, so by the class value's depth rather than by name up the chain.
bool IsDerivAlias(const d_Object* o) {
  return o != nullptr && o->Class()->InheritsFrom(&TDerivAliasVar::StaticClass());
}

// The id that may be written to a record. A virtual id counts as none, so such an object is
// compared by its pointer until it is stored.
TOID StoredId(const d_Object* o) {
  if (o == nullptr) return NullOid;
  TOID id = o->Oid();
  return OidIsVirtual(id) ? NullOid : id;
}

TVarProcessor* Context() { return TExpression::CurrentVarProcessor(); }

// The stored record of a reference: its identifiers in order.
template <std::size_t N>
std::array<std::uint8_t, 4 * N> IdRecord(const std::array<TOID, N>& ids) {
  // Four bytes for each id, the low byte first: the ids 1 and 2 give 01 00 00 00 02 00 00 00.
  std::array<std::uint8_t, 4 * N> rec{};
  for (std::size_t k = 0; k < N; ++k) PutLE<std::uint32_t>(rec.data() + 4 * k, ids[k]);
  return rec;
}

// Unlike StoredId, this passes a virtual id through as it is; it serves the index expressions of
// TVarIndexed.
TOID IdOf(const d_Object* o) { return o != nullptr ? o->Oid() : NullOid; }

}  // namespace

bool TQuaVar::GetStrictCheck() { return g_strictCheck; }
void TQuaVar::SetStrictCheck(bool on) { g_strictCheck = on; }
bool StrictCheckSwitch::Get() { return TQuaVar::GetStrictCheck(); }
void StrictCheckSwitch::Set(bool on) noexcept { TQuaVar::SetStrictCheck(on); }

// --- TAnyVarRef -------------------------------------------------------------------------------------

TAnyVarRef::~TAnyVarRef() { DropTarget(); }

void TAnyVarRef::DropTarget() {
  d_Object* old = target_;
  // Cleared before the release, so that nothing run by the object's destruction can reach it
  // through this reference. targetOid_ is kept, which lets the target be fetched again.
  target_ = nullptr;
  if (old != nullptr && ownsTarget_) ReleaseQuietly(old);
  ownsTarget_ = false;
}

// Borrows the object without taking a count, so it has to outlive its use here. TakeTarget is the
// counterpart that owns.
void TAnyVarRef::SetTarget(d_Object* object) {
  // This early return leaves targetOid_ alone: SetTarget(nullptr) on a reference that has no
  // target keeps the old id. CopyTo therefore sets the id itself afterwards.
  if (object == target_ && !ownsTarget_) return;
  DropTarget();
  target_ = object;
  targetOid_ = StoredId(object);
}

// Takes over one count of the object, which DropTarget gives back. targetOid_ is not changed, so a
// caller that switches to another object must set it too.
void TAnyVarRef::TakeTarget(d_Object* object) {
  DropTarget();
  target_ = object;
  ownsTarget_ = object != nullptr;
}

void TAnyVarRef::FetchTarget(TOID id) {
  DropTarget();
  // Kept even when the fetch below fails. A null target_ with an assigned id thus means not
  // fetched yet or not found, and Evaluate and AsText try again.
  targetOid_ = id;
  if (OidIsNull(id) || Database() == nullptr) return;
  // The context's own object comes before a fetch, so that the reference and the context work with
  // the same object.
  if (TVarProcessor* ctx = Context())
    if (d_Object* held = ctx->HeldObject(Database(), id)) {
      // Counted: the context and this reference each release it once.
      if (!held->IsShared()) held->SetShared(true);
      held->AddRef();
      TakeTarget(held);
      return;
    }
  d_Object* fetched = nullptr;
  try {
    fetched = Database()->FetchObject(id);
  } catch (const NotAvailable&) {
    // NotAvailable goes on to the caller. Other errors just leave the target null, and the Load
    // methods decide by GetLoadCheck whether that is an error.
    throw;
  } catch (const Exception&) {
    fetched = nullptr;
  }
  TakeTarget(fetched);
}

// A target that is present decides, even when it has no stored id and so gives NullOid; the
// remembered id is used while the target has not been fetched.
TOID TAnyVarRef::TargetIdToWrite() { return target_ != nullptr ? StoredId(target_) : targetOid_; }

std::string TAnyVarRef::TargetTextWithoutContext() const {
  return OidIsAssigned(targetOid_) ? "var" + OidToStr(targetOid_) : "?";
}

int TAnyVarRef::GetVarKind() {
  // Aliases of derivatives are answered here, before the context is asked and also without one.
  if (IsDerivAlias(target_)) return 4;
  TVarProcessor* ctx = Context();
  int k = ctx != nullptr ? ctx->GetVarKind(target_) : 0;
  // The role mark turns the context's answer into 5, except for kinds 0 and 2, which stand.
  // Without a context the kind is 0, so the mark has no effect then.
  if (k != 0 && k != 2 && roleMark_ == 5) return 5;
  return k;
}

namespace {

// The qualified name a reference stands for: the node itself, or the qualified-name node a plain
// reference names; nullptr for an unqualified reference.
const TQuaVar* QualifiedName(const TAnyVarRef* r) {
  if (auto* q = ClassCast<TQuaVar>(static_cast<const d_Object*>(r))) return q;
  return ClassCast<TQuaVar>(static_cast<const d_Object*>(r->Target()));
}

// One object on both sides: by id when the first side has one, else the objects themselves.
bool SameObject(TOID id1, const d_Object* o1, TOID id2, const d_Object* o2) {
  if (OidIsAssigned(id1)) return id1 == id2;
  return o1 == o2;
}

}  // namespace

bool TAnyVarRef::IsEqual(d_Object* other) {
  auto* o = ClassCast<TAnyVarRef>(other);
  if (o == nullptr) return false;
  // a.y and b.y name the same member of two instances: two variables, so owners count too; and a
  // qualified name never equals a plain one (y is not a.y).
  const TQuaVar* q1 = QualifiedName(this);
  const TQuaVar* q2 = QualifiedName(o);
  if (q1 != nullptr || q2 != nullptr) {
    if (q1 == nullptr || q2 == nullptr) return false;
    if (q1 == q2) return true;
    return SameObject(q1->OwnerOid(), q1->Owner(), q2->OwnerOid(), q2->Owner()) &&
           SameObject(q1->TargetOid(), q1->Member(), q2->TargetOid(), q2->Member());
  }
  // Both names are unqualified here. The stored id decides when this side has one; pointers are
  // compared just for targets without one.
  if (OidIsAssigned(targetOid_)) return targetOid_ == o->targetOid_;
  return target_ == o->target_;
}

// Adds this node unless the list already has one that IsEqual takes for the same variable: for x +
// x * y the list gets the first x and the y.
void TAnyVarRef::CollectVars(TtqExpList& list) {
  for (TExpression* e : list)
    if (e != nullptr && e->IsEqual(this)) return;
  list.push_back(this);
}

namespace {
// Compares the exact class, so a plain d_String is not a local here, nor is an object of a class
// derived from one of the two.
bool IsLocal(const d_Object* o) {
  return o != nullptr && (o->Class() == &TIndependentVar::StaticClass() || o->Class() == &TIterParam::StaticClass());
}
}  // namespace

// --- Shared locals -----------------------------------------------------------------------------------

namespace {
// An entry holds no count of its own, so the local must stay held by some reference until the
// scope that lists it has closed.
struct SharedLocal {
  d_Database* db;
  TOID id;
  d_Object* local;
};
std::vector<SharedLocal> g_sharedLocals;
// Number of open scopes; at 0 nothing is registered and nothing is found.
int g_sharedScopes = 0;
}  // namespace

// Remembers the length of the list, and the destructor cuts the list back to it. Scopes therefore
// have to close in the reverse order of their opening.
SharedLocalsScope::SharedLocalsScope() : size_(g_sharedLocals.size()) { ++g_sharedScopes; }
SharedLocalsScope::~SharedLocalsScope() {
  g_sharedLocals.resize(size_);
  --g_sharedScopes;
}

// Looks from the newest entry back, through the outer scopes too. The class is part of the key,
// and the object found gets one more count, which the caller passes to TakeTarget.
d_Object* TakeSharedLocal(d_Database* db, TOID id, const ClassInfo* cls) {
  if (g_sharedScopes == 0 || OidIsNull(id)) return nullptr;
  for (auto it = g_sharedLocals.rbegin(); it != g_sharedLocals.rend(); ++it)
    if (it->db == db && it->id == id && it->local->Class() == cls) {
      it->local->AddRef();
      return it->local;
    }
  return nullptr;
}

void RegisterSharedLocal(d_Database* db, TOID id, d_Object* local) {
  if (g_sharedScopes == 0 || OidIsNull(id) || local == nullptr) return;
  // Counted by its holders from now on: each releases its count, the last one destroys it.
  if (!local->IsShared()) local->SetShared(true);
  g_sharedLocals.push_back({db, id, local});
}

namespace {
// Unlike a SharedLocal, an entry owns one count of its copy. The source serves as the key and is
// compared by address.
struct LocalCopy {
  const d_Object* source;
  d_Object* copy;
};
std::vector<LocalCopy> g_localCopies;
int g_localCopyScopes = 0;
}  // namespace

LocalCopiesScope::LocalCopiesScope() : size_(g_localCopies.size()) { ++g_localCopyScopes; }

LocalCopiesScope::~LocalCopiesScope() {
  // Gives back the counts of the entries made since this scope opened; those of outer scopes stay.
  for (std::size_t i = size_; i < g_localCopies.size(); ++i) ReleaseQuietly(g_localCopies[i].copy);
  g_localCopies.resize(size_);
  --g_localCopyScopes;
}

// Within open scopes one source always leads to one copy, so two references to x in a copied call
// share a single new x. Outside a scope it gives nullptr, and the caller falls back to its own
// way.
d_Object* CopiedLocal(d_Object* source, d_Database* db) {
  if (g_localCopyScopes == 0 || source == nullptr) return nullptr;
  for (auto it = g_localCopies.rbegin(); it != g_localCopies.rend(); ++it)
    if (it->source == source) {
      it->copy->AddRef();
      return it->copy;
    }
  // Owned until it is filled, so that an exception from CopyTo frees the half-made copy.
  Owned<d_Object> copy = Own(source->Class()->New(db));
  source->CopyTo(copy.get());
  // Counted by its holders: the scope's count goes when it closes, the last holder's frees it.
  copy->SetShared(true);
  d_Object* raw = copy.release();
  g_localCopies.push_back({source, raw});
  // The first count stays with the scope's entry; this second one is the caller's.
  raw->AddRef();
  return raw;
}

// --- TVarRef ------------------------------------------------------------------------------------------

TQuaVar* TVarRef::QuaTarget() const { return ClassCast<TQuaVar>(target_); }

ValuePtr TVarRef::Evaluate() {
  TVarProcessor* ctx = Context();
  // Without a context the result is an empty value and not nullptr. With one, the answer of
  // GetValue is passed on and may be nullptr.
  if (ctx == nullptr) return std::make_unique<TtqValue>();
  // CopyTo and a failed fetch leave just the id, so the object is looked for when it is first
  // needed.
  if (target_ == nullptr && OidIsAssigned(targetOid_)) FetchTarget(targetOid_);
  return ctx->GetValue(target_);
}

void TVarRef::EvaluateInto(TEvalValue& out) {
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) {
    out.SetOwned(std::make_unique<TtqValue>());
    return;
  }
  if (target_ == nullptr && OidIsAssigned(targetOid_)) FetchTarget(targetOid_);
  // A number goes straight into out without a value made on the heap; the general way is taken
  // only when the context declines.
  if (ctx->GetNumber(target_, out)) return;
  out.SetOwned(ctx->GetValue(target_));
}

TExpType TVarRef::GetExpType() {
  // A qualified name gives the type of its member, so the node is asked and not the context about
  // the node.
  if (TQuaVar* q = QuaTarget()) return q->GetExpType();
  TVarProcessor* ctx = ClientVarProcessor();
  return ctx != nullptr ? ctx->GetVarType(target_) : nullET;
}

TypeDefPtr TVarRef::GetTypeDef() {
  if (TQuaVar* q = QuaTarget()) return q->GetTypeDef();
  TVarProcessor* ctx = Context();
  return ctx != nullptr ? ctx->GetVarTypeDef(target_) : nullptr;
}

bool TVarRef::RefersTo(d_Object* object) {
  if (TQuaVar* q = QuaTarget()) return q->RefersTo(object);
  if (object == nullptr) return false;
  // With a stored id the ids are compared, which works even while this target has not been
  // fetched. Pointers are for objects held just in memory.
  TOID id = StoredId(object);
  if (OidIsAssigned(id)) return id == targetOid_;
  return object == target_;
}

bool TVarRef::Check() {
  TExpression::Check();
  // A qualified name decides by its own check. For the rest the target must be present: an id that
  // has not been fetched gives false.
  if (TQuaVar* q = QuaTarget()) return q->Check();
  return target_ != nullptr;
}

bool TVarRef::IsConstant() {
  TVarProcessor* ctx = Context();
  return ctx != nullptr && ctx->IsConstVar(target_);
}

std::string TVarRef::AsText() {
  // Locals, qualified names and derivative aliases come first because they supply their own text
  // and need no context here. The remaining targets are named by the context.
  if (auto* p = dynamic_cast<TIterParam*>(target_)) return p->Value();
  if (auto* v = dynamic_cast<TIndependentVar*>(target_)) return v->Value();
  if (QuaTarget() != nullptr || IsDerivAlias(target_)) return target_->AsText();
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) return TargetTextWithoutContext();
  if (target_ == nullptr && OidIsAssigned(targetOid_)) FetchTarget(targetOid_);
  // The fetch can fail without an exception, so the target is tested again and a text made from
  // the id stands in for it.
  if (target_ == nullptr) return TargetTextWithoutContext();
  return ctx->GetCodeName(target_);
}

void TVarRef::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TVarRef*>(target);
  if (t == nullptr) return;
  t->SetTarget(nullptr);
  // By default the copy gets just the id and fetches the object later; the cases below replace
  // this.
  t->targetOid_ = targetOid_;
  // Inside a copied iterative literal a parameter stands for the copy's own parameter; inside a copied
  // call a local (an independent variable) stands for the copy's own, whether the source's was stored
  // or is held only in memory.
  if (TIterParam* p = CopiedIterParam(target_, targetOid_)) {
    t->SetTarget(p);
  } else if (IsLocal(target_)) {
    if (d_Object* local = CopiedLocal(target_, t->Database())) {
      t->TakeTarget(local);
      // The old id would name the source's local. Cleared, it makes comparisons go by pointer
      // until Insert stores the new local.
      t->targetOid_ = NullOid;
    }
  }
  if (TQuaVar* q = QuaTarget()) {
    // The qualified-name node belongs to the reference (it is deleted with it): the copy gets one of
    // its own, also in the same base, so that deleting either leaves the other whole.
    Owned<TQuaVar> copy = MakeOwned<TQuaVar>(t->Database());
    q->CopyTo(copy.get());
    // Stored at once, because the copy can name the node only by its id. With id 0x25 the copy
    // keeps 0x80000025, and Load takes the bit off again. The node object itself goes at the end
    // of this block while its record stays.
    copy->Insert();
    t->targetOid_ = copy->Oid() | kCopiedQuaBit;
  }
}

// Makes a clone with its own record in the same database and hands it to the caller. A qualified
// name is cloned too, since it belongs to one reference; an ordinary variable is shared by id.
TExpression* TVarRef::CloneStored() {
  Owned<TVarRef> copy = MakeOwned<TVarRef>(Database());
  if (TQuaVar* q = QuaTarget()) {
    TExpression* qc = q->CloneStored();
    copy->TakeTarget(qc);
    copy->targetOid_ = StoredId(qc);
  } else if (TIterParam* p = CopiedIterParam(target_, targetOid_)) {
    copy->SetTarget(p);
  } else if (IsLocal(target_) && OidIsAssigned(targetOid_)) {
    // A local keeps its class (a plain fetch would give the stored string) and is shared by the
    // clone's references to it.
    if (d_Object* shared = TakeSharedLocal(Database(), targetOid_, target_->Class())) {
      copy->TakeTarget(shared);
    } else {
      // The first reference fetches the local and registers it, and later ones find it through
      // TakeSharedLocal. With no SharedLocalsScope open, each reference fetches for itself.
      copy->TakeTarget(Database()->FetchObjectAs(targetOid_, target_->Class()));
      RegisterSharedLocal(Database(), targetOid_, copy->target_);
    }
    copy->targetOid_ = targetOid_;
  } else if (IsLocal(target_)) {
    // Held only in memory: the clone's own copy where a call is cloned, else the same object.
    if (d_Object* local = CopiedLocal(target_, Database()))
      copy->TakeTarget(local);
    else
      copy->SetTarget(target_);
  } else {
    copy->FetchTarget(targetOid_);
  }
  // Stored while copy still owns the clone, so that an exception here frees it.
  copy->Insert();
  return copy.release();
}

void TVarRef::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[4] = {};
  // The record with its length as read ahead, or in one call; anything unusual is read again the
  // usual way.
  std::uint32_t size = 0;
  if (!expr_detail::ReadNodeRecordSized(Database(), Oid(), rec, 4, size) || size != 4)
    if (Database()->GetRecordLength(Oid()) != 4 || !ReadNodeRecord(rec, 4)) Raise(expmsg::Invalid);
  // The bit is a mark in the record only. Without it targetOid_ is a plain id, and a later Update
  // writes it so.
  TOID id = GetLE<std::uint32_t>(rec) & ~kCopiedQuaBit;
  FetchTarget(id);
  if (OidIsAssigned(id) && target_ == nullptr && GetLoadCheck()) Raise(expmsg::Invalid);
  // A stored string names a local of the language: an independent variable when its text carries the
  // marker, else an iteration parameter.
  if (target_ != nullptr && target_->Class() == &d_String::StaticClass()) {
    bool independent = static_cast<d_String*>(target_)->Value().find("$IV") != std::string::npos;
    const ClassInfo* cls = independent ? &TIndependentVar::StaticClass() : &TIterParam::StaticClass();
    // The call or literal being loaded may hold the local already: then this reference shares it.
    if (d_Object* shared = TakeSharedLocal(Database(), id, cls)) {
      TakeTarget(shared);
    } else {
      // The object fetched first is a plain d_String. The same id is fetched again as the right
      // class, because tests such as IsLocal compare classes exactly.
      TakeTarget(Database()->FetchObjectAs(id, cls));
      RegisterSharedLocal(Database(), id, target_);
    }
  }
}

void TVarRef::Update() {
  if (Database() == nullptr) return;
  // Without an id there is no record to rewrite. Insert in turn calls Update only when an id is
  // assigned, so the two cannot call each other endlessly.
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  WriteNodeRecord(IdRecord<1>({TargetIdToWrite()}).data(), 4);
}

void TVarRef::Insert() {
  if (Database() == nullptr) return;
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  // The node's record holds just an id, so a target that belongs to the reference must be stored
  // first; otherwise the record would be written with NullOid.
  if (TQuaVar* q = QuaTarget(); q != nullptr && OidIsNull(q->Oid())) {
    q->Insert();
    targetOid_ = q->Oid();
  }
  // A copied local is stored with the first reference to it that is stored.
  if (IsLocal(target_) && OidIsNull(target_->Oid())) {
    target_->Insert();
    targetOid_ = StoredId(target_);
  }
  CreateNodeRecord(IdRecord<1>({TargetIdToWrite()}).data(), 4);
}

void TVarRef::Delete() {
  // The qualified-name node goes with its reference. Other targets, locals included, keep their
  // records.
  if (TQuaVar* q = QuaTarget()) q->Delete();
  DeleteNodeRecord();
}

// Deletes the record of a reference without loading the node. False means that nothing was deleted
// and the node has to be loaded and deleted in the usual way.
bool DeleteVarRefRecord(d_Database* db, TOID id, const std::uint8_t* rec, std::uint32_t length) {
  if (length != 4) return false;
  // A qualified-name node is the reference's own, deleted with it by the loaded reference.
  const TOID target = GetLE<std::uint32_t>(rec) & ~kCopiedQuaBit;
  // A virtual id is turned away before the database is asked for its kind. A null target has
  // nothing to go with it, so its record can be deleted here.
  if (OidIsAssigned(target) && (OidIsVirtual(target) || db->GetKind(target) == kinds::Expression)) return false;
  db->DeleteRecord(nullptr, id, kinds::Expression, nkVarRef);
  return true;
}

// --- TQuaVar ------------------------------------------------------------------------------------------

TQuaVar::~TQuaVar() { SetOwner(nullptr, false); }

// Replaces the owner; with owned set, the node takes over one count of it.
void TQuaVar::SetOwner(d_Object* owner, bool owned) {
  d_Object* old = owner_;
  bool oldOwned = ownsOwner_;
  owner_ = owner;
  ownsOwner_ = owned && owner != nullptr;
  // Released last, when the new owner is already in place, and only if this node held a count and
  // the object really changes.
  if (old != nullptr && oldOwned && old != owner) ReleaseQuietly(old);
}

// Both objects are borrowed, and the caller has to keep them alive; their ids are remembered for
// the record.
void TQuaVar::SetVars(d_Object* owner, d_Object* member) {
  SetOwner(owner, false);
  ownerOid_ = StoredId(owner);
  SetTarget(member);
}

ValuePtr TQuaVar::Evaluate() {
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) return std::make_unique<TtqValue>();
  // The member alone is asked for its value. It is used as it stands: unlike TVarRef::Evaluate,
  // this does not fetch a missing target.
  return ctx->GetValue(target_);
}

TExpType TQuaVar::GetExpType() {
  TVarProcessor* ctx = Context();
  return ctx != nullptr ? ctx->GetVarType(target_) : nullET;
}

TExpType TQuaVar::GetOwnerType() {
  TVarProcessor* ctx = Context();
  return ctx != nullptr ? ctx->GetVarType(owner_) : nullET;
}

TypeDefPtr TQuaVar::GetTypeDef() {
  TVarProcessor* ctx = Context();
  return ctx != nullptr ? ctx->GetVarTypeDef(target_) : nullptr;
}

// Expects another qualified name and compares both ids, so the member on its own, or the same
// member of another owner, gives false.
bool TQuaVar::RefersTo(d_Object* object) {
  auto* q = dynamic_cast<TQuaVar*>(object);
  return q != nullptr && q->ownerOid_ == ownerOid_ && q->targetOid_ == targetOid_;
}

bool TQuaVar::Check() {
  TExpression::Check();
  if (owner_ == nullptr || target_ == nullptr) return false;
  if (GetOwnerType() == signalET) return g_strictCheck;
  return true;
}

bool TQuaVar::IsConstant() {
  TVarProcessor* ctx = Context();
  return ctx != nullptr && ctx->IsConstVar(target_);
}

std::string TQuaVar::AsText() {
  TVarProcessor* ctx = Context();
  return ctx != nullptr ? ctx->GetCodeName(this) : "?.?";
}

void TQuaVar::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TQuaVar*>(target);
  if (t == nullptr) return;
  t->SetVars(nullptr, nullptr);
  // Just the ids are copied; the copy has no owner or member object until it is loaded from its
  // record.
  t->ownerOid_ = ownerOid_;
  t->targetOid_ = targetOid_;
}

TExpression* TQuaVar::CloneStored() {
  Owned<TQuaVar> copy = MakeOwned<TQuaVar>(Database());
  copy->FetchTarget(targetOid_);
  copy->ownerOid_ = ownerOid_;
  // The clone holds its own count of the owner, so it does not depend on how long this node lives.
  if (OidIsAssigned(ownerOid_)) copy->SetOwner(Database()->FetchObject(ownerOid_), true);
  copy->Insert();
  return copy.release();
}

// Fills eight bytes, the owner's id in the first four and the member's in the last four, and
// returns that length. Load reads them in the same order.
std::uint8_t TQuaVar::Record(std::uint8_t* buffer) {
  TOID owner = owner_ != nullptr ? StoredId(owner_) : ownerOid_;
  TOID member = TargetIdToWrite();
  PutLE<std::uint32_t>(buffer, owner);
  PutLE<std::uint32_t>(buffer + 4, member);
  return 8;
}

void TQuaVar::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[8] = {};
  if (Database()->GetRecordLength(Oid()) != 8 || !ReadNodeRecord(rec, 8)) Raise(expmsg::Invalid);
  const TOID ids[2] = {GetLE<std::uint32_t>(rec), GetLE<std::uint32_t>(rec + 4)};
  // The old owner goes first, so that after a failed fetch owner_ is null and not left over from
  // an earlier load.
  SetOwner(nullptr, false);
  ownerOid_ = ids[0];
  if (OidIsAssigned(ids[0])) {
    try {
      SetOwner(Database()->FetchObject(ids[0]), true);
    } catch (const NotAvailable&) {
      // NotAvailable always goes on to the caller. Another failure leaves the owner null, which is
      // an error only under GetLoadCheck.
      throw;
    } catch (const Exception&) {}
    if (owner_ == nullptr && GetLoadCheck()) Raise(expmsg::Invalid);
  }
  FetchTarget(ids[1]);
  if (OidIsAssigned(ids[1]) && target_ == nullptr && GetLoadCheck()) Raise(expmsg::Invalid);
}

void TQuaVar::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  std::uint8_t rec[8];
  WriteNodeRecord(rec, Record(rec));
}

void TQuaVar::Insert() {
  if (Database() == nullptr) return;
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  if (owner_ != nullptr && OidIsNull(owner_->Oid())) {
    // Stored before the record is made, so that the record can name it. The member is not inserted
    // here; it is written with whatever id it has.
    owner_->Insert();
    ownerOid_ = StoredId(owner_);
  }
  std::uint8_t rec[8];
  CreateNodeRecord(rec, Record(rec));
}

// Owner and member are merely named by the node, so their records stay.
void TQuaVar::Delete() { DeleteNodeRecord(); }

// --- TVarIndexed --------------------------------------------------------------------------------------

TVarIndexed::~TVarIndexed() {
  ReleaseChild(index1_);
  ReleaseChild(index2_);
}

// Borrows the variable but takes over the index expressions, which the destructor releases. An
// index that is passed in again is kept.
void TVarIndexed::SetParts(d_Object* variable, TExpression* index1, TExpression* index2) {
  SetTarget(variable);
  if (index1_ != index1) ReleaseChild(index1_);
  if (index2_ != index2) ReleaseChild(index2_);
  index1_ = index1;
  index2_ = index2;
  // Passes the mark up from the indexes to this node; it is set here but not cleared when the new
  // indexes have none.
  if ((index1 != nullptr && index1->HasDerivCall()) || (index2 != nullptr && index2->HasDerivCall()))
    SetHasDerivCall(true);
}

ValuePtr TVarIndexed::Evaluate() {
  TVarProcessor* ctx = Context();
  if (ctx == nullptr || IsBroken() || index1_ == nullptr) return nullptr;
  if (target_ == nullptr && OidIsAssigned(targetOid_)) FetchTarget(targetOid_);
  ValuePtr v = ctx->GetValue(target_);
  if (!v) return nullptr;
  if (auto* m = dynamic_cast<TtqMatrixValue*>(v.get())) {
    ValuePtr holder;
    // The holder may own the value that iv points to and is used again for the second index, so
    // the first index is converted to a number before that.
    const TtqValue* iv = PeekValue(index1_, holder);
    if (iv == nullptr || iv->IsEmpty()) return nullptr;
    std::int32_t i = VariantToInt32(iv->Value());
    // With one index the first column is meant: v[3] reads At(3, 1).
    std::int32_t j = 1;
    if (index2_ != nullptr) {
      const TtqValue* jv = PeekValue(index2_, holder);
      if (jv == nullptr || jv->IsEmpty()) return nullptr;
      j = VariantToInt32(jv->Value());
    }
    // Indexes count from 1: a 2 x 3 matrix takes 1 to 2 for the first and 1 to 3 for the second.
    if (i < 1 || i > m->Rows() || j < 1 || j > m->Cols()) Raise(expmsg::IndexRange);
    return std::make_unique<TtqValue>(TValueVariant(m->Matrix().At(i, j)));
  }
  // An undefined variable gives an empty value; any other value that is not a matrix gives
  // nullptr.
  if (v->ValType() == undefET) return std::make_unique<TtqValue>();
  return nullptr;
}

TExpType TVarIndexed::GetExpType() {
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) return nullET;
  // Like GetElemType, except that undefET is passed on and does not become nullET.
  switch (ctx->GetVarType(target_)) {
    case stringET: return charET;
    case vectorET:
    case matrixET: return doubleET;
    case undefET: return undefET;
    default: return nullET;
  }
}

bool TVarIndexed::Check() {
  bool base = TExpression::Check();
  if (target_ == nullptr) Raise(expmsg::UnknownIdent);
  if (index1_ == nullptr) Raise(expmsg::InvalidIndex);
  // When ask is false the index's own Check is skipped, but its type is still tested, so an index
  // that is not an integer raises in either case.
  auto checkIndex = [](TExpression* index, bool ask) {
    bool ok = true;
    TExpType t = nullET;
    try {
      if (ask) ok = index->Check();
      t = index->GetExpType();
    } catch (const Exception& e) {
      // Puts the message about the index in front of the original one, so the reader learns which
      // part of the reference failed.
      throw TExpError(std::string(ExpMessage(expmsg::InvalidIndex)) + ": " + MessageOf(e));
    }
    if (!IntegerTypes.Contains(t)) Raise(expmsg::IndexNotInteger);
    return ok;
  };
  // The call stands before base so that it runs even when base is false.
  bool result = checkIndex(index1_, base) && base;
  if (index2_ != nullptr) {
    bool second = checkIndex(index2_, result);
    result = result && second;
  }
  return result;
}

bool TVarIndexed::IsConstant() {
  try {
    TVarProcessor* ctx = Context();
    if (ctx == nullptr || !ctx->IsConstVar(target_)) return false;
    if (index1_ == nullptr || !index1_->IsConstant()) return false;
    return index2_ == nullptr || index2_->IsConstant();
  } catch (const Exception&) {
    // An error while asking counts as not constant, so callers get an answer and no exception of
    // this kind.
    return false;
  }
}

// Looks at the indexed variable only; an object used inside an index expression is not found here.
bool TVarIndexed::RefersTo(d_Object* object) {
  if (object == nullptr) return false;
  TOID id = StoredId(object);
  if (OidIsAssigned(id)) return id == targetOid_;
  return object == target_;
}

TExpression* TVarIndexed::Replace(TExpression* a, TExpression* b) {
  ReplaceChild(index1_, a, b);
  ReplaceChild(index2_, a, b);
  return TExpression::Replace(a, b);
}

std::string TVarIndexed::AsText() {
  TVarProcessor* ctx = Context();
  std::string s;
  if (ctx == nullptr) {
    s = TargetTextWithoutContext();
  } else {
    if (target_ == nullptr && OidIsAssigned(targetOid_)) FetchTarget(targetOid_);
    s = target_ != nullptr ? ctx->GetCodeName(target_) : TargetTextWithoutContext();
  }
  // A variable named m with indexes i and j gives "m[i,j]", with one index "m[i]".
  s += "[";
  if (index1_ != nullptr) s += index1_->AsText();
  if (index2_ != nullptr) {
    s += ',';
    s += index2_->AsText();
  }
  return s + "]";
}

void TVarIndexed::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TVarIndexed*>(target);
  if (t == nullptr) return;
  // Releases what the target held, so that the members can be assigned directly below.
  t->SetParts(nullptr, nullptr, nullptr);
  t->targetOid_ = targetOid_;
  t->index1_ = index1_ != nullptr ? index1_->CopyInto(t->Database()) : nullptr;
  t->index2_ = index2_ != nullptr ? index2_->CopyInto(t->Database()) : nullptr;
}

TExpression* TVarIndexed::CloneStored() {
  Owned<TVarIndexed> copy = MakeOwned<TVarIndexed>(Database());
  copy->FetchTarget(targetOid_);
  // The clone gets index expressions of its own, with their own records, because deleting a node
  // deletes its indexes too.
  copy->index1_ = index1_ != nullptr ? index1_->CloneStored() : nullptr;
  copy->index2_ = index2_ != nullptr ? index2_->CloneStored() : nullptr;
  copy->Insert();
  return copy.release();
}

void TVarIndexed::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[12] = {};
  if (Database()->GetRecordLength(Oid()) != 12 || !ReadNodeRecord(rec, 12)) Raise(expmsg::Invalid);
  const TOID ids[3] = {GetLE<std::uint32_t>(rec), GetLE<std::uint32_t>(rec + 4), GetLE<std::uint32_t>(rec + 8)};
  // The node is emptied before it is filled again, so that loading twice does not keep the
  // children of the first load.
  ReleaseChild(index1_);
  ReleaseChild(index2_);
  ClearBroken();
  DropTarget();
  targetOid_ = ids[0];
  if (OidIsAssigned(ids[0])) {
    try {
      TakeTarget(Database()->LoadObject(ids[0]));
    } catch (const NotAvailable&) {
      throw;
    } catch (const Exception&) {}
  }
  // An indexed reference without its variable cannot stand in a tree, whatever LoadCheck says; only
  // its deletion reads it so.
  if (target_ == nullptr && !LoadingToDelete()) Raise(expmsg::Invalid);
  index1_ = LoadChild(ids[1]);
  index2_ = LoadChild(ids[2]);
}

void TVarIndexed::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  WriteNodeRecord(IdRecord<3>({TargetIdToWrite(), IdOf(index1_), IdOf(index2_)}).data(), 12);
}

void TVarIndexed::Insert() {
  if (Database() == nullptr) return;
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  // The record names the indexes by id, so they are stored first. One that already has an id is
  // not inserted again.
  if (index1_ != nullptr && OidIsNull(index1_->Oid())) index1_->Insert();
  if (index2_ != nullptr && OidIsNull(index2_->Oid())) index2_->Insert();
  CreateNodeRecord(IdRecord<3>({TargetIdToWrite(), IdOf(index1_), IdOf(index2_)}).data(), 12);
}

void TVarIndexed::Delete() {
  // The indexes belong to this node and are deleted with it; the variable stays.
  if (index1_ != nullptr) index1_->Delete();
  if (index2_ != nullptr) index2_->Delete();
  DeleteNodeRecord();
}

}  // namespace tq
