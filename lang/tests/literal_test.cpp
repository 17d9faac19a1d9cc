// Literal and matrix literal nodes: classification, texts, storage, checks and evaluation.
#include <cstring>

#include <tq/base/kinds.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

using LiteralTest = LangTest;

// byteET covers 0..255, so -1 already needs shortET, and $FF and $100 are read as hexadecimal 255
// and 256. intET stops short of the 32-bit limits: 2147483646 is intET, 2147483647 realET, and
// 2147483648 nullET. nullET stands for text that is no usable integer, such as 12a, 1.5 or a lone
// $.
TEST_F(LiteralTest, ClassifyInteger) {
  const std::pair<const char*, TExpType> cases[] = {
      {"0", byteET},          {"255", byteET},         {"256", shortET},
      {"-1", shortET},        {"-32768", shortET},     {"32768", intET},
      {"40000", intET},       {"2147483646", intET},   {"-2147483646", intET},
      {"2147483647", realET}, {"-2147483647", realET}, {"-2147483648", realET},
      {"2147483648", nullET}, {"99999999999", nullET}, {"$FF", byteET},
      {"$100", shortET},      {"12a", nullET},         {"", nullET},
      {"$", nullET},          {"1.5", nullET},
  };
  for (auto [text, type] : cases) EXPECT_EQ(TLiteral::ClassifyInteger(text), type) << text;
}

TEST_F(LiteralTest, TextsByType) {
  struct Case {
    TExpType type;
    const char* text;
    // printed is what AsText gives and value is the evaluated result. A charET literal prints its
    // whole text but evaluates to the first character, and 1E5 prints as written but evaluates to
    // 100000.000.
    const char* printed;
    const char* value;
  };
  const Case cases[] = {
      {byteET, "5", "5", "5"},
      {realET, "1E5", "1E5", "100000.000"},
      {doubleET, "2.5", "2.5", "2.500"},
      {booleanET, "TRUE", "true", "true"},
      {booleanET, "False", "false", "false"},
      {stringET, "ab", "\"ab\"", "ab"},
      {stringET, "a\"b", "\"a\"b\"", "a\"b"},  // the inner quote is not doubled
      {charET, "абв", "\"абв\"", "а"},
      {dateET, "01.02.2003", "01.02.2003", "01.02.2003"},
      {dateET, "", "01.01.1900", "01.01.1900"},
  };
  for (const Case& c : cases) {
    Owned<TLiteral> l = Own(Lit(c.type, c.text));
    EXPECT_EQ(l->AsText(), c.printed) << c.text;
    EXPECT_EQ(ValueText(l.get()), c.value) << c.text;
    EXPECT_TRUE(l->Check()) << c.text;
    EXPECT_TRUE(l->IsConstant());
  }
  {
    QuoteCharScope sql('\'');
    Owned<TLiteral> l = Own(Lit(stringET, "ab"));
    EXPECT_EQ(l->AsText(), "'ab'");
  }
  Owned<TLiteral> bad = MakeOwned<TLiteral>(&db);
  // A rejected text leaves the new node without a literal. Check then throws, but Evaluate answers
  // null, so a caller that skips Check must test the pointer.
  EXPECT_EQ(ErrorOf([&] { bad->SetLiteral(integerET, "abc"); }), "Неверный литерал \"abc\"");
  EXPECT_EQ(ErrorOf([&] { bad->SetLiteral(realET, "x"); }), "Неверный литерал \"x\"");
  EXPECT_EQ(ErrorOf([&] { bad->Check(); }), "Неверный литерал");
  EXPECT_EQ(bad->Evaluate(), nullptr);
}

TEST_F(LiteralTest, EvaluateGivesAFreshCopyEachTime) {
  Owned<TLiteral> l = Own(Lit(doubleET, "2.5"));
  ValuePtr a = l->Evaluate();
  // Overwrites the returned value with 9.0. If the literal handed out its own value, the next
  // evaluation would print 9.000.
  a->PutVariant(TValueVariant(9.0));
  EXPECT_EQ(ValueText(l.get()), "2.500");
}

