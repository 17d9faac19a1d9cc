// The schema records of a base: project record, class, attribute, variable and constant definitions.
#include <tq/lang/schema_records.h>

#include <cstdio>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>

#include "install_parts.h"

namespace tq {

// The database learns how to build the system objects (kinds 10 to 14).
void InstallSchemaRecords() { SetSystemObjectFactory(&CreateSystemObject); }

// The abstract TSysRecord holds the shared way of storing: a record owns its texts and lists as
// separate parts and keeps only their ids in its own fixed-size bytes. The four definition kinds
// derive from TSysTqbObj, the type their Duplicate returns; the project record derives from
// TSysRecord directly.
TQ_DEFINE_ABSTRACT_CLASS(TSysRecord, d_Object, 0)
TQ_DEFINE_STORED_CLASS(TPRJ, TSysRecord, 0)
TQ_DEFINE_ABSTRACT_CLASS(TSysTqbObj, TSysRecord, 0)
TQ_DEFINE_STORED_CLASS(TTDF, TSysTqbObj, 0)
TQ_DEFINE_STORED_CLASS(TFDF, TSysTqbObj, 0)
TQ_DEFINE_STORED_CLASS(TVDF, TSysTqbObj, 0)
TQ_DEFINE_STORED_CLASS(TCDF, TSysTqbObj, 0)

namespace {

// Callers use the reference without a check, so an object with no database ends in a NotOpen error
// carrying its id rather than a null dereference.
d_Database& DbOf(const d_Object* o) {
  d_Database* db = o->Database();
  if (db == nullptr) throw tqb_Error(tqberr::NotOpen, o->Oid(), 0);
  return *db;
}

// Lookups cut both the wanted and the stored name, so two names that agree in their first
// SchemaNameLength characters count as equal.
std::string Cut(const std::string& name) { return name.substr(0, std::min(name.size(), SchemaNameLength)); }

// A copy of a text part as a new short string (inserted with its owner).
void CopyText(const d_ChStr* from, d_ChStr* to) { to->SetValue(from->Value()); }

// A new stored list holding new stored copies of the short strings of the list at id.
TOID CopyElementTypeList(d_Database* db, TOID id) {
  Owned<d_List> source = MakeOwned<d_List>(db);
  source->SetOid(id);
  source->Load();
  Owned<d_List> copy = MakeOwned<d_List>(db);
  // The list gets its id before anything is appended, and each new string is inserted before its
  // Append, so the list refers to elements that are already stored.
  copy->Insert();
  Owned<d_ChStr> text = MakeOwned<d_ChStr>(db);
  source->First();
  while (!source->AtEnd()) {
    TOID element = source->NextOID();
    // NextOID has already moved on, so skipping an element of another kind cannot stall the loop.
    // Such elements are missing from the copy, which may therefore be shorter than the source.
    if (db->GetKind(element) != kinds::ShortString) continue;
    text->Clear();
    text->SetOid(element);
    text->Load();
    Owned<d_ChStr> s = MakeOwned<d_ChStr>(db);
    s->SetValue(text->Value());
    s->Insert();
    copy->Append(s.get());
  }
  return copy->Oid();
}

// The elements have to go first, while the loaded list can still name them; the list record
// follows.
void DeleteElementTypeList(d_Database* db, TOID id) {
  Owned<d_List> list = MakeOwned<d_List>(db);
  list->SetOid(id);
  list->Load();
  list->DeleteAll();
  list->Delete();
}

// Each field definition (element of kind 12) of a class's field list, loaded in turn into one
// object and handed to visit.
template <class Visit>
void ForEachFieldDef(d_Database* db, d_List* fields, Visit visit) {
  // One object serves the whole walk, so visit must not keep the pointer: the next round clears it
  // and loads another definition into it. What visit changes in the object is lost unless it
  // stores it.
  Owned<TFDF> field = MakeOwned<TFDF>(db);
  fields->First();
  while (!fields->AtEnd()) {
    TOID id = fields->NextOID();
    if (db->GetKind(id) != schema_kind::FieldDef) continue;
    field->Clear();
    field->SetOid(id);
    field->Load();
    visit(field.get());
  }
}

}  // namespace

// Tells whether the type argument can be the id of a stored list of element type names. With code
// 19 and selector 0 a stored id passes; the same id with selector 1, or with code 7, does not. The
// kind of the record is not looked at here, so callers also compare GetKind with kinds::List
// before they touch it.
bool HasElementTypeList(std::uint8_t typeCode, std::uint8_t selector, TOID argument) {
  return (typeCode == 18 || typeCode == 19 || typeCode == 21 || typeCode == 27) && selector == 0 &&
         OidIsAssigned(argument) && !OidIsVirtual(argument);
}

// --- TSysRecord --------------------------------------------------------------------------------------

TSysRecord::~TSysRecord() {
  for (d_Object* part : parts_) {
    // The try stands inside the loop so that one failing part does not keep the others from being
    // released, and because an exception leaving a destructor would end the program.
    try {
      part->ReleaseLocal(this);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "schema record: releasing a part failed: %s\n", e.what());
    }
  }
}

