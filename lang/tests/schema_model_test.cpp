// The schema model: record layouts with inheritance, the code table, lookups, element types, the
// tagged text, the attribute context, typed user objects and damaged schemas.
#include <random>

#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/text_writer.h>
#include <tq/base/user_object.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

using SchemaModelTest = SchemaTest;

// Offsets and indexes start at 1. a1 takes bytes 1 to 4, b1 starts at 5 and needs 10 + 1 bytes for
// its count byte and text, which makes B 15 bytes long, and the one byte of c1 lands at 16.
TEST_F(SchemaModelTest, InheritedAttributesComeFirstAndOffsetsFollowWidths) {
  TOID a = AddClass("A", {{"a1", 4}});
  TOID b = AddClass("B", {{"b1", 11, 10}}, a);
  AddClass("C", {{"c1", 5}}, b);
  auto m = Model();
  EXPECT_EQ(m->ProjectName(), "Demo");
  ASSERT_EQ(m->ClassCount(), 3);
  TtqbClass* A = m->Class(1);
  TtqbClass* B = m->Class(2);
  TtqbClass* C = m->Class(3);
  EXPECT_EQ(A->RecordSize, 4u);
  EXPECT_EQ(B->SuperIndex, 1);
  ASSERT_EQ(B->AttrCount(), 2);
  EXPECT_EQ(B->Attr(1)->Name, "a1");
  EXPECT_TRUE(B->Attr(1)->Inherited);
  EXPECT_EQ(B->Attr(1)->Offset, 1);
  EXPECT_EQ(B->Attr(2)->Offset, 5);
  EXPECT_FALSE(B->Attr(2)->Inherited);
  EXPECT_EQ(B->Attr(2)->MaxLength, 10u);
  EXPECT_EQ(B->RecordSize, 15u);
  EXPECT_EQ(C->RecordSize, 16u);
  EXPECT_EQ(C->Attr(3)->Offset, 16);
  EXPECT_TRUE(C->IsDerivedFrom(1));
  EXPECT_FALSE(A->IsDerivedFrom(3));
  EXPECT_FALSE(A->IsDerivedFrom(1));  // a proper ancestor only
  // Unlike IsDerivedFrom, the subclass set holds the class itself, so a class without subclasses
  // has a set of one.
  ClassSet s = m->SubclassSet(1);
  EXPECT_TRUE(s.test(1) && s.test(2) && s.test(3));
  EXPECT_EQ(m->SubclassSet(3).count(), 1u);
  // Attribute names are matched exactly. Positions start at 1, which leaves 0 to say that there is
  // none.
  EXPECT_EQ(B->AttrIndex("b1"), 2);
  EXPECT_EQ(B->AttrIndex("B1"), 0);
}

// d takes 11 bytes, so the next free offset is 12. Codes 6, 30, 31 and 32 take none and share that
// offset with n, which needs 4. Code 40 is not in the table and also takes none, so it shares 16
// with t, whose 8 bytes end at 23.
TEST_F(SchemaModelTest, CodesWithoutBytesLeaveTheirNeighboursBackToBack) {
  AddClass("W", {{"d", 12}, {"e", 6}, {"x", 30}, {"y", 31}, {"z", 32}, {"n", 4}, {"big", 40}, {"t", 33}});
  auto m = Model();
  TtqbClass* w = m->Class(1);
  std::vector<std::int32_t> offsets;
  for (std::int32_t p = 1; p <= w->AttrCount(); ++p) offsets.push_back(w->Attr(p)->Offset);
  EXPECT_EQ(offsets, (std::vector<std::int32_t>{1, 12, 12, 12, 12, 12, 16, 16}));
  EXPECT_EQ(w->RecordSize, 23u);

  // One row of the code table: the width for a maximum length of 10, the kind of object and the
  // type in expressions. The length matters for code 11, which gives 10 + 1; code 12 has 11 bytes
  // with any length.
  struct Case {
    std::uint8_t code;
    std::uint32_t width;
    std::uint8_t kind;
    TExpType type;
  };
  for (Case c : {Case{1, 2, 24, shortET}, Case{2, 1, 24, byteET}, Case{7, 8, 25, doubleET}, Case{11, 11, 21, stringET},
                 Case{12, 11, 0, dateET}, Case{19, 4, 7, listET}, Case{20, 4, 9, nullET}, Case{21, 4, 0, drefET},
                 Case{22, 0, 0, nullET}, Case{23, 0, 0, nullET}, Case{25, 8, 0, datetimeET}, Case{32, 0, 27, recordET},
                 Case{33, 8, 24, nullET}, Case{34, 0, 0, nullET}}) {
    EXPECT_EQ(AttrCodeWidth(c.code, 10), c.width) << int(c.code);
    EXPECT_EQ(KindOfAttrCode(c.code), c.kind) << int(c.code);
    EXPECT_EQ(ExpTypeOfAttrCode(c.code), c.type) << int(c.code);
  }
  // The way back from a kind is no exact inverse, because several codes share one kind: code 11
  // has kind 21, but kind 21 gives code 9. A kind without a code gives 0.
  EXPECT_EQ(AttrCodeOfKind(21), 9);
  EXPECT_EQ(AttrCodeOfKind(7), 19);
  EXPECT_EQ(AttrCodeOfKind(30), 0);
}