TEST_F(LiteralTest, EnumerationLiteralStoresOrdinalAndName) {
  Owned<TLiteral> l = MakeOwned<TLiteral>(&db);
  // SetLiteral keeps the ordinal set before it; the two reach the record together.
  l->SetOrdinal(3);
  l->SetLiteral(enumET, "Green");
  l->Insert();
  // Two leading bytes, the first of them the type, then ordinal and name joined by a colon:
  // 3:Green is 7 bytes, 9 in all.
  ASSERT_EQ(db.GetRecordLength(l->Oid()), 2u + 7u);
  char rec[9];
  ASSERT_TRUE(db.ReadRecord(nullptr, l->Oid(), kinds::Expression, nkLiteral, rec, 9));
  EXPECT_EQ(rec[0], enumET);
  EXPECT_EQ(std::string(rec + 2, 7), "3:Green");
  Owned<TExpression> back = TExpression::LoadOwned(&db, l->Oid());
  auto* lit = dynamic_cast<TLiteral*>(back.get());
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->Ordinal(), 3);
  EXPECT_EQ(lit->Text(), "Green");
  EXPECT_EQ(lit->AsText(), "Green");
  ValuePtr v = lit->Evaluate();
  auto* e = dynamic_cast<TtqEnumValue*>(v.get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Ordinal(), 3);
  EXPECT_EQ(e->Name(), "Green");
}

TEST_F(LiteralTest, LongTextIsCutAtACharacterBoundary) {
  // 128 + 70*2 = 268 bytes. The letters start at byte 129, so a cut after 255 would halve one; the
  // text ends at 254 instead, with 63 of the 70 letters kept.
  std::string text(128, 'a');
  for (int i = 0; i < 70; ++i) text += "щ";  // 2 bytes each: bytes 255 and 256 are one of them
  Owned<TLiteral> l = Own(Lit(stringET, text));
  l->Insert();
  Owned<TExpression> back = TExpression::LoadOwned(&db, l->Oid());
  auto* lit = dynamic_cast<TLiteral*>(back.get());
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->Text().size(), 254u);
  EXPECT_EQ(lit->Text(), text.substr(0, 254));
}

TEST_F(LiteralTest, CopiesAndClones) {
  Owned<TLiteral> l = MakeOwned<TLiteral>(&db);
  l->SetOrdinal(2);
  l->SetLiteral(enumET, "Blue");
  // The source was never inserted, yet its clone is stored and has an identifier.
  Owned<TExpression> clone = Own(l->CloneStored());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->Oid(), NullOid);
  Owned<TExpression> back = TExpression::LoadOwned(&db, clone->Oid());
  EXPECT_EQ(static_cast<TLiteral*>(back.get())->Ordinal(), 2);
  EXPECT_EQ(back->AsText(), "Blue");
}

TEST_F(LiteralTest, MatrixTexts) {
  Owned<TMatrix> col = Own(Mat({{Int(1)}, {Int(2)}, {Int(3)}}));
  EXPECT_EQ(col->AsText(), "[1; 2; 3]");
  // A single column counts as a vector; a single row, as in the 1 x 3 case below, is still a
  // matrix.
  EXPECT_EQ(col->GetExpType(), vectorET);
  Owned<TMatrix> sq = Own(Mat({{Int(1), Int(2)}, {Int(3), Int(4)}}));
  EXPECT_EQ(sq->AsText(), "[1,2; 3,4]");
  EXPECT_EQ(sq->GetExpType(), matrixET);
  Owned<TMatrix> row = Own(Mat({{Int(1), Int(2), Int(3)}}));
  EXPECT_EQ(row->GetExpType(), matrixET);
  Owned<TMatrix> empty = MakeOwned<TMatrix>(&db);
  EXPECT_EQ(empty->AsText(), "[]");
}