d_ChStr* TSysRecord::NewText() {
  d_ChStr* p = CreateLocal<d_ChStr>(Database(), this);
  // Being in parts_ is what gets the part released by the destructor. The derived classes hold
  // plain pointers to it and must not delete them.
  parts_.push_back(p);
  return p;
}

d_List* TSysRecord::NewList() {
  d_List* p = CreateLocal<d_List>(Database(), this);
  parts_.push_back(p);
  return p;
}

void TSysRecord::BindPart(d_Object* part, TOID id) {
  // Clearing comes before the test, so a null or virtual id leaves an empty part instead of the
  // contents of the record loaded before.
  part->Clear();
  if (OidIsNull(id) || OidIsVirtual(id)) return;
  part->SetOid(id);
  part->Load();
}

void TSysRecord::UpdatePart(d_Object* part) {
  // A part without an id has never been stored, for example a text that was empty at load and
  // filled since. It is inserted here and gains the id that the owner's record must then carry.
  if (OidIsNull(part->Oid()))
    part->InsertLocal(this);
  else
    part->Update();
}

void TSysRecord::InsertPart(d_Object* part) {
  // A list filled before its owner is stored already has its header.
  if (OidIsNull(part->Oid())) part->InsertLocal(this);
}

void TSysRecord::DeletePart(d_Object* part) {
  if (OidIsNull(part->Oid()) || OidIsVirtual(part->Oid())) return;
  part->DeleteLocal(this);
  // Forgetting the id makes a later insert or update create a new part record rather than write to
  // the deleted one.
  part->SetOid(NullOid);
}

bool TSysRecord::ReadOwn(std::uint8_t kind, std::uint8_t* buffer, std::uint32_t length) {
  // The buffer is zeroed even when nothing is read, so it never holds stray stack bytes. A false
  // result makes the Load methods return before they touch any part or field, which then keep
  // their earlier values.
  std::fill(buffer, buffer + length, 0);
  if (OidIsNull(Oid())) return false;
  return DbOf(this).ReadRecord(this, Oid(), kind, 0, buffer, length);
}

