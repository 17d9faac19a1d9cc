// The node base: loading by id, copies, deletion, the context stack, the message table, the expected-
// type check, stored-type compatibility and the bracket-aware skip.
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

class ExpressionTest : public LangTest {
 protected:
  // A raw kind-18 record with the given class index.
  TOID RawNode(std::uint8_t classIndex, std::uint32_t length = 4) {
    // The body is all zeros, so a load can be tried on a record that has a class index but no
    // meaningful content. The length is a parameter because some kinds need a longer record before
    // they load.
    std::vector<std::uint8_t> rec(length, 0);
    return db.CreateRecord(nullptr, NullOid, rec.data(), kinds::Expression, classIndex, length);
  }
  // A kind of 0 means there is no record under the id.
  bool Exists(TOID id) { return db.GetKind(id) != 0; }
};

// Each of these is answered with null and not with an exception: the null id, a record of another
// kind, class indexes on either side of the valid 1 to 10, an id with no record, and records too
// short for their class.
TEST_F(ExpressionTest, LoadStoredGivesNothingForWhatIsNoNode) {
  Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
  s->SetValue("abc");
  s->Insert();
  EXPECT_EQ(TExpression::LoadStored(&db, NullOid), nullptr);
  EXPECT_EQ(TExpression::LoadStored(&db, s->Oid()), nullptr);
  EXPECT_EQ(TExpression::LoadStored(&db, RawNode(11)), nullptr);
  EXPECT_EQ(TExpression::LoadStored(&db, RawNode(0)), nullptr);
  EXPECT_EQ(TExpression::LoadStored(&db, 0x7FFF1234), nullptr);
  // A literal record too short to hold its header.
  EXPECT_EQ(TExpression::LoadStored(&db, RawNode(nkLiteral, 1)), nullptr);
  EXPECT_EQ(TExpression::LoadStored(&db, RawNode(nkVarRef, 3)), nullptr);
  // Every node kind has its class in this build, and a blank operator record loads as a node.
  for (int kind = 1; kind <= 10; ++kind) EXPECT_NE(TExpression::ClassOfKind(std::uint8_t(kind)), nullptr) << kind;
  EXPECT_NE(TExpression::LoadOwned(&db, RawNode(nkOpResult, 9)), nullptr);
  EXPECT_EQ(TExpression::ClassOfKind(0), nullptr);
  EXPECT_EQ(TExpression::ClassOfKind(11), nullptr);
  EXPECT_EQ(TExpression::ClassOfKind(nkLiteral), &TLiteral::StaticClass());
}

TEST_F(ExpressionTest, TheDatabaseLoadsAndDeletesNodesThroughTheLanguage) {
  Owned<TLiteral> l = Own(Lit(doubleET, "2.5"));
  l->Insert();
  // The load goes through the general database call, which knows nothing of literals beforehand;
  // the cast below proves that the node's real class was chosen.
  Owned<d_Object> loaded = db.LoadOwned(l->Oid());
  auto* back = dynamic_cast<TLiteral*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AsText(), "2.5");
  EXPECT_EQ(db.ClassOfOid(l->Oid()), &TLiteral::StaticClass());
  // Deletion by id removes the record while the object in memory lives on, which is why its id can
  // still be read in the next line.
  db.DeleteObjectById(l->Oid());
  EXPECT_FALSE(Exists(l->Oid()));
}

TEST_F(ExpressionTest, CopyStored) {
  EXPECT_EQ(TExpression::CopyStored(&db, NullOid), NullOid);
  Owned<TMatrix> m = Own(Mat({{Int(1), Int(2)}}));
  m->Insert();
  TOID copy = TExpression::CopyStored(&db, m->Oid());
  ASSERT_NE(copy, NullOid);
  EXPECT_NE(copy, m->Oid());
  Owned<TExpression> c = TExpression::LoadOwned(&db, copy);
  EXPECT_EQ(c->AsText(), "[1,2]");
  {
    // While this guard lives, copying returns the source's own id and creates no record. Callers
    // must then expect both ids to be one tree. The counters are reset just before the call so
    // that they measure it alone.
    ShareOnCopyScope share;
    kernel::testing::ResetCounters(db.Handle1(), db.Handle2());
    EXPECT_EQ(TExpression::CopyStored(&db, m->Oid()), m->Oid());
    EXPECT_EQ(kernel::testing::GetCounters(db.Handle1(), db.Handle2()).creates, 0u);
  }
  EXPECT_FALSE(TExpression::GetShareOnCopy());
}