// The two lookups say "none" differently: 0 for classes, whose indexes start at 1, and -1 for
// variables. Hidden is stored like CL, but with Listing 0 it cannot be found by name.
TEST_F(SchemaModelTest, LookupsByNameGiveTheirNoneValues) {
  AddClass("A", {});
  for (auto [name, listing] : {std::pair{"CL", 1}, std::pair{"Hidden", 0}}) {
    Owned<TVDF> v = MakeOwned<TVDF>(&db);
    v->Name()->SetValue(name);
    v->Listing = static_cast<std::uint8_t>(listing);
    v->TypeCode = 19;
    v->Insert();
    prj->Variables()->Append(v.get());
  }
  // A root under the name of the variable gives it its list. It is added before Model(), which
  // reads the base as it stands at that moment.
  Owned<d_List> root = MakeOwned<d_List>(&db);
  root->Insert();
  db.Roots().Add("CL", root->Oid());
  auto m = Model();
  EXPECT_EQ(m->FindClassIndex("A"), 1);
  EXPECT_EQ(m->FindClassIndex("a"), 0);
  EXPECT_EQ(m->FindClassIndex("Absent"), 0);
  EXPECT_EQ(m->FindVariableIndex("CL"), 1);
  EXPECT_EQ(m->FindVariableIndex("Hidden"), -1);
  EXPECT_EQ(m->FindVariableIndex("Absent"), -1);
  // The index found by name goes straight into Variables(), where CL stands at 1 although it was
  // stored first.
  EXPECT_EQ(m->Variables()[1]->RootId, root->Oid());
  EXPECT_EQ(m->Variables()[1]->ExpType, listET);
  EXPECT_EQ(m->ClassIndexOfId(NullOid), 0);
}

// ElementTypeOf turns a selector and its argument into a descriptor and fills in which classes and
// kinds are admitted. Selector 0 takes the id of a name list and selector 9 a class id. Names are
// matched without regard to case. Classes of one line give their common ancestor, so "C" with "X"
// has none and the kind falls back to 0, while an unknown name leaves just the entry 0.
TEST_F(SchemaModelTest, ElementTypeListsGiveDescriptorsMasksAndClassSets) {
  TOID a = AddClass("A", {});
  TOID b = AddClass("B", {}, a);
  AddClass("C", {}, b);
  AddClass("X", {});
  auto m = Model();
  // inMask and inSet name what must be present; the loop does not look for additional entries.
  struct Case {
    std::vector<std::string> names;
    std::uint8_t kind, cls;
    std::vector<unsigned> inMask;
    std::vector<std::size_t> inSet;
  };
  const std::vector<Case> cases = {
      {{"D_CHSTR", "STRING"}, 0, 0, {3, 21}, {0}},
      {{"db_CHSTR"}, 3, 0, {3}, {0}},
      {{"Db_list"}, 7, 0, {7}, {0}},
      {{"a", "B"}, 9, 1, {9}, {1, 2, 3}},
      {{"B", "A"}, 9, 1, {9}, {1, 2, 3}},
      {{"C", "X"}, 0, 0, {9}, {3, 4}},
      {{"nothing"}, 0, 0, {0}, {0}},
  };
  for (const Case& c : cases) {
    ClassSet set;
    KindMask mask = 0;
    d_Class d = m->ElementTypeOf(0, NameList(c.names), set, mask);
    EXPECT_EQ(d.Kind(), c.kind) << c.names[0];
    EXPECT_EQ(d.ClassIndex(), c.cls) << c.names[0];
    for (unsigned k : c.inMask) EXPECT_TRUE(mask & KindBit(k)) << c.names[0] << " kind " << k;
    for (std::size_t i : c.inSet) EXPECT_TRUE(set.test(i)) << c.names[0] << " class " << i;
  }
  ClassSet set;
  KindMask mask = 0;
  // Selector 9 admits the class and its subclasses: B and C, but neither the superclass A nor the
  // entry 0.
  d_Class d = m->ElementTypeOf(9, b, set, mask);
  EXPECT_EQ(d.Kind(), 9);
  EXPECT_EQ(d.ClassIndex(), 2);
  EXPECT_TRUE(set.test(2) && set.test(3) && !set.test(1) && !set.test(0));
  d = m->ElementTypeOf(9, 0, set, mask);  // selector 9 without a class counts as 0
  // The four classes and the entry 0, so nothing is ruled out.
  EXPECT_EQ(set.count(), 5u);
  EXPECT_TRUE(mask & KindBit(21));
  d = m->ElementTypeOf(18, 0, set, mask);
  EXPECT_EQ(d.Kind(), 18);
  // The set reaches 10 although this base has four classes, so for selector 18 it cannot be read
  // as classes of the model.
  EXPECT_TRUE(set.test(0) && set.test(10) && !set.test(11));
  EXPECT_EQ(mask, KindBit(18));
}

