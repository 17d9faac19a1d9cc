// The node base: the protocol's base behaviour, loading and copying stored trees, the class-wide
// switches and the hooks through which the database makes and deletes kind-18 objects.
#include <tq/lang/expression.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <boost/container_hash/hash.hpp>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/switches.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>

#include "parse_text.h"
#include "size_nodes.h"

#include "install_parts.h"
#include "node_read_ahead.h"
#include "node_table.h"
#include "record_delete.h"

namespace tq {

// Loading starts in LoadStored, which reads a record, picks the class from its node kind and lets
// the new object's Load fetch its children through LoadChild. The record read for that choice
// waits per thread in g_ahead, where ReadNodeRecord picks it up instead of reading again.
// g_loading holds the nodes under way and g_loadNesting the depth, so a repeated node or too deep
// a nest gives null. CopyInto builds and stores copies, and DeleteStored works from raw records
// where it can. InstallExpressionHooks hands the class-level entry points to the database.
TQ_DEFINE_KIND_CLASS(TExpression, d_Object, kinds::Expression)

namespace {

// One set of values serves every database in the process. At the start a copy is a real copy, a
// child that fails to load only marks its parent broken, and derivAsPrime is on.
struct Switches {
  bool shareOnCopy = false;
  bool loadCheck = false;
  bool derivAsPrime = true;
};
Switches g_switches;

d_Object* LoadStoredHook(d_Database* db, TOID id) { return TExpression::LoadStored(db, id); }
void DeleteStoredHook(d_Database* db, TOID id) { TExpression::DeleteStored(db, id); }
const ClassInfo* ClassOfNodeHook(std::uint8_t kind) { return TExpression::ClassOfKind(kind); }

// The nodes being loaded (an operator chain loads without recursion, so this can hold many), and how
// deep the loads of other nodes nest. Every node of every tree loaded passes through here, and an
// ordinary tree is a few levels deep: the first levels are a short array searched through, only a
// deeper load spills into a hashed set (so a long chain still costs each node one look-up).
struct LoadingKey {
  // The database is part of the key because two databases can use the same id for different nodes.
  d_Database* db;
  TOID id;
  bool operator==(const LoadingKey&) const = default;
};
struct LoadingKeyHash {
  std::size_t operator()(const LoadingKey& k) const noexcept {
    std::size_t seed = 0;
    boost::hash_combine(seed, static_cast<const void*>(k.db));
    boost::hash_combine(seed, k.id);
    return seed;
  }
};
class LoadingSet {
 public:
  // False means the node is already being loaded, and nothing is added. The array fills first:
  // with 16 keys in it, the 17th goes to the set. Both are searched, because an erase can free an
  // array slot while older keys still sit in the set.
  bool Insert(const LoadingKey& key) {
    const LoadingKey* begin = few_.data();
    if (std::find(begin, begin + fewCount_, key) != begin + fewCount_) return false;
    if (!many_.empty() && many_.count(key) != 0) return false;
    if (fewCount_ < few_.size()) {
      few_[fewCount_++] = key;
      return true;
    }
    return many_.insert(key).second;
  }
  void Erase(const LoadingKey& key) {
    LoadingKey* end = few_.data() + fewCount_;
    // The last key fills the gap, so order is not kept: erasing A from A, B, C leaves C, B.
    if (LoadingKey* at = std::find(few_.data(), end, key); at != end) {
      *at = *(end - 1);
      --fewCount_;
      return;
    }
    many_.erase(key);
  }