TEST_F(ExpressionTest, ContextStack) {
  TVarProcessor* def = TExpression::DefaultVarProcessor();
  EXPECT_EQ(TExpression::CurrentVarProcessor(), def);
  TVarProcessor a, b;
  TExpression::PushVarProcessor(&a);
  TExpression::PushVarProcessor(&b);
  EXPECT_TRUE(a.OnStack());
  // Popping returns the context that becomes current, not the one removed: with a below b the
  // first pop gives a, and the second gives the default.
  EXPECT_EQ(TExpression::PopVarProcessor(), &a);
  EXPECT_FALSE(b.OnStack());
  EXPECT_EQ(TExpression::PopVarProcessor(), def);

  TExpression::PushVarProcessor(&a);
  TExpression::PushVarProcessor(&b);
  // Removal from below the top leaves b current, and the later pop skips the removed entry and
  // lands on the default.
  TExpression::RemoveVarProcessor(&a);
  EXPECT_EQ(TExpression::CurrentVarProcessor(), &b);
  EXPECT_FALSE(a.OnStack());
  EXPECT_EQ(TExpression::PopVarProcessor(), def);

  // A context destroyed while stacked takes itself off.
  {
    auto c = std::make_unique<TVarProcessor>();
    TExpression::PushVarProcessor(c.get());
    TExpression::PushVarProcessor(&a);
    // The destroyed context lies under a, so the stack would hold a dangling pointer if the
    // destructor did not take it out; the pop then goes from a straight to the default.
    c.reset();
    EXPECT_EQ(TExpression::PopVarProcessor(), def);
  }
  // No context at all.
  {
    // Null is a valid entry and differs from an empty stack, on which the default would be
    // current.
    VarProcessorScope none(nullptr);
    EXPECT_EQ(TExpression::CurrentVarProcessor(), nullptr);
  }
  EXPECT_EQ(TExpression::CurrentVarProcessor(), def);
  // The guard pops also when an exception passes.
  try {
    VarProcessorScope in(&a);
    throw TExpError("x");
  } catch (const TExpError&) {}
  EXPECT_EQ(TExpression::CurrentVarProcessor(), def);
  // Pushes and pops balance over the whole test, so nothing leaks into the next one.
  EXPECT_EQ(TExpression::ContextStackDepth(), 0u);
}

TEST_F(ExpressionTest, MessagesAndFieldTypes) {
  // Number 25 is the one here that does not raise. Numbers 40 and 28 give an empty text, and 40 is
  // checked to throw all the same, so an empty message does not mean success.
  EXPECT_NO_THROW(TExpression::RaiseError(25));
  EXPECT_EQ(ErrorOf([] { TExpression::RaiseError(40); }), "");
  EXPECT_THROW(TExpression::RaiseError(40), TExpError);
  EXPECT_EQ(ErrorOf([] { TExpression::RaiseError(3); }), "Несовместимые типы");
  EXPECT_EQ(ErrorOf([] { TExpression::RaiseError(33); }), "Должно быть выражение типа boolean");
  EXPECT_EQ(ErrorOf([] { TExpression::RaiseError(28); }), "");
  EXPECT_EQ(ExpMessage(1), "Недопустимая лексема =>");
  const std::pair<int, TExpType> fields[] = {
      {1, shortET},  {2, byteET},    {3, integerET}, {28, integerET}, {5, booleanET}, {7, doubleET}, {25, doubleET},
      {8, stringET}, {13, stringET}, {10, charET},   {33, int64ET},   {6, nullET},    {0, nullET},   {99, nullET}};
  for (auto [code, type] : fields) EXPECT_EQ(TExpression::FieldTypeToExpType(code), type) << code;
}

