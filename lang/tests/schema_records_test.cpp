// Schema records: layouts, retired type codes, deletion with parts, lookups by name, duplication,
// the system-object factory and the name context over constants.
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/lang/exp_processor.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// Reads a whole record as stored, bypassing the schema classes, so a test can check the byte
// layout itself. The buffer gets its size from the record; a failed read is reported by
// EXPECT_TRUE, and the caller still gets the buffer.
std::vector<std::uint8_t> Raw(d_Database& db, TOID id, std::uint8_t kind) {
  std::vector<std::uint8_t> b(db.GetRecordLength(id));
  EXPECT_TRUE(db.ReadRecord(nullptr, id, kind, 0, b.data(), static_cast<std::uint32_t>(b.size())));
  return b;
}

// Stored integers are little-endian. There is no bounds check here, so callers assert the record's
// size before using it.
TOID U32At(const std::vector<std::uint8_t>& b, std::size_t at) { return GetLE<std::uint32_t>(b.data() + at); }

using SchemaRecordsTest = SchemaTest;

TEST_F(SchemaRecordsTest, FieldAndVariableRecordsLieAtTheirOffsets) {
  // The values differ from each other so that two fields swapped in the record would show up in
  // the byte checks below.
  Owned<TFDF> f = Field({"len", 11, 0x00070010, 3, "c", true});
  f->InverseClass = 0x00010002;
  f->InverseField = 0x00010003;
  // The two inverse ids are set after the fixture made the field, so they reach the record only
  // through this Update.
  f->Update();
  std::vector<std::uint8_t> b = Raw(db, f->Oid(), schema_kind::FieldDef);
  // 23 is the sum of the parts: 4 name id, 1 type code, 4 type argument, 4 comment id, 1 flag
  // byte, 1 selector, and two inverse ids of 4 each. It is an ASSERT because the checks below
  // index up to byte 22.
  ASSERT_EQ(b.size(), 23u);
  // Name and comment are records of their own; the definition holds their ids, not their text.
  EXPECT_EQ(U32At(b, 0), f->Name()->Oid());
  EXPECT_EQ(b[4], 11);
  EXPECT_EQ(U32At(b, 5), 0x00070010u);
  EXPECT_EQ(U32At(b, 9), f->Comment()->Oid());
  EXPECT_EQ(b[13], 1);
  EXPECT_EQ(b[14], 3);
  EXPECT_EQ(U32At(b, 15), 0x00010002u);
  EXPECT_EQ(U32At(b, 19), 0x00010003u);

  Owned<TVDF> v = MakeOwned<TVDF>(&db);
  v->Name()->SetValue("CL");
  v->TypeCode = 19;
  v->TypeArg = 0x00010009;
  v->Listing = 1;
  v->Selector = 9;
  v->Insert();
  b = Raw(db, v->Oid(), schema_kind::VarDef);
  // 4 + 1 + 4 + 1 + 4 + 4 + 1 = 19. Unlike in a field record, where it sits at 14, the selector is
  // the last byte here.
  ASSERT_EQ(b.size(), 19u);
  EXPECT_EQ(U32At(b, 0), v->Name()->Oid());
  EXPECT_EQ(b[4], 19);
  EXPECT_EQ(U32At(b, 5), 0x00010009u);
  EXPECT_EQ(b[9], 1);
  EXPECT_EQ(U32At(b, 10), v->Text10()->Oid());
  EXPECT_EQ(U32At(b, 14), v->Comment()->Oid());
  EXPECT_EQ(b[18], 9);

  // A fresh object is loaded by id, so the values compared come from the record and not from what
  // v still holds in memory.
  Owned<TVDF> back = MakeOwned<TVDF>(&db);
  back->SetOid(v->Oid());
  back->Load();
  EXPECT_EQ(back->Name()->Value(), "CL");
  EXPECT_EQ(back->TypeArg, 0x00010009u);
  EXPECT_EQ(back->Selector, 9);
}

