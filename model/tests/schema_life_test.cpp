// The life of every field kind in every class: insert, save, reopen and load; delete; copy; clear;
// moving to another database.
#include <gtest/gtest.h>

#include <tq/base/coded_string.h>
#include <tq/base/record_codec.h>
#include <tq/testing/integrity.h>

#include <string>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// Each TEST_P below runs once for each code that AllCodes() yields, so a body takes its class from
// GetParam() and walks Fields() instead of naming members. A check on one field kind passes
// silently for a class without such a field.
class EveryClass : public SchemaTest, public ::testing::WithParamInterface<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Schema, EveryClass, ::testing::ValuesIn(AllCodes()), CodeName);

TEST_P(EveryClass, RoundTripsThroughABaseFile) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Fill(*o, 7);
  o->Insert();
  const TOID id = o->Oid();
  ASSERT_TRUE(Exists(id));
  EXPECT_EQ(db->GetClassIndex(id), code);
  EXPECT_EQ(db->GetRecordLength(id), schema::RecordSizeOf(code));
  // Parts are stored before the owner, and the record holds their ids.
  const std::vector<std::uint8_t> rec = Record(id);
  for (int i = 0; i < o->Fields().count; ++i) {
    const schema::FieldDef& f = o->Fields()[i];
    // These six kinds put a record id at their offset, so the raw bytes can be compared with what
    // the object reports through StoredIdAt.
    if (f.kind == schema::FieldKind::Part || f.kind == schema::FieldKind::Ref || f.kind == schema::FieldKind::Tree ||
        f.kind == schema::FieldKind::OwnedId || f.kind == schema::FieldKind::PlainId ||
        f.kind == schema::FieldKind::LeftSide) {
      SCOPED_TRACE(std::string(f.name));
      EXPECT_EQ(IdIn(rec, f.offset), o->StoredIdAt(i));
      EXPECT_TRUE(Exists(o->StoredIdAt(i)));
      // Relies on ids growing in order of creation: a part or target stored before the owner has
      // the lower id. Inserting the owner first would turn this around.
      EXPECT_LT(o->StoredIdAt(i), id);
    }
    // Scalars stand little-endian at their offsets, each in its own width.
    const std::uint8_t* at = rec.data() + f.offset;
    // The type given to GetLE sets both width and sign: bytes FF FF read as -1 for I16 but as
    // 65535 for U16, so a field declared with the wrong kind shows up here.
    switch (f.kind) {
      case schema::FieldKind::I16: EXPECT_EQ(GetLE<std::int16_t>(at), o->NumAt(i)) << f.name; break;
      case schema::FieldKind::U16: EXPECT_EQ(GetLE<std::uint16_t>(at), o->NumAt(i)) << f.name; break;
      case schema::FieldKind::I32: EXPECT_EQ(GetLE<std::int32_t>(at), o->NumAt(i)) << f.name; break;
      case schema::FieldKind::Byte:
      case schema::FieldKind::Char:
      case schema::FieldKind::Bool: EXPECT_EQ(*at, o->NumAt(i)) << f.name; break;
      case schema::FieldKind::Real: EXPECT_EQ(GetLE<double>(at), o->RealAt(i)) << f.name; break;
      case schema::FieldKind::KindCode:
        // The first byte is the length and the coded letters follow it: a four-letter code stores
        // 4, then four bytes. Taking at[0] letters from at + 1 leaves out the unused tail.
        EXPECT_EQ(DecodePrintableString(std::string(reinterpret_cast<const char*>(at) + 1, at[0]), db->GetKeyWord()),
                  static_cast<TNamedObject&>(*o).KindCode());
        break;
      default: break;
    }
  }
  // The comparison below must see what reached the file, so the base is reopened before the load;
  // o stays in memory as the expected state.
  Reopen();
  Owned<d_Object> loaded = Own(db->LoadObject(id));
  ASSERT_NE(loaded, nullptr);
  // LoadObject is given no class, so it has to pick the type from the code stored with the record.
  EXPECT_EQ(loaded->Class(), SchemaClassOf(static_cast<std::uint8_t>(code)));
  ExpectSame(*o, static_cast<TSchemaObject&>(*loaded), false);
  // Both objects are released before their base closes, and the integrity check reads the file by
  // its path after that.
  o.reset();
  loaded.reset();
  db->CloseBase(true);
  EXPECT_EQ(IntegrityOf(path), "ok");
}

TEST_P(EveryClass, DeleteRemovesWhatItOwnsAndKeepsWhatItReferences) {
  const unsigned code = GetParam();
  const std::size_t before = RecordCount();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Fill(*o, 3);
  o->Insert();
  const TOID id = o->Oid();
  // Dropping the object leaves the record, so the deletion has to find the owned ids from storage
  // and not from memory.
  o.reset();
  // Deleting through the database, as a list's DeleteAll does, loads the object first.
  db->DeleteObjectById(id);
  EXPECT_FALSE(Exists(id));
  for (TOID k : kept) {
    EXPECT_TRUE(Exists(k)) << TextOf(k);
  }
  // Catches leaks as well as excess deletion: with 100 records before and 3 kept ones, 103 must
  // remain. An owned record left behind would give 104.
  EXPECT_EQ(RecordCount(), before + kept.size());
}