TEST_F(ExpressionTest, CheckTypeTable) {
  Owned<TExpression> integer = Own<TExpression>(Int(3));
  Owned<TExpression> real = Own<TExpression>(Lit(realET, "1.5"));
  Owned<TExpression> boolean = Own<TExpression>(Lit(booleanET, "TRUE"));
  Owned<TExpression> ch = Own<TExpression>(Lit(charET, "a"));
  Owned<TExpression> str = Own<TExpression>(Lit(stringET, "ab"));
  Owned<TExpression> one = Own<TExpression>(Mat({{Int(1)}}));
  Owned<TExpression> col = Own<TExpression>(Mat({{Int(1)}, {Int(2)}}));
  Owned<TExpression> vec3 = Own<TExpression>(Mat({{Int(1)}, {Int(2)}, {Int(3)}}));
  TypeDefPtr d3 = MakeTypeDef(&db, matrixET, 3, 1);
  TypeDefPtr d2 = MakeTypeDef(&db, matrixET, 2, 1);
  TypeDefPtr open = MakeTypeDef(&db, matrixET, 0, 1);
  struct Case {
    TExpression* node;
    TExpType expected;
    TTypeDef* def;
    bool result;
  };
  // The check is not symmetric: an integer passes as real, but a real does not pass as integer. A
  // matrix of one element passes as a number and a column of two does not. A row count of 0 in the
  // definition leaves the size open, so it accepts the vector of three and even a plain integer,
  // which the fixed 3 by 1 definition refuses.
  const Case cases[] = {
      {integer.get(), realET, nullptr, true},     {real.get(), integerET, nullptr, false},
      {integer.get(), shortET, nullptr, true},    {boolean.get(), signalET, nullptr, true},
      {boolean.get(), integerET, nullptr, false}, {ch.get(), stringET, nullptr, false},
      {str.get(), charET, nullptr, true},         {one.get(), doubleET, nullptr, true},
      {col.get(), doubleET, nullptr, false},      {vec3.get(), matrixET, d3.get(), true},
      {vec3.get(), matrixET, d2.get(), false},    {vec3.get(), vectorET, open.get(), true},
      {integer.get(), matrixET, d3.get(), false}, {integer.get(), matrixET, open.get(), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.node->CheckType(c.expected, c.def), c.result) << c.node->AsText() << " as " << ExpTypeName(c.expected);
  Owned<TExpression> untyped = Own<TExpression>(Lit(nullET, ""));
  // A node without a type raises instead of answering false, so callers have to be ready for the
  // exception.
  EXPECT_EQ(ErrorOf([&] { untyped->CheckType(doubleET, nullptr); }), "Неверное выражение");
}

TEST_F(ExpressionTest, CheckTypeOfEnumerationLiterals) {
  TypeDefPtr colors = MakeTypeDef(&db, enumET);
  for (const char* name : {"Red", "Green"}) {
    Owned<TLiteral> member = Own(Lit(enumET, name));
    // The definition takes over the member, hence the release; the owner is empty afterwards.
    colors->AddMember(member.release());
  }
  Owned<TExpression> green = Own<TExpression>(Lit(enumET, "Green"));
  Owned<TExpression> blue = Own<TExpression>(Lit(enumET, "Blue"));
  Owned<TExpression> lower = Own<TExpression>(Lit(enumET, "green"));
  // Membership goes by the exact name, so "green" is not "Green". Without a definition there is
  // nothing to compare with and any enumeration literal passes.
  EXPECT_TRUE(green->CheckType(enumET, colors.get()));
  EXPECT_FALSE(blue->CheckType(enumET, colors.get()));
  EXPECT_FALSE(lower->CheckType(enumET, colors.get()));
  EXPECT_TRUE(blue->CheckType(enumET, nullptr));
}

TEST_F(ExpressionTest, SkipOutsideBrackets) {
  struct Case {
    const char* text;
    std::int32_t position;
  };
  // Stops at the comma after the closing bracket; over "1 ] , 2" the depth is below 1 at the comma.
  for (const Case& c : {Case{"[1, 2], 3", 7}, Case{"1 ] , 2", 5}, Case{"[[1, 2], [3]]", -1}}) {
    TStringScaner scanner(soCyrillic);
    scanner.SetText(c.text);
    TExpression::SkipOutsideBrackets(scanner, TLexemKinds{lkComma});
    if (c.position < 0) {
      EXPECT_EQ(scanner.Lexem().kind, lkEnd) << c.text;
    } else {
      EXPECT_EQ(scanner.Lexem().kind, lkComma) << c.text;
      EXPECT_EQ(scanner.Lexem().position, c.position) << c.text;
    }
  }
}

TEST_F(ExpressionTest, TypesCompatible) {
  TypeDefPtr one = MakeTypeDef(&db, matrixET, 1, 1);
  TypeDefPtr a = MakeTypeDef(&db, matrixET, 2, 3);
  TypeDefPtr b = MakeTypeDef(&db, matrixET, 2, 3);
  TypeDefPtr c = MakeTypeDef(&db, matrixET, 3, 2);
  // The function compares definitions by id, so they must be stored first.
  for (TTypeDef* d : {one.get(), a.get(), b.get(), c.get()}) d->Insert();
  EXPECT_TRUE(TExpression::TypesCompatible(&db, &db, integerET, NullOid, realET, NullOid));
  EXPECT_FALSE(TExpression::TypesCompatible(&db, &db, realET, NullOid, integerET, NullOid));
  EXPECT_TRUE(TExpression::TypesCompatible(&db, &db, matrixET, one->Oid(), realET, NullOid));
  EXPECT_TRUE(TExpression::TypesCompatible(&db, &db, integerET, NullOid, matrixET, one->Oid()));
  EXPECT_FALSE(TExpression::TypesCompatible(&db, &db, matrixET, a->Oid(), realET, NullOid));
  // Two separate definitions with the same 2 by 3 size are compatible, so sizes are compared and
  // not ids; 3 by 2 is refused although it has as many elements. One by one stands for a number in
  // both directions.
  EXPECT_TRUE(TExpression::TypesCompatible(&db, &db, matrixET, a->Oid(), matrixET, b->Oid()));
  EXPECT_FALSE(TExpression::TypesCompatible(&db, &db, matrixET, a->Oid(), matrixET, c->Oid()));
  EXPECT_FALSE(TExpression::TypesCompatible(&db, &db, stringET, NullOid, charET, NullOid));
}

TEST_F(ExpressionTest, AChildThatDoesNotLoadMarksItsNodeBroken) {
  // v[i] whose index node has gone from the base: the node must not evaluate as if it were v[0] or
  // v[1]; it is broken.
  VarProcessorScope in(scope.get());
  Owned<TVarIndexed> ref = Own(Idx("v", Int(2)));
  ref->Insert();
  TOID id = ref->Oid();
  // The record is deleted directly, past the owning node, so the parent's record keeps an id that
  // leads nowhere.
  db.DeleteRecord(nullptr, ref->Index1()->Oid(), kinds::Expression, nkLiteral);
  // The object in memory still holds its index, so it is dropped and the tree is read anew from
  // the base.
  ref.reset();
  Owned<TExpression> loaded = TExpression::LoadOwned(&db, id);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsBroken());
  // Evaluation answers null, while Check raises and Validate returns false with the same text, so
  // the damage shows whichever way a caller goes.
  EXPECT_EQ(loaded->Evaluate(), nullptr);
  EXPECT_EQ(ErrorOf([&] { loaded->Check(); }), "Неверное выражение");
  std::string message;
  EXPECT_FALSE(TExpression::Validate(loaded.get(), message));
  EXPECT_EQ(message, "Неверное выражение");
  {
    // Under this guard the same id gives no node at all, where the plain load gave a broken one.
    LoadCheckScope strict;
    EXPECT_EQ(TExpression::LoadStored(&db, id), nullptr);
  }
}