TEST_F(SchemaRecordsTest, RetiredTypeCodesLoadAsTheirSuccessorsAndAreWrittenBack) {
  // Codes 22 and 23 must turn into 7 and 2 on loading; 7 and 11 are current codes and must pass
  // through unchanged.
  struct Case {
    std::uint8_t stored, loaded;
  };
  for (Case c : {Case{22, 7}, Case{23, 2}, Case{7, 7}, Case{11, 11}}) {
    Owned<TFDF> f = Field({"a", c.stored});
    Owned<TFDF> g = MakeOwned<TFDF>(&db);
    g->SetOid(f->Oid());
    g->Load();
    EXPECT_EQ(g->TypeCode, c.loaded) << int(c.stored);
    g->Update();
    // f and g stand for the same record. After g's Update, byte 4 holds the new code, so the old
    // one is gone from the base and not merely translated in memory.
    EXPECT_EQ(Raw(db, f->Oid(), schema_kind::FieldDef)[4], c.loaded) << int(c.stored);
  }
}

TEST_F(SchemaRecordsTest, DeletingAClassRemovesEveryPartItOwns) {
  // Counted before the name list is made, so the list and its strings are among the records that
  // must disappear.
  const std::size_t before = RecordCount();
  TOID types = NameList({"D_CHSTR", "Other"});
  Owned<TTDF> t = MakeOwned<TTDF>(&db);
  t->Name()->SetValue("C");
  t->Comment()->SetValue("class comment");
  t->Insert();
  t->Fields()->Append(Field({"a", 4, 0, 0, "first"}).get());
  // Type code 19 takes a list of type names as its argument. The field owns that list, so deleting
  // the class has to reach it through the field.
  t->Fields()->Append(Field({"refs", 19, types, 0, "second"}).get());
  t->Fields()->Append(Field({"one", 21, 0, 0}).get());  // selector 0 without a list
  ASSERT_GT(RecordCount(), before);

  // Deleting through a newly loaded object shows that the parts are found from the stored record,
  // not from objects t has in memory.
  Owned<TTDF> loaded = MakeOwned<TTDF>(&db);
  loaded->SetOid(t->Oid());
  loaded->Load();
  loaded->Delete();
  EXPECT_EQ(RecordCount(), before);
  // Kind 0 means that no record exists under this id any more.
  EXPECT_EQ(db.GetKind(types), 0);
}

TEST_F(SchemaRecordsTest, FindTypeDefByNameCountsPositions) {
  AddClass("A", {});
  AddClass("B", {});
  TOID c = AddClass("C" + std::string(40, 'x'), {});
  // A hit gives the 1-based position, a miss the number of classes passed. With three classes,
  // "absent" and the third class both give 3, so only the id tells them apart. "b" misses because
  // case counts.
  struct Case {
    std::string name;
    TOID id;
    std::uint16_t position;
  };
  for (const Case& k : {Case{"C" + std::string(40, 'x'), c, 3}, Case{"absent", NullOid, 3}, Case{"b", NullOid, 3},
                        // Only the first 32 characters count.
                        Case{"C" + std::string(31, 'x') + "different", c, 3}, Case{"A", NullOid, 1}}) {
    // Both outputs start with junk values, so a lookup that left one unset on a miss would fail.
    std::uint16_t position = 99;
    TOID id = 1;
    FindTypeDefByName(&db, prj.get(), k.name, position, id);
    // The id of "A" was not kept above, so this row checks just that some id came back; its
    // NullOid is not compared.
    if (k.name == "A") {
      EXPECT_TRUE(OidIsAssigned(id));
    } else {
      EXPECT_EQ(id, k.id) << k.name;
    }
    EXPECT_EQ(position, k.position) << k.name;
  }
}

TEST_F(SchemaRecordsTest, FindVarDefByNameSkipsOtherKinds) {
  // A class definition whose name field says "V", listed before the variable.
  Owned<TTDF> decoy = MakeOwned<TTDF>(&db);
  decoy->Name()->SetValue("V");
  decoy->Insert();
  prj->Variables()->Append(decoy.get());
  Owned<TVDF> v = MakeOwned<TVDF>(&db);
  v->Name()->SetValue("V");
  v->Insert();
  prj->Variables()->Append(v.get());
  TOID id = NullOid;
  FindVarDefByName(&db, prj.get(), "V", id);
  EXPECT_EQ(id, v->Oid());
  // id still holds the variable found before, so a miss has to reset it to NullOid.
  FindVarDefByName(&db, prj.get(), "W", id);
  EXPECT_EQ(id, NullOid);
}