 private:
  std::array<LoadingKey, 16> few_{};
  std::size_t fewCount_ = 0;
  std::unordered_set<LoadingKey, LoadingKeyHash> many_;
};
LoadingSet g_loading;
int g_loadNesting = 0;
struct LoadingGuard {
  bool first;
  d_Database* db;
  TOID id;
  LoadingGuard(d_Database* d, TOID i) : first(BeginLoading(d, i)), db(d), id(i) {}
  ~LoadingGuard() {
    // A guard that found the node already present leaves the entry alone. It belongs to the outer
    // load, which is still running.
    if (first) EndLoading(db, id);
  }
  LoadingGuard(const LoadingGuard&) = delete;
  LoadingGuard& operator=(const LoadingGuard&) = delete;
};
// Counting in a constructor and destructor keeps the depth right when a load ends by an exception.
struct LoadNesting {
  LoadNesting() { ++g_loadNesting; }
  ~LoadNesting() { --g_loadNesting; }
  LoadNesting(const LoadNesting&) = delete;
  LoadNesting& operator=(const LoadNesting&) = delete;
};

// The switches, registered for the test listener.
const bool g_switchesRegistered = [] {
  // This runs while the program's static objects are initialised; the bool exists to give the
  // lambda a place to run.
  RegisterClassSwitch<ShareOnCopySwitch>();
  RegisterClassSwitch<LoadCheckSwitch>();
  RegisterClassSwitch<DerivAsPrimeSwitch>();
  return true;
}();

}  // namespace

bool BeginLoading(d_Database* db, TOID id) { return g_loading.Insert({db, id}); }
void EndLoading(d_Database* db, TOID id) { g_loading.Erase({db, id}); }

void InstallExpressionHooks() {
  // The database learns how to make, name and delete kind-18 objects.
  ExpressionHooks hooks;
  hooks.expressionClass = &TExpression::StaticClass();
  hooks.classOfNode = &ClassOfNodeHook;
  hooks.loadStored = &LoadStoredHook;
  hooks.deleteStored = &DeleteStoredHook;
  SetExpressionHooks(hooks);
}

// --- What type definitions ask of the nodes ----------------------------------------------------------

std::unique_ptr<TtqValue> EvaluateSize(d_Object* e) {
  auto* node = dynamic_cast<TExpression*>(e);
  // Both an object that is no expression and an evaluation that raises an Exception give null, so
  // the caller has one answer for no size.
  if (node == nullptr) return nullptr;
  try {
    return node->Evaluate();
  } catch (const Exception&) {
    return nullptr;
  }
}

d_Object* CopySize(d_Object* e, d_Database* target) {
  auto* node = dynamic_cast<TExpression*>(e);
  // Node kind 0 is refused, as in CopyInto. Unlike that method, this one does not insert the copy:
  // the caller receives an unstored object and owns it.
  if (node == nullptr || node->NodeKind() == 0 || target == nullptr) return nullptr;
  Owned<d_Object> copy = Own(node->Class()->New(target));
  node->CopyTo(copy.get());
  return copy.release();
}

d_Object* NewEnumLiteral(d_Database* db) { return MakeOwned<TLiteral>(db).release(); }

void SetEnumOrdinal(d_Object* literal, std::int32_t ordinal) {
  if (auto* l = dynamic_cast<TLiteral*>(literal)) l->SetOrdinal(ordinal);
}

void TypeDefRelease::operator()(TTypeDef* def) const noexcept {
  // A deleter runs in destructors: nothing may leave it.
  try {
    TTypeDef::Release(def);
  } catch (...) {}
}

TypeDefPtr MakeTypeDef(d_Database* db, TExpType type, std::int32_t rows, std::int32_t cols) {
  // The definition stays in an Owned until its fields are set, so a setter that throws does not
  // leak it.
  Owned<TTypeDef> def = MakeOwned<TTypeDef>(db);
  def->SetExpType(type);
  def->SetRows(rows);
  def->SetCols(cols);
  return TypeDefPtr(def.release());
}

TExpression::TExpression(d_Database* db) : d_Object(db) {}

TExpression::~TExpression() {
  // No destructor throws: a failed release of one object must not keep the others.
  for (d_Object* o : aux_) {
    try {
      d_Object::Release(o);
    } catch (...) {}
  }
}

const TtqValue& TEvalValue::True() {
  // The value is made on first use and then shared, so a reference to it stays valid and no new
  // boolean has to be allocated.
  static const TtqValue yes{TValueVariant(true)};
  return yes;
}
const TtqValue& TEvalValue::False() {
  static const TtqValue no{TValueVariant(false)};
  return no;
}

ValuePtr TEvalValue::Box() && {
  switch (kind) {
    case Kind::None: return nullptr;
    case Kind::Int: return std::make_unique<TtqValue>(TValueVariant(i));
    case Kind::Real: return std::make_unique<TtqValue>(TValueVariant(d));
    case Kind::Boxed: break;
  }
  // An owned box is handed over without a copy. A borrowed value is cloned, because it still
  // belongs to someone else.
  if (owned) return std::move(owned);
  return value->Clone();
}

ValuePtr TExpression::Evaluate() { return std::make_unique<TtqValue>(); }
// A node class that overrides only Evaluate still serves callers that want the result in place; it
// just pays for the box.
void TExpression::EvaluateInto(TEvalValue& out) { out.SetOwned(Evaluate()); }
bool TExpression::RefersTo(d_Object* /*object*/) { return false; }
TExpression* TExpression::CloneStored() { return nullptr; }
TExpType TExpression::GetExpType() { return nullET; }
TypeDefPtr TExpression::GetTypeDef() { return nullptr; }
bool TExpression::IsConstant() { return false; }
void TExpression::CollectDerivatives(TtqExpList& /*list*/) {}
void TExpression::CollectVars(TtqExpList& /*list*/) {}

// The caller must store the returned pointer in place of the old one: b if this node equals a,
// otherwise this node. Nothing is released here.
TExpression* TExpression::Replace(TExpression* a, TExpression* b) { return IsEqual(a) ? b : this; }

bool TExpression::Check() {
  // LoadChild sets broken_ when a child cannot be loaded, so the damage is reported here at the
  // latest.
  if (broken_) Raise(expmsg::Invalid);
  return true;
}

TExpType TExpression::CheckedType(TypeDefPtr& def) {
  // A definition, when there is one, decides the type; GetExpType is asked only without it. The
  // caller gets the definition back for its size tests.
  def = GetTypeDef();
  return def ? def->GetExpType() : GetExpType();
}

bool TExpression::CheckType(TExpType expected, TTypeDef* expectedDef) {
  // An operator tree's type is inferred once for both questions below.
  TypeMemoScope memo;
  TypeDefPtr d;
  const TExpType t = CheckedType(d);
  if (t == nullET || t == errorET) Raise(expmsg::Invalid);
  static constexpr TExpTypes kArrays{arrayET, vectorET, matrixET};
  // The pairs are not symmetric: one clause lets an integer stand where a real is expected, and
  // none states the reverse. In the same way a string suits charET, but charET does not suit
  // stringET.
  bool ok = t == expected || (RealTypes.Contains(expected) && IntegerTypes.Contains(t)) ||
            (IntegerTypes.Contains(expected) && IntegerTypes.Contains(t)) ||
            (RealTypes.Contains(expected) && RealTypes.Contains(t)) ||
            (kArrays.Contains(expected) && kArrays.Contains(t)) || (expected == signalET && t == booleanET) ||
            (expected == charET && t == stringET);
  auto oneByOneOrOpen = [](TTypeDef* def) {
    if (def == nullptr || def->IsSizeOpen()) return true;
    return def->GetRows() == 1 && def->GetCols() == 1;
  };
  if (MatrixTypes.Contains(expected) && MatrixTypes.Contains(t)) {
    // Sizes overrule the pairs above: 2x3 against 2x3 passes, 2x3 against 3x2 fails. If a
    // definition is missing or its size is open, there is nothing to compare and the node is
    // accepted.
    if (!d || expectedDef == nullptr || d->IsSizeOpen() || expectedDef->IsSizeOpen())
      ok = true;
    else
      ok = d->GetRows() == expectedDef->GetRows() && d->GetCols() == expectedDef->GetCols();
  } else if (NumericTypes.Contains(expected) && MatrixTypes.Contains(t)) {
    // A matrix can stand for a number if it is 1x1, or if its size is open or unknown.
    ok = oneByOneOrOpen(d.get());
  } else if (NumericTypes.Contains(t) && MatrixTypes.Contains(expected)) {
    // This is the mirror case, so the size tested is that of the expected definition, not the
    // node's.
    ok = oneByOneOrOpen(expectedDef);
  } else if (expected == enumET) {
    // Only a literal has a member text to compare; any other node of enumeration type keeps the
    // type comparison above.
    auto* literal = dynamic_cast<TLiteral*>(this);
    if (literal != nullptr && expectedDef != nullptr) {
      // From here the text alone decides, whatever the type comparison said: a literal "Red"
      // passes only if a member's text is exactly "Red".
      ok = false;
      for (d_Object* m : expectedDef->Members()) {
        auto* member = dynamic_cast<TLiteral*>(m);
        if (member != nullptr && member->Text() == literal->Text()) {
          ok = true;
          break;
        }
      }
    }
  }
  return ok;
}

std::string TExpression::AsText() {
  if (OidIsNull(Oid()) || Database() == nullptr) return {};
  // The stored node is loaded as its proper class and asked for its text. The tests below prevent
  // endless recursion: this same object, or one of node kind 0, could lead straight back here.
  Owned<d_Object> stored = Own(Database()->LoadObject(Oid()));
  if (!stored || stored.get() == this || dynamic_cast<TExpression*>(stored.get()) == nullptr) return {};
  if (static_cast<TExpression*>(stored.get())->NodeKind() == 0) return {};
  return stored->AsText();
}

void TExpression::Insert() {
  // A derived Insert calls this before it writes its own record, so that the auxiliary objects
  // already have ids. Those that have one are left as they are.
  for (d_Object* o : aux_)
    if (o != nullptr && OidIsNull(o->Oid())) o->Insert();
}

// --- Storage helpers ------------------------------------------------------------------------------

TExpression* TExpression::LoadChild(TOID id) {
  if (OidIsNull(id)) return nullptr;
  TExpression* child = LoadStored(Database(), id);
  if (child == nullptr) {
    // With loadCheck on, the failure surfaces at once. With it off, loading goes on and broken_
    // keeps the fact for Check. A null id is no failure and never gets this far.
    if (g_switches.loadCheck) Raise(expmsg::Invalid);
    broken_ = true;
    return nullptr;
  }
  // The flag climbs from child to parent as the tree loads, so the root knows of a derivative call
  // at any depth.
  if (child->HasDerivCall()) hasDerivCall_ = true;
  return child;
}

bool TExpression::ReadNodeRecord(void* buffer, std::uint32_t length) {
  if (Database() == nullptr) return false;
  // Taking the held record also empties the holder, so a second Load of the same node goes to the
  // database.
  if (std::uint32_t size = 0; expr_detail::TakeAhead(Database(), Oid(), buffer, length, size)) return true;
  return Database()->ReadRecord(this, Oid(), kinds::Expression, NodeKind(), buffer, length);
}

void TExpression::WriteNodeRecord(const void* buffer, std::uint32_t length) {
  Database()->WriteRecord(this, Oid(), kinds::Expression, NodeKind(), length, buffer);
}

void TExpression::CreateNodeRecord(const void* buffer, std::uint32_t length) {
  // The object adopts the id the database returns; a parent can refer to this node only after
  // that.
  SetOid(Database()->CreateOwnRecord(this, Oid(), buffer, kinds::Expression, NodeKind(), length));
}

void TExpression::DeleteNodeRecord() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  Database()->DeleteRecord(this, Oid(), kinds::Expression, NodeKind());
  // With the id cleared, a second delete does nothing and a later Insert creates a new record.
  SetOid(NullOid);
}

