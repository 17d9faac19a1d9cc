// The class table: codes, parents, record sizes and field offsets, and the classes made from it.
#include <gtest/gtest.h>

#include <string>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// Checks the class table both as data and through the objects made from it. The expected rows are
// written out here, not computed, so a change in the table can't alter both sides at once. One
// test looks every code up in a database and makes an instance of its class; the next searches the
// flattened field lists by name and then compares each class with its parent. The last two follow
// the table into live objects, to their parts and their typed accessors. Tests share only the
// constant rows, and each that needs objects makes its own database first, so that it outlives
// them.
struct SizeCase {
  unsigned code;
  const char* name;
  // The direct parent, not the root of the chain. Classes at the top of the table give "d_Object",
  // which has no row of its own.
  const char* parent;
  // Bytes of the whole record, inherited fields included. TVisNamedObject is 28: the 24 bytes of
  // TNamedObject plus two 16-bit coordinates. Zero is a valid size, for classes that store no
  // fields.
  std::uint32_t size;
};

// Every code with its class, parent and record size as the record layouts give them.
constexpr SizeCase kSizes[] = {
    {1, "TProject", "d_Object", 19},
    {2, "TNamedObject", "d_Object", 24},
    {3, "TActiveDynObjectClass", "TNamedObject", 89},
    {4, "TLocalClass", "TActiveDynObjectClass", 89},
    {5, "TDevClass", "TActiveDynObjectClass", 101},
    {6, "TLocalStructure", "d_Object", 12},
    {7, "TDevStr", "TLocalStructure", 12},
    {8, "TEdInf", "d_Object", 0},
    {9, "TDevClassEdInf", "TEdInf", 12},
    {10, "TVisNamedObject", "TNamedObject", 28},
    {11, "TAParameter", "d_Object", 8},
    {12, "TActiveDynObject", "TVisNamedObject", 36},
    {13, "TDevInst", "TActiveDynObject", 44},
    {14, "TLink", "TNamedObject", 44},
    {15, "TVariable", "TVisNamedObject", 47},
    {16, "TPhaseVar", "TVariable", 47},
    {17, "TConstant", "TVariable", 47},
    {18, "TItfComp", "TPhaseVar", 47},
    {19, "TItfInst", "TItfComp", 51},
    {20, "TInput", "TItfComp", 47},
    {21, "TOutput", "TItfComp", 47},
    {22, "TParameter", "TVariable", 47},
    {23, "TState", "TVariable", 47},
    {24, "TFParam", "TVariable", 48},
    {25, "TSParam", "TVariable", 51},
    {26, "TLVar", "TVariable", 47},
    {27, "TFunction", "TNamedObject", 46},
    {28, "TBehavior", "TNamedObject", 40},
    {29, "TBChart", "TBehavior", 58},
    {30, "TBehav", "d_Object", 4},
    {31, "TBehavChart", "TBehav", 22},
    {32, "TBChartNode", "TVisNamedObject", 48},
    {33, "TTransition", "TNamedObject", 60},
    {34, "TEquationsSet", "TBehav", 16},
    {35, "TCFunction", "TBehavior", 48},
    {36, "TEquation", "TNamedObject", 37},
    {37, "TCSuperposition", "TNamedObject", 28},
    {38, "TStatement", "d_Object", 0},
    {39, "TPosition", "d_Object", 4},
    {40, "TNodeEdInf", "TPosition", 16},
    {41, "TTransEdInf", "d_Object", 12},
    {42, "TAssignStm", "TStatement", 8},
    {43, "TProcCall", "TStatement", 10},
    {44, "TLoopParam", "TVariable", 47},
    {45, "TLoopStm", "TStatement", 20},
    {46, "TIfAlt", "TStatement", 8},
    {47, "TIfStm", "TStatement", 8},
    {48, "TCaseStm", "TStatement", 12},
    {49, "TWhenAlt", "TStatement", 8},
    {50, "TExitStm", "TStatement", 4},
    {51, "TReturnStm", "TStatement", 4},
    {52, "TSendStm", "TStatement", 8},
    {53, "TComment", "TStatement", 4},
};