TEST_F(ExpressionTest, DeleteStoredRemovesTheWholeTree) {
  Owned<TMatrix> m = Own(Mat({{Int(1), Lit(doubleET, "2.5")}}));
  Owned<TVarIndexed> ref = Own(Idx("v", m.release()));
  ref->Insert();
  // The matrix now belongs to the reference, and its former owner is empty, so it has to be
  // reached through the index.
  auto* matrix = static_cast<TMatrix*>(ref->Index1());
  // The ids are gathered while the tree is still in memory. They cover the root, the index, the
  // index's type definition and both elements, so deletion has to go down through each level.
  std::vector<TOID> ids = {ref->Oid(), matrix->Oid(), matrix->TypeDef()->Oid(), matrix->GetElement(1, 1)->Oid(),
                           matrix->GetElement(1, 2)->Oid()};
  for (TOID id : ids) EXPECT_TRUE(Exists(id));
  TOID root = ref->Oid();
  ref.reset();
  TExpression::DeleteStored(&db, root);
  for (TOID id : ids) EXPECT_FALSE(Exists(id)) << OidToStr(id);
  EXPECT_TRUE(Exists(scope->Object("v")->Oid()));  // what a reference names is not its own
  // Deleting a tree that is already gone does nothing.
  EXPECT_NO_THROW(TExpression::DeleteStored(&db, root));
}