TEST_F(SchemaRecordsTest, DuplicatesAreIndependentCopies) {
  TOID types = NameList({"STRING", "DATE"});
  Owned<TTDF> t = MakeOwned<TTDF>(&db);
  t->Name()->SetValue("C");
  t->Flag = 5;
  t->Insert();
  t->Fields()->Append(Field({"a", 4}).get());
  t->Fields()->Append(Field({"l", 19, types, 0}).get());

  // Duplicate returns a base pointer that the caller must own, hence the cast and Own.
  Owned<TTDF> copy = Own(static_cast<TTDF*>(t->Duplicate()));
  ASSERT_NE(copy->Oid(), t->Oid());
  EXPECT_EQ(copy->Name()->Value(), "C");
  EXPECT_NE(copy->Name()->Oid(), t->Name()->Oid());
  EXPECT_EQ(copy->Flag, 5);
  ASSERT_EQ(copy->Fields()->Count(), 2);
  ASSERT_EQ(t->Fields()->Count(), 2);
  // List positions start at 1. Differing ids at each position mean the fields were copied as
  // records, not shared.
  for (std::int32_t p = 1; p <= 2; ++p) EXPECT_NE(copy->Fields()->GetOIDAt(p), t->Fields()->GetOIDAt(p));

  // The copied list field got its own element-type list with copies of the names.
  Owned<TFDF> f = MakeOwned<TFDF>(&db);
  f->SetOid(copy->Fields()->GetOIDAt(2));
  f->Load();
  ASSERT_NE(f->TypeArg, types);
  Owned<d_List> l = MakeOwned<d_List>(&db);
  l->SetOid(f->TypeArg);
  l->Load();
  ASSERT_EQ(l->Count(), 2);
  Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
  s->SetOid(l->GetOIDAt(2));
  s->Load();
  EXPECT_EQ(s->Value(), "DATE");

  // Deleting the copy leaves the source whole.
  copy->Delete();
  Owned<TTDF> source = MakeOwned<TTDF>(&db);
  source->SetOid(t->Oid());
  source->Load();
  EXPECT_EQ(source->Fields()->Count(), 2);
  // Had the copied field shared this list, deleting the copy would have taken the list away from
  // the source as well.
  EXPECT_EQ(db.GetKind(types), kinds::List);

  // A constant's copy keeps its type, so its value keeps its expression type.
  Owned<TCDF> c = MakeOwned<TCDF>(&db);
  c->Name()->SetValue("k");
  c->TypeCode = 7;
  c->Expression = 0x00050001;
  c->Insert();
  Owned<TCDF> cc = Own(static_cast<TCDF*>(c->Duplicate()));
  EXPECT_EQ(cc->TypeCode, 7);
  EXPECT_EQ(cc->Expression, 0x00050001u);
}

TEST_F(SchemaRecordsTest, SystemObjectsAreBuiltByKind) {
  Owned<TFDF> f = Field({"a"});
  Owned<TTDF> t = MakeOwned<TTDF>(&db);
  t->Insert();
  Owned<TVDF> v = MakeOwned<TVDF>(&db);
  v->Insert();
  Owned<TCDF> c = MakeOwned<TCDF>(&db);
  c->Insert();
  struct Case {
    TOID id;
    const ClassInfo* cls;
  };
  // The last two rows, a name string and the project, are not kinds the factory builds, so it
  // returns null for them.
  for (Case k : {Case{t->Oid(), &TTDF::StaticClass()}, Case{f->Oid(), &TFDF::StaticClass()},
                 Case{v->Oid(), &TVDF::StaticClass()}, Case{c->Oid(), &TCDF::StaticClass()},
                 Case{f->Name()->Oid(), nullptr}, Case{prj->Oid(), nullptr}}) {
    Owned<d_Object> o = Own(CreateSystemObject(&db, k.id));
    EXPECT_EQ(o ? o->Class() : nullptr, k.cls);
  }
  // The plain base asks the factory for kinds 10 to 14; the system base also falls back to it.
  d_Database& plain = db;
  // The qualified call switches off virtual dispatch; without it the override in db would run and
  // the plain base would go untested.
  Owned<d_Object> viaBase = Own(plain.d_Database::LoadObject(t->Oid()));
  EXPECT_TRUE(viaBase && viaBase->Class() == &TTDF::StaticClass());
  Owned<d_Object> viaSystem = Own(db.LoadObject(c->Oid()));
  EXPECT_TRUE(viaSystem && viaSystem->Class() == &TCDF::StaticClass());
}

