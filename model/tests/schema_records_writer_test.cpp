// The schema records that a fresh project base carries: the schema model built from them lays out
// every class exactly as the class table does, reads the stored fields of every class as the
// objects themselves hold them, and lets the SQL and OQL processors name the project's classes,
// attributes and roots.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <tq/base/coded_string.h>
#include <tq/lang/oql_processor.h>
#include <tq/lang/query_results.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/sql_processor.h>
#include <tq/model/schema_records_writer.h>

#include "project_fixture.h"

namespace tq::testing {
namespace {

// Model() builds the schema model from the records in the test's base, and the tests set it
// against the class table or against stored objects. Sql() and Oql() reduce a query's result to
// ids, so that an expected result is a plain list.
class SchemaRecordsTest : public ProjectTest {
 protected:
  std::unique_ptr<TtqbProject> Model() { return std::make_unique<TtqbProject>(db.get()); }

  template <class T>
  TOID AddNamed(d_List* list, const std::string& name) {
    Owned<T> o = MakeOwned<T>(db.get());
    o->SetNameText(name);
    // The object is inserted before it is appended, so it has its id when the list takes it. The
    // object itself goes away on return; the id is what the caller keeps.
    o->Insert();
    list->Append(o.get());
    return o->Oid();
  }

  std::vector<TOID> Sql(d_Object* start, const std::string& text) {
    TtqbSQLprocessor sql(db.get());
    std::vector<TOID> ids;
    // The result owns its objects just for this loop, so their ids are copied out. With a null
    // start, the FROM name is looked up among the roots of the base.
    for (const Owned<d_Object>& o : sql.Execute(start, text)) ids.push_back(o->Oid());
    return ids;
  }
  std::string SqlError(d_Object* start, const std::string& text) {
    try {
      Sql(start, text);
    } catch (const TSqlError& e) {
      return e.what();
    }
    // A query that succeeds gives an empty text, which matches no expected message, so a missing
    // error fails the comparison. Exceptions of other types pass through to the test.
    return "";
  }
  std::vector<TOID> Oql(const std::string& text, d_Object* self = nullptr) {
    Owned<d_Object> result = Own(self != nullptr ? db->ExecObjectOQL(self, text) : db->ExecOQL(text));
    auto* rows = dynamic_cast<v_d_Collection*>(result.get());
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one. Hence the null check before the loop.
    EXPECT_NE(rows, nullptr) << text;
    std::vector<TOID> ids;
    if (rows != nullptr)
      for (d_Object* o : rows->Items()) ids.push_back(o->Oid());
    return ids;
  }
};

TEST_F(SchemaRecordsTest, EveryClassIsLaidOutAsTheClassTable) {
  std::unique_ptr<TtqbProject> model = Model();
  ASSERT_EQ(model->ClassCount(), schema::LastCode);
  for (unsigned code = schema::FirstCode; code <= schema::LastCode; ++code) {
    const schema::ClassDef& def = schema::Classes[code];
    SCOPED_TRACE(std::string(def.name));
    TtqbClass* cls = model->Class(static_cast<std::int32_t>(code));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Name, def.name);
    EXPECT_EQ(model->FindClassIndex(std::string(def.name)), code) << "the class index is the class code";
    EXPECT_EQ(cls->SuperIndex, def.parent);
    EXPECT_EQ(cls->RecordSize, def.size);
    const schema::FlatClass& flat = schema::Flat[code];
    ASSERT_EQ(cls->AttrCount(), flat.count);
    // A flat class lists the inherited fields first and then its own. With 13 flat fields and 3 of
    // its own, the first 10 must be marked as inherited.
    const std::size_t inheritedCount = flat.count - def.fields.size();
    for (std::size_t i = 0; i < flat.count; ++i) {
      const schema::FieldDef& f = flat[i];
      // The model counts attributes from 1 and the table from 0, so field 0 is attribute 1.
      TtqbAttr* attr = cls->Attr(static_cast<std::int32_t>(i + 1));
      ASSERT_NE(attr, nullptr);
      SCOPED_TRACE(std::string(f.name));
      EXPECT_EQ(attr->Name, f.name);
      // Offsets are also one higher in the model: a field at byte 12 of the record has Offset 13.
      EXPECT_EQ(attr->Offset, f.offset + 1);
      EXPECT_EQ(attr->Width(), schema::WidthOf(f.kind));
      EXPECT_EQ(attr->Inherited, i < inheritedCount);
      if (f.part == schema::PartKind::Schema) {
        EXPECT_EQ(attr->TypeCode, 20);
        EXPECT_EQ(attr->ClassIndex, f.partCode) << "an embedded object of its own class";
      }
    }
  }
}

TEST_F(SchemaRecordsTest, TheNamedRootsAreVariablesOfTheirElements) {
  struct Case {
    const char* name;
    std::uint8_t code, kind, cls;
  };
  // Code 20 goes with a single object, whose class is on the variable itself; code 19 goes with a
  // list, whose kind and class are on its Element. A 0 for kind and class, as for TL, means that
  // the element is not narrowed down.
  const Case cases[] = {
      {"PrjH", 20, kinds::UserObject, schema::CodeOf("TProject")},
      {"CL", 19, kinds::UserObject, schema::CodeOf("TActiveDynObjectClass")},
      {"CNL", 19, kinds::UserObject, schema::CodeOf("TConstant")},
      {"FPL", 19, kinds::UserObject, schema::CodeOf("TFunction")},
      {"TL", 19, 0, 0},
      {"LL", 19, kinds::ShortString, 0},
      {"CCL", 19, kinds::UserObject, schema::CodeOf("TNamedObject")},
  };
  std::unique_ptr<TtqbProject> model = Model();
  // The model has one variable more than the named roots. A found name must have an index above 0,
  // so the entry at 0 is never a match.
  EXPECT_EQ(model->Variables().size(), std::size(cases) + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t index = model->FindVariableIndex(c.name);
    ASSERT_GT(index, 0);
    const TtqbVar& var = *model->Variables()[static_cast<std::size_t>(index)];
    EXPECT_EQ(var.TypeCode, c.code);
    EXPECT_TRUE(OidIsAssigned(var.RootId));
    // The variable must lead to the very record that the base has under this root name, not merely
    // to an assigned id.
    EXPECT_EQ(var.RootId, db->Roots().Find(c.name));
    if (c.code == 20) {
      EXPECT_EQ(var.ClassIndex, c.cls);
    } else {
      EXPECT_EQ(var.Element.Kind(), c.kind);
      EXPECT_EQ(var.Element.ClassIndex(), c.cls);
    }
  }
  // A subclass of a list's element class is an element too.
  const TtqbVar& cl = *model->Variables()[static_cast<std::size_t>(model->FindVariableIndex("CL"))];
  // Element names one class, while Classes has a bit for each class that may occur: TDevClass is
  // accepted in CL because it descends from the element class, and TVariable is not.
  EXPECT_TRUE(cl.Classes.test(schema::CodeOf("TDevClass")));
  EXPECT_FALSE(cl.Classes.test(schema::CodeOf("TVariable")));
}

// Stored objects of every class, filled with seeded random values, read through the model as the
// objects hold them.
TEST_F(SchemaRecordsTest, StoredFieldsReadThroughTheModelAsTheObjectsHoldThem) {
  using K = schema::FieldKind;
  std::unique_ptr<TtqbProject> model = Model();
  // The fixed seed makes a build draw the same values on each run, so a failure can be repeated.
  std::mt19937 rng(20261219);
  auto between = [&rng](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  // References need an existing target, and the root list CL is a record that the base already
  // has.
  const TOID target = db->Roots().Find("CL");
  int checked = 0;
  for (int round = 0; round < 3; ++round) {
    for (unsigned code = schema::FirstCode; code <= schema::LastCode; ++code) {
      const ClassInfo* info = SchemaClassOf(static_cast<std::uint8_t>(code));
      // Passes over classes that cannot be created and those with an empty record, as there is no
      // field to read in either.
      if (info == nullptr || info->create == nullptr || schema::RecordSizeOf(code) == 0) continue;
      SCOPED_TRACE(std::string(schema::Classes[code].name));
      Owned<d_Object> made = Own(info->New(db.get()));
      auto* object = dynamic_cast<TSchemaObject*>(made.get());
      ASSERT_NE(object, nullptr);
      const schema::FlatClass& flat = schema::Flat[code];
      // Runs parallel to the fields and remembers the texts of kind codes and string parts, which
      // are compared as text further down; numbers are asked of the object again.
      std::vector<std::string> texts(flat.count);
      for (int i = 0; i < flat.count; ++i) {
        const schema::FieldDef& f = flat[static_cast<std::size_t>(i)];
        switch (f.kind) {
          // The ranges cover the full width of each type, including negative values, so a wrong
          // sign or width in the model shows up.
          case K::I16: object->SetNumAt(i, between(-32768, 32767)); break;
          case K::U16: object->SetNumAt(i, between(0, 65535)); break;
          case K::I32: object->SetNumAt(i, between(INT32_MIN, INT32_MAX)); break;
          case K::Byte: object->SetNumAt(i, between(0, 255)); break;
          case K::Bool: object->SetNumAt(i, between(0, 1)); break;
          // Codes 33 to 126 are the printable ASCII characters without the blank.
          case K::Char: object->SetNumAt(i, between(33, 126)); break;
          // Dividing by 7 mostly gives fractions that a double cannot hold exactly. The later
          // comparison can still be exact, because the same 8 bytes are stored and read back.
          case K::Real: object->SetRealAt(i, static_cast<double>(between(-1000000, 1000000)) / 7.0); break;
          case K::KindCode:
            texts[static_cast<std::size_t>(i)] =
                std::string(static_cast<std::size_t>(between(0, 7)), 'A' + static_cast<char>(between(0, 25)));
            break;
          case K::Ref: object->RefAt(i)->SetTarget(target); break;
          case K::Part:
            // String parts alone get a value; lists and embedded objects stay as they were created
            // and are checked by id.
            if (f.part == schema::PartKind::String) {
              texts[static_cast<std::size_t>(i)] = "s" + std::to_string(between(0, 1 << 20));
              static_cast<d_String*>(object->PartAt(i))->SetValue(texts[static_cast<std::size_t>(i)]);
            }
            break;
          default: break;
        }
      }
      // Index 3 is the place of the kind code among the fields of TNamedObject, after three ids of
      // 4 bytes, and descendants keep it as inherited fields come first. Moving that field means
      // changing this index, or an empty or foreign text would be set.
      if (auto* named = dynamic_cast<TNamedObject*>(object)) named->SetKindCode(texts[3]);
      // Comes after all values are set, since the record is read back without another Update.
      object->Insert();

      TtqbClass* cls = model->Class(static_cast<std::int32_t>(code));
      ASSERT_NE(cls, nullptr);
      // The buffer takes its size from the model, so the read also depends on the model's record
      // size being right.
      std::vector<std::uint8_t> record(cls->RecordSize);
      ASSERT_TRUE(db->ReadRecord(nullptr, object->Oid(), kinds::UserObject, static_cast<std::uint8_t>(code),
                                 record.data(), static_cast<std::uint32_t>(record.size())));
      for (int i = 0; i < flat.count; ++i) {
        const schema::FieldDef& f = flat[static_cast<std::size_t>(i)];
        SCOPED_TRACE(std::string(f.name));
        // The model sees just the bytes and its own description of the attribute, here numbered
        // from 1. What it makes of them is set against the object.
        const Variant v = cls->Attr(i + 1)->ReadValue(record);
        switch (f.kind) {
          case K::I16:
          case K::U16:
          case K::I32:
          case K::Byte: EXPECT_EQ(v.AsInt64(), object->NumAt(i)); break;
          case K::Bool: EXPECT_EQ(v.AsBool(), object->NumAt(i) != 0); break;
          case K::Char: EXPECT_EQ(v.AsString(), std::string(1, static_cast<char>(object->NumAt(i)))); break;
          case K::Real: EXPECT_EQ(v.AsDouble(), object->RealAt(i)); break;
          case K::KindCode:
            // Kind codes are coded with the base keyword in every base, while code 11 decodes
            // only in a base with coded strings: elsewhere it gives the coded letters as stored.
            EXPECT_EQ(v.AsString(), db->HasCodedStrings()
                                        ? texts[static_cast<std::size_t>(i)]
                                        : CodePrintableString(texts[static_cast<std::size_t>(i)], db->GetKeyWord()));
            break;
          case K::Ref:
          case K::PlainId:
          // Plain ids and left sides were not set above, so this compares them as the object left
          // them; a reference must give the id of its target.
          case K::LeftSide: EXPECT_EQ(static_cast<TOID>(v.AsInt64()), object->StoredIdAt(i)); break;
          case K::Part:
            if (f.part == schema::PartKind::String) {
              // A string part is read as its text, although the record has just an id at this
              // place.
              EXPECT_EQ(v.AsString(), texts[static_cast<std::size_t>(i)]);
            } else if (f.part == schema::PartKind::List || f.part == schema::PartKind::SharedList ||
                       f.part == schema::PartKind::Schema) {
              // Lists and embedded objects are read as their bare id, which must be assigned
              // because Insert stores the parts too.
              EXPECT_EQ(static_cast<TOID>(v.AsInt64()), object->StoredIdAt(i));
              EXPECT_TRUE(OidIsAssigned(object->StoredIdAt(i)));
            }
            break;
          default: break;
        }
        // Counts the fields visited, including kinds that the switch above lets through without a
        // comparison.
        ++checked;
      }
    }
  }
  // Guards against a loop that skips nearly everything and so passes without having tested much.
  EXPECT_GT(checked, 1000);
}

TEST_F(SchemaRecordsTest, SqlSelectsVariablesFromTheListsOfAStartClass) {
  Owned<TActiveDynObjectClass> k = NewClass("K");
  const TOID p = AddNamed<TParameter>(k->PL(), "p");
  const TOID q = AddNamed<TParameter>(k->PL(), "q");
  // Has the same name "p" as the parameter but stands in another list, so a query that ignored its
  // FROM list would return the wrong id or both.
  const TOID i = AddNamed<TInput>(k->IL(), "p");
  const TOID s = AddNamed<TState>(k->SL(), "s");
  const TOID c = AddNamed<TConstant>(k->CL(), "k");
  // Puts the class itself in the root list, which the queries without a start object search.
  db->CL()->Append(k.get());
  struct Case {
    d_Object* start;
    std::string text;
    std::vector<TOID> all;  // every match
  };
  // CL means two things: with k as the start it is the list of constants of that class, without a
  // start the root list of classes. TVariable also selects its subclasses, while TInput finds
  // nothing among the parameters.
  const Case cases[] = {
      {k.get(), "select TVariable from PL where Name='p';", {p}},
      {k.get(), "select TVariable from PL;", {p, q}},
      {k.get(), "select TParameter from PL where Name='q';", {q}},
      {k.get(), "select TInput from PL;", {}},
      {k.get(), "select TVariable from IL where Name='p';", {i}},
      {k.get(), "select TVariable from SL where Name='s';", {s}},
      {k.get(), "select TVariable from CL where Name='k';", {c}},
      {k.get(), "select TVariable from OL where Name='p';", {}},
      {nullptr, "select TActiveDynObjectClass from CL where Name='K';", {k->Oid()}},
      {nullptr, "select TActiveDynObjectClass from CL where Name='Absent';", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(Sql(t.start, t.text), t.all);
    // The query of external references stops at the first match.
    std::vector<TOID> first = SqlExternalQuery::Instance().Execute(*db, t.start, t.text);
    // With p and q both matching, this query must give just p, the first in list order; no match
    // gives an empty list and not an error.
    EXPECT_EQ(first, t.all.empty() ? std::vector<TOID>{} : std::vector<TOID>{t.all.front()});
  }
  EXPECT_EQ(SqlError(k.get(), "select TNoSuchClass from PL;"), "Invalid selecting class");
  EXPECT_EQ(SqlError(k.get(), "select TVariable from Name;"), "Invalid FROM item") << "a text is no collection";
  EXPECT_EQ(SqlError(nullptr, "select TVariable from NoRoot;"), "Invalid FROM item");
}

TEST_F(SchemaRecordsTest, OqlFindsProjectElementsByNameInTheRootLists) {
  const TOID model = AddNamed<TActiveDynObjectClass>(db->CL(), "Model");
  AddNamed<TActiveDynObjectClass>(db->CL(), "Other");
  const TOID g = AddNamed<TConstant>(db->CNL(), "g");
  const TOID f = AddNamed<TFunction>(db->FPL(), "f");
  struct Case {
    std::string text;
    std::size_t rows;
  };
  // Each name is looked up in its own list and then as one that is absent there. "Model" exists in
  // CL but must not be found in CNL, so the rows depend on the list and not on the name alone.
  const Case names[] = {
      {"select c.Name from CL.c where c.Name=\"Model\";", 1},
      {"select c.Name from CL.c where c.Name=\"Absent\";", 0},
      {"select cn.Name from CNL.cn where cn.Name=\"g\";", 1},
      {"select cn.Name from CNL.cn where cn.Name=\"Model\";", 0},
      {"select f.Name from FPL.f where f.Name=\"f\";", 1},
      {"select f.Name from FPL.f where f.Name=\"g\";", 0},
  };
  for (const Case& t : names) EXPECT_EQ(Oql(t.text).size(), t.rows) << t.text;
  // Selecting the element itself gives its id, so these show which object was found and not just
  // how many. The last query uses the "x in FPL" form without a filter.
  EXPECT_EQ(Oql("select c from CL.c where c.Name=\"Model\";"), std::vector<TOID>{model});
  EXPECT_EQ(Oql("select cn from CNL.cn where cn.Name=\"g\";"), std::vector<TOID>{g});
  EXPECT_EQ(Oql("select x from x in FPL;"), std::vector<TOID>{f});
}

TEST_F(SchemaRecordsTest, OqlRangesOverTheListsOfAnObject) {
  Owned<TActiveDynObjectClass> k = NewClass("K");
  const TOID init = AddState(*k, "Init");
  // A second state, like the second parameter below, gives the name filter something to drop; with
  // one element each, a query without a filter would pass as well.
  AddState(*k, "Run");
  const TOID p = AddNamed<TParameter>(k->PL(), "p");
  AddNamed<TParameter>(k->PL(), "q");
  // Writes the class back after its lists have been filled and before it is queried.
  k->Update();
  Owned<TBehavChart> chart = ChartOf(k->Oid());
  // List names are resolved on the object passed as self: NL belongs to the chart and PL to the
  // class, so each query gets a different object.
  EXPECT_EQ(Oql("select distinct N from N in NL where N.Name=\"Init\"", chart.get()), std::vector<TOID>{init});
  EXPECT_EQ(Oql("select v from v in PL where v.Name=\"p\";", k.get()), std::vector<TOID>{p});
  // A path through the embedded chart of the class.
  EXPECT_EQ(Oql("select n from n in Chart.NL where n.Name=\"Run\";", k.get()).size(), 1u);
}

}  // namespace
}  // namespace tq::testing