void TExpression::ReleaseChild(TExpression*& child) {
  // The caller's pointer is cleared before the release, so it does not dangle even if the release
  // throws.
  TExpression* c = child;
  child = nullptr;
  if (c != nullptr) d_Object::Release(c);
}

// --- Class operations -------------------------------------------------------------------------------

const ClassInfo* TExpression::ClassOfKind(std::uint8_t kind) { return NodeClassOfKind(kind); }

namespace expr_detail {
namespace {

struct Held {
  const d_Database* db = nullptr;
  TOID id = NullOid;
  d_Database::RecordDescr descr;
  // The longest node record of a fixed kind is a literal's: its type, its count and 255 bytes.
  std::uint8_t data[260];
};
thread_local Held g_ahead;

}  // namespace

bool ReadAhead(d_Database* db, TOID id, d_Database::RecordDescr& descr) {
  Held& h = g_ahead;
  // Asking again for the held record costs no read and leaves it in place for TakeAhead.
  if (h.db == db && h.id == id && OidIsAssigned(id)) {
    descr = h.descr;
    return true;
  }
  // The old identity goes before the buffer is overwritten. Otherwise a failed read could leave
  // the old id standing over other bytes.
  DropAhead();
  if (!db->ReadRecordWithDescr(id, h.descr, h.data, sizeof h.data)) return false;
  h.db = db;
  h.id = id;
  descr = h.descr;
  return true;
}

bool TakeAhead(const d_Database* db, TOID id, void* buffer, std::uint32_t length, std::uint32_t& size) {
  Held& h = g_ahead;
  // A record larger than the holder is refused, because it cannot be held whole; the caller then
  // reads it from the database.
  if (h.db != db || h.id != id || OidIsNull(id) || h.descr.kind != kinds::Expression || h.descr.size > sizeof h.data)
    return false;
  // The copy is cut to the caller's buffer, but size reports the stored length: with length 12 and
  // a record of 40 bytes, 12 are copied and size is 40.
  const std::uint32_t n = std::min(length, h.descr.size);
  if (n > 0) {
    if (buffer == nullptr) return false;
    std::memcpy(buffer, h.data, n);
  }
  size = h.descr.size;
  // The held bytes serve one load only, so a later one cannot pick up content that a write has
  // made stale.
  DropAhead();
  return true;
}

void DropAhead() {
  // Clearing the identity is enough: the bytes remain, but no lookup can match them.
  g_ahead.db = nullptr;
  g_ahead.id = NullOid;
}

bool ReadNodeRecordSized(d_Database* db, TOID id, void* buffer, std::uint32_t length, std::uint32_t& size) {
  if (TakeAhead(db, id, buffer, length, size)) return true;
  d_Database::RecordDescr stored;
  const bool read = db->ReadRecordWithDescr(id, stored, buffer, length) && stored.kind == kinds::Expression;
  size = stored.size;
  return read;
}

}  // namespace expr_detail