TEST_P(EveryClass, CopyGivesNewPartsAndOwnedIdsAndTheSameReferences) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Fill(*o, 5);
  o->Insert();
  Owned<TSchemaObject> copy = MakeOfCode(db.get(), code);
  o->CopyTo(copy.get());
  copy->Insert();
  // The copy is compared as loaded from its record, so a part that was copied in memory but not
  // stored is noticed too.
  Owned<d_Object> reloaded = Own(db->LoadObject(copy->Oid()));
  ASSERT_NE(reloaded, nullptr);
  ExpectSame(*o, static_cast<TSchemaObject&>(*reloaded), true);
  // Deleting the copy leaves the original whole.
  const TOID original = o->Oid();
  reloaded.reset();
  // If copy and original shared an owned id, this deletion would take the record away from the
  // original, and the load and the Exists loop below would fail.
  db->DeleteObjectById(copy->Oid());
  Owned<d_Object> again = Own(db->LoadObject(original));
  ASSERT_NE(again, nullptr);
  ExpectSame(*o, static_cast<TSchemaObject&>(*again), false);
  for (int i = 0; i < o->Fields().count; ++i)
    if (o->StoredIdAt(i) != NullOid) {
      EXPECT_TRUE(Exists(o->StoredIdAt(i))) << o->Fields()[i].name;
    }
}

// What an object does not have (no trigger, no type definition, no initial value) stays absent
// through copy, insert and reload.
TEST_P(EveryClass, NullIdsStayNullThroughCopyAndReload) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Owned<TSchemaObject> copy = MakeOfCode(db.get(), code);
  // The source is neither filled nor inserted, so its optional ids are null; copying must not turn
  // a null into a new record.
  o->CopyTo(copy.get());
  copy->Insert();
  Owned<d_Object> back = Own(db->LoadObject(copy->Oid()));
  ASSERT_NE(back, nullptr);
  auto& b = static_cast<TSchemaObject&>(*back);
  for (int i = 0; i < b.Fields().count; ++i) {
    // Parts are left out because inserting the copy stores them and gives them ids. Scalars are
    // not left out: StoredIdAt must answer NullOid for them.
    if (b.Fields()[i].kind != schema::FieldKind::Part) {
      EXPECT_EQ(b.StoredIdAt(i), NullOid) << b.Fields()[i].name;
    }
  }
}

TEST_P(EveryClass, ShallowCopyKeepsTheOwnedIds) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Fill(*o, 6);
  Owned<TSchemaObject> copy = MakeOfCode(db.get(), code);
  {
    // Both scope objects live just for this block, so they cover the CopyTo and nothing after it.
    ShallowCopyScope shallow;
    ShareOnCopyScope share;
    o->CopyTo(copy.get());
  }
  for (int i = 0; i < o->Fields().count; ++i) {
    const schema::FieldKind k = o->Fields()[i].kind;
    if (k == schema::FieldKind::Tree || k == schema::FieldKind::OwnedId || k == schema::FieldKind::LeftSide ||
        k == schema::FieldKind::PlainId) {
      // A plain CopyTo gives the copy owned ids of its own; here the ids must be the same. IdAt
      // reads them in memory, as neither object is inserted.
      EXPECT_EQ(copy->IdAt(i), o->IdAt(i)) << o->Fields()[i].name;
    }
  }
}

TEST_P(EveryClass, ClearEmptiesEveryField) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Fill(*o, 2);
  o->Insert();
  o->Clear();
  EXPECT_EQ(o->Oid(), NullOid);
  // A cleared number goes back to the value a new object has, which need not be 0, so an untouched
  // object of the same class serves as the yardstick.
  Owned<TSchemaObject> fresh = MakeOfCode(db.get(), code);
  for (int i = 0; i < o->Fields().count; ++i) {
    SCOPED_TRACE(std::string(o->Fields()[i].name));
    // Holds for parts too: after Clear they must have forgotten their stored ids, or a later
    // Insert could meet the old records.
    EXPECT_EQ(o->StoredIdAt(i), NullOid);
    if (o->Fields()[i].kind == schema::FieldKind::Real) {
      EXPECT_EQ(o->RealAt(i), 0.0);
    } else if (o->Fields()[i].kind != schema::FieldKind::Part && o->Fields()[i].kind != schema::FieldKind::Ref) {
      EXPECT_EQ(o->NumAt(i), fresh->NumAt(i));
    }
  }
}

TEST_P(EveryClass, SetDatabaseMovesThePartsAndLeavesTheReferences) {
  const unsigned code = GetParam();
  // Declared before o, so it is destroyed after o, which points to it by then.
  TSchemaDatabase other;
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  o->SetDatabase(&other);
  EXPECT_EQ(o->Database(), &other);
  for (int i = 0; i < o->Fields().count; ++i) {
    if (o->Fields()[i].kind == schema::FieldKind::Part) {
      EXPECT_EQ(o->PartAt(i)->Database(), &other);
    }
    if (o->Fields()[i].kind == schema::FieldKind::Ref) {
      EXPECT_EQ(o->RefAt(i)->Database(), db.get());
    }
  }
}

// A record written under a subclass's code reads, field for field, through every ancestor's
// layout; loaded objects of other classes are refused.
TEST_P(EveryClass, AnAncestorReadsTheRecordOfADescendant) {
  const unsigned code = GetParam();
  Owned<TSchemaObject> o = MakeOfCode(db.get(), code);
  Fill(*o, 4);
  o->Insert();
  for (unsigned other = schema::FirstCode; other <= schema::LastCode; ++other) {
    Owned<TSchemaObject> as = MakeOfCode(db.get(), other);
    // Setting the id aims this object at the record that o wrote. Load then has to judge by the
    // stored code whether its own layout fits.
    as->SetOid(o->Oid());
    if (schema::Inherits(code, other)) {
      as->Load();
      ExpectSame(*as, *o, false);
    } else {
      EXPECT_THROW(as->Load(), tqb_Error) << schema::Classes[other].name;
    }
  }
}

}  // namespace
}  // namespace tq::testing