TEST_F(LiteralTest, MatrixValueIsRowByRow) {
  Owned<TMatrix> m = Own(Mat({{Int(1), Int(2), Int(3)}, {Int(4), Lit(doubleET, "5.5"), Int(6)}}));
  ValuePtr v = m->Evaluate();
  auto* mv = dynamic_cast<TtqMatrixValue*>(v.get());
  ASSERT_NE(mv, nullptr);
  EXPECT_EQ(mv->Rows(), 2);
  EXPECT_EQ(mv->Cols(), 3);
  EXPECT_EQ(mv->Matrix().At(1, 3), 3.0);
  EXPECT_EQ(mv->Matrix().At(2, 1), 4.0);
  EXPECT_EQ(mv->Matrix().At(2, 2), 5.5);
  // Positions are (row, column) from 1. Outside the matrix, as with row 0 or column 4 of 3, the
  // answer is null and not an error.
  EXPECT_EQ(m->GetElement(2, 1)->AsText(), "4");
  EXPECT_EQ(m->GetElement(0, 1), nullptr);
  EXPECT_EQ(m->GetElement(2, 4), nullptr);
  TypeDefPtr d = m->GetTypeDef();
  EXPECT_EQ(d->Rows(), 2);
  EXPECT_EQ(d->Cols(), 3);
  d.reset();  // the matrix owns its definition: releasing the handle leaves it alive
  EXPECT_EQ(m->TypeDef()->Rows(), 2);
  EXPECT_TRUE(m->IsConstant());
}

TEST_F(LiteralTest, MatrixElementsThatAreNoNumbers) {
  // An undefined element empties the whole result but still gives a value object; a string element
  // gives null.
  Owned<TMatrix> undef = Own(Mat({{Int(1), new FixedNode(&db, std::make_unique<TtqValue>(), undefET)}}));
  ValuePtr u = undef->Evaluate();
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(u->IsEmpty());
  Owned<TMatrix> str = Own(Mat({{Int(1), Lit(stringET, "a")}}));
  EXPECT_EQ(str->Evaluate(), nullptr);
  EXPECT_EQ(ErrorOf([&] { str->Check(); }),
            "В матрице неверный элемент [1,2]: Элементы матрицы или вектора должны быть числами");
  // An element's own error gets the prefix once.
  Owned<TMatrix> nested = Own(Mat({{Int(1)}, {Mat({{Lit(stringET, "a")}})}}));
  // The outer matrix reports [2,1], where the inner one sits, and the inner one adds [1,1] for its
  // string.
  EXPECT_EQ(ErrorOf([&] { nested->Check(); }),
            "В матрице неверный элемент [2,1]: В матрице неверный элемент [1,1]: Элементы матрицы или вектора "
            "должны быть числами");
  Owned<TMatrix> bad = Own(Mat({{Int(1), Lit(nullET, "")}}));
  EXPECT_EQ(ErrorOf([&] { bad->Check(); }), "В матрице неверный элемент [1,2]: Неверный литерал");
  // AsText prints a matrix without elements as [], but Check, IsConstant and CollectVars all throw
  // for it.
  Owned<TMatrix> empty = MakeOwned<TMatrix>(&db);
  EXPECT_EQ(ErrorOf([&] { empty->Check(); }), "Неверная матрица");
  EXPECT_EQ(ErrorOf([&] { empty->IsConstant(); }), "Неверная матрица");
  TtqExpList list;
  EXPECT_EQ(ErrorOf([&] { empty->CollectVars(list); }), "Неверная матрица");
  Owned<TMatrix> good = Own(Mat({{Int(1), Lit(realET, "2.5")}}));
  EXPECT_TRUE(good->Check());
}