TEST_F(ExpressionTest, ParseTextRunsTheParserUnderTheGivenContext) {
  std::string message;
  Owned<TExpression> one = Own(TExpression::ParseText("7", &db, message, scope.get()));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->AsText(), "7");
  EXPECT_EQ(message, "");
  // A name that only the given context knows.
  Owned<TExpression> v = Own(TExpression::ParseText("v", &db, message, scope.get()));
  ASSERT_NE(v, nullptr) << message;
  auto* ref = dynamic_cast<TAnyVarRef*>(v.get());
  ASSERT_NE(ref, nullptr);
  // The reference points at the very object of the context, not at a copy of it.
  EXPECT_EQ(ref->Target(), scope->Object("v"));
  EXPECT_EQ(message, "");
  // A null context means no names for this call, and the failure carries the zero character like
  // any other undefined name.
  EXPECT_EQ(TExpression::ParseText("v", &db, message, nullptr), nullptr);
  EXPECT_EQ(message, std::string("Неопределенный идентификатор: v") + '\0' + "v|");
  EXPECT_EQ(TExpression::ParseText("7 +", &db, message, scope.get()), nullptr);
  EXPECT_EQ(message, "Неверное выражение");
  // The context is taken off after failed parses as well as successful ones, so the default is
  // current again.
  EXPECT_EQ(TExpression::CurrentVarProcessor(), TExpression::DefaultVarProcessor());
}

TEST_F(ExpressionTest, HelpersOnNodes) {
  Owned<TExpression> zero = Own<TExpression>(Lit(byteET, "0"));
  Owned<TExpression> zeroReal = Own<TExpression>(Lit(realET, "0.0"));
  // The test covers integer zeros; a real "0.0" does not count.
  EXPECT_TRUE(TExpression::IsZeroLiteral(zero.get()));
  EXPECT_FALSE(TExpression::IsZeroLiteral(zeroReal.get()));
  TypeDefPtr d = TExpression::MakeResultTypeDef(zero.get());
  // A number gets a definition of its own type with one row, while for a string there is none and
  // the result is null.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetExpType(), byteET);
  EXPECT_EQ(d->Rows(), 1);
  Owned<TExpression> str = Own<TExpression>(Lit(stringET, "a"));
  EXPECT_EQ(TExpression::MakeResultTypeDef(str.get()), nullptr);
  Owned<TExpression> base = MakeOwned<TExpression>(&db);
  // The plain base node evaluates to an empty value, not to null, so this dereference is valid; a
  // broken node, by contrast, gives null.
  EXPECT_TRUE(base->Evaluate()->IsEmpty());
  EXPECT_EQ(base->GetExpType(), nullET);
  EXPECT_EQ(base->AsText(), "");
  EXPECT_EQ(base->CopyInto(&db), nullptr);
  // A literal that is no number yields 0 here, so the result alone does not tell it from a real
  // zero.
  EXPECT_EQ(TExpression::ConstantInt(str.get()), 0);
}

}  // namespace
}  // namespace tq::testing