TExpression* TExpression::LoadStored(d_Database* db, TOID id) {
  if (db == nullptr || OidIsNull(id)) return nullptr;
  // An in-memory node was never stored: there is nothing to load.
  if (OidIsVirtual(id)) return nullptr;
  // Kind and node kind with the record, in one call to the kernel; the node's load takes the record.
  expr_detail::AheadScope ahead;
  d_Database::RecordDescr stored;
  // Objects of other kinds share the id space, so an id that leads to one of them gives null, just
  // like a missing record.
  if (!expr_detail::ReadAhead(db, id, stored) || stored.kind != kinds::Expression) return nullptr;
  const std::uint8_t kind = stored.cls;
  if (kind < 1 || kind > 10) return nullptr;
  const ClassInfo* cls = ClassOfKind(kind);
  // A kind outside 1 to 10 counts as damage and gives null. A kind within the range but without a
  // class throws, so that a valid tree is not mistaken for a damaged one.
  if (cls == nullptr) throw NotAvailable("Expression nodes of kind " + std::to_string(kind));
  // A damaged base can hold a node that is its own descendant: loading it again inside its own
  // load would never end.
  if (g_loadNesting >= MaxLoadNesting) return nullptr;
  // If A holds B and B holds A, the second load of A finds its key taken and returns null, and B
  // then treats it as a child that failed to load.
  LoadingGuard guard(db, id);
  if (!guard.first) return nullptr;
  LoadNesting nesting;
  Owned<d_Object> object;
  try {
    object = Own(cls->New(db));
    // The id must be set before Load, which uses it to find the record.
    object->SetOid(id);
    object->Load();
  } catch (const NotAvailable&) {
    // This handler comes first so that the one below cannot turn a missing class deeper in the
    // tree into a null.
    throw;
  } catch (const Exception&) {
    // A node that does not load is no node; anything else (no memory) is not a damaged record.
    return nullptr;
  }
  return static_cast<TExpression*>(object.release());
}