TEST_F(LiteralTest, MatrixStorage) {
  Owned<TMatrix> m = Own(Mat({{Int(1), Int(2), Int(3)}, {Int(4), Int(5), Int(6)}}));
  m->Insert();
  // 4 bytes come before the element identifiers, which take 4 bytes each: 4 + 6*4 = 28.
  EXPECT_EQ(db.GetRecordLength(m->Oid()), 28u);
  Owned<TExpression> back = TExpression::LoadOwned(&db, m->Oid());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AsText(), "[1,2,3; 4,5,6]");
  EXPECT_EQ(ValueText(back.get()), "[1,2,3; 4,5,6]");
  EXPECT_EQ(back->GetExpType(), matrixET);

  // A record of another length than the definition's sizes: error 77.
  std::vector<std::uint8_t> rec(24);
  // Takes the first 24 bytes, one identifier short, while the definition still says 2 x 3.
  ASSERT_TRUE(db.ReadRecord(nullptr, m->Oid(), kinds::Expression, nkMatrix, rec.data(), 24));
  TOID damaged = db.CreateRecord(nullptr, NullOid, rec.data(), kinds::Expression, nkMatrix, 24);
  // Load on a node with a preset identifier lets the error through; LoadStored below turns the
  // same failure into null.
  Owned<TMatrix> raw = MakeOwned<TMatrix>(&db);
  raw->SetOid(damaged);
  try {
    raw->Load();
    ADD_FAILURE() << "no error";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), tqberr::MatrixRecord);
  }
  EXPECT_EQ(TExpression::LoadStored(&db, damaged), nullptr);

  // An element that is gone: error 77 too.
  TOID element = m->GetElement(2, 2)->Oid();
  db.DeleteRecord(nullptr, element, kinds::Expression, nkLiteral);
  Owned<TMatrix> raw2 = MakeOwned<TMatrix>(&db);
  raw2->SetOid(m->Oid());
  EXPECT_THROW(raw2->Load(), tqb_Error);
}

TEST_F(LiteralTest, AMatrixThatHoldsItselfDoesNotLoad) {
  Owned<TMatrix> m = Own(Mat({{Int(1), Int(2)}}));
  m->Insert();
  // 4 + 2*4 = 12 bytes, with the second element's identifier at offset 8.
  std::vector<std::uint8_t> rec(12);
  ASSERT_TRUE(db.ReadRecord(nullptr, m->Oid(), kinds::Expression, nkMatrix, rec.data(), 12));
  TOID self = m->Oid();
  std::memcpy(rec.data() + 8, &self, 4);  // element (1, 2) is the matrix itself
  ASSERT_TRUE(db.WriteRecord(nullptr, self, kinds::Expression, nkMatrix, 12, rec.data()));
  // Following the identifiers blindly would recurse without end; the load has to stop and give
  // null.
  EXPECT_EQ(TExpression::LoadStored(&db, self), nullptr);
}

TEST_F(LiteralTest, DeletingAMatrixDeletesItsElementsAndDefinition) {
  Owned<TMatrix> m = Own(Mat({{Int(1), Int(2)}}));
  m->Insert();
  // Collected before Delete, while the elements and the definition can still be asked. Afterwards
  // kind 0 says that a record is gone.
  std::vector<TOID> ids = {m->Oid(), m->TypeDef()->Oid(), m->GetElement(1, 1)->Oid(), m->GetElement(1, 2)->Oid()};
  m->Delete();
  for (TOID id : ids) EXPECT_EQ(db.GetKind(id), 0) << OidToStr(id);
}

TEST_F(LiteralTest, MatrixCopiesAreDeep) {
  Owned<TMatrix> m = Own(Mat({{Int(1), Int(2)}}));
  m->Insert();
  Owned<TExpression> clone = Own(m->CloneStored());
  auto* c = static_cast<TMatrix*>(clone.get());
  EXPECT_NE(c->GetElement(1, 1)->Oid(), m->GetElement(1, 1)->Oid());
  EXPECT_NE(c->TypeDef()->Oid(), m->TypeDef()->Oid());
  // Deleting the clone takes its elements and definition along, so anything shared with the source
  // would break the load that follows.
  c->Delete();
  Owned<TExpression> back = TExpression::LoadOwned(&db, m->Oid());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AsText(), "[1,2]");
}

}  // namespace
}  // namespace tq::testing