void TSysRecord::WriteOwn(std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
  if (OidIsNull(Oid())) return;
  DbOf(this).WriteRecord(this, Oid(), kind, 0, static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

void TSysRecord::CreateOwn(std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
  // The id returned by the database becomes this object's own; until then WriteOwn and DeleteOwn
  // do nothing.
  SetOid(DbOf(this).CreateOwnRecord(this, NullOid, bytes.data(), kind, 0, static_cast<std::uint32_t>(bytes.size())));
}

void TSysRecord::DeleteOwn(std::uint8_t kind) {
  if (OidIsNull(Oid())) return;
  DbOf(this).DeleteRecord(this, Oid(), kind, 0);
}

void TSysRecord::UpdateWithParts(std::initializer_list<d_Object*> parts) {
  if (OidIsNull(Oid())) return;
  // Parts go before the record because Packed reads their ids: a part inserted in this loop has
  // its new id only afterwards. Packing first would store a null id and lose the part.
  for (d_Object* p : parts) UpdatePart(p);
  WriteOwn(ObjKind(), Packed());
}

void TSysRecord::InsertWithParts(std::initializer_list<d_Object*> parts) {
  // Same order as in an update: every part needs its id before Packed collects them.
  for (d_Object* p : parts) InsertPart(p);
  CreateOwn(ObjKind(), Packed());
}

void TSysRecord::DeleteWithParts(std::initializer_list<d_Object*> parts) {
  for (d_Object* p : parts) DeletePart(p);
  DeleteOwn(ObjKind());
}

// --- TPRJ --------------------------------------------------------------------------------------------

TPRJ::TPRJ(d_Database* db)
    : TSysRecord(db),
      name_(NewText()),
      lists_(NewList()),
      constants_(NewList()),
      classes_(NewList()),
      variables_(NewList()),
      text20_(NewText()),
      text_(NewText()) {}

std::vector<std::uint8_t> TPRJ::Packed() const {
  RecordWriter w(Size);
  // The order of these ids is the stored layout. Load reads them back in the same sequence, so a
  // change here needs the same change there, and existing records would no longer match.
  w.Oid(name_->Oid()).Oid(lists_->Oid()).Oid(constants_->Oid()).Oid(classes_->Oid()).Oid(variables_->Oid());
  w.Oid(text20_->Oid()).Oid(text_->Oid());
  return w.Take();
}

void TPRJ::Load() {
  std::uint8_t b[Size];
  if (!ReadOwn(schema_kind::Project, b, Size)) return;
  RecordReader r(b, Size);
  BindPart(name_, r.Oid());
  BindPart(lists_, r.Oid());
  BindPart(constants_, r.Oid());
  BindPart(classes_, r.Oid());
  BindPart(variables_, r.Oid());
  BindPart(text20_, r.Oid());
  BindPart(text_, r.Oid());
}

void TPRJ::Update() { UpdateWithParts({name_, lists_, constants_, classes_, variables_, text20_, text_}); }

void TPRJ::Insert() { InsertWithParts({name_, lists_, constants_, classes_, variables_, text20_, text_}); }

void TPRJ::Delete() { DeleteWithParts({name_, lists_, constants_, classes_, variables_, text20_, text_}); }

// --- TTDF --------------------------------------------------------------------------------------------

TTDF::TTDF(d_Database* db) : TSysTqbObj(db), name_(NewText()), fields_(NewList()), comment_(NewText()) {}

std::vector<std::uint8_t> TTDF::Packed() const {
  RecordWriter w(Size);
  // The flag byte and the superclass id sit between the part ids, so Load must take them at
  // exactly these places. The order in which Insert stores the parts does not affect the layout.
  w.Oid(name_->Oid()).U8(Flag).Oid(Superclass).Oid(fields_->Oid()).Oid(comment_->Oid());
  return w.Take();
}

void TTDF::Load() {
  std::uint8_t b[Size];
  if (!ReadOwn(schema_kind::TypeDef, b, Size)) return;
  RecordReader r(b, Size);
  BindPart(name_, r.Oid());
  Flag = r.U8();
  Superclass = r.Oid();
  BindPart(fields_, r.Oid());
  BindPart(comment_, r.Oid());
}

void TTDF::Update() { UpdateWithParts({name_, fields_, comment_}); }

void TTDF::Insert() { InsertWithParts({name_, comment_, fields_}); }

void TTDF::Delete() {
  d_Database* db = Database();
  DeletePart(name_);
  if (OidIsAssigned(fields_->Oid())) {
    // The definitions are deleted while the list can still be walked; each one removes its own
    // name, comment and element type list as well.
    ForEachFieldDef(db, fields_, [](TFDF* field) { field->Delete(); });
    // The field definitions are gone: the list goes without its elements.
    OwnElementsScope keep(false);
    DeletePart(fields_);
  }
  DeletePart(comment_);
  DeleteOwn(schema_kind::TypeDef);
}

TSysTqbObj* TTDF::Duplicate() {
  d_Database* db = Database();
  Owned<TTDF> copy = MakeOwned<TTDF>(db);
  CopyText(name_, copy->name_);
  CopyText(comment_, copy->comment_);
  copy->Flag = Flag;
  // The superclass is referred to, not copied: both classes name the same one.
  copy->Superclass = Superclass;
  // The list must be stored before fields can be appended to it. The Insert below then finds that
  // it has an id and leaves it alone, storing only the name, the comment and the class record.
  copy->fields_->InsertLocal(copy.get());
  if (OidIsAssigned(fields_->Oid())) {
    ForEachFieldDef(db, fields_, [&copy](TFDF* field) {
      // Duplicate has already stored the field copy, so Owned drops just the object in memory once
      // the list has taken it.
      Owned<TSysTqbObj> fieldCopy = Own(field->Duplicate());
      copy->fields_->Append(fieldCopy.get());
    });
  }
  copy->Insert();
  return copy.release();
}

// --- TFDF --------------------------------------------------------------------------------------------

TFDF::TFDF(d_Database* db) : TSysTqbObj(db), name_(NewText()), comment_(NewText()) {}

std::vector<std::uint8_t> TFDF::Packed() const {
  RecordWriter w(Size);
  w.Oid(name_->Oid()).U8(TypeCode).U32(TypeArg).Oid(comment_->Oid()).U8(Secret).U8(Selector);
  w.Oid(InverseClass).Oid(InverseField);
  return w.Take();
}

void TFDF::Load() {
  std::uint8_t b[Size];
  if (!ReadOwn(schema_kind::FieldDef, b, Size)) return;
  RecordReader r(b, Size);
  BindPart(name_, r.Oid());
  TypeCode = r.U8();
  // Two retired codes: 22 was a second binary memo code, 23 a second byte code.
  if (TypeCode == 22) TypeCode = 7;
  // Both replacements touch only the loaded object. The stored byte keeps the old code until an
  // Update packs the new one, so a field read as 23 is written back as 2.
  if (TypeCode == 23) TypeCode = 2;
  TypeArg = r.U32();
  BindPart(comment_, r.Oid());
  Secret = r.U8();
  Selector = r.U8();
  InverseClass = r.Oid();
  InverseField = r.Oid();
}

void TFDF::Update() { UpdateWithParts({name_, comment_}); }

void TFDF::Insert() { InsertWithParts({name_, comment_}); }

void TFDF::Delete() {
  DeletePart(name_);
  DeletePart(comment_);
  // The list belongs to this field alone and goes with it. An argument that is a record of any
  // other kind, such as a class, is left in place.
  if ((TypeCode == 18 || TypeCode == 19 || TypeCode == 21) && HasElementTypeList(TypeCode, Selector, TypeArg) &&
      Database()->GetKind(TypeArg) == kinds::List) {
    DeleteElementTypeList(Database(), TypeArg);
    TypeArg = 0;
  }
  DeleteOwn(schema_kind::FieldDef);
}

TSysTqbObj* TFDF::Duplicate() {
  d_Database* db = Database();
  Owned<TFDF> copy = MakeOwned<TFDF>(db);
  CopyText(name_, copy->name_);
  CopyText(comment_, copy->comment_);
  copy->TypeCode = TypeCode;
  // Holds for plain arguments; a list id is replaced below by the id of a fresh copy. If both
  // fields kept the same list, deleting one would take it from the other.
  copy->TypeArg = TypeArg;
  copy->Secret = Secret;
  copy->Selector = Selector;
  copy->InverseClass = InverseClass;
  copy->InverseField = InverseField;
  if (HasElementTypeList(TypeCode, Selector, TypeArg) && db->GetKind(TypeArg) == kinds::List)
    copy->TypeArg = CopyElementTypeList(db, TypeArg);
  copy->Insert();
  return copy.release();
}

// --- TVDF --------------------------------------------------------------------------------------------

TVDF::TVDF(d_Database* db) : TSysTqbObj(db), name_(NewText()), text10_(NewText()), comment_(NewText()) {}

std::vector<std::uint8_t> TVDF::Packed() const {
  RecordWriter w(Size);
  // Selector comes last here, after both text ids, unlike in the field record where it precedes
  // the inverse ids.
  w.Oid(name_->Oid()).U8(TypeCode).U32(TypeArg).U8(Listing).Oid(text10_->Oid()).Oid(comment_->Oid()).U8(Selector);
  return w.Take();
}

void TVDF::Load() {
  std::uint8_t b[Size];
  if (!ReadOwn(schema_kind::VarDef, b, Size)) return;
  RecordReader r(b, Size);
  BindPart(name_, r.Oid());
  TypeCode = r.U8();
  TypeArg = r.U32();
  Listing = r.U8();
  BindPart(text10_, r.Oid());
  BindPart(comment_, r.Oid());
  Selector = r.U8();
}

void TVDF::Update() { UpdateWithParts({name_, comment_, text10_}); }

void TVDF::Insert() { InsertWithParts({name_, text10_, comment_}); }

void TVDF::Delete() { DeleteWithParts({name_, text10_, comment_}); }

TSysTqbObj* TVDF::Duplicate() {
  d_Database* db = Database();
  Owned<TVDF> copy = MakeOwned<TVDF>(db);
  CopyText(name_, copy->name_);
  CopyText(text10_, copy->text10_);
  CopyText(comment_, copy->comment_);
  copy->TypeCode = TypeCode;
  copy->TypeArg = TypeArg;
  copy->Listing = Listing;
  copy->Selector = Selector;
  // Only code 19 gets its own list here; for the other codes the copied argument stays as it is.
  if (TypeCode == 19 && HasElementTypeList(TypeCode, Selector, TypeArg) && db->GetKind(TypeArg) == kinds::List)
    copy->TypeArg = CopyElementTypeList(db, TypeArg);
  copy->Insert();
  return copy.release();
}

// --- TCDF --------------------------------------------------------------------------------------------

TCDF::TCDF(d_Database* db) : TSysTqbObj(db), name_(NewText()), text2_(NewText()) {}

std::vector<std::uint8_t> TCDF::Packed() const {
  RecordWriter w(Size);
  w.Oid(name_->Oid()).Oid(text2_->Oid()).U8(TypeCode).Oid(Expression);
  return w.Take();
}

void TCDF::Load() {
  std::uint8_t b[Size];
  if (!ReadOwn(schema_kind::ConstDef, b, Size)) return;
  RecordReader r(b, Size);
  BindPart(name_, r.Oid());
  BindPart(text2_, r.Oid());
  TypeCode = r.U8();
  Expression = r.Oid();
}

void TCDF::Update() { UpdateWithParts({name_, text2_}); }

void TCDF::Insert() { InsertWithParts({name_, text2_}); }

void TCDF::Delete() { DeleteWithParts({name_, text2_}); }

TSysTqbObj* TCDF::Duplicate() {
  Owned<TCDF> copy = MakeOwned<TCDF>(Database());
  CopyText(name_, copy->name_);
  CopyText(text2_, copy->text2_);
  copy->TypeCode = TypeCode;
  // Both constants refer to the same expression record, since just the id is copied.
  copy->Expression = Expression;
  copy->Insert();
  return copy.release();
}

// --- Lookups -----------------------------------------------------------------------------------------

void FindTypeDefByName(d_Database* db, TPRJ* project, const std::string& name, std::uint16_t& position, TOID& id) {
  id = NullOid;
  // Counts from 1: a match on the third class gives 3. Without a match it ends at the number of
  // classes walked, so callers must judge success by id, which stays null.
  position = 0;
  if (project == nullptr) return;
  const std::string wanted = Cut(name);
  d_List* list = project->Classes();
  if (OidIsNull(list->Oid())) return;
  Owned<TTDF> def = MakeOwned<TTDF>(db);
  list->First();
  while (!list->AtEnd()) {
    TOID element = list->NextOID();
    def->Clear();
    def->SetOid(element);
    def->Load();
    ++position;
    if (Cut(def->Name()->Value()) == wanted) {
      id = element;
      return;
    }
  }
}

void FindVarDefByName(d_Database* db, TPRJ* project, const std::string& name, TOID& id) {
  id = NullOid;
  if (project == nullptr) return;
  const std::string wanted = Cut(name);
  d_List* list = project->Variables();
  if (OidIsNull(list->Oid())) return;
  Owned<TVDF> def = MakeOwned<TVDF>(db);
  list->First();
  while (!list->AtEnd()) {
    TOID element = list->NextOID();
    // The top bit of the kind byte is masked off before comparing; elements of other kinds are
    // passed over without being loaded.
    if ((db->GetKind(element) & 0x7F) != schema_kind::VarDef) continue;
    def->Clear();
    def->SetOid(element);
    def->Load();
    if (Cut(def->Name()->Value()) == wanted) {
      id = element;
      return;
    }
  }
}

namespace {

// The object for the record at id of the stored kind given.
d_Object* SystemObjectOfKind(d_Database* db, TOID id, std::uint8_t kind) {
  Owned<d_Object> object;
  // Masking drops the top bit, so 0x8C selects the same case as 0x0C, the field definition (12). A
  // kind not listed, the project record among them, gives null.
  switch (kind & 0x7F) {
    case kinds::UserObject: object = MakeOwned<d_Object>(db); break;
    case schema_kind::TypeDef: object = MakeOwned<TTDF>(db); break;
    case schema_kind::FieldDef: object = MakeOwned<TFDF>(db); break;
    case schema_kind::VarDef: object = MakeOwned<TVDF>(db); break;
    case schema_kind::ConstDef: object = MakeOwned<TCDF>(db); break;
    default: return nullptr;
  }
  object->SetOid(id);
  try {
    object->Load();
  } catch (...) {
    // A failed load is reported as null, and Owned frees the half-filled object on the way out.
    return nullptr;
  }
  return object.release();
}

}  // namespace

// This is the function InstallSchemaRecords registers as factory. The caller takes over the
// returned object and must expect null.
d_Object* CreateSystemObject(d_Database* db, TOID id) { return SystemObjectOfKind(db, id, db->GetKind(id)); }

// --- TSysTQBase --------------------------------------------------------------------------------------

bool TSysTQBase::OpenBase(const std::string& path, const std::string& keyword) {
  if (!d_Database::OpenBase(path, keyword)) return false;
  // Set only after a successful open, since the mode applies to the handles of the opened base.
  kernel::SetTQBaseMode(Handle1(), Handle2(), kernel::ModeSystem, 1);
  return true;
}

d_Object* TSysTQBase::LoadObject(TOID id) {
  // The kind of a stored record is asked once. A user object, what a query loads by the thousand, is
  // made here straight away: the plain base makes none.
  const bool stored = !OidIsVirtual(id) && !OidIsNull(id);
  // GetKind is asked only for stored ids; null and virtual ones get 0 and skip the shortcut below.
  const std::uint8_t kind = stored ? GetKind(id) : 0;
  if (stored && (kind & 0x7F) == kinds::UserObject) return SystemObjectOfKind(this, id, kind);
  if (d_Object* object = d_Database::LoadObject(id)) return object;
  // Reached when the plain base returned null. A stored id reuses the kind read above, while a
  // null or virtual id goes through CreateSystemObject, which asks for the kind itself.
  return stored ? SystemObjectOfKind(this, id, kind) : CreateSystemObject(this, id);
}

}  // namespace tq
