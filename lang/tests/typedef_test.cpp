/*
 * Pins down the stored form of a type definition and the objects built from it. A record is a run
 * of 32-bit integers: the type, a name id, then two sizes or a list of member ids, where a
 * negative size is the negated id of an expression that gives the size. The first two tests work
 * on bare bytes; the others store definitions in a fresh base, compare the memo's bytes and read
 * them back. Parts get their ids on Insert, so a test inserts first and asks for ids afterwards.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>

namespace tq {
namespace {

// Lays the values out as a record does, four bytes each with the lowest byte first: 3 gives 03 00
// 00 00 and -17 gives EF FF FF FF. The cast to unsigned comes before the shift, so negative sizes
// yield their two's complement bytes.
std::vector<std::uint8_t> Ints(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::int32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  return out;
}

// Runs each record both ways. Sizes are written only for matrices and vectors, members only for
// enumerations and signals, so an enumeration without members is just its 8-byte head.
TEST(TypeDefRecord, Encoding) {
  struct Case {
    TTypeDefRecord record;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {{matrixET, NullOid, {}, 3, -17}, Ints({15, 0, 3, -17})}, {{vectorET, 9, {}, 5, 1}, Ints({14, 9, 5, 1})},
      {{enumET, NullOid, {7, 8}, 0, 0}, Ints({10, 0, 7, 8})},   {{enumET, NullOid, {}, 0, 0}, Ints({10, 0})},
      {{signalET, NullOid, {4}, 0, 0}, Ints({17, 0, 4})},       {{doubleET, NullOid, {}, 2, 2}, Ints({4, 0})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.record.Encode(), c.bytes) << ExpTypeName(c.record.type);
    // A simple type encodes to its head alone, dropping the sizes 2 and 2 given here, and Decode
    // takes compound types only, so there is no way back to compare.
    if (c.record.type == doubleET) continue;
    // The last argument is the id that Decode names in its errors; it has no part in the decoded
    // fields.
    TTypeDefRecord back = TTypeDefRecord::Decode(c.bytes.data(), c.bytes.size(), 1);
    EXPECT_EQ(back.type, c.record.type);
    EXPECT_EQ(back.nameId, c.record.nameId);
    EXPECT_EQ(back.members, c.record.members);
    EXPECT_EQ(back.rows, c.record.rows);
    EXPECT_EQ(back.cols, c.record.cols);
  }
}

// The message depends on how far reading gets. Under 8 bytes there is no full head, which gives
// the error with the id; a full head with a foreign type gives the compound type error; a matrix
// or vector head without both sizes gives the matrix error. The id 5 prints as (5,0), low half
// first. A negative size is checked as an id too: -0x00020000 names 0x00020000, whose low half is
// 0.
TEST(TypeDefRecord, DamagedRecords) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {Ints({4, 0}), "Unknown compound type"},
      {Ints({99, 0, 1, 1}), "Unknown compound type"},
      {Ints({15, 0}), "Invalid matrix type definition"},
      {Ints({14, 0, 3}), "Invalid matrix type definition"},
      {Ints({15}), "Invalid TTypeDef at (5,0)"},
      // Ids of in-memory objects (low half 0) are never stored.
      {Ints({10, 0x00FA0000, 1}), "Invalid TTypeDef at (5,0)"},
      {Ints({17, 0, 0x00010000}), "Invalid TTypeDef at (5,0)"},
      {Ints({15, 0, -0x00020000, 1}), "Invalid TTypeDef at (5,0)"},
      {{}, "Invalid TTypeDef at (5,0)"},
  };
  for (const auto& c : cases) {
    try {
      TTypeDefRecord::Decode(c.bytes.data(), c.bytes.size(), 5);
      ADD_FAILURE() << c.message;
    } catch (const TDefException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Members are counted from the record's length: 8 + 4n bytes, a ragged tail ignored.
  auto ragged = Ints({10, 0, 7, 8});
  // One byte more makes 17, and (17 - 8) / 4 still gives two members.
  ragged.push_back(1);
  EXPECT_EQ(TTypeDefRecord::Decode(ragged.data(), ragged.size(), 1).members.size(), 2u);
  // Here 8 + 3 = 11 bytes leave less than one whole id, so the list is empty and no error is
  // raised.
  auto eleven = Ints({10, 0});
  eleven.insert(eleven.end(), {1, 2, 3});
  EXPECT_TRUE(TTypeDefRecord::Decode(eleven.data(), eleven.size(), 1).members.empty());
}

// An open base in a private folder; size expressions are integer literals, enumeration members the
// language's literals.
class StoredTypeDefs : public ::testing::Test {
 protected:
  void SetUp() override { Open(db_, "a.tqb"); }
  // Only the copying test opens the second base, hence the check before each close.
  void TearDown() override {
    if (db_.IsOpen()) db_.CloseFile(false);
    if (other_.IsOpen()) other_.CloseFile(false);
  }
  void Open(d_Database& db, const std::string& name) { testing::OpenFreshBase(db, dir_ / name); }
  // A size expression: an integer literal of that value.
  Owned<TLiteral> Size(d_Database& db, std::int32_t value) {
    auto s = MakeOwned<TLiteral>(&db);
    s->SetLiteral(integerET, std::to_string(value));
    return s;
  }
  // The literal gets a name but no ordinal; that comes from its place in the enumeration.
  Owned<TLiteral> EnumLiteral(const std::string& name) {
    auto l = MakeOwned<TLiteral>(&db_);
    l->SetLiteral(enumET, name);
    return l;
  }
  // Loads the memo afresh by its id, so the bytes compared are those in the base and not those
  // held by the object under test.
  std::vector<std::uint8_t> MemoData(TOID id, std::uint8_t* subtype = nullptr) {
    auto memo = MakeOwned<d_AMemo>(&db_);
    memo->SetOid(id);
    memo->Load();
    if (subtype) *subtype = memo->Subtype;
    return memo->Data();
  }
  // Gives null when the base's loader returns something other than a type definition, which is how
  // a refused memo shows.
  Owned<TTypeDef> Reload(TOID id) { return OwnedCast<TTypeDef>(Own(db_.LoadObject(id))); }
  // Kind 0 means that nothing is stored under the id.
  bool Exists(TOID id) { return db_.GetKind(id) != 0; }

  // Declared before the bases, so the folder is destroyed after them.
  testing::TempDir dir_{"tq-lang"};
  d_Database db_, other_;
};

TEST_F(StoredTypeDefs, MatrixWithASizeExpression) {
  // Fixes the next id, so that the expression becomes object 17 and the record can be written out
  // below as a constant.
  kernel::testing::SetNextId(db_.Handle1(), db_.Handle2(), 17);
  auto cols = Size(db_, 4);
  cols->Insert();
  ASSERT_EQ(cols->Oid(), 17u);

  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(matrixET);
  t->SetRows(3);
  // Minus 17 refers to object 17, the literal 4, and is not a count of columns.
  t->SetCols(-17);
  t->Insert();
  std::uint8_t subtype = 0;
  EXPECT_EQ(MemoData(t->Oid(), &subtype), Ints({15, 0, 3, -17}));
  EXPECT_EQ(subtype, 6);

  // The base's loader gives the type definition for the memo, with the expression loaded.
  Owned<TTypeDef> back = Reload(t->Oid());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetExpType(), matrixET);
  EXPECT_EQ(back->Rows(), 3);
  // Cols keeps the raw reference, while GetCols evaluates the expression behind it and gives 4;
  // the size text uses the evaluated number.
  EXPECT_EQ(back->Cols(), -17);
  ASSERT_NE(back->ColsExpr(), nullptr);
  EXPECT_EQ(back->ColsExpr()->Oid(), 17u);
  EXPECT_EQ(back->GetCols(), 4);
  EXPECT_EQ(back->GetMatrixSizeText(), "[3,4]");
  EXPECT_FALSE(back->IsSizeOpen());
}

TEST_F(StoredTypeDefs, SizesAndTheirTexts) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(matrixET);
  t->SetMatrixSize(3, 4);
  EXPECT_EQ(t->GetMatrixSizeText(), "[3,4]");
  EXPECT_EQ(t->GetVectorSizeText(), "[3]");
  // One zero size is enough to leave the whole matrix open and its text empty, although the
  // columns are still known.
  t->SetMatrixSize(0, 4);
  EXPECT_EQ(t->GetMatrixSizeText(), "");
  EXPECT_TRUE(t->IsSizeOpen());
  EXPECT_FALSE(t->HasRows());
  EXPECT_TRUE(t->HasCols());

  auto v = MakeOwned<TTypeDef>(&db_);
  v->SetExpType(vectorET);
  v->SetRows(5);
  v->SetCols(1);
  v->SetMatrixSize(7, 7);  // only a matrix takes a matrix size
  EXPECT_EQ(v->Rows(), 5);
  EXPECT_EQ(v->Cols(), 1);
  EXPECT_EQ(v->GetVectorSizeText(), "[5]");

  // A declaration sets an expression in memory with the count 0; a stored one is never loaded
  // for the known rows, while the known columns load and evaluate it.
  auto rows = Size(db_, 6);
  rows->Insert();
  auto cols = Size(db_, 2);
  cols->Insert();
  auto d = MakeOwned<TTypeDef>(&db_);
  d->SetExpType(matrixET);
  d->SetRows(-static_cast<std::int32_t>(rows->Oid()));
  d->SetCols(-static_cast<std::int32_t>(cols->Oid()));
  // The order of these checks matters: GetKnownRows must leave the stored expression unloaded, and
  // GetRows further down loads it, after which RowsExpr is no longer null.
  EXPECT_EQ(d->GetKnownRows(), 0);
  EXPECT_EQ(d->RowsExpr(), nullptr);
  EXPECT_EQ(d->GetKnownCols(), 2);
  EXPECT_EQ(d->GetRows(), 6);
  EXPECT_NE(d->RowsExpr(), nullptr);
  auto m = MakeOwned<TTypeDef>(&db_);
  m->SetExpType(matrixET);
  // The definition takes over the released literal. Its count stays 0, yet the known rows come
  // from evaluating the expression, giving 9.
  m->SetRowsExpr(Size(db_, 9).release());
  EXPECT_EQ(m->GetKnownRows(), 9);
  EXPECT_EQ(m->GetRowsText(), "");  // the count is still 0
  // A count set later does not displace the expression: the known rows stay 9, not 2.
  m->SetRows(2);
  EXPECT_EQ(m->GetKnownRows(), 9);

  auto missing = MakeOwned<TTypeDef>(&db_);
  missing->SetExpType(matrixET);
  missing->SetRows(-999);
  // With no expression to evaluate, GetRows falls back to the raw negative number, while the text
  // stays empty so that -999 is never shown as a size.
  EXPECT_EQ(missing->GetRows(), -999);  // nothing stored there
  EXPECT_EQ(missing->GetRowsText(), "");
}

// Insert stores an expression that has no id yet and writes its negated id in place of the count
// 0.
TEST_F(StoredTypeDefs, InMemoryExpressionsAreStoredWithTheType) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(vectorET);
  t->SetRowsExpr(Size(db_, 8).release());
  t->SetCols(1);
  t->Insert();
  ASSERT_NE(t->RowsExpr(), nullptr);
  // Read after Insert, since the literal was never inserted by itself.
  TOID e = t->RowsExpr()->Oid();
  ASSERT_TRUE(OidIsAssigned(e));
  EXPECT_EQ(MemoData(t->Oid()), Ints({14, 0, -static_cast<std::int32_t>(e), 1}));
  auto back = Reload(t->Oid());
  EXPECT_EQ(back->GetRows(), 8);
  EXPECT_EQ(back->GetVectorSizeText(), "[8]");
}

// The record holds the member ids in order and no ordinals. Loading numbers the literals by
// position, so Red, Green and Blue become 0, 1 and 2; a changed order would change their values.
TEST_F(StoredTypeDefs, EnumerationsGiveTheirLiteralsOrdinals) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(enumET);
  for (const char* name : {"Red", "Green", "Blue"}) t->AddMember(EnumLiteral(name).release());
  t->Insert();
  std::vector<std::int32_t> ids;
  for (d_Object* m : t->Members()) ids.push_back(static_cast<std::int32_t>(m->Oid()));
  EXPECT_EQ(MemoData(t->Oid()), Ints({10, 0, ids[0], ids[1], ids[2]}));
  auto back = Reload(t->Oid());
  ASSERT_EQ(back->Members().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    auto* l = dynamic_cast<TLiteral*>(back->Members()[i]);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Ordinal(), static_cast<std::int32_t>(i));
    EXPECT_EQ(l->AsText(), (std::vector<std::string>{"Red", "Green", "Blue"}[i]));
  }
}

// A parameter type is a full type definition with a record of its own; the signal's record holds
// just its id. Inserting the signal stores the parameter too, and loading the signal brings it
// back.
TEST_F(StoredTypeDefs, SignalsHoldTheirParameterTypes) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(signalET);
  t->SetName("Alarm");
  auto p = MakeOwned<TTypeDef>(&db_);
  p->SetExpType(vectorET);
  p->SetRows(3);
  p->SetCols(1);
  t->AddMember(p.release());
  t->Insert();
  auto back = Reload(t->Oid());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name(), "Alarm");
  ASSERT_EQ(back->Members().size(), 1u);
  auto* param = dynamic_cast<TTypeDef*>(back->Members()[0]);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->GetExpType(), vectorET);
  EXPECT_EQ(param->GetVectorSizeText(), "[3]");
}

// Covers two grounds for refusal: a memo of another subtype, even if its bytes would make a valid
// 3 x 4 matrix, and a memo of the right subtype with unusable bytes. Load raises an error, whereas
// CreateFromMemo returns null and the base's loader gives no type definition.
TEST_F(StoredTypeDefs, ReadingRefusesWhatIsNoTypeDefinition) {
  auto plain = MakeOwned<d_AMemo>(&db_);
  auto bytes = Ints({15, 0, 3, 4});
  plain->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  plain->Insert();  // subtype 0
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetOid(plain->Oid());
  try {
    t->Load();
    ADD_FAILURE();
  } catch (const TDefException& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid TTypeDef at " + OidToStr(plain->Oid()));
  }
  EXPECT_EQ(TTypeDef::CreateFromMemo(plain.get()), nullptr);
  EXPECT_EQ(OwnedCast<TTypeDef>(Own(db_.LoadObject(plain->Oid()))), nullptr);  // stays a memo

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a doubleET record", Ints({4, 0})},
      {"a short matrix record", Ints({15, 0, 3})},
      {"an empty memo", {}},
      {"a signal whose parameter type does not load", Ints({17, 0, 4000})},
  };
  // These memos carry the right subtype, so the contents alone decide. In the last case the record
  // is well formed, but nothing is stored under the id 4000, and one missing parameter refuses the
  // whole signal.
  for (const auto& c : cases) {
    auto memo = MakeOwned<d_AMemo>(&db_);
    memo->Subtype = memo_subtype::TypeDef;
    memo->SetData(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
    memo->Insert();
    EXPECT_EQ(TTypeDef::CreateFromMemo(memo.get()), nullptr) << c.what;
    auto loaded = Own(db_.LoadObject(memo->Oid()));
    EXPECT_EQ(dynamic_cast<TTypeDef*>(loaded.get()), nullptr) << c.what;
  }
  EXPECT_EQ(TTypeDef::CreateFromMemo(nullptr), nullptr);
}

TEST_F(StoredTypeDefs, DeleteTakesItsPartsAlong) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(matrixET);
  t->SetRowsExpr(Size(db_, 2).release());
  t->SetColsExpr(Size(db_, 3).release());
  t->Insert();
  // The ids are taken before Delete, which resets the definition's own id to null.
  TOID id = t->Oid(), r = t->RowsExpr()->Oid(), c = t->ColsExpr()->Oid();
  ASSERT_TRUE(Exists(id) && Exists(r) && Exists(c));
  t->Delete();
  EXPECT_FALSE(Exists(id));
  EXPECT_FALSE(Exists(r));
  EXPECT_FALSE(Exists(c));
  EXPECT_TRUE(OidIsNull(t->Oid()));

  auto e = MakeOwned<TTypeDef>(&db_);
  e->SetExpType(enumET);
  e->AddMember(EnumLiteral("A").release());
  e->Insert();
  // The member's id must also be read while the enumeration still stands.
  TOID member = e->Members()[0]->Oid();
  e->Delete();
  EXPECT_FALSE(Exists(member));
}

TEST_F(StoredTypeDefs, UpdateRewritesTheRecord) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(matrixET);
  t->SetMatrixSize(2, 2);
  t->Update();  // no id: nothing
  EXPECT_TRUE(OidIsNull(t->Oid()));
  t->Insert();
  t->SetMatrixSize(5, 6);
  t->Update();
  EXPECT_EQ(MemoData(t->Oid()), Ints({15, 0, 5, 6}));
  // A second object loaded by id shows that the new sizes reached the base.
  auto reloaded = MakeOwned<TTypeDef>(&db_);
  reloaded->SetOid(t->Oid());
  reloaded->Load();
  EXPECT_EQ(reloaded->GetMatrixSizeText(), "[5,6]");
}

// Ids mean something only within one base, so a copy cannot keep the reference in the size. CopyTo
// brings the expression itself across and stores it under an id of the target base.
TEST_F(StoredTypeDefs, CopyIntoAnotherBase) {
  Open(other_, "b.tqb");
  auto rows = Size(db_, 7);
  rows->Insert();
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(signalET);
  auto p = MakeOwned<TTypeDef>(&db_);
  p->SetExpType(matrixET);
  p->SetRows(-static_cast<std::int32_t>(rows->Oid()));
  p->SetCols(2);
  t->AddMember(p.release());
  t->Insert();

  auto copy = MakeOwned<TTypeDef>(&other_);
  // Stores the copied members but not the copy itself, which gets its record from the Insert
  // further down.
  t->CopyTo(copy.get());
  EXPECT_EQ(copy->GetExpType(), signalET);
  ASSERT_EQ(copy->Members().size(), 1u);
  auto* param = dynamic_cast<TTypeDef*>(copy->Members()[0]);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->Database(), &other_);
  EXPECT_TRUE(OidIsAssigned(param->Oid()));  // members are stored at once
  ASSERT_NE(param->RowsExpr(), nullptr);
  EXPECT_EQ(param->RowsExpr()->Database(), &other_);
  EXPECT_EQ(param->GetRows(), 7);
  EXPECT_EQ(other_.GetKind(param->RowsExpr()->Oid()), kinds::Expression);  // stored with the member in the new base
  copy->Insert();
  auto back = OwnedCast<TTypeDef>(Own(other_.LoadObject(copy->Oid())));
  ASSERT_NE(back, nullptr);
  auto* backParam = dynamic_cast<TTypeDef*>(back->Members()[0]);
  ASSERT_NE(backParam, nullptr);
  // The 7 comes from the copied expression and the 2 from a plain count.
  EXPECT_EQ(backParam->GetMatrixSizeText(), "[7,2]");
  // The source is untouched.
  EXPECT_EQ(static_cast<TTypeDef*>(t->Members()[0])->Rows(), -static_cast<std::int32_t>(rows->Oid()));
}

TEST_F(StoredTypeDefs, ReleaseLeavesAnOwnedDefinitionAlone) {
  // Ownership leaves the smart pointer here, so from now on Release decides about the object's
  // life.
  auto* t = MakeOwned<TTypeDef>(&db_).release();
  auto owner = MakeOwned<d_String>(&db_);
  t->SetOwner(owner.get());
  TTypeDef::Release(t);  // the owner holds it: nothing happens
  EXPECT_EQ(t->GetExpType(), nullET);
  // Clearing the owner is what lets the next Release take effect; a null pointer is accepted as
  // well.
  t->SetOwner(nullptr);
  TTypeDef::Release(t);
  TTypeDef::Release(nullptr);
}

// Sets a size expression, counts, a name and an id first, so that each has something to lose.
TEST_F(StoredTypeDefs, ClearEmptiesEverything) {
  auto t = MakeOwned<TTypeDef>(&db_);
  t->SetExpType(matrixET);
  t->SetRowsExpr(Size(db_, 1).release());
  t->SetMatrixSize(1, 2);
  t->SetName("x");
  t->Insert();
  t->Clear();
  EXPECT_EQ(t->GetExpType(), nullET);
  EXPECT_EQ(t->Rows(), 0);
  EXPECT_EQ(t->RowsExpr(), nullptr);
  EXPECT_TRUE(t->Name().empty());
  EXPECT_TRUE(OidIsNull(t->Oid()));
}

// A damaged base whose signal definitions name themselves as parameter types, directly or through
// another, or nest past any sensible depth: reading refuses with the damaged-record error instead of
// reading forever.
TEST_F(StoredTypeDefs, ReadingRefusesCyclesAndRunawayNesting) {
  // Each memo is inserted before it is pointed anywhere, because a cycle needs the ids of all its
  // members to exist first.
  auto memo = [&]() {
    auto m = MakeOwned<d_AMemo>(&db_);
    m->Subtype = memo_subtype::TypeDef;
    auto bytes = Ints({15, 0, 3, 2});  // a 3 x 2 matrix until pointed elsewhere
    m->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    m->Insert();
    return m;
  };
  // Turns the memo into a signal with one parameter, the given id, and writes it under its old id.
  auto point = [&](Owned<d_AMemo>& m, TOID member) {
    auto bytes = Ints({17, 0, static_cast<std::int32_t>(member)});
    m->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    m->Update();
  };
  auto self = memo();
  point(self, self->Oid());
  auto a = memo(), b = memo();
  point(a, b->Oid());
  point(b, a->Oid());
  // A chain of 1,000 definitions, each the parameter type of the one before.
  std::vector<Owned<d_AMemo>> chain;
  for (int i = 0; i < 1000; ++i) chain.push_back(memo());
  // The last memo is left out and stays a matrix, so the chain is refused for its depth and not
  // for a bad end.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) point(chain[i], chain[i + 1]->Oid());

  for (TOID id : {self->Oid(), a->Oid(), b->Oid(), chain.front()->Oid()}) {
    auto t = MakeOwned<TTypeDef>(&db_);
    t->SetOid(id);
    try {
      t->Load();
      ADD_FAILURE() << OidToStr(id);
    } catch (const TDefException& e) {
      // The error names the definition that was asked for, not the nested one where reading
      // stopped.
      EXPECT_EQ(std::string(e.what()), "Invalid TTypeDef at " + OidToStr(id));
    }
    EXPECT_EQ(OwnedCast<TTypeDef>(Own(db_.LoadObject(id))), nullptr);
  }
  // The end of the chain is sound, and a definition read after the refusals reads as before.
  EXPECT_NE(Reload(chain.back()->Oid()), nullptr);
  // Ten definitions deep, counting the matrix at the end: this must still load, so a depth limit
  // has to lie between 10 and 1,000. It also shows that refused loads leave no depth or visited
  // marks behind.
  EXPECT_NE(Reload(chain[chain.size() - 10]->Oid()), nullptr);
}

}  // namespace
}  // namespace tq