TExpression* TExpression::CopyInto(d_Database* db) {
  const ClassInfo* cls = Class();
  // A class without a create function cannot be instantiated, so there is no copy to make.
  if (NodeKind() == 0 || cls->create == nullptr || db == nullptr) return nullptr;
  Owned<d_Object> copy = Own(cls->New(db));
  // The fields are filled before Insert, because Insert writes the record from them.
  CopyTo(copy.get());
  copy->Insert();
  return static_cast<TExpression*>(copy.release());
}

TOID TExpression::CopyStored(d_Database* db, TOID id) {
  if (OidIsNull(id) || db == nullptr) return NullOid;
  // When sharing, the id comes back without a look at the node. Source and copy are then one
  // stored tree, and a change to either shows in both.
  if (g_switches.shareOnCopy) return id;
  Owned<TExpression> source = LoadOwned(db, id);
  if (!source) return NullOid;
  Owned<TExpression> copy = Own(source->CopyInto(db));
  return copy ? copy->Oid() : NullOid;
}

namespace {
// A counter rather than a flag, so that a deletion started inside another does not end the outer
// one's state.
thread_local int g_loadingToDelete = 0;
}  // namespace

// Load methods ask this before they raise: TFunCall::Load, for one, accepts a missing function
// while a deletion is running.
bool TExpression::LoadingToDelete() { return g_loadingToDelete > 0; }