// Optional parts appear only when they are set: super, comment and secret are missing where the
// definition has none. A subclass writes its inherited attributes as well, in front of its own.
// The last, empty entry comes from the line end after the closing tag.
TEST_F(SchemaModelTest, TaggedTextIsExact) {
  TOID a = AddClass("A", {{"a1", 4}}, NullOid, "base class");
  AddClass("B", {{"b1", 11, 10, 0, "the name", true}}, a);
  auto m = Model();
  TStringsTextWriter plain;
  m->Class(1)->Attr(1)->WriteTagged(plain);
  EXPECT_EQ(plain.Lines(), (TStrings{"<Attr name=\"a1\">", "  <type>", "  </type>", "</Attr>", ""}));

  TStringsTextWriter full;
  m->Class(2)->WriteTagged(full);
  EXPECT_EQ(full.Lines(),
            (TStrings{"<d_class name=\"B\" super=\"A\">", "  <Attr name=\"a1\">", "    <type>", "    </type>",
                      "  </Attr>", "  <Attr name=\"b1\">", "    <comment>", "      the name", "    </comment>",
                      "    <secret/>", "    <type>", "    </type>", "  </Attr>", "</d_class>", ""}));
  TStringsTextWriter root;
  m->Class(1)->WriteTagged(root);
  EXPECT_EQ(root.Lines()[0], "<d_class name=\"A\">");
  EXPECT_EQ(root.Lines()[1], "  <comment>");
}

// One attribute for each form of storage. All are written before the first is read, so a write
// that runs into a neighbour shows up as a wrong value there, and the attribute named after guards
// the end of the record.
TEST_F(SchemaModelTest, FieldValuesRoundTripThroughTheRecord) {
  AddClass("V", {{"i16", 1},
                 {"u8", 2},
                 {"u16", 3},
                 {"i32", 4},
                 {"b", 5},
                 {"d", 7},
                 {"ch", 10},
                 {"s", 11, 10},
                 {"f", 24},
                 {"u32", 28},
                 {"i64", 33},
                 {"after", 4}});
  auto m = Model();
  TtqbClass* v = m->Class(1);
  std::vector<std::uint8_t> rec(v->RecordSize, 0);
  // out differs from in where the field holds less: a one-character field keeps "x" of "xyz". The
  // value 4000000000 comes back in 64 bits because it does not fit a signed 32-bit number.
  struct Case {
    std::int32_t position;
    Variant in, out;
  };
  const std::vector<Case> cases = {
      {1, std::int32_t{-1234}, std::int32_t{-1234}},
      {2, std::int32_t{200}, std::int32_t{200}},
      {3, std::int32_t{60000}, std::int32_t{60000}},
      {4, std::int32_t{-7}, std::int32_t{-7}},
      {5, true, true},
      {6, 2.5, 2.5},
      {7, "xyz", "x"},
      {8, "hello", "hello"},
      {9, 0.25, 0.25},
      {10, std::int64_t{4000000000}, std::int64_t{4000000000}},
      {11, std::int64_t{-5000000000}, std::int64_t{-5000000000}},
      {12, std::int32_t{99}, std::int32_t{99}},
  };
  for (const Case& c : cases) v->Attr(c.position)->WriteValue(rec, c.in);
  for (const Case& c : cases) EXPECT_EQ(v->Attr(c.position)->ReadValue(rec), c.out) << v->Attr(c.position)->Name;

  // A text longer than the field's maximum is cut to it; the next attribute keeps its value.
  v->Attr(8)->WriteValue(rec, std::string(20, 'q'));
  EXPECT_EQ(v->Attr(8)->ReadValue(rec), Variant(std::string(10, 'q')));
  // The field behind the text, which a longer write would have hit.
  EXPECT_EQ(v->Attr(9)->ReadValue(rec), Variant(0.25));
  // A damaged count byte reads no further than the field.
  rec[static_cast<std::size_t>(v->Attr(8)->Offset - 1)] = 200;
  EXPECT_EQ(v->Attr(8)->ReadValue(rec).AsString().size(), 10u);
  // A record shorter than the layout: fields outside it read empty and are never written.
  std::vector<std::uint8_t> shortRec(6, 0xAB);
  // The fourth attribute starts at 1 + 2 + 1 + 2 = 6 and needs bytes 6 to 9, so just its first
  // byte lies inside this record. Partly outside counts as outside: nothing is read from it, and
  // the write must leave even that byte alone.
  EXPECT_TRUE(v->Attr(4)->ReadValue(shortRec).IsEmpty());
  v->Attr(4)->WriteValue(shortRec, std::int32_t{0});
  EXPECT_EQ(shortRec, std::vector<std::uint8_t>(6, 0xAB));
}