TEST(SchemaTable, EveryCodeMakesItsClassWithItsRecordSize) {
  TSchemaDatabase db;
  // The loop checks just the rows it finds, so a row lost from kSizes would pass unnoticed without
  // this count.
  ASSERT_EQ(std::size(kSizes), 53u);
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const ClassInfo* cls = db.ClassOfIndex(static_cast<std::uint8_t>(c.code));
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, c.name);
    EXPECT_STREQ(cls->parent->name, c.parent);
    EXPECT_EQ(cls->classCode, c.code);
    // The object is new, neither loaded nor inserted, which is why the null id and zero tag are
    // expected below. It is released at the end of each pass, before the database.
    Owned<d_Object> o = Own(cls->New(&db));
    EXPECT_EQ(o->Class(), cls);
    // Asked of the instance, so this covers the size an object reports for itself and not just the
    // number in the table.
    EXPECT_EQ(o->RecordSize(), c.size);
    EXPECT_EQ(o->ObjClassIndex(), c.code);
    EXPECT_EQ(o->ClassCode(), c.code);
    EXPECT_EQ(o->ObjKind(), kinds::UserObject);
    EXPECT_EQ(o->Oid(), NullOid);
    EXPECT_EQ(o->Tag(), 0);
  }
  // Codes outside 1 to 53 must give null instead of reading beyond the table: 0 lies just below
  // the first class and 54 just above the last, while 127 and 255 are the largest signed and
  // unsigned byte.
  for (unsigned none : {0u, 54u, 127u, 255u}) EXPECT_EQ(db.ClassOfIndex(static_cast<std::uint8_t>(none)), nullptr);
}

// One field as seen from one class. The code names the class whose flattened list is searched,
// which need not be the class that introduces the field: Disp is expected at 39 both in 15 and in
// its descendant 19.
struct OffsetCase {
  unsigned code;
  const char* field;
  // Counted from the start of the record, with no alignment gaps: the Bool at 24 in class 3 takes
  // one byte, so the Ref after it sits at 25.
  std::uint16_t offset;
  schema::FieldKind kind;
};