void TExpression::DeleteStored(d_Database* db, TOID id) {
  // Load checks are off for the whole deletion, so a lost child does not stop the rest of the tree
  // from going.
  LoadCheckScope off(false);
  struct Deleting {
    Deleting() { ++g_loadingToDelete; }
    ~Deleting() { --g_loadingToDelete; }
  } deleting;
  // The plainest nodes go by their records, from the root down (a node already deleted is no longer
  // an expression, so even a damaged tree that holds itself ends); any other node is loaded and
  // deletes what it owns. In virtual mode a deletion is the loaded object's.
  PendingNodes pending{id};
  // An explicit stack takes the place of recursion, so a long operator chain does not use up the
  // call stack.
  while (!pending.empty()) {
    const TOID next = pending.back();
    pending.pop_back();
    d_Database::RecordDescr stored;
    std::uint8_t head[kRecordHead] = {};
    if (db != nullptr && !db->VirtualMode() && !OidIsVirtual(next) &&
        db->ReadRecordWithDescr(next, stored, head, kRecordHead) && stored.kind == kinds::Expression) {
      // A helper that returns true has dealt with the node; false sends it to the load below.
      // Operators also get the pending list, so that their operands can be queued.
      if (stored.cls == nkOpResult && DeleteOpRecord(db, next, head, pending)) continue;
      if (stored.cls == nkVarRef && DeleteVarRefRecord(db, next, head, stored.size)) continue;
      if (stored.cls == nkLiteral && DeleteLiteralRecord(db, next, head, stored.size)) continue;
    }
    // A node that cannot be loaded is passed over, and the loop goes on with the others.
    Owned<TExpression> node = LoadOwned(db, next);
    if (node) node->Delete();
  }
}

TExpression* TExpression::ParseText(const std::string& text, d_Database* db, std::string& message,
                                    TVarProcessor* context) {
  message.clear();
  // Letters above 0x7F, comments as tokens, keyword texts as written.
  TStringScaner scanner(soCyrillic | soComments | soKeywordAsIs);
  scanner.SetText(text);
  std::unique_ptr<VarProcessorScope> in;
  // Without a context no scope is opened, and the processor already current stays in force.
  if (context != nullptr) in = std::make_unique<VarProcessorScope>(context);
  try {
    // The caller owns the tree. On the two exception types caught below it gets null and a
    // message; other exceptions pass through.
    return ParseOneExpression(scanner, db);
  } catch (const TunknIdException& e) {
    message = e.Message();
  } catch (const TExpError& e) {
    message = e.what();
  }
  return nullptr;
}

// --- Switches ---------------------------------------------------------------------------------------

bool TExpression::GetShareOnCopy() { return g_switches.shareOnCopy; }
bool TExpression::GetLoadCheck() { return g_switches.loadCheck; }
bool TExpression::GetDerivAsPrime() { return g_switches.derivAsPrime; }
void TExpression::SetShareOnCopy(bool on) { g_switches.shareOnCopy = on; }
void TExpression::SetLoadCheck(bool on) { g_switches.loadCheck = on; }
void TExpression::SetDerivAsPrime(bool on) { g_switches.derivAsPrime = on; }

bool ShareOnCopySwitch::Get() { return TExpression::GetShareOnCopy(); }
void ShareOnCopySwitch::Set(bool on) noexcept { TExpression::SetShareOnCopy(on); }
bool LoadCheckSwitch::Get() { return TExpression::GetLoadCheck(); }
void LoadCheckSwitch::Set(bool on) noexcept { TExpression::SetLoadCheck(on); }
bool DerivAsPrimeSwitch::Get() { return TExpression::GetDerivAsPrime(); }
void DerivAsPrimeSwitch::Set(bool on) noexcept { TExpression::SetDerivAsPrime(on); }

// --- Helpers ----------------------------------------------------------------------------------------

void TExpression::RaiseError(int n) {
  // This one number is ignored, so code after a call to RaiseError must be able to go on. Raise
  // has no such exception.
  if (n == expmsg::NoConditionalHere) return;
  throw TExpError(std::string(ExpMessage(n)));
}

void TExpression::Raise(int n) { throw TExpError(std::string(ExpMessage(n))); }

TExpType TExpression::FieldTypeToExpType(int code) {
  // Codes not listed, such as 6, give nullET.
  switch (code) {
    case 1: return shortET;
    case 2: return byteET;
    case 3:
    case 4:
    case 28: return integerET;
    case 5: return booleanET;
    case 7:
    case 24:
    case 25: return doubleET;
    case 8:
    case 9:
    case 11:
    case 12:
    case 13: return stringET;
    case 10: return charET;
    case 33: return int64ET;
    default: return nullET;
  }
}