// Class B has n from A at position 1 and then name, items and next at 2 to 4. The object knows its
// attributes only through the model of its base, so the test uses the one that db keeps and not a
// separate one.
TEST_F(SchemaModelTest, TypedUserObjectsReadTheirAttributesThroughTheModel) {
  TOID a = AddClass("A", {{"n", 4}});
  Owned<d_List> items = MakeOwned<d_List>(&db);
  items->Insert();
  AddClass("B", {{"name", 11, 10}, {"items", 19, 0, 7}, {"next", 21, a, 9}}, a);
  // The classes are stored before this call, because the model is built once and the same one is
  // handed out from then on.
  TtqbProject* m = db.GetProject();
  ASSERT_EQ(m, db.GetProject());  // built once
  std::vector<std::uint8_t> rec(m->Class(2)->RecordSize, 0);
  m->Class(2)->Attr(1)->WriteValue(rec, std::int32_t{42});
  m->Class(2)->Attr(2)->WriteValue(rec, "hello");
  // Offsets count from 1, hence the minus 1 for a byte index. A list attribute holds no elements
  // in the record, just the id of the list in four little-endian bytes.
  PutLE<std::uint32_t>(rec.data() + m->Class(2)->Attr(3)->Offset - 1, items->Oid());
  // The record is to refer to itself and has no id before it exists. So it is created with an
  // empty reference, then the new id goes into next and the record is written again.
  TOID id = db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, 2, static_cast<std::uint32_t>(rec.size()));
  PutLE<std::uint32_t>(rec.data() + m->Class(2)->Attr(4)->Offset - 1, id);
  ASSERT_TRUE(db.WriteRecord(nullptr, id, kinds::UserObject, 2, static_cast<std::uint32_t>(rec.size()), rec.data()));

  Owned<s_user_d_Object> u = MakeOwned<s_user_d_Object>(&db);
  // The type comes first: it fixes the record size and the attributes by which the loaded bytes
  // are read.
  u->SetType(kinds::UserObject, 2);
  EXPECT_EQ(u->RecordSize(), m->Class(2)->RecordSize);
  u->LoadById(id);
  EXPECT_EQ(u->AttrCount(), 4);
  EXPECT_EQ(u->GetAttrValue(1), Variant(std::int32_t{42}));
  EXPECT_EQ(u->GetAttrValue(2), Variant("hello"));
  // A position past the last attribute gives an empty value, not an error.
  EXPECT_TRUE(u->GetAttrValue(9).IsEmpty());
  // The type of the object follows the code of the attribute: d_Integer for 4, d_List for 19,
  // d_Ref for 21. The test never releases these pointers, and asking again gives the same object.
  auto* n = dynamic_cast<d_Integer*>(u->GetAttrObject(1));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Value, 42);
  EXPECT_EQ(u->GetAttrObject(1), n);  // kept
  auto* list = dynamic_cast<d_List*>(u->GetAttrObject(3));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Oid(), items->Oid());
  auto* next = dynamic_cast<d_Ref*>(u->GetAttrObject(4));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetTarget(), id);
  EXPECT_EQ(next->ObjClassIndex(), 1);  // the attribute's element class
  // Writing through the object cuts to the field and leaves the neighbours.
  u->SetAttrValue(2, std::string(30, 'z'));
  EXPECT_EQ(u->GetAttrValue(2).AsString(), std::string(10, 'z'));
  EXPECT_EQ(u->GetAttrValue(1), Variant(std::int32_t{42}));
  // Reloading rebuilds in-place values and keeps referenced objects bound.
  u->Load();
  // The z's were set in the object but not stored, so the reload brings back the text of the
  // record.
  EXPECT_EQ(u->GetAttrValue(2), Variant("hello"));
  EXPECT_EQ(dynamic_cast<d_List*>(u->GetAttrObject(3))->Oid(), items->Oid());
  // Asked for again after the reload, not taken from the earlier pointer.
  next = dynamic_cast<d_Ref*>(u->GetAttrObject(4));
  ASSERT_NE(next, nullptr);

  // The reference is declared for class A, which has just one attribute. Naming class 2 as the
  // type of the target makes the layout of B apply, in which the second attribute is the name.
  next->SetTargetType(kinds::UserObject, 2);
  Owned<s_user_d_Object> viaRef = s_user_d_Object::FromRef(*next);
  EXPECT_EQ(viaRef->GetAttrValue(2), Variant("hello"));
  Owned<d_Object> asUser = next->GetObjectAs(&s_user_d_Object::StaticClass());
  // Points into the object that asUser owns, so it is good only as long as asUser lives.
  auto* typed = dynamic_cast<s_user_d_Object*>(asUser.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->IsTyped());
  EXPECT_EQ(typed->GetAttrValue(1), Variant(std::int32_t{42}));
  EXPECT_FALSE(viaRef->AsSchemaObject());  // the plain base has no class for index 2
  // An index without a class is an error here, whereas the collection below takes the same index
  // and simply has no template.
  EXPECT_THROW(u->SetType(kinds::UserObject, 77), tqb_Error);

  // A typed collection keeps a template of its element class and admits its subclasses.
  Owned<d_List> collection = MakeOwned<d_List>(&db);
  collection->SetElementType(kinds::UserObject, 1);
  ASSERT_NE(collection->Template(), nullptr);
  EXPECT_EQ(collection->Template()->ObjClassIndex(), 1);
  // The template stands for class A alone, but B objects may go in too, as the admissible classes
  // show.
  EXPECT_EQ(collection->Template()->RecordSize(), m->Class(1)->RecordSize);
  EXPECT_TRUE(collection->AdmissibleClasses().test(2));
  collection->SetElementType(kinds::UserObject, 77);
  EXPECT_EQ(collection->Template(), nullptr);
  collection->SetElementType(kinds::ShortString, 0);
  EXPECT_EQ(collection->Template(), nullptr);
}