// The system base makes a user object itself (the plain base makes none): the same object the
// factory makes, and every other record still goes the way it did.
TEST_F(SchemaRecordsTest, TheSystemBaseLoadsUserObjectsAsTheFactoryMakesThem) {
  // The records are written directly. The second is deleted again, giving an id that was once
  // valid but now has nothing behind it.
  const TOID user = db.CreateRecord(nullptr, NullOid, "xxxxxxxx", kinds::UserObject, 1, 8);
  const TOID gone = db.CreateRecord(nullptr, NullOid, "xxxxxxxx", kinds::UserObject, 1, 8);
  ASSERT_TRUE(OidIsAssigned(user) && OidIsAssigned(gone));
  ASSERT_TRUE(db.DeleteRecord(nullptr, gone, kinds::UserObject, 1));
  Owned<TTDF> t = MakeOwned<TTDF>(&db);
  t->Insert();
  Owned<d_ChStr> text = MakeOwned<d_ChStr>(&db);
  text->SetValue("x");
  text->Insert();
  struct Case {
    const char* what;
    TOID id;
    const ClassInfo* cls;
  };
  for (const Case& k :
       {Case{"a user object", user, &d_Object::StaticClass()}, Case{"a schema record", t->Oid(), &TTDF::StaticClass()},
        Case{"a value", text->Oid(), &d_ChStr::StaticClass()}, Case{"no object", NullOid, nullptr},
        Case{"a deleted record", gone, nullptr}}) {
    SCOPED_TRACE(k.what);
    Owned<d_Object> o = Own(db.LoadObject(k.id));
    // A null id and a deleted record must both give a null object rather than an empty one.
    EXPECT_EQ(o ? o->Class() : nullptr, k.cls);
    if (o) {
      EXPECT_EQ(o->Oid(), k.id);
    }
  }
  Owned<d_Object> made = Own(CreateSystemObject(&db, user));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Class(), &d_Object::StaticClass());
}

TEST_F(SchemaRecordsTest, ConstantsResolveEachOtherByNameTheLaterWinning) {
  // "b" needs the value of "a": 1 + 1 gives 2. "d" is defined twice, and the later 8 must hide the
  // 7.
  AddConst("a", "1");
  AddConst("b", "a + 1");
  AddConst("d", "7");
  AddConst("d", "8");
  AddConst("self", "self + 1");
  TtqbeVarProc context(prj.get());
  struct Case {
    std::string name;
    std::string value;
  };
  for (const Case& k : {Case{"b", "2"}, Case{"d", "8"}, Case{"a", "1"}}) {
    d_Object* found = context.FindName(k.name);
    ASSERT_NE(found, nullptr) << k.name;
    EXPECT_EQ(context.GetCodeName(found), k.name);
    EXPECT_EQ(context.GetVarType(found), integerET);
    ValuePtr v = context.GetValue(found);
    ASSERT_TRUE(v != nullptr) << k.name;
    EXPECT_EQ(v->ToString(), k.value) << k.name;
  }
  // Lookup is case-sensitive: "d" exists, "D" does not.
  EXPECT_EQ(context.FindName("D"), nullptr);
  EXPECT_EQ(context.GetCodeName(nullptr), "?");
  EXPECT_EQ(context.FindFunction("sin"), nullptr);
  // A constant that uses itself has no value instead of recursing without end.
  d_Object* self = context.FindName("self");
  ASSERT_NE(self, nullptr);
  ValuePtr v = context.GetValue(self);
  // Either a null pointer or an empty value is accepted as having no value.
  EXPECT_TRUE(v == nullptr || v->IsEmpty());
}

}  // namespace
}  // namespace tq::testing
