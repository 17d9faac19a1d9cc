// The schema model of a base: classes with their record layouts, variables and constants.
#include <tq/lang/schema_model.h>

#include <algorithm>

#include <tq/base/kinds.h>
#include <tq/base/text.h>
#include <tq/lang/expression.h>
#include <tq/lang/oql_processor.h>

#include "install_parts.h"

namespace tq {

// Every base builds its schema model on demand.
void InstallSchemaModel() {
  // The constructor loads the whole schema, so a damaged base throws at the moment the factory
  // runs.
  SetSchemaModelFactory([](d_Database* db) -> UserSchema* { return new TtqbProject(db); });
}

namespace {

std::string Trim(const std::string& s) {
  // Only blanks are removed. A text of blanks alone becomes empty, and past that test the second
  // search is sure to find a character.
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Every stored identifier of a list, in order.
std::vector<TOID> ListIds(d_List* list) {
  std::vector<TOID> ids;
  // An unstored list counts as empty. Collecting the ids first lets callers load other objects in
  // their loops without holding the list's cursor.
  if (OidIsNull(list->Oid())) return ids;
  list->First();
  while (!list->AtEnd()) ids.push_back(list->NextOID());
  return ids;
}

// The value type of an element-type name: kind 3, 5, 6, 7, 15 or 21, else 0.
std::uint8_t ValueKindOfName(std::string upper) {
  // The name must already be in upper case. Dropping the second letter turns DB_STRING into
  // D_STRING, so both spellings share the tests below.
  if (upper.size() >= 3 && upper.compare(0, 3, "DB_") == 0) upper.erase(1, 1);
  if (upper == "D_CHSTR" || upper == "CHSTR") return 3;
  if (upper == "D_STRING" || upper == "STRING") return 21;
  if (upper == "D_DATE" || upper == "DATE") return 5;
  if (upper == "D_AMEMO" || upper == "AMEMO") return 15;
  if (upper == "D_SMEMO" || upper == "SMEMO") return 6;
  if (upper == "D_LIST" || upper == "LIST") return 7;
  return 0;
}

}  // namespace

TtqbProject::TtqbProject(d_Database* db) : db_(db), record_(MakeOwned<TPRJ>(db)) {
  // Slot 0 of each list is a placeholder, so real indexes start at 1 and 0 can mean none. The
  // placeholders must be in place before Load appends to the lists.
  classes_.emplace_back();
  processors_.emplace_back();
  variables_.emplace_back();
  constants_.emplace_back();
  classDefs_.push_back(NullOid);
  record_->SetOid(db->GetProjectOid());
  Load();
}

TtqbProject::~TtqbProject() = default;

TtqbClass* TtqbProject::Class(std::int32_t index) const {
  if (index < 1 || index >= static_cast<std::int32_t>(classes_.size())) return nullptr;
  return classes_[static_cast<std::size_t>(index)].get();
}

void TtqbProject::Load() {
  // A base without a stored project record skips the load and goes on with the new, unread record.
  if (OidIsAssigned(record_->Oid())) record_->Load();
  name_ = Trim(record_->Name()->Value());
  text_ = record_->Text()->Value();

  Owned<TTDF> def = MakeOwned<TTDF>(db_);
  for (TOID id : ListIds(record_->Classes())) {
    // A class index is one byte.
    if (classes_.size() > 255) throw TSchemaError("Damaged base: more than 255 classes in the class list");
    // One definition object serves for all ids, so it is cleared before each load to keep nothing
    // of the previous class.
    def->Clear();
    def->SetOid(id);
    def->Load();
    auto cls = std::make_unique<TtqbClass>(this);
    cls->Name = Trim(def->Name()->Value());
    cls->DefId = id;
    cls->Comment = def->Comment()->Value();
    classes_.push_back(std::move(cls));
    classDefs_.push_back(id);
  }
  // The definitions were read for the names; their fields are read once below.
  processors_.resize(classes_.size());
  // Every superclass index first: element types of attributes need the whole class tree.
  for (std::size_t i = 1; i < classes_.size(); ++i) {
    TtqbClass& cls = *classes_[i];
    cls.Index = static_cast<std::uint8_t>(i);
    // The lookup needs the complete classDefs_, since a superclass may stand later in the list
    // than its subclasses.
    cls.SuperIndex = ClassIndexOfId(Def(cls.DefId).super);
  }
  for (std::size_t i = 1; i < classes_.size(); ++i) BuildAttributes(*classes_[i]);
  for (std::size_t i = 1; i < classes_.size(); ++i)
    for (std::size_t a = 1; a < classes_[i]->Attrs.size(); ++a) ResolveInverse(*classes_[i]->Attrs[a]);
  // The entries of fields_ point into the definitions held by defs_, so they go first. Both serve
  // only while loading, and ResolveInverse has to run before this.
  fields_.clear();
  defs_.clear();
  LoadVariables();
  LoadConstants();
}

// Reads a definition once and keeps it. An id that is not a class definition is kept too, with
// isTypeDef false and no fields, which ends the chain walk in BuildAttributes.
TtqbProject::DefInfo& TtqbProject::Def(TOID id) {
  if (auto found = defs_.find(id); found != defs_.end()) return *found->second;
  auto info = std::make_unique<DefInfo>();
  if (OidIsAssigned(id) && !OidIsVirtual(id) && (db_->GetKind(id) & 0x7F) == schema_kind::TypeDef) {
    Owned<TTDF> def = MakeOwned<TTDF>(db_);
    def->SetOid(id);
    def->Load();
    info->isTypeDef = true;
    info->super = def->Superclass;
    Owned<TFDF> field = MakeOwned<TFDF>(db_);
    for (TOID fid : ListIds(def->Fields())) {
      if ((db_->GetKind(fid) & 0x7F) != schema_kind::FieldDef) continue;
      field->Clear();
      field->SetOid(fid);
      field->Load();
      FieldInfo f;
      f.id = fid;
      f.name = Trim(field->Name()->Value());
      f.comment = field->Comment()->Value();
      f.code = field->TypeCode;
      f.selector = field->Selector;
      f.arg = field->TypeArg;
      f.secret = field->Secret != 0;
      f.inverseClass = field->InverseClass;
      f.inverseField = field->InverseField;
      info->fields.push_back(std::move(f));
    }
  }
  // The pointers are taken only once the vector is full, as growth would move its elements.
  // Handing the owner to defs_ leaves the addresses unchanged.
  for (const FieldInfo& f : info->fields) fields_.emplace(f.id, &f);
  return *defs_.emplace(id, std::move(info)).first->second;
}

void TtqbProject::BuildAttributes(TtqbClass& cls) {
  // The chain of definitions from the class up to its root, walked without recursion; a damaged
  // schema whose chain runs in a circle is refused.
  std::vector<TOID> chain;
  for (TOID id = cls.DefId; OidIsAssigned(id);) {
    if (std::find(chain.begin(), chain.end(), id) != chain.end())
      throw TSchemaError("Damaged base: the class chain of \"" + cls.Name + "\" runs in a circle at " + OidToStr(id));
    DefInfo& def = Def(id);
    if (!def.isTypeDef) break;
    chain.push_back(id);
    id = def.super;
  }
  cls.Attrs.clear();
  cls.Attrs.emplace_back();
  // The root's fields come first, so an inherited attribute has the same position and offset as in
  // the superclass, and code that knows only the superclass can read the record.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const bool inherited = *it != cls.DefId;
    for (FieldInfo& field : Def(*it).fields) {
      std::unique_ptr<TtqbAttr> attr = MakeAttr(inherited, field);
      attr->Position = static_cast<std::int32_t>(cls.Attrs.size());
      cls.Attrs.push_back(std::move(attr));
    }
  }
  // Fields are packed without gaps and offsets count from 1. Widths 4, 21 and 2 give offsets 1, 5
  // and 26 and a record of 27 bytes. An attribute of width 0 shares its offset with the next one.
  std::uint32_t size = 0;
  for (std::size_t a = 1; a < cls.Attrs.size(); ++a) {
    cls.Attrs[a]->Offset = static_cast<std::int32_t>(size + 1);
    size += cls.Attrs[a]->Width();
  }
  cls.RecordSize = size;
}

std::unique_ptr<TtqbAttr> TtqbProject::MakeAttr(bool inherited, FieldInfo& f) {
  auto attr = std::make_unique<TtqbAttr>(this);
  attr->FieldId = f.id;
  attr->Inherited = inherited;
  attr->Name = f.name;
  attr->TypeCode = f.code;
  attr->ExpType = ExpTypeOfAttrCode(f.code);
  attr->Comment = f.comment;
  attr->Secret = f.secret;
  // The element type is worked out once per field and kept in the field info, because each
  // subclass that inherits the field calls this again. It relies on the superclass indexes that
  // Load has already set.
  if (!f.typed) {
    f.typed = true;
    f.classes.reset();
    switch (f.code) {
      case 18:
      case 19:
      case 21:
      case 27: f.element = ElementTypeOf(f.selector, f.arg, f.classes, f.kinds); break;
      case 20:
        f.classIndex = ClassIndexOfId(f.arg);
        f.classes.set(0);
        f.classes.set(f.classIndex);
        f.kinds = KindBit(kinds::UserObject);
        f.element = d_Class(kinds::UserObject, f.classIndex);
        break;
      default: break;
    }
  }
  switch (f.code) {
    // The argument packs two numbers: code 11 uses the low 16 bits and code 14 the high ones. An
    // argument of 0x00020014 gives a maximum length of 20.
    case 11: attr->MaxLength = f.arg & 0xFFFF; break;
    case 14: attr->ArrayCode = static_cast<std::uint16_t>(f.arg >> 16); break;
    default: break;
  }
  attr->ClassIndex = f.classIndex;
  attr->Classes = f.classes;
  attr->Kinds = f.kinds;
  attr->Element = f.element;
  return attr;
}

// Runs after the attributes of every class are built, because the inverse may lie in a class that
// comes later in the list. Both results stay 0 when the element is not a user object.
void TtqbProject::ResolveInverse(TtqbAttr& attr) {
  attr.InverseClass = 0;
  attr.InverseAttr = 0;
  if (attr.Element.Kind() != kinds::UserObject) return;
  auto found = fields_.find(attr.FieldId);
  if (found == fields_.end()) return;
  const FieldInfo* field = found->second;
  attr.InverseClass = ClassIndexOfId(field->inverseClass);
  if (attr.InverseClass > 0)
    if (TtqbClass* cls = Class(attr.InverseClass)) attr.InverseAttr = cls->AttrIndexOfFieldId(field->inverseField);
}

void TtqbProject::LoadVariables() {
  Owned<TVDF> def = MakeOwned<TVDF>(db_);
  for (TOID id : ListIds(record_->Variables())) {
    // The variable list holds elements of several kinds: only the definitions are variables.
    if ((db_->GetKind(id) & 0x7F) != schema_kind::VarDef) continue;
    def->Clear();
    def->SetOid(id);
    def->Load();
    // Unlisted variables are skipped, so a variable's index can differ from its place in the
    // stored list.
    if (def->Listing == 0) continue;
    auto var = std::make_unique<TtqbVar>(this);
    var->Name = Trim(def->Name()->Value());
    var->Comment = def->Comment()->Value();
    var->TypeCode = def->TypeCode;
    var->ExpType = ExpTypeOfAttrCode(def->TypeCode);
    if (def->TypeCode == 19) var->Element = ElementTypeOf(def->Selector, def->TypeArg, var->Classes, var->Kinds);
    if (def->TypeCode == 20) var->ClassIndex = ClassIndexOfId(def->TypeArg);
    // The root is looked up by the trimmed name, so the name has to be set first.
    var->RootId = db_->Roots().Find(var->Name);
    variables_.push_back(std::move(var));
  }
}

void TtqbProject::LoadConstants() {
  Owned<TCDF> def = MakeOwned<TCDF>(db_);
  for (TOID id : ListIds(record_->Constants())) {
    if ((db_->GetKind(id) & 0x7F) != schema_kind::ConstDef) continue;
    def->Clear();
    def->SetOid(id);
    def->Load();
    auto constant = std::make_unique<TtqbConst>(this);
    constant->Name = Trim(def->Name()->Value());
    constant->Text2 = def->Text2()->Value();
    constant->TypeCode = def->TypeCode;
    if (OidIsAssigned(def->Expression) && (db_->GetKind(def->Expression) & 0x7F) == kinds::Expression) {
      TtqbeVarProc context(record_.get());
      // The scope makes the project's context current and must stay alive until the expression has
      // been evaluated. A constant without an expression is still added and keeps its default
      // value.
      VarProcessorScope in(&context);
      Owned<TExpression> expression = TExpression::LoadOwned(db_, def->Expression);
      if (expression) constant->Value = expression->Evaluate();
    }
    constants_.push_back(std::move(constant));
  }
}

std::uint8_t TtqbProject::FindClassIndex(const std::string& name) const {
  for (std::size_t i = 1; i < classes_.size() && i <= 255; ++i)
    if (classes_[i]->Name == name) return static_cast<std::uint8_t>(i);
  return 0;
}

std::uint8_t TtqbProject::ClassIndexOfId(TOID defId) const {
  // This test is required: slot 0 and the structure classes carry a null id in classDefs_, and a
  // null id would otherwise match one of them.
  if (OidIsNull(defId)) return 0;
  for (std::size_t i = 1; i < classDefs_.size() && i <= 255; ++i)
    if (classDefs_[i] == defId) return static_cast<std::uint8_t>(i);
  return 0;
}

std::int32_t TtqbProject::FindVariableIndex(const std::string& name) const {
  for (std::size_t i = 1; i < variables_.size(); ++i)
    if (variables_[i]->Name == name) return static_cast<std::int32_t>(i);
  // No match is -1 here, while the class lookups return 0.
  return -1;
}

ClassSet TtqbProject::SubclassSet(std::uint8_t cls) const {
  ClassSet set;
  // The class itself belongs to its set. For class 0 the set holds only bit 0, because
  // IsDerivedFrom refuses 0.
  set.set(cls);
  for (std::size_t i = 1; i < classes_.size() && i <= 255; ++i)
    if (classes_[i]->IsDerivedFrom(cls)) set.set(i);
  return set;
}

// Works out what a list or reference may hold. The two output sets name the admitted classes and
// kinds, and the return value is the single type that covers them, if there is one. Bit 0 in both
// sets is the starting state for nothing known.
d_Class TtqbProject::ElementTypeOf(std::uint8_t selector, std::uint32_t argument, ClassSet& classes,
                                   KindMask& kindMask) const {
  classes.reset();
  classes.set(0);
  kindMask = KindBit(0);
  // A class selector without a class is treated like no selector, which below admits everything.
  if (selector == 9 && argument == 0) selector = 0;
  if (selector == 9) {
    std::uint8_t b = ClassIndexOfId(argument);
    classes = SubclassSet(b);
    kindMask = KindBit(kinds::UserObject);
    return d_Class(kinds::UserObject, b);
  }
  if (selector != 0) {
    kindMask = KindBit(selector);
    if (selector == kinds::Expression)
      for (int k = 1; k <= 10; ++k) classes.set(k);
    return d_Class(selector, 0);
  }
  if (argument == 0 || OidIsVirtual(argument) || (db_->GetKind(argument) & 0x7F) != kinds::List) {
    // An argument that is no list of names admits nothing beyond bit 0. With no argument at all,
    // every class and the kinds listed here are admitted.
    if (argument != 0) return d_Class();
    for (std::int32_t i = 0; i <= ClassCount() && i <= 255; ++i) classes.set(static_cast<std::size_t>(i));
    kindMask = 0;
    for (unsigned k : {3u, 5u, 6u, 7u, 9u, 15u, 18u, 19u, 21u}) kindMask |= KindBit(k);
    return d_Class();
  }
  Owned<d_List> list = MakeOwned<d_List>(db_);
  list->SetOid(argument);
  list->Load();
  Owned<d_ChStr> text = MakeOwned<d_ChStr>(db_);
  std::uint8_t kind = 0;
  int valueTypes = 0;
  std::uint8_t common = 0;
  bool noCommon = false;
  for (TOID id : ListIds(list.get())) {
    // The list holds type names as short strings, and elements of other kinds are passed over.
    // Class names are tried before the value type names, so a class called DATE wins over the date
    // type.
    if ((db_->GetKind(id) & 0x7F) != kinds::ShortString) continue;
    text->Clear();
    text->SetOid(id);
    text->Load();
    const std::string upper = AsciiUpper(text->Value());
    std::uint8_t found = 0;
    for (std::size_t i = 1; i < classes_.size() && i <= 255; ++i)
      if (AsciiUpper(classes_[i]->Name) == upper) {
        found = static_cast<std::uint8_t>(i);
        break;
      }
    if (found != 0) {
      classes |= SubclassSet(found);
      kindMask |= KindBit(kinds::UserObject);
      if (noCommon) continue;
      // common is the most general class named so far. Dog followed by its superclass Animal moves
      // it to Animal. Dog followed by Cat, neither derived from the other, leaves none, and
      // noCommon keeps later names from starting again.
      if (common == 0) {
        common = found;
      } else if (Class(common)->IsDerivedFrom(found)) {
        common = found;
      } else if (found != common && !Class(found)->IsDerivedFrom(common)) {
        common = 0;
        noCommon = true;
      }
      continue;
    }
    // A name that is neither a class nor a value type gives kind 0, yet it still counts as one. A
    // single value type keeps its kind, and a second one sets it to 0.
    std::uint8_t k = ValueKindOfName(upper);
    kindMask |= KindBit(k);
    if (++valueTypes == 1)
      kind = k;
    else
      kind = 0;
  }
  // A common class takes precedence over a value kind. The admitted kinds in kindMask still show
  // both.
  if (common != 0) return d_Class(kinds::UserObject, common);
  return d_Class(kind, 0);
}

std::uint8_t TtqbProject::RegisterStructClass(
    const std::vector<std::tuple<std::string, std::uint8_t, std::uint8_t>>& attrs) {
  // An equal structure registered before serves again: indexes are one byte and would run out
  // after a few hundred queries.
  for (std::size_t i = 1; i < classes_.size(); ++i) {
    auto* s = dynamic_cast<TstructClass*>(classes_[i].get());
    // Only structure classes with as many attributes can match. The given list starts at 0 and
    // Attrs at 1, hence the shift by one in the comparison.
    if (s == nullptr || s->AttrCount() != static_cast<std::int32_t>(attrs.size())) continue;
    bool same = true;
    for (std::size_t a = 0; a < attrs.size() && same; ++a) {
      const TtqbAttr& x = *s->Attrs[a + 1];
      same = x.Name == std::get<0>(attrs[a]) && x.Element.Kind() == std::get<1>(attrs[a]) &&
             x.ClassIndex == std::get<2>(attrs[a]);
    }
    if (same) return static_cast<std::uint8_t>(i);
  }
  // With the placeholder, 256 entries mean that indexes 1 to 255 are taken, and the next would not
  // fit in a byte.
  if (classes_.size() > 255) throw ToqlError("No class index left for a structure result");
  auto cls = std::make_unique<TstructClass>(this);
  cls->Index = static_cast<std::uint8_t>(classes_.size());
  cls->Attrs.emplace_back();
  for (const auto& [name, kind, index] : attrs) {
    std::unique_ptr<TtqbAttr> attr = TtqbAttr::CreateForKind(this, index, kind);
    attr->Name = name;
    attr->Position = static_cast<std::int32_t>(cls->Attrs.size());
    cls->Attrs.push_back(std::move(attr));
  }
  classes_.push_back(std::move(cls));
  // classes_, classDefs_ and processors_ share their indexes and must grow together. The null id
  // keeps the structure out of lookups by definition.
  classDefs_.push_back(NullOid);
  processors_.resize(classes_.size());
  return static_cast<std::uint8_t>(classes_.size() - 1);
}

TClassAttrProcessor* TtqbProject::GetClassProcessor(std::uint8_t kind, std::uint8_t cls) {
  if (cls >= processors_.size()) return nullptr;
  std::unique_ptr<TClassAttrProcessor>& slot = processors_[cls];
  // Each class has its own slot, but all value kinds share slot 0. Asking for another kind
  // replaces the processor there and destroys the old one, so a pointer got for class 0 must not
  // be kept across such a call.
  if (slot != nullptr && (cls != 0 || slot->Kind() == kind)) return slot.get();
  slot = std::make_unique<ToqlClassAttrProcessor>(db_, cls, kind, this);
  return slot.get();
}

// --- UserSchema --------------------------------------------------------------------------------------

std::optional<std::uint32_t> TtqbProject::RecordSizeOf(std::uint8_t cls) {
  if (TtqbClass* c = Class(cls)) return c->RecordSize;
  // An unknown class gives no value, which differs from a known class whose record has size 0.
  return std::nullopt;
}

std::int32_t TtqbProject::AttrCountOf(std::uint8_t cls) {
  TtqbClass* c = Class(cls);
  return c != nullptr ? c->AttrCount() : 0;
}

std::int32_t TtqbProject::AttrOffsetOf(std::uint8_t cls, std::int32_t position) {
  TtqbClass* c = Class(cls);
  TtqbAttr* a = c != nullptr ? c->Attr(position) : nullptr;
  // Offsets start at 1, so 0 tells the caller that there is no such attribute.
  return a != nullptr ? a->Offset : 0;
}

Variant TtqbProject::ReadAttrValue(std::uint8_t cls, std::int32_t position, std::span<const std::uint8_t> record) {
  TtqbClass* c = Class(cls);
  TtqbAttr* a = c != nullptr ? c->Attr(position) : nullptr;
  return a != nullptr ? a->ReadValue(record) : Variant();
}

void TtqbProject::WriteAttrValue(std::uint8_t cls, std::int32_t position, std::span<std::uint8_t> record,
                                 const Variant& value) {
  TtqbClass* c = Class(cls);
  if (TtqbAttr* a = c != nullptr ? c->Attr(position) : nullptr) a->WriteValue(record, value);
}

d_Object* TtqbProject::BuildAttrObject(std::uint8_t cls, std::int32_t position, std::span<const std::uint8_t> record) {
  TtqbClass* c = Class(cls);
  TtqbAttr* a = c != nullptr ? c->Attr(position) : nullptr;
  return a != nullptr ? a->BuildObject(record) : nullptr;
}

std::optional<InverseAttribute> TtqbProject::InverseAttributeOf(d_Database& /*db*/, std::int32_t cls,
                                                                std::int32_t attr) {
  TtqbClass* c = Class(cls);
  TtqbAttr* a = c != nullptr ? c->Attr(attr) : nullptr;
  if (a == nullptr) return std::nullopt;
  // The class and position given are those of the inverse attribute itself, as ResolveInverse
  // stores them. No further lookup from the forward side happens here.
  return InverseAttribute{a->TypeCode, a->Offset};
}

ClassSet TtqbProject::SubclassSet(d_Database& /*db*/, std::uint8_t cls) { return SubclassSet(cls); }

// --- TtqbClass ---------------------------------------------------------------------------------------

TtqbAttr* TtqbClass::Attr(std::int32_t position) const {
  if (position < 1 || position >= static_cast<std::int32_t>(Attrs.size())) return nullptr;
  return Attrs[static_cast<std::size_t>(position)].get();
}

TtqbAttr* TtqbClass::FindAttr(const std::string& name) const {
  // Names are compared exactly and the first match wins. Inherited attributes stand first, so one
  // of them is found before an own attribute of the same name.
  for (std::size_t i = 1; i < Attrs.size(); ++i)
    if (Attrs[i]->Name == name) return Attrs[i].get();
  return nullptr;
}

std::int32_t TtqbClass::AttrIndex(const std::string& name) const {
  TtqbAttr* a = FindAttr(name);
  return a != nullptr ? a->Position : 0;
}

std::int32_t TtqbClass::AttrIndexOfFieldId(TOID fieldId) const {
  for (std::size_t i = 1; i < Attrs.size(); ++i)
    if (Attrs[i]->FieldId == fieldId) return static_cast<std::int32_t>(i);
  return 0;
}

bool TtqbClass::IsDerivedFrom(std::uint8_t cls) const {
  // A class is not derived from itself, and nothing derives from index 0.
  if (Project() == nullptr || cls == 0) return false;
  // At most one step per class: a chain is never longer than the class list.
  std::int32_t steps = Project()->ClassCount();
  // The step count ends the walk if superclasses run in a circle. BuildAttributes refuses circles,
  // but it calls this through SubclassSet before every chain has been checked.
  for (std::uint8_t s = SuperIndex; s != 0 && steps-- >= 0;) {
    if (s == cls) return true;
    TtqbClass* super = Project()->Class(s);
    if (super == nullptr) return false;
    s = super->SuperIndex;
  }
  return false;
}

}  // namespace tq