// The offsets that the record layouts state, including the inherited fields of descendants.
constexpr OffsetCase kOffsets[] = {
    {2, "Name", 0, schema::FieldKind::Part},
    {2, "Attribute", 4, schema::FieldKind::I32},
    {2, "Reference", 8, schema::FieldKind::Ref},
    {2, "KindCode", 12, schema::FieldKind::KindCode},
    {2, "Comment", 20, schema::FieldKind::Part},
    {33, "Comment", 20, schema::FieldKind::Part},
    {10, "X", 24, schema::FieldKind::I16},
    {32, "Y", 26, schema::FieldKind::I16},
    {3, "Imported", 24, schema::FieldKind::Bool},
    {3, "Owner", 25, schema::FieldKind::Ref},
    {3, "IL", 29, schema::FieldKind::Part},
    {3, "Chart", 61, schema::FieldKind::Part},
    {3, "Equations", 65, schema::FieldKind::Part},
    {3, "Structure", 73, schema::FieldKind::Part},
    {3, "ExtraItems", 77, schema::FieldKind::Part},
    {3, "IconOid", 81, schema::FieldKind::OwnedId},
    {3, "LayoutOid", 85, schema::FieldKind::OwnedId},
    {5, "BC", 89, schema::FieldKind::OwnedId},
    {5, "LBC", 93, schema::FieldKind::Part},
    {5, "LCF", 97, schema::FieldKind::Part},
    {5, "LayoutOid", 85, schema::FieldKind::OwnedId},
    {15, "TypeCode", 28, schema::FieldKind::U16},
    {15, "TypeDefOid", 30, schema::FieldKind::OwnedId},
    {15, "InitOid", 34, schema::FieldKind::Tree},
    {15, "Side", 38, schema::FieldKind::Byte},
    {15, "Disp", 39, schema::FieldKind::Real},
    {19, "ClassPort", 47, schema::FieldKind::Ref},
    {19, "Disp", 39, schema::FieldKind::Real},
    {24, "Mode", 47, schema::FieldKind::Byte},
    {25, "Signal", 47, schema::FieldKind::Ref},
    {13, "Layout", 36, schema::FieldKind::Part},
    {13, "Ports", 40, schema::FieldKind::Part},
    {13, "ClassRef", 28, schema::FieldKind::Ref},
    {14, "PolylineOid", 40, schema::FieldKind::OwnedId},
    {11, "ValueOid", 4, schema::FieldKind::Tree},
    {9, "IconY", 10, schema::FieldKind::I16},
    {40, "X", 0, schema::FieldKind::I16},
    {40, "NoteHeight", 14, schema::FieldKind::I16},
    {41, "PolylineOid", 0, schema::FieldKind::OwnedId},
    {41, "NoteHeight", 10, schema::FieldKind::I16},
    {27, "ResultType", 32, schema::FieldKind::U16},
    {27, "ResultTypeDefOid", 34, schema::FieldKind::OwnedId},
    {27, "Body", 38, schema::FieldKind::Part},
    {27, "TextOid", 42, schema::FieldKind::OwnedId},
    {29, "InitialNodeOid", 48, schema::FieldKind::PlainId},
    {29, "Reserved", 56, schema::FieldKind::I16},
    {31, "Owner", 0, schema::FieldKind::Ref},
    {31, "Position", 16, schema::FieldKind::Part},
    {31, "Reserved", 20, schema::FieldKind::I16},
    {32, "Layout", 44, schema::FieldKind::Part},
    {33, "GuardOid", 32, schema::FieldKind::Tree},
    {33, "Signal", 36, schema::FieldKind::Ref},
    {33, "WhenOid", 48, schema::FieldKind::Tree},
    {33, "Layout", 56, schema::FieldKind::Part},
    {34, "Unknowns", 8, schema::FieldKind::Part},
    {36, "Kind", 24, schema::FieldKind::Char},
    {36, "Owner", 25, schema::FieldKind::Ref},
    {36, "LeftOid", 29, schema::FieldKind::LeftSide},
    {36, "RightOid", 33, schema::FieldKind::Tree},
    {35, "Unknowns", 44, schema::FieldKind::Part},
    {43, "ProcCode", 8, schema::FieldKind::U16},
    {45, "LoopVarOid", 0, schema::FieldKind::OwnedId},
    {45, "Body", 16, schema::FieldKind::Part},
    {48, "Others", 8, schema::FieldKind::Part},
    {53, "Text", 0, schema::FieldKind::Part},
    {1, "RootInstance", 8, schema::FieldKind::Part},
    {1, "NoBuild", 18, schema::FieldKind::Bool},
};

TEST(SchemaTable, FieldsSitAtTheirOffsetsInEveryDescendant) {
  for (const OffsetCase& c : kOffsets) {
    SCOPED_TRACE(std::string(schema::Classes[c.code].name) + "." + c.field);
    const schema::FlatClass& flat = schema::Flat[c.code];
    // Stays -1 when no field has the name, so a misspelt or removed field stops the test at the
    // assertion below instead of indexing the list with a bad slot.
    int found = -1;
    for (int i = 0; i < flat.count; ++i)
      if (flat[i].name == c.field) found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(flat[found].offset, c.offset);
    EXPECT_EQ(flat[found].kind, c.kind);
  }
  // A descendant's record starts with its parent's fields at the same offsets.
  for (unsigned code = schema::FirstCode; code <= schema::LastCode; ++code) {
    // A parent of 0 marks a class directly under d_Object. There is no table row to compare it
    // with.
    const unsigned parent = schema::Classes[code].parent;
    if (parent == 0) continue;
    // Has to be an assertion that stops the test: the loop below indexes the descendant's list
    // with the parent's count and would run past its end if the descendant had fewer fields.
    ASSERT_LE(schema::Flat[parent].count, schema::Flat[code].count);
    // Whole field definitions are compared, not just offsets. Class 19 must repeat the fields of
    // 18 and may add its own only after them, so ClassPort starts at 47, the size of the parent's
    // record. A slot found for a parent therefore fits its descendants too.
    for (int i = 0; i < schema::Flat[parent].count; ++i)
      EXPECT_EQ(schema::Flat[parent].fields[i], schema::Flat[code].fields[i]);
  }
}

