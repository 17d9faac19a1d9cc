// Damaged records: short, of the wrong class, naming missing or in-memory objects, owning
// themselves; and nesting deeper than the stated limit. Each gives a database error; none crashes
// or leaks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <tq/base/record_codec.h>
#include <tq/model/element_ids.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

class DamageTest : public SchemaTest {
 protected:
  // Rewrites the 32-bit field at offset of the stored record id.
  void Patch(TOID id, std::size_t offset, TOID value) {
    Bytes rec = Record(id);
    PutLE<std::uint32_t>(rec.data() + offset, value);
    ASSERT_TRUE(db->WriteRecord(nullptr, id, kinds::UserObject, 0, static_cast<std::uint32_t>(rec.size()), rec.data()));
  }
  TOID Raw(std::uint8_t cls, const Bytes& rec) {
    return db->CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, cls,
                            static_cast<std::uint32_t>(rec.size()));
  }
  void ExpectSchemaError(const std::function<void()>& f) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), tqberr::SchemaRecord) << e.what();
    }
  }
  TOID NewClass() {
    Owned<TActiveDynObjectClass> c = Make<TActiveDynObjectClass>(db.get());
    c->Insert();
    return c->Oid();
  }
};

TEST_F(DamageTest, BrokenRecordsGiveADatabaseError) {
  struct Case {
    const char* what;
    std::function<TOID()> make;
  };
  const Case cases[] = {
      {"short", [&] { return Raw(TActiveDynObjectClass::kCode, Bytes(50, 0)); }},
      {"empty record of a class with fields", [&] { return Raw(TVariable::kCode, Bytes{}); }},
      {"name part missing",
       [&] {
         TOID c = NewClass();
         Patch(c, 0, 4000);
         return c;
       }},
      {"comment part of another kind",
       [&] {
         TOID c = NewClass();
         Patch(c, 20, Text("no memo"));
         return c;
       }},
      {"chart part of another class",
       [&] {
         TOID c = NewClass();
         Patch(c, 61, NewClass());
         return c;
       }},
      {"chart part is the class itself",
       [&] {
         TOID c = NewClass();
         Patch(c, 61, c);
         return c;
       }},
      {"two lists share one record",
       [&] {
         TOID c = NewClass();
         Patch(c, 33, IdIn(Record(c), 29));
         return c;
       }},
      {"reference to an in-memory object",
       [&] {
         TOID c = NewClass();
         Patch(c, 8, 0x00030000u);
         return c;
       }},
      {"owned id of an in-memory object",
       [&] {
         TOID c = NewClass();
         Patch(c, 85, 0x00010000u);
         return c;
       }},
      {"expression id of an in-memory object",
       [&] {
         Owned<TAParameter> a = Make<TAParameter>(db.get());
         a->Insert();
         Patch(a->Oid(), 4, 0x7FFF0000u);
         return a->Oid();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TOID id = c.make();
    ExpectSchemaError([&] { Own(db->LoadObject(id)); });
    // Deleting by id loads the object first, so it refuses too and deletes nothing.
    const std::size_t count = RecordCount();
    ExpectSchemaError([&] { db->DeleteObjectById(id); });
    EXPECT_EQ(RecordCount(), count);
  }
  // A list part that names no list: the list's own check refuses it (its chain error).
  for (TOID wrong : {TOID{4000}, Text("no list")}) {
    const TOID c = NewClass();
    Patch(c, 45, wrong);
    EXPECT_THROW(Own(db->LoadObject(c)), tqb_Error);
  }
  // A class index outside the schema is no schema object.
  const TOID stray = Raw(60, Bytes(8, 0));
  EXPECT_EQ(db->LoadObject(stray), nullptr);
  EXPECT_NO_THROW(db->DeleteObjectById(stray));
  EXPECT_TRUE(Exists(stray));
}

TEST_F(DamageTest, AnObjectThatOwnsItselfStopsDeleteAndCopy) {
  // A class whose input list holds the class itself.
  Owned<TActiveDynObjectClass> c = Make<TActiveDynObjectClass>(db.get());
  c->Insert();
  c->IL()->Append(c.get());
  c->Update();
  const TOID id = c->Oid();
  Owned<TActiveDynObjectClass> copy = Make<TActiveDynObjectClass>(db.get());
  ExpectSchemaError([&] { c->CopyTo(copy.get()); });
  c.reset();
  copy.reset();
  ExpectSchemaError([&] { db->DeleteObjectById(id); });

  // A loop whose loop variable is the loop itself.
  Owned<TLoopStm> loop = Make<TLoopStm>(db.get());
  loop->Insert();
  loop->SetLoopVarOid(loop->Oid());
  loop->Update();
  const TOID loopId = loop->Oid();
  loop.reset();
  ExpectSchemaError([&] { db->DeleteObjectById(loopId); });
  ExpectSchemaError([&] { Own(db->DuplicateObject(loopId)); });
}

// Statements nested deeper than the limit are refused with a message, without running out of
// stack; up to the limit they are deleted whole.
TEST_F(DamageTest, NestingPastTheLimitIsRefused) {
  auto chain = [&](int depth) {
    TOID inner = NullOid;
    for (int i = 0; i < depth; ++i) {
      Owned<TLoopStm> loop = Make<TLoopStm>(db.get());
      if (OidIsAssigned(inner)) {
        Owned<d_Object> in = Own(db->LoadObject(inner));
        loop->Body()->Append(in.get());
      }
      loop->Insert();
      inner = loop->Oid();
    }
    return inner;
  };
  const std::size_t before = RecordCount();
  const TOID ok = chain(MaxSchemaNesting - 1);
  db->DeleteObjectById(ok);
  EXPECT_EQ(RecordCount(), before);

  const TOID deep = chain(MaxSchemaNesting + 50);
  try {
    db->DeleteObjectById(deep);
    ADD_FAILURE() << "no error";
  } catch (const tqb_Error& e) {
    EXPECT_NE(std::string(e.what()).find("nested deeper than"), std::string::npos) << e.what();
  }
}

TEST_F(DamageTest, AListHeaderClaimingTooManyElementsIsRefused) {
  Owned<d_List> list = MakeOwned<d_List>(db.get());
  list->Insert();
  for (int i = 0; i < 2; ++i) {
    Owned<TActiveDynObjectClass> c = Make<TActiveDynObjectClass>(db.get());
    c->Insert();
    list->Append(c.get());
  }
  // The count of the header record (bytes 12 to 15) says two thousand million.
  Bytes header(16);
  ASSERT_TRUE(db->ReadRecord(nullptr, list->Oid(), kinds::List, 0, header.data(), 16));
  PutLE<std::int32_t>(header.data() + 12, 0x7FFFFFF0);
  ASSERT_TRUE(db->WriteRecord(nullptr, list->Oid(), kinds::List, 0, 16, header.data()));
  Owned<d_List> damaged = MakeOwned<d_List>(db.get());
  damaged->SetOid(list->Oid());
  damaged->Load();
  EXPECT_THROW(ElementIds(damaged.get()), Exception) << "the chain ends long before";
}

}  // namespace
}  // namespace tq::testing