void TExpression::SkipOutsideBrackets(TScaner& scanner, TLexemKinds kinds) {
  int depth = 0;
  for (;;) {
    // Each round consumes a lexem, including the one that stops the scan. For a stop at a comma,
    // "(a,b),c" passes the comma at depth 1 and ends at the one after the bracket.
    const TLexem& t = scanner.NextLexem();
    if (t.kind == lkEnd) return;
    if (t.kind == lkLBracket) {
      ++depth;
    } else if (t.kind == lkRBracket) {
      --depth;
    } else if (kinds.Contains(t.kind) && depth <= 0) {
      return;
    }
  }
}

bool TExpression::TypesCompatible(d_Database* db1, d_Database* db2, TExpType type1, TOID def1, TExpType type2,
                                  TOID def2) {
  auto load = [](d_Database* db, TOID id) -> Owned<d_Object> {
    if (db == nullptr || OidIsNull(id)) return nullptr;
    // A definition that cannot be loaded becomes null, which the size tests below treat like an
    // open size.
    try {
      return Own(db->LoadObject(id));
    } catch (const Exception&) {
      return nullptr;
    }
  };
  auto asDef = [](const Owned<d_Object>& o) { return dynamic_cast<TTypeDef*>(o.get()); };
  auto openOrOne = [](TTypeDef* d) {
    return d == nullptr || d->IsSizeOpen() || (d->GetRows() == 1 && d->GetCols() == 1);
  };
  // The direction matters: an integer type1 fits a real type2, but not the other way round.
  bool ok = type1 == type2 || (IntegerTypes.Contains(type1) && RealTypes.Contains(type2));
  if (ok && MatrixTypes.Contains(type1)) {
    // Definitions are loaded only where a size can decide, so plain types cost no database access.
    Owned<d_Object> o1 = load(db1, def1), o2 = load(db2, def2);
    TTypeDef* d1 = asDef(o1);
    TTypeDef* d2 = asDef(o2);
    if (d1 == nullptr || d2 == nullptr || d1->IsSizeOpen() || d2->IsSizeOpen())
      ok = true;
    else
      ok = d1->GetRows() == d2->GetRows() && d1->Cols() == d2->Cols();
  } else if (!ok) {
    if (MatrixTypes.Contains(type1) && RealTypes.Contains(type2)) {
      Owned<d_Object> o1 = load(db1, def1);
      ok = openOrOne(asDef(o1));
    } else if (MatrixTypes.Contains(type2) && NumericTypes.Contains(type1)) {
      Owned<d_Object> o2 = load(db2, def2);
      ok = openOrOne(asDef(o2));
    }
  }
  return ok;
}

bool TExpression::Validate(TExpression* node, std::string& message) {
  message.clear();
  // A null node gives false with an empty message, which sets it apart from a check that failed
  // with a text.
  if (node == nullptr) return false;
  try {
    return node->Check();
  } catch (const TunknIdException& e) {
    message = e.Message();
  } catch (const Exception& e) {
    message = e.what();
  }
  return false;
}

bool TExpression::IsZeroLiteral(TExpression* node) {
  auto* literal = dynamic_cast<TLiteral*>(node);
  // The text is compared, not the value, so "0.0" does not count as zero.
  return literal != nullptr && literal->Text() == "0";
}

TypeDefPtr TExpression::MakeResultTypeDef(TExpression* node) {
  if (node == nullptr) return nullptr;
  TypeDefPtr d = node->GetTypeDef();
  if (d) return d;
  TExpType t = node->GetExpType();
  // A plain number has no definition of its own and is described as 1x1. For other types without a
  // definition the result is null.
  if (NumericTypes.Contains(t)) return MakeTypeDef(node->Database(), t, 1, 1);
  return nullptr;
}

std::int32_t TExpression::ConstantInt(TExpression* node) {
  if (node == nullptr) return 0;
  try {
    ValuePtr v = node->Evaluate();
    // No value, an empty one and a failed evaluation all give 0, so the caller cannot tell them
    // from a true zero.
    if (!v || v->IsEmpty()) return 0;
    return VariantToInt32(v->Value());
  } catch (const Exception&) {
    return 0;
  }
}

}  // namespace tq
