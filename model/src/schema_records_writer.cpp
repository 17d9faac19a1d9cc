#include <tq/model/schema_records_writer.h>

#include <array>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/lang/schema_records.h>

namespace tq {

namespace {

// The lists whose elements are all of one class (or its subclasses): a range over them knows the
// attributes of its elements. The others admit anything.
struct ListElements {
  std::uint8_t owner;
  std::string_view field;
  std::uint8_t element;
};
constexpr ListElements ListElementClasses[] = {
    {schema::CodeOf("TActiveDynObjectClass"), "IL", schema::CodeOf("TInput")},
    {schema::CodeOf("TActiveDynObjectClass"), "OL", schema::CodeOf("TOutput")},
    {schema::CodeOf("TActiveDynObjectClass"), "PL", schema::CodeOf("TParameter")},
    {schema::CodeOf("TActiveDynObjectClass"), "SL", schema::CodeOf("TState")},
    {schema::CodeOf("TActiveDynObjectClass"), "CL", schema::CodeOf("TConstant")},
    {schema::CodeOf("TActiveDynObjectClass"), "Functions", schema::CodeOf("TFunction")},
    {schema::CodeOf("TActiveDynObjectClass"), "LocalClasses", schema::CodeOf("TActiveDynObjectClass")},
    {schema::CodeOf("TLocalStructure"), "Instances", schema::CodeOf("TDevInst")},
    {schema::CodeOf("TLocalStructure"), "Links", schema::CodeOf("TLink")},
    {schema::CodeOf("TActiveDynObject"), "ActualParams", schema::CodeOf("TAParameter")},
    {schema::CodeOf("TDevInst"), "Ports", schema::CodeOf("TItfInst")},
    {schema::CodeOf("TBChart"), "NL", schema::CodeOf("TBChartNode")},
    {schema::CodeOf("TBChart"), "Transitions", schema::CodeOf("TTransition")},
    {schema::CodeOf("TBehavChart"), "NL", schema::CodeOf("TBChartNode")},
    {schema::CodeOf("TBehavChart"), "Transitions", schema::CodeOf("TTransition")},
};

std::uint8_t ElementClassOf(unsigned owner, std::string_view field) {
  for (const ListElements& l : ListElementClasses)
    if (l.owner == owner && l.field == field) return l.element;
  return 0;
}

}  // namespace

SchemaFieldType SchemaFieldTypeOf(unsigned classCode, const schema::FieldDef& field) {
  using K = schema::FieldKind;
  using P = schema::PartKind;
  switch (field.kind) {
    case K::I16: return {1};
    case K::U16: return {3};
    case K::I32: return {4};
    case K::Byte: return {2};
    case K::Bool: return {5};
    case K::Char: return {10};
    case K::Real: return {7};
    // A length byte and up to seven characters: code 11 with a maximum length of 7 spans the same
    // eight bytes. The letters are coded with the base keyword in every base, while code 11
    // decodes them only in a base with coded strings; no code reads them decoded everywhere.
    case K::KindCode: return {11, 7};
    case K::Tree: return {29};
    // The left side of an equation is kept as a plain identifier.
    case K::LeftSide: return {18};
    // An owned identifier of an object of any kind: a reference that gives no value of its own.
    case K::OwnedId: return {27};
    case K::Ref:
    case K::PlainId: return {21};
    case K::Part:
      switch (field.part) {
        case P::String: return {9};
        case P::SMemo: return {17};
        case P::AMemo: return {26};
        case P::List:
        case P::SharedList:
          if (const std::uint8_t element = ElementClassOf(classCode, field.name); element != 0)
            return {19, 0, 9, element};
          return {19};
        // An embedded object of a schema class, so that paths step through it.
        case P::Schema: return {20, 0, 0, field.partCode};
        case P::None: break;
      }
      break;
  }
  return {};
}

namespace {

void Bind(d_Database& db, TPRJ& project) {
  if (!kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Project, project.Oid()))
    throw Exception("The project record of the base cannot be bound");
}

}  // namespace

TOID WriteProjectSchemaRecords(d_Database& db) {
  Owned<TPRJ> project = MakeOwned<TPRJ>(&db);
  project->Insert();

  // Every class first, so that superclasses and embedded classes can be named by their definitions.
  std::array<Owned<TTDF>, schema::LastCode + 1> defs;
  for (unsigned code = schema::FirstCode; code <= schema::LastCode; ++code) {
    Owned<TTDF> def = MakeOwned<TTDF>(&db);
    def->Name()->SetValue(std::string(schema::Classes[code].name));
    def->Insert();
    defs[code] = std::move(def);
  }
  for (unsigned code = schema::FirstCode; code <= schema::LastCode; ++code) {
    const schema::ClassDef& cls = schema::Classes[code];
    TTDF& def = *defs[code];
    def.Superclass = cls.parent != 0 ? defs[cls.parent]->Oid() : NullOid;
    for (const schema::FieldDef& f : cls.fields) {
      const SchemaFieldType type = SchemaFieldTypeOf(code, f);
      Owned<TFDF> field = MakeOwned<TFDF>(&db);
      field->Name()->SetValue(std::string(f.name));
      field->TypeCode = type.code;
      field->TypeArg = type.argumentClass != 0 ? defs[type.argumentClass]->Oid() : type.argument;
      field->Selector = type.selector;
      field->Insert();
      def.Fields()->Append(field.get());
    }
    def.Update();
    project->Classes()->Append(&def);
  }

  for (const SchemaRootVariable& root : SchemaRootVariables) {
    Owned<TVDF> var = MakeOwned<TVDF>(&db);
    var->Name()->SetValue(root.name);
    var->TypeCode = root.code;
    var->Selector = root.selector;
    var->TypeArg = root.classCode != 0 ? defs[root.classCode]->Oid() : NullOid;
    var->Listing = 1;
    var->Insert();
    project->Variables()->Append(var.get());
  }
  project->Update();
  Bind(db, *project);
  return project->Oid();
}

}  // namespace tq