// A context finds attributes by name and then reads their values from the object set as its basis.
// The model keeps one context for each class and hands out the same pointer again, so what is set
// on it stays for the next user.
TEST_F(SchemaModelTest, AttributeContextsServeClassesAndPlainKinds) {
  AddClass("A", {{"n", 4}, {"s", 11, 8}});
  auto m = Model();
  TClassAttrProcessor* ctx = m->GetClassProcessor(kinds::UserObject, 1);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(m->GetClassProcessor(kinds::UserObject, 1), ctx);
  d_Object* n = ctx->FindName("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(ctx->GetVarType(n), integerET);
  EXPECT_EQ(ctx->GetCodeName(n), "n");
  // Attribute names of a class must match exactly, while the built-in name "value" of a plain kind
  // is found in any spelling of upper and lower case.
  EXPECT_EQ(ctx->FindName("N"), nullptr);

  TClassAttrProcessor* values = m->GetClassProcessor(kinds::ShortString, 0);
  d_Object* value = values->FindName("vAlUe");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(values->GetVarType(value), stringET);
  Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
  s->SetValue("abc");
  values->SetBasicObject(s.get());
  ValuePtr v = values->GetValue(value);
  ASSERT_TRUE(v != nullptr);
  EXPECT_EQ(v->ToString(), "abc");
  // s is declared after m and therefore destroyed before it, so the context that the model keeps
  // must let go of it first.
  values->SetBasicObject(nullptr);

  try {
    // Kind 7, a list, is refused by the constructor, and its number appears in the message.
    TClassAttrProcessor bad(&db, 0, kinds::List);
    FAIL() << "a list is no stored value";
  } catch (const ToqlError& e) {
    EXPECT_STREQ(e.what(), "TClassAttrProcessor: SD=7");
  }
}

// b names a, so a has to be stored and listed before the text of b is parsed. The model has three
// entries for two constants, with b at 2. The last check makes sure that building the model put
// the default context back.
TEST_F(SchemaModelTest, ConstantsAreEvaluatedUnderTheirOwnContext) {
  AddConst("a", "1");
  AddConst("b", "a + 1");
  auto m = Model();
  ASSERT_EQ(m->Constants().size(), 3u);
  ASSERT_TRUE(m->Constants()[2]->Value != nullptr);
  EXPECT_EQ(m->Constants()[2]->Value->ToString(), "2");
  EXPECT_EQ(TExpression::CurrentVarProcessor(), TExpression::DefaultVarProcessor());
}

// Structure classes are numbered after the stored ones: with one stored class they get 2 and 3. An
// equal field list gives back the index it already has. Their fields are given by kind, here 24,
// which becomes type code 4, and they have no bytes in a record.
TEST_F(SchemaModelTest, StructureClassesGetConsecutiveIndexesAndEqualOnesAreShared) {
  AddClass("A", {});
  auto m = Model();
  std::uint8_t s1 = m->RegisterStructClass({{"n", 24, 0}, {"m", 21, 0}});
  std::uint8_t s2 = m->RegisterStructClass({{"x", 25, 0}});
  EXPECT_EQ(s1, 2);
  EXPECT_EQ(s2, 3);
  EXPECT_EQ(m->RegisterStructClass({{"n", 24, 0}, {"m", 21, 0}}), s1);
  EXPECT_EQ(m->Class(s1)->Attr(1)->TypeCode, 4);
  EXPECT_EQ(m->Class(s1)->RecordSize, 0u);
  // The index is one byte wide. One stored class, two structures and these 252 fill 1 to 255, so
  // the next one has to fail. The differing names keep the field lists from being shared.
  for (int i = 0; i < 252; ++i) m->RegisterStructClass({{"k" + std::to_string(i), 24, 0}});
  EXPECT_THROW(m->RegisterStructClass({{"one too many", 24, 0}}), ToqlError);
}

// The order of steps follows from the ids: both classes are stored before the fields that refer to
// them, and members before owner, which names it as its inverse. The definitions hold ids, and the
// model turns them into class and attribute indexes.
TEST_F(SchemaModelTest, InverseAttributesAreResolvedAndAnswerReferences) {
  // A.owner refers to B; B.members lists the A's that refer to it.
  Owned<TTDF> a = MakeOwned<TTDF>(&db);
  a->Name()->SetValue("A");
  a->Insert();
  Owned<TTDF> b = MakeOwned<TTDF>(&db);
  b->Name()->SetValue("B");
  b->Insert();
  Owned<TFDF> members = Field({"members", 19, a->Oid(), 9});
  Owned<TFDF> owner = Field({"owner", 21, b->Oid(), 9});
  owner->InverseClass = b->Oid();
  owner->InverseField = members->Oid();
  owner->Update();
  a->Fields()->Append(owner.get());
  b->Fields()->Append(members.get());
  prj->Classes()->Append(a.get());
  prj->Classes()->Append(b.get());
  auto m = Model();
  TtqbAttr* o = m->Class(1)->Attr(1);
  EXPECT_EQ(o->InverseClass, 2);
  EXPECT_EQ(o->InverseAttr, 1);
  EXPECT_EQ(o->Element.ClassIndex(), 2);
  // The answer tells where in a record of B the member list is found: type code 19 at offset 1. A
  // position that B does not have gives an empty optional.
  std::optional<InverseAttribute> inv = m->InverseAttributeOf(db, 2, 1);
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(inv->typeCode, 19);
  EXPECT_EQ(inv->offset, 1);
  EXPECT_FALSE(m->InverseAttributeOf(db, 2, 5).has_value());
  // With no answer installed, references ask the base's model: moving a reference from one B to
  // another moves the owner between their member lists, once however often it is set.
  EXPECT_EQ(SchemaAccessFor(db), db.GetUserSchema());
  std::vector<Owned<d_List>> lists;
  std::vector<TOID> bs;
  for (int i = 0; i < 2; ++i) {
    lists.push_back(MakeOwned<d_List>(&db));
    lists.back()->Insert();
    std::uint8_t rec[4];
    // The whole record of a B is these four bytes, the id of its member list.
    PutLE<std::uint32_t>(rec, lists.back()->Oid());
    bs.push_back(db.CreateRecord(nullptr, NullOid, rec, kinds::UserObject, 2, 4));
  }
  // Stands in for the A object. The member list takes the id of the owner, so a stored object of
  // another kind serves as well.
  Owned<d_ChStr> holder = MakeOwned<d_ChStr>(&db);
  holder->Insert();
  Owned<d_Ref> ref = MakeOwned<d_Ref>(&db);
  // Owner and inverse are set before the first target, because SetTarget needs both to update the
  // member lists.
  ref->SetOwner(holder.get());
  ref->SetInverse(o->InverseClass, o->InverseAttr);
  // Loads the list anew from the base, so that the stored state is checked and not the object in
  // lists. Gives the number of elements and the position of the holder, counted from 1, with 0 for
  // absent.
  auto count = [&](int i) {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->SetOid(lists[static_cast<std::size_t>(i)]->Oid());
    l->Load();
    return std::pair{l->Count(), l->IndexOfOID(holder->Oid())};
  };
  ref->SetTarget(bs[0]);
  ref->SetTarget(bs[0]);
  EXPECT_EQ(count(0), (std::pair{1, 1}));
  ref->SetTarget(bs[1]);
  EXPECT_EQ(count(0), (std::pair{0, 0}));
  EXPECT_EQ(count(1), (std::pair{1, 1}));
}

// In the first round X is its own superclass, in the second X and Y name each other. Only Y is in
// the class list, so the cycle is met while following superclasses. Without a check that walk
// would not end.
TEST_F(SchemaModelTest, CyclicClassChainsAreReportedAsADamagedBase) {
  for (bool self : {true, false}) {
    Owned<TTDF> x = MakeOwned<TTDF>(&db);
    x->Name()->SetValue("X");
    x->Insert();
    Owned<TTDF> y = MakeOwned<TTDF>(&db);
    y->Name()->SetValue("Y");
    y->Superclass = x->Oid();
    y->Insert();
    // A cycle needs ids that already exist, so X is stored first and its superclass is filled in
    // afterwards.
    x->Superclass = self ? x->Oid() : y->Oid();
    x->Update();
    prj->Classes()->Append(y.get());
    try {
      Model();
      FAIL() << "a cyclic chain was walked";
    } catch (const TSchemaError& e) {
      EXPECT_NE(std::string(e.what()).find("Damaged base"), std::string::npos);
    }
    // Takes Y out of the project, so that the second round meets only its own pair.
    prj->Classes()->RemoveAllNodes();
  }
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// Damage must not keep the rest from loading. Five bytes reach as far as the four of the name's id
// and the type code, so those two are read and the type argument and the comment id come out as
// zero.
TEST_F(SchemaModelTest, DamagedRecordsLoadWhatTheyHoldAndOthersAreSkipped) {
  // A field record cut short: the fields it does not reach read as zero.
  Owned<TFDF> whole = Field({"cut", 7});
  std::vector<std::uint8_t> head(5);
  ASSERT_TRUE(db.ReadRecord(nullptr, whole->Oid(), schema_kind::FieldDef, 0, head.data(), 5));
  ASSERT_TRUE(db.WriteRecord(nullptr, whole->Oid(), schema_kind::FieldDef, 0, 5, head.data()));
  Owned<TFDF> cut = MakeOwned<TFDF>(&db);
  cut->SetOid(whole->Oid());
  cut->Load();
  EXPECT_EQ(cut->Name()->Value(), "cut");
  EXPECT_EQ(cut->TypeCode, 7);
  EXPECT_EQ(cut->TypeArg, 0u);
  EXPECT_EQ(cut->Comment()->Oid(), NullOid);

  // A class whose field list also holds a short string: the string is no attribute.
  TOID a = AddClass("A", {{"n", 4}});
  // AddClass hands back just the id, so the definition is loaded again to append to its field
  // list.
  Owned<TTDF> def = MakeOwned<TTDF>(&db);
  def->SetOid(a);
  def->Load();
  Owned<d_ChStr> stray = MakeOwned<d_ChStr>(&db);
  stray->SetValue("not a field");
  stray->Insert();
  def->Fields()->Append(stray.get());
  auto m = Model();
  ASSERT_GE(m->ClassCount(), 1);
  // One attribute and its 4 bytes: the stray string takes neither a position nor room in the
  // record.
  EXPECT_EQ(m->Class(1)->AttrCount(), 1);
  EXPECT_EQ(m->Class(1)->RecordSize, 4u);
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// Holder is class 1, B is 2 and C is 3, so when the attribute of Holder is read, its own class and
// the subclass are still to come in the list. Its class set can therefore be complete only if it
// is worked out after all classes are known.
TEST_F(SchemaModelTest, AnAttributeAdmitsSubclassesListedAfterItsOwnClass) {
  Owned<TTDF> b = MakeOwned<TTDF>(&db);
  b->Name()->SetValue("B");
  b->Insert();
  Owned<TTDF> c = MakeOwned<TTDF>(&db);
  c->Name()->SetValue("C");
  c->Superclass = b->Oid();
  c->Insert();
  AddClass("Holder", {{"r", 21, b->Oid(), 9}});
  prj->Classes()->Append(b.get());
  prj->Classes()->Append(c.get());
  auto m = Model();
  TtqbAttr* r = m->Class(1)->Attr(1);
  EXPECT_EQ(r->Element.ClassIndex(), 2);
  EXPECT_TRUE(r->Classes.test(2));
  EXPECT_TRUE(r->Classes.test(3));
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// Random seeded class trees against a plain loop: each class's attributes are its ancestors' fields
// root first, laid back to back with the widths of the code table; its subclass set is every class
// whose parent chain reaches it.
TEST_F(SchemaModelTest, RandomClassTreesMatchAPlainLayout) {
  // Widths of codes 0..33 as the code table gives them (11: maximum length + 1).
  const int widths[34] = {0, 2, 1, 2, 4, 1, 0, 8, 4, 4, 1, -1, 11, 4, 4, 4, 4,
                          4, 4, 4, 4, 4, 0, 0, 4, 8, 4, 4, 4,  4,  0, 0, 0, 8};
  // A fixed seed gives the same numbers in each run and on each platform, so a failing round can
  // be repeated.
  std::mt19937 rng(20261219);
  for (int round = 0; round < 4; ++round) {
    // The rounds share one base; the classes of the last round must not count as classes of this
    // one.
    prj->Classes()->RemoveAllNodes();
    const int n = 12;
    std::vector<int> parent(n, -1);
    std::vector<std::vector<std::pair<std::uint8_t, std::uint32_t>>> own(n);
    std::vector<TOID> defs;
    for (int c = 0; c < n; ++c) {
      // The parent is picked from the classes before it, so its definition is already stored and
      // no cycle can arise. The first class is a root, the others are roots in about one case out
      // of three.
      parent[c] = c > 0 && rng() % 3 != 0 ? static_cast<int>(rng() % c) : -1;
      std::vector<FieldSpec> fields;
      for (int f = static_cast<int>(rng() % 5); f > 0; --f) {
        // Goes up to 35, so that codes 34 and 35, which lie outside the table, are tried as well.
        std::uint8_t code = static_cast<std::uint8_t>(rng() % 36);
        if (code == 22 || code == 23 || (code >= 18 && code <= 21) || code == 27) code = 4;  // plain widths only
        std::uint32_t max = rng() % 40;
        fields.push_back({"f" + std::to_string(c) + "_" + std::to_string(f), code, max});
        // Keeps the code and length as stored, in the same order, for the plain layout to be
        // worked out below.
        own[c].emplace_back(code, max);
      }
      defs.push_back(AddClass("K" + std::to_string(c), fields, parent[c] >= 0 ? defs[parent[c]] : NullOid));
    }
    auto m = Model();
    ASSERT_EQ(m->ClassCount(), n);
    for (int c = 0; c < n; ++c) {
      std::vector<int> chain;
      // Walks from the class up to its root and inserts at the front, which leaves the root first,
      // the order in which the attributes are expected.
      for (int k = c; k >= 0; k = parent[k]) chain.insert(chain.begin(), k);
      std::vector<std::pair<std::uint8_t, std::uint32_t>> expected;
      for (int k : chain) expected.insert(expected.end(), own[k].begin(), own[k].end());
      TtqbClass* cls = m->Class(c + 1);
      // The loop below goes by the expected number of attributes, so a class with fewer must end
      // the test here.
      ASSERT_EQ(cls->AttrCount(), static_cast<std::int32_t>(expected.size())) << c;
      std::uint32_t offset = 1;
      for (std::size_t a = 0; a < expected.size(); ++a) {
        const auto [code, max] = expected[a];
        EXPECT_EQ(cls->Attr(static_cast<std::int32_t>(a + 1))->Offset, static_cast<std::int32_t>(offset))
            << c << "/" << a;
        // The -1 in the table marks code 11, whose width is the length plus its count byte: a
        // maximum of 39 takes 40 bytes. Codes from 34 up take none.
        offset += code < 34 ? (widths[code] < 0 ? max + 1 : static_cast<std::uint32_t>(widths[code])) : 0;
      }
      // offset ends one past the last byte and started at 1, hence the minus 1. A class without
      // attributes gives 0.
      EXPECT_EQ(cls->RecordSize, offset - 1) << c;
      ClassSet set = m->SubclassSet(static_cast<std::uint8_t>(c + 1));
      for (int d = 0; d < n; ++d) {
        bool reaches = false;
        // The walk starts at d itself, so a class reaches itself and is expected in its own set.
        for (int k = d; k >= 0 && !reaches; k = parent[k]) reaches = k == c;
        EXPECT_EQ(set.test(static_cast<std::size_t>(d + 1)), reaches) << c << " " << d;
      }
    }
  }
}

}  // namespace
}  // namespace tq::testing
