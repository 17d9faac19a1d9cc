#include <tq/model/schema_object.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/coded_string.h>
#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/record_ahead.h>
#include <tq/base/record_codec.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/model/schema_database.h>

namespace tq {

using schema::FieldDef;
using schema::FieldKind;
using schema::PartKind;

namespace {

constexpr bool HoldsObject(FieldKind kind) { return kind == FieldKind::Part || kind == FieldKind::Ref; }
constexpr bool HoldsId(FieldKind kind) {
  return kind == FieldKind::Tree || kind == FieldKind::OwnedId || kind == FieldKind::PlainId ||
         kind == FieldKind::LeftSide;
}

// The schema objects being deleted or copied on this thread, innermost last. A damaged base can make
// an object own itself through a list or an owned id; meeting the same object again in the same
// operation stops the walk instead of recursing for ever.
struct Active {
  const d_Database* db;
  TOID id;
  bool copy;
};
thread_local std::vector<Active> g_active;

class NestGuard {
 public:
  NestGuard(d_Database* db, TOID id, bool copy) {
    if (g_active.size() >= static_cast<std::size_t>(MaxSchemaNesting))
      throw tqb_Error("Schema objects nested deeper than " + std::to_string(MaxSchemaNesting) + " levels");
    if (OidLow(id) != 0) {
      for (const Active& a : g_active) {
        if (a.db == db && a.id == id && a.copy == copy) {
          if (db != nullptr) db->RaiseErrorAt(tqberr::SchemaRecord, id);
          throw tqb_Error(tqberr::SchemaRecord, id, 0);
        }
      }
    }
    g_active.push_back({db, id, copy});
  }
  ~NestGuard() { g_active.pop_back(); }
  NestGuard(const NestGuard&) = delete;
  NestGuard& operator=(const NestGuard&) = delete;
};

d_Object* NewPart(d_Database* db, const FieldDef& f, d_Object* container) {
  d_Object* p = nullptr;
  switch (f.part) {
    case PartKind::String: p = new d_String(db); break;
    case PartKind::SMemo: p = new d_SMemo(db); break;
    case PartKind::AMemo: p = new d_AMemo(db); break;
    case PartKind::List:
    case PartKind::SharedList: p = new d_List(db); break;
    case PartKind::Schema: p = SchemaClassOf(f.partCode)->create(db); break;
    case PartKind::None: break;
  }
  p->AfterCreate();
  p->MakeLocalPart(container);
  return p;
}

// The stored kind a part's record must have.
std::uint8_t PartRecordKind(PartKind part) {
  switch (part) {
    case PartKind::String: return kinds::LongString;
    case PartKind::SMemo: return kinds::TextMemo;
    case PartKind::AMemo: return kinds::BinaryMemo;
    case PartKind::List:
    case PartKind::SharedList: return kinds::List;
    default: return kinds::UserObject;
  }
}

// The kind code is coded under the base's keyword, or under none for an object without a base.
const StringCoder& CoderOf(const d_Object* o) {
  return o->Database() != nullptr ? o->Database()->KeyWordCoder() : StringCoder::OfEmptyKey();
}

}  // namespace

// --- Life in memory --------------------------------------------------------------------------------

TSchemaObject::TSchemaObject(d_Database* db, std::uint8_t code) : d_Object(db), code_(code) {
  std::memset(static_cast<void*>(slots_), 0, sizeof slots_);
  const schema::FlatClass& f = Fields();
  try {
    for (int i = 0; i < f.count; ++i) {
      if (f[i].kind == FieldKind::Part)
        slots_[i].obj = NewPart(db, f[i], this);
      else if (f[i].kind == FieldKind::Ref)
        slots_[i].obj = CreateLocal<d_Ref>(db, this);
    }
  } catch (...) {
    for (int i = f.count - 1; i >= 0; --i)
      if (HoldsObject(f[i].kind) && slots_[i].obj != nullptr) slots_[i].obj->ReleaseLocal(this);
    throw;
  }
}

TSchemaObject::~TSchemaObject() {
  const schema::FlatClass& f = Fields();
  for (int i = f.count - 1; i >= 0; --i) {
    if (!HoldsObject(f[i].kind) || slots_[i].obj == nullptr) continue;
    try {
      slots_[i].obj->ReleaseLocal(this);
    } catch (...) {
      // A part always accepts its own container's release; nothing can be done here otherwise.
    }
  }
}

std::uint8_t TSchemaObject::ObjKind() { return kinds::UserObject; }

void TSchemaObject::SetNumAt(int slot, std::int64_t v) {
  switch (Fields()[slot].kind) {
    case FieldKind::I16: v = static_cast<std::int16_t>(v); break;
    case FieldKind::U16: v = static_cast<std::uint16_t>(v); break;
    case FieldKind::I32: v = static_cast<std::int32_t>(v); break;
    case FieldKind::Byte:
    case FieldKind::Char: v = static_cast<std::uint8_t>(v); break;
    case FieldKind::Bool: v = v != 0 ? 1 : 0; break;
    default: return;  // not a number field
  }
  slots_[slot].num = v;
}

TOID TSchemaObject::StoredIdAt(int slot) const {
  const FieldKind kind = Fields()[slot].kind;
  if (kind == FieldKind::Part) return slots_[slot].obj->Oid();
  if (kind == FieldKind::Ref) return RefAt(slot)->GetTarget();
  if (HoldsId(kind)) return slots_[slot].id;
  return NullOid;
}

std::string TSchemaObject::KindCodeAt(int slot) const {
  const KindChars& k = slots_[slot].kind;
  return std::string(k.chars, k.length);
}

void TSchemaObject::SetKindCodeAt(int slot, std::string_view text) {
  KindChars& k = slots_[slot].kind;
  const std::size_t n = text.size() < sizeof k.chars ? text.size() : sizeof k.chars;
  std::memset(k.chars, 0, sizeof k.chars);
  if (n > 0) std::memcpy(k.chars, text.data(), n);
  k.length = static_cast<std::uint8_t>(n);
}

char TSchemaObject::LetterAt(int slot, int position) const {
  const KindChars& k = slots_[slot].kind;
  if (position < 1 || position > static_cast<int>(sizeof k.chars)) return ' ';
  const char c = k.chars[position - 1];
  return position <= k.length || c != 0 ? c : ' ';
}

void TSchemaObject::SetLetterAt(int slot, int position, char letter) {
  KindChars& k = slots_[slot].kind;
  if (position >= 1 && position <= static_cast<int>(sizeof k.chars)) k.chars[position - 1] = letter;
}

void TSchemaObject::Clear() {
  d_Object::Clear();
  storedSize_ = 0;
  const schema::FlatClass& f = Fields();
  for (int i = 0; i < f.count; ++i) {
    switch (f[i].kind) {
      case FieldKind::Part: slots_[i].obj->Clear(); break;
      case FieldKind::Ref: RefAt(i)->Reset(); break;
      case FieldKind::KindCode: SetKindCodeAt(i, {}); break;
      case FieldKind::Real: slots_[i].real = 0; break;
      default:
        slots_[i].num = 0;  // scalars and ids alike
        break;
    }
  }
}

d_Object* TSchemaObject::SetDatabase(d_Database* db) {
  d_Object::SetDatabase(db);
  const schema::FlatClass& f = Fields();
  // References stay bound to the base they were loaded from.
  for (int i = 0; i < f.count; ++i)
    if (f[i].kind == FieldKind::Part) slots_[i].obj->SetDatabase(db);
  return this;
}

// --- The record ------------------------------------------------------------------------------------

void TSchemaObject::PackRecord(void* buffer) {
  const schema::FlatClass& f = Fields();
  RecordPacker w(buffer);
  for (int i = 0; i < f.count; ++i) {
    const Slot& s = slots_[i];
    switch (f[i].kind) {
      case FieldKind::I16: w.Put(static_cast<std::int16_t>(s.num)); break;
      case FieldKind::U16: w.Put(static_cast<std::uint16_t>(s.num)); break;
      case FieldKind::I32: w.Put(static_cast<std::int32_t>(s.num)); break;
      case FieldKind::Byte:
      case FieldKind::Char: w.Put(static_cast<std::uint8_t>(s.num)); break;
      case FieldKind::Bool: w.Put(s.num != 0); break;
      case FieldKind::Real: w.Put(s.real); break;
      case FieldKind::KindCode: {
        // The kind code goes through the coded-string transform in every base.
        char coded[sizeof s.kind.chars];
        const std::size_t n = std::min<std::size_t>(s.kind.length, sizeof coded);
        std::memcpy(coded, s.kind.chars, n);
        CoderOf(this).CodeInPlace(std::span<char>(coded, n));
        w.ShortString(std::string_view(coded, n), sizeof s.kind.chars);
        break;
      }
      case FieldKind::Part: w.Oid(s.obj->Oid()); break;
      case FieldKind::Ref: w.Oid(RefAt(i)->GetTarget()); break;
      default: w.Oid(s.id); break;
    }
  }
}

void TSchemaObject::UnpackRecord(const void* buffer) {
  const schema::FlatClass& f = Fields();
  RecordReader r(static_cast<const std::uint8_t*>(buffer), RecordSize());
  for (int i = 0; i < f.count; ++i) {
    Slot& s = slots_[i];
    switch (f[i].kind) {
      case FieldKind::I16: s.num = r.I16(); break;
      case FieldKind::U16: s.num = r.U16(); break;
      case FieldKind::I32: s.num = r.I32(); break;
      case FieldKind::Byte:
      case FieldKind::Char: s.num = r.U8(); break;
      case FieldKind::Bool: s.num = r.Bool() ? 1 : 0; break;
      case FieldKind::Real: s.real = r.F64(); break;
      case FieldKind::KindCode: {
        // Decoded straight into the slot, as SetKindCodeAt would store the decoded text.
        const std::string_view coded = r.ShortStringView(sizeof s.kind.chars);
        std::memset(s.kind.chars, 0, sizeof s.kind.chars);
        if (!coded.empty()) std::memcpy(s.kind.chars, coded.data(), coded.size());
        CoderOf(this).DecodeInPlace(std::span<char>(s.kind.chars, coded.size()));
        s.kind.length = static_cast<std::uint8_t>(coded.size());
        break;
      }
      case FieldKind::Part: s.obj->SetOid(r.Oid()); break;
      case FieldKind::Ref: {
        // A new target must not keep the stored type the reference cached for the old one.
        const TOID target = r.Oid();
        if (RefAt(i)->GetTarget() != target) RefAt(i)->Reset();
        RefAt(i)->InitTarget(target);
        break;
      }
      default: s.id = r.Oid(); break;
    }
  }
}

[[noreturn]] void TSchemaObject::Bad(TOID id) const {
  if (Database() != nullptr) Database()->RaiseErrorAt(tqberr::SchemaRecord, id);
  throw tqb_Error(tqberr::SchemaRecord, id, 0);
}

bool TSchemaObject::StoredClassFits(std::uint8_t storedClass) const {
  return schema::Inherits(storedClass & 0x7F, code_);
}

void TSchemaObject::CheckRecord(const std::uint8_t* record) const {
  d_Database& db = Db();
  const schema::FlatClass& f = Fields();
  TOID parts[schema::MaxFields];
  int partCount = 0;
  for (int i = 0; i < f.count; ++i) {
    const FieldKind kind = f[i].kind;
    if (!HoldsId(kind) && !HoldsObject(kind)) continue;
    const TOID id = GetLE<std::uint32_t>(record + f[i].offset);
    // An in-memory object never has a record, so a stored record cannot name one.
    if (OidIsVirtual(id)) Bad(Oid());
    if (kind != FieldKind::Part || OidIsNull(id)) continue;
    // An owned part must be there, of its class, and belong to this object alone.
    if (id == Oid()) Bad(Oid());
    for (int j = 0; j < partCount; ++j)
      if (parts[j] == id) Bad(Oid());
    parts[partCount++] = id;
    // Lists and schema parts refuse a record of another kind or class when they load; strings and
    // memos would read as empty instead, so their kind is checked here.
    const PartKind part = f[i].part;
    if (part != PartKind::String && part != PartKind::SMemo && part != PartKind::AMemo) continue;
    // Read with its descriptor: the part's load takes the record.
    d_Database::RecordDescr descr;
    records_ahead::Read(db, id, descr);
    const std::uint8_t stored = descr.kind & 0x7F;
    const std::uint8_t expected = PartRecordKind(part);
    const bool kindFits = stored == expected || (expected == kinds::BinaryMemo && stored == kinds::BinaryMemoOld);
    if (!kindFits) Bad(Oid());
  }
}

// --- The protocol ----------------------------------------------------------------------------------

void TSchemaObject::Load() {
  // The records of the string and memo parts that CheckRecord reads, held for the parts' loads.
  records_ahead::Scope ahead;
  std::uint8_t record[schema::MaxRecordSize + 1] = {};
  const std::uint32_t size = RecordSize();
  // The record and its descriptor in one call: a user object's record is what nearly every load
  // finds. Anything else (no record, an external reference to follow, another kind) is read again
  // the usual way, so that what follows (and the kernel's last error) is the usual one.
  d_Database::RecordDescr descr;
  const bool plain = Database() != nullptr && OidIsAssigned(Oid()) &&
                     Db().ReadRecordWithDescr(Oid(), descr, record, size) && descr.kind == kinds::UserObject;
  if (!plain) {
    std::memset(record, 0, sizeof record);
    FollowExternal();
  }
  d_Database& db = Db();
  const TOID id = Oid();
  if (!plain) {
    if (OidIsNull(id) && db.AutoCreate()) {
      db.ReadRecord(this, id, kinds::UserObject, code_, record, size);  // inserts the object instead
      return;
    }
    // A record that does not read, is shorter than the class's or is stored under a class that is
    // not this one or a descendant gives no fields: the object stays as it was.
    if (!db.ReadRecord(this, id, kinds::UserObject, code_, record, size)) Bad(id);
    descr.size = db.GetRecordLength(id);
    descr.cls = db.GetClassIndex(id);
  }
  const std::uint32_t stored = descr.size;
  if (stored < size || !StoredClassFits(descr.cls)) Bad(id);
  CheckRecord(record);
  UnpackRecord(record);
  storedSize_ = stored;
  LoadParts();
}

void TSchemaObject::Update() {
  d_Database& db = Db();
  if (!db.FireWriteTrigger(this)) throw tqbTriggerException("Writing " + OidToStr(Oid()) + " was refused");
  UpdateParts();
  const std::uint32_t size = RecordSize();
  std::uint8_t record[schema::MaxRecordSize + 1] = {};
  PackRecord(record);
  bool written = false;
  const std::uint32_t stored = storedSize_ > size && OidLow(Oid()) != 0 ? db.GetRecordLength(Oid()) : 0;
  if (stored > size) {
    // Read through an ancestor's layout: only this class's part of the record is rewritten.
    std::vector<std::uint8_t> whole(stored);
    if (db.ReadRecord(this, Oid(), kinds::UserObject, code_, whole.data(), stored)) {
      std::memcpy(whole.data(), record, size);
      written = db.WriteRecord(this, Oid(), kinds::UserObject, code_, stored, whole.data());
    }
  } else {
    written = db.WriteRecord(this, Oid(), kinds::UserObject, code_, size, record);
  }
  // A stored object whose record cannot be written is an error, not a silent no-op; in-memory
  // objects (virtual mode) have no record to write.
  if (!written && OidLow(Oid()) != 0) Bad(Oid());
}

void TSchemaObject::Insert() {
  d_Database& db = Db();
  if (!db.FireCreateTrigger(this))
    throw tqbTriggerException("Creating an object of class " + std::to_string(code_) + " was refused");
  InsertParts();
  std::uint8_t record[schema::MaxRecordSize + 1] = {};
  PackRecord(record);
  const TOID created = db.CreateRecord(this, Oid(), record, kinds::UserObject, code_, RecordSize());
  if (OidIsNull(created)) Bad(NullOid);
  SetOid(created);
  storedSize_ = RecordSize();
}

void TSchemaObject::Delete() {
  d_Database& db = Db();
  if (OidLow(Oid()) != 0) {
    const std::uint8_t stored = db.GetClassIndex(Oid()) & 0x7F;
    if (stored != code_ && schema::Inherits(stored, code_)) {
      // Read through an ancestor's layout: the stored class deletes what its own fields own (and
      // keeps what it must keep, such as a port's shared type definition).
      Owned<d_Object> whole = Own(SchemaClassOf(stored)->New(&db));
      whole->SetOid(Oid());
      whole->Load();
      whole->Delete();
      return;
    }
  }
  NestGuard guard(&db, Oid(), false);
  if (!db.FireDeleteTrigger(this)) throw tqbTriggerException("Deleting " + OidToStr(Oid()) + " was refused");
  DeleteParts();
  db.DeleteRecord(this, Oid(), kinds::UserObject, code_);
}

bool TSchemaObject::DeletePlainRecord(d_Database& db, TOID id, std::uint8_t code, bool refsOwnNodes) {
  if (code < schema::FirstCode || code > schema::LastCode || db.VirtualMode() || db.HasDeleteTrigger() ||
      OidIsVirtual(id))
    return false;
  const schema::FlatClass& f = schema::Flat[code];
  const std::uint32_t size = schema::RecordSizeOf(code);
  std::uint8_t record[schema::MaxRecordSize + 1] = {};
  d_Database::RecordDescr stored;
  if (!db.ReadRecordWithDescr(id, stored, record, size) || (stored.kind & 0x7F) != kinds::UserObject ||
      (stored.cls & 0x7F) != code || stored.size < size)
    return false;
  TOID parts[schema::MaxFields];
  int partCount = 0;
  for (int i = 0; i < f.count; ++i) {
    const TOID held = GetLE<std::uint32_t>(record + f[i].offset);
    // Load refuses a record naming an in-memory object.
    if ((HoldsId(f[i].kind) || HoldsObject(f[i].kind)) && OidIsVirtual(held)) return false;
    if (f[i].kind != FieldKind::Part) continue;
    // A string or a short memo is one record of its kind, which its Delete deletes; a part without
    // one is made by the load in auto-create mode. Load refuses a part that is the object itself,
    // is held twice or is of another kind.
    const PartKind part = f[i].part;
    if ((part != PartKind::String && part != PartKind::SMemo) || OidIsNull(held) || held == id) return false;
    if (std::find(parts, parts + partCount, held) != parts + partCount) return false;
    parts[partCount++] = held;
    if ((db.GetKind(held) & 0x7F) != PartRecordKind(part)) return false;
  }
  // The same guard as a loaded object's deletion: an id that owns this object again stops there.
  NestGuard guard(&db, id, false);
  for (int i = 0; i < f.count; ++i) {
    const TOID held = GetLE<std::uint32_t>(record + f[i].offset);
    switch (f[i].kind) {
      case FieldKind::Part: db.DeleteRecord(nullptr, held, PartRecordKind(f[i].part), 0); break;
      case FieldKind::Tree:
      case FieldKind::OwnedId:
        if (OidIsAssigned(held)) db.DeleteObjectById(held);
        break;
      case FieldKind::Ref:
      case FieldKind::PlainId:
      case FieldKind::LeftSide: db.ReferenceDropped(held); break;
      default: break;
    }
  }
  if (refsOwnNodes)
    for (int i = 0; i < f.count; ++i) {
      const TOID held = GetLE<std::uint32_t>(record + f[i].offset);
      if (f[i].kind == FieldKind::Ref && OidIsAssigned(held) && (db.GetKind(held) & 0x7F) == kinds::Expression)
        db.DeleteObjectOfKind(held, kinds::Expression, 0);
    }
  db.DeleteRecord(nullptr, id, kinds::UserObject, code);
  return true;
}

void TSchemaObject::LoadParts() {
  d_Database& db = Db();
  const schema::FlatClass& f = Fields();
  for (int i = 0; i < f.count; ++i) {
    if (f[i].kind != FieldKind::Part) continue;
    d_Object* part = slots_[i].obj;
    // A part without a record reads as empty (outside auto-create mode, where Load makes it).
    if (OidIsNull(part->Oid()) && !db.AutoCreate())
      part->Clear();
    else
      part->Load();
  }
}

void TSchemaObject::UpdateParts() {
  const schema::FlatClass& f = Fields();
  for (int i = 0; i < f.count; ++i)
    if (f[i].kind == FieldKind::Part) slots_[i].obj->Update();
}

void TSchemaObject::InsertParts() {
  const schema::FlatClass& f = Fields();
  for (int i = 0; i < f.count; ++i)
    if (f[i].kind == FieldKind::Part) slots_[i].obj->InsertLocal(this);
}

void TSchemaObject::DeleteParts() {
  d_Database& db = Db();
  const schema::FlatClass& f = Fields();
  for (int i = 0; i < f.count; ++i) {
    switch (f[i].kind) {
      case FieldKind::Part:
        if (f[i].part == PartKind::SharedList) {
          OwnElementsScope shared(false);
          slots_[i].obj->DeleteLocal(this);
        } else {
          slots_[i].obj->DeleteLocal(this);
        }
        break;
      case FieldKind::Tree:
      case FieldKind::OwnedId:
        if (OidIsAssigned(slots_[i].id)) db.DeleteObjectById(slots_[i].id);
        break;
      case FieldKind::Ref: db.ReferenceDropped(RefAt(i)->GetTarget()); break;
      case FieldKind::PlainId:
      case FieldKind::LeftSide: db.ReferenceDropped(slots_[i].id); break;
      default: break;
    }
  }
}

void TSchemaObject::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TSchemaObject*>(target);
  if (t == nullptr || t == this) return;
  // The fields both objects have: those of the one whose class the other inherits from.
  const unsigned common = schema::Inherits(t->code_, code_) ? code_ : schema::Inherits(code_, t->code_) ? t->code_ : 0;
  if (common == 0) return;
  d_Database& db = Db();
  NestGuard guard(&db, Oid(), true);
  const schema::FlatClass& f = schema::Flat[common];
  for (int i = 0; i < f.count; ++i) {
    const TOID id = slots_[i].id;
    switch (f[i].kind) {
      case FieldKind::Part:
        if (f[i].part == PartKind::SharedList) {
          OwnElementsScope shared(false);
          slots_[i].obj->CopyTo(t->slots_[i].obj);
        } else {
          slots_[i].obj->CopyTo(t->slots_[i].obj);
        }
        break;
      case FieldKind::Ref: t->RefAt(i)->AssignRef(*RefAt(i)); break;
      case FieldKind::Tree: t->slots_[i].id = TExpression::CopyStored(&db, id); break;
      case FieldKind::OwnedId: t->slots_[i].id = CopyObjectRef(id); break;
      case FieldKind::LeftSide:
        // A left-side tree gets its own copy, so that deleting either equation's tree leaves the
        // other's whole; a version-3 left side that names a variable is kept.
        t->slots_[i].id =
            OidIsAssigned(id) && (db.GetKind(id) & 0x7F) == kinds::Expression ? TExpression::CopyStored(&db, id) : id;
        break;
      default:
        t->slots_[i] = slots_[i];  // scalars, the kind code and plain ids
        break;
    }
  }
}

}  // namespace tq