// Parts must exist as soon as their object is made, before any insert or load. The two lists of
// class 34 must also keep different kinds, SharedList for Unknowns and List for EquationList.
TEST(SchemaTable, PartsOfTheirOwnClassesAndListsThatNeverOwnTheirElements) {
  struct PartCase {
    unsigned code;
    const char* field;
    schema::PartKind part;
    // Class code of the part, used just for PartKind::Schema. The other kinds have no class in the
    // table and carry 0.
    unsigned partCode;
  };
  constexpr PartCase cases[] = {
      {3, "Chart", schema::PartKind::Schema, 31},        {3, "Equations", schema::PartKind::Schema, 34},
      {3, "Structure", schema::PartKind::Schema, 7},     {13, "Layout", schema::PartKind::Schema, 9},
      {32, "Layout", schema::PartKind::Schema, 40},      {33, "Layout", schema::PartKind::Schema, 41},
      {31, "Position", schema::PartKind::Schema, 39},    {1, "RootInstance", schema::PartKind::Schema, 13},
      {34, "Unknowns", schema::PartKind::SharedList, 0}, {34, "EquationList", schema::PartKind::List, 0},
      {2, "Name", schema::PartKind::String, 0},          {2, "Comment", schema::PartKind::SMemo, 0},
      {1, "Memo", schema::PartKind::AMemo, 0},           {53, "Text", schema::PartKind::String, 0},
  };
  TSchemaDatabase db;
  for (const PartCase& c : cases) {
    SCOPED_TRACE(std::string(schema::Classes[c.code].name) + "." + c.field);
    // Made by number and handled through the common base, so one loop can cover classes of
    // unrelated types.
    Owned<TSchemaObject> o = MakeOfCode(&db, c.code);
    int slot = -1;
    // The index into Fields() is passed to PartAt below, so this also checks that fields and parts
    // are numbered alike.
    for (int i = 0; i < o->Fields().count; ++i)
      if (o->Fields()[i].name == c.field) slot = i;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(o->Fields()[slot].part, c.part);
    d_Object* part = o->PartAt(slot);
    ASSERT_NE(part, nullptr);
    // The part must point back to the very object that holds it.
    EXPECT_EQ(part->Container(), o.get());
    if (c.part == schema::PartKind::Schema) {
      EXPECT_EQ(part->ClassCode(), c.partCode);
    }
  }
}

// Values set by name are read back by slot number, so an accessor bound to the wrong slot shows
// up.
TEST(SchemaTable, TypedAccessorsReachTheFieldsOfTheTable) {
  TSchemaDatabase db;
  Owned<TVariable> v = MakeOwned<TVariable>(&db);
  v->SetX(-3);
  // The largest 16-bit value shows that the field is read unsigned; a signed read would give -1. X
  // is set to -3 for the opposite reason, to show that its sign survives.
  v->SetTypeCode(0xFFFF);
  v->SetSide(4);
  v->SetDisp(0.5);
  EXPECT_EQ(v->NumAt(schema::SlotOf(15, "X")), -3);
  EXPECT_EQ(v->TypeCode(), 0xFFFF);
  // Exact comparison is fine here because 0.5 has an exact binary form.
  EXPECT_EQ(v->RealAt(schema::SlotOf(15, "Disp")), 0.5);
  // A value beyond the field's width keeps the bits the record stores.
  v->SetNumAt(schema::SlotOf(15, "X"), 0x18000);
  // 0x18000 is 98304. Its low 16 bits are 0x8000, which read as a signed 16-bit number gives
  // -32768.
  EXPECT_EQ(v->X(), -32768);
  Owned<TFunction> f = MakeOwned<TFunction>(&db);
  // The mark is cast because the attribute is stored as a signed 32-bit field.
  f->SetAttribute(static_cast<std::int32_t>(TFunction::ExternalMark));
  EXPECT_TRUE(f->IsExternal());
  f->SetAttribute(static_cast<std::int32_t>(TFunction::ExternalMark | 1));
  EXPECT_FALSE(f->IsExternal());  // a test on the whole word, not on a bit
  // This replaces the whole attribute, so nothing of the earlier mark is left when the second test
  // is made.
  f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
  EXPECT_TRUE(f->IsNotCompiled());
}

}  // namespace
}  // namespace tq::testing
