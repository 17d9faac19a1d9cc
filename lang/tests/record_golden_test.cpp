// The stored bytes of one record of each stored expression class, written out by hand: the node
// records and the type-definition record are little-endian whatever the host, and bytes put into
// a base as an older file holds them still load as the same tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/lang/derivative.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/op_result.h>
#include <tq/lang/pdf.h>
#include <tq/lang/typedef.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

// Writes each byte as two lower-case digits, high nibble first, with one space between bytes, so
// {0x04, 0x2e} gives "04 2e". Empty input gives an empty string. Expected strings in the tests
// must keep this exact spacing and case, since they are compared as text.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string r;
  for (std::uint8_t c : bytes) {
    if (!r.empty()) r += ' ';
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}
// The inverse of Hex: spaces are skipped and each pair of digits becomes one byte. The bound i + 1
// < size means a lone digit at the end is dropped, and std::stoi throws when no hex digit can be
// read at a pair.
std::vector<std::uint8_t> Unhex(const std::string& hex) {
  std::vector<std::uint8_t> r;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    r.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return r;
}
// An identifier as it stands in a record, written out byte by byte (not through the codec).
std::string IdHex(TOID id) {
  // Lowest byte first, so 0x00020001 gives "01 00 02 00". Shifting by hand keeps the expectation
  // independent: a byte-order mistake in the codec cannot cancel itself out here.
  return Hex({static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>((id >> 8) & 0xFF),
              static_cast<std::uint8_t>((id >> 16) & 0xFF), static_cast<std::uint8_t>((id >> 24) & 0xFF)});
}

// Raw and PutNode talk to the kernel directly, around the node classes. Writing is therefore
// checked against bytes spelled out here, and loading starts from bytes no node has written; a
// plain round trip would miss an error made the same way in both directions.
class NodeRecordGolden : public LangTest {
 protected:
  // The stored record of a node.
  std::string Raw(TOID id) {
    std::uint32_t n = kernel::GetTQBObjLength(db.Handle1(), db.Handle2(), id);
    std::vector<std::uint8_t> b(n);
    // Gives the read a valid address when the record is empty, since data() of an empty vector may
    // be null.
    std::uint8_t dummy = 0;
    // The text returned on failure can never equal Hex output, so a missing record shows up as a
    // readable mismatch.
    if (!kernel::ReadTQBObj(db.Handle1(), db.Handle2(), id, kinds::Expression, 0, n ? b.data() : &dummy, n))
      return "<absent>";
    return Hex(b);
  }
  // Stores the bytes unchecked, which lets the tests plant malformed records as well as good ones.
  TOID PutNode(std::uint8_t nodeKind, const std::string& hex) {
    std::vector<std::uint8_t> b = Unhex(hex);
    return kernel::CreateTQBObj(db.Handle1(), db.Handle2(), b.data(), kinds::Expression, nodeKind,
                                static_cast<std::uint32_t>(b.size()));
  }
  // Takes ownership of the raw node before inserting it, so the node is released even if a later
  // assertion ends the test.
  template <class T>
  Owned<T> Stored(T* node) {
    Owned<T> owned = Own(node);
    owned->Insert();
    return owned;
  }
  // The result is empty when the record does not load as a node; callers test it before use.
  Owned<TExpression> Load(TOID id) { return Own(TExpression::LoadStored(&db, id)); }
  void SetUp() override {
    LangTest::SetUp();
    in_.emplace(scope.get());  // the variables print by name
  }
  void TearDown() override {
    // Ends before the base fixture is torn down, the reverse of SetUp, because it was built on
    // scope.
    in_.reset();
    LangTest::TearDown();
  }
  // Optional so that construction can wait until SetUp, when scope.get() can be passed.
  std::optional<VarProcessorScope> in_;
};

TEST_F(NodeRecordGolden, LiteralIsTypeCountAndText) {
  Owned<TLiteral> lit = Stored(Lit(doubleET, "2.5"));
  // Type code 04, character count 03, then the three characters "2.5" without a terminator.
  EXPECT_EQ(Raw(lit->Oid()), "04 03 32 2e 35");
  Owned<TExpression> read = Load(PutNode(nkLiteral, "05 02 31 37"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->AsText(), "17");
  EXPECT_EQ(read->GetExpType(), integerET);
}

TEST_F(NodeRecordGolden, OperatorIsCodeThenOperandIds) {
  Owned<TOpResult> add = MakeOwned<TOpResult>(&db);
  add->SetParts(op::Add, Lit(byteET, "1"), Ref("x"));
  add->Insert();
  // The identifiers are read only after the parent's Insert, which stores the operands too;
  // neither operand is inserted on its own.
  const TOID left = add->Left()->Oid(), right = add->Right()->Oid();
  EXPECT_EQ(Raw(add->Oid()), "05 " + IdHex(left) + " " + IdHex(right));

  // Reuses the stored operands in swapped order under another operator code, so "x*1" proves that
  // the first identifier is the left operand.
  Owned<TExpression> read = Load(PutNode(nkOpResult, "04 " + IdHex(right) + " " + IdHex(left)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->AsText(), "x*1");
  // A unary node: the right operand is null.
  Owned<TExpression> neg = Load(PutNode(nkOpResult, "06 00 00 00 00 " + IdHex(left)));
  ASSERT_TRUE(neg);
  EXPECT_EQ(neg->AsText(), "-1");
}

TEST_F(NodeRecordGolden, ReferencesHoldTheirTargetIds) {
  const TOID x = scope->Object("x")->Oid(), v = scope->Object("v")->Oid();
  Owned<TVarRef> ref = Stored(Ref("x"));
  EXPECT_EQ(Raw(ref->Oid()), IdHex(x));
  Owned<TExpression> read = Load(PutNode(nkVarRef, IdHex(v)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->AsText(), "v");

  Owned<TVarIndexed> idx = Stored(Idx("m", Int(2), Int(1)));
  EXPECT_EQ(Raw(idx->Oid()),
            IdHex(scope->Object("m")->Oid()) + " " + IdHex(idx->Index1()->Oid()) + " " + IdHex(idx->Index2()->Oid()));
  // Four zero bytes in place of the second index make this a one-index access. The first index is
  // the stored literal 2, hence "v[2]".
  Owned<TExpression> one = Load(PutNode(nkVarIndexed, IdHex(v) + " " + IdHex(idx->Index1()->Oid()) + " 00 00 00 00"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->AsText(), "v[2]");

  Owned<TQuaVar> qua = MakeOwned<TQuaVar>(&db);
  qua->SetVars(scope->Object("s"), scope->Object("n"));
  qua->Insert();
  EXPECT_EQ(Raw(qua->Oid()), IdHex(scope->Object("s")->Oid()) + " " + IdHex(scope->Object("n")->Oid()));
}

// A leaf node loads in one kernel call; a record of the wrong length is no node, at every length
// around the bounds.
TEST_F(NodeRecordGolden, LeafRecordsLoadInOneReadAndOnlyAtTheirLengths) {
  // 255 is the largest count that fits the single count byte; 0x39 is the character '9'.
  const std::string text255 = Hex(std::vector<std::uint8_t>(255, 0x39));
  struct Case {
    std::uint8_t nodeKind;
    std::string hex;
    bool loads;
  };
  const TOID x = scope->Object("x")->Oid();
  // A reference must be exactly four bytes: substr(0, 8) keeps three of them, and " 00" makes
  // five. A literal must be exactly two bytes plus its count: "05" lacks the count, "05 02 31"
  // promises two characters but holds one, and the last case carries 256 characters after a count
  // of 255.
  for (const Case& c :
       {Case{nkVarRef, IdHex(x), true}, Case{nkVarRef, IdHex(x).substr(0, 8), false},
        Case{nkVarRef, IdHex(x) + " 00", false}, Case{nkLiteral, "05 00", true}, Case{nkLiteral, "05", false},
        Case{nkLiteral, "05 02 31", false}, Case{nkLiteral, "05 ff " + text255, true},
        Case{nkLiteral, "05 ff " + text255 + " 39", false}}) {
    SCOPED_TRACE(c.hex.substr(0, 20));
    const TOID id = PutNode(c.nodeKind, c.hex);
    // Reset after PutNode, so that only the calls made by the load are counted.
    kernel::testing::ResetCounters(db.Handle1(), db.Handle2());
    Owned<TExpression> read = Load(id);
    EXPECT_EQ(static_cast<bool>(read), c.loads);
    if (!c.loads || c.nodeKind != nkLiteral) continue;
    // The record with its descriptor, taken by the node's load.
    EXPECT_EQ(kernel::testing::GetCounters(db.Handle1(), db.Handle2()).calls, 1u);
    EXPECT_EQ(static_cast<TLiteral*>(read.get())->Text(), std::string(c.hex == "05 00" ? 0 : 255, '9'));
  }
}

// A stored tree of operators and literals loads in one kernel call a node: the kind asked of each
// operand comes with its record, which the operand's load takes.
TEST_F(NodeRecordGolden, ATreeLoadsInOneCallANode) {
  // Builds (1+2)*3-4 from the inside out, each release() handing the subtree to its parent. Three
  // operators and four literals make the seven nodes that the counters must match.
  Owned<TOpResult> sum = MakeOwned<TOpResult>(&db);
  sum->SetParts(op::Add, Lit(byteET, "1"), Lit(byteET, "2"));
  Owned<TOpResult> product = MakeOwned<TOpResult>(&db);
  product->SetParts(op::Mul, sum.release(), Lit(byteET, "3"));
  Owned<TOpResult> root = MakeOwned<TOpResult>(&db);
  root->SetParts(op::Sub, product.release(), Lit(byteET, "4"));
  root->Insert();
  // The second pass shows that loading the same tree again costs the same number of calls.
  for (int pass = 0; pass < 2; ++pass) {
    kernel::testing::ResetCounters(db.Handle1(), db.Handle2());
    Owned<TExpression> read = Load(root->Oid());
    ASSERT_TRUE(read);
    const kernel::testing::Counters n = kernel::testing::GetCounters(db.Handle1(), db.Handle2());
    EXPECT_EQ(n.calls, 7u);
    EXPECT_EQ(n.reads, 7u);
    EXPECT_EQ(read->AsText(), "(1+2)*3-4");
  }
}

TEST_F(NodeRecordGolden, ConditionalAndDerivative) {
  Owned<TIfExpression> cond = MakeOwned<TIfExpression>(&db);
  cond->SetParts(Ref("c"), Int(1), Int(2));
  cond->Insert();
  const TOID c = cond->Cond()->Oid(), a = cond->ThenExp()->Oid(), b = cond->ElseExp()->Oid();
  EXPECT_EQ(Raw(cond->Oid()), IdHex(c) + " " + IdHex(a) + " " + IdHex(b));
  // Exchanging the last two identifiers turns "then 1 else 2" into "then 2 else 1", which fixes
  // the order of the branches in the record.
  Owned<TExpression> swapped = Load(PutNode(nkIfExpression, IdHex(c) + " " + IdHex(b) + " " + IdHex(a)));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->AsText(), "(if c then 2 else 1)");

  Owned<TDerivative> d = MakeOwned<TDerivative>(&db);
  d->SetVar(Ref("x"), 2);
  d->Insert();
  // The order of the derivative, 2 here, takes one byte after the reference's identifier.
  EXPECT_EQ(Raw(d->Oid()), IdHex(d->VarRef()->Oid()) + " 02");
}

TEST_F(NodeRecordGolden, IterationIsParametersBoundsThenBody) {
  Owned<TIterParam> param = MakeOwned<TIterParam>(&db);
  param->SetValue("i");
  Owned<TIteration> it = MakeOwned<TIteration>(&db);
  it->SetParts(param.release(), Int(1), Int(3), nullptr, nullptr, nullptr, Ref("x"));
  it->Insert();
  const std::string none = "00 00 00 00";
  // Seven identifiers, with zeros in the second, fifth and sixth places for the parts passed as
  // null. The order differs from that of SetParts, which takes the bounds 1 and 3 directly after
  // the parameter.
  EXPECT_EQ(Raw(it->Oid()), IdHex(it->Param1()->Oid()) + " " + none + " " + IdHex(it->Low1()->Oid()) + " " +
                                IdHex(it->High1()->Oid()) + " " + none + " " + none + " " + IdHex(it->Body()->Oid()));
  // The same bounds the other way round, read back from bytes written by hand.
  Owned<TExpression> read = Load(PutNode(nkIteration, IdHex(it->Param1()->Oid()) + " " + none + " " +
                                                          IdHex(it->High1()->Oid()) + " " + IdHex(it->Low1()->Oid()) +
                                                          " " + none + " " + none + " " + IdHex(it->Body()->Oid())));
  ASSERT_TRUE(read);
  // Descending bounds are kept as stored, neither reordered nor refused.
  EXPECT_EQ(read->AsText(), "[ for i in 3..1 | x ]");
}

TEST_F(NodeRecordGolden, CallIsCodeFunctionAndArgumentList) {
  Owned<TFunCall> call = MakeOwned<TFunCall>(&db);
  call->SetCall(pdf::PI, nullptr, {});
  call->Insert();
  // The function code is written as a four-byte number in the same form as an identifier; the null
  // function and the empty argument list are each four zero bytes.
  EXPECT_EQ(Raw(call->Oid()), IdHex(static_cast<TOID>(pdf::PI)) + " 00 00 00 00 00 00 00 00");
  Owned<TExpression> read = Load(PutNode(nkFunCall, IdHex(static_cast<TOID>(pdf::PI)) + " 00 00 00 00 00 00 00 00"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->AsText(), call->AsText());
}

TEST_F(NodeRecordGolden, MatrixIsTypeDefinitionThenElements) {
  Owned<TMatrix> m = Stored(Mat({{Int(1), Int(2)}}));
  std::string expected = IdHex(m->TypeDef()->Oid());
  // Element positions count from 1, and the elements follow the type definition in column order
  // along the row.
  for (std::int32_t j = 1; j <= 2; ++j) expected += " " + IdHex(m->GetElement(1, j)->Oid());
  EXPECT_EQ(Raw(m->Oid()), expected);
}

TEST(TypeDefRecordGolden, EncodesAndDecodesLittleEndian) {
  struct Case {
    const char* what;
    TTypeDefRecord record;
    const char* hex;
  };
  TTypeDefRecord matrix;
  matrix.type = matrixET;
  matrix.nameId = 0x00020001;
  matrix.rows = 3;
  matrix.cols = -0x00050004;  // minus the id of a stored size expression
  TTypeDefRecord enumeration;
  enumeration.type = enumET;
  enumeration.nameId = 0x00000007;
  enumeration.members = {0x00010002, 0x00010003};
  // Both records take 16 bytes: type and name identifier in four bytes each, then eight bytes
  // whose meaning depends on the type. The matrix reads them as rows and columns, where
  // -0x00050004 is 0xfffafffc in two's complement and so "fc ff fa ff"; the enumeration reads them
  // as two member identifiers.
  const Case cases[] = {
      {"matrix", matrix, "%% 00 00 00 01 00 02 00 03 00 00 00 fc ff fa ff"},
      {"enumeration", enumeration, "%% 00 00 00 07 00 00 00 02 00 01 00 03 00 01 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string hex = c.hex;
    const std::uint8_t type = static_cast<std::uint8_t>(c.record.type);
    // Puts the real type code in place of "%%", so the table does not depend on the numeric values
    // of the type constants.
    hex.replace(0, 2, Hex({type}));
    EXPECT_EQ(Hex(c.record.Encode()), hex);
    std::vector<std::uint8_t> bytes = Unhex(hex);
    TTypeDefRecord back = TTypeDefRecord::Decode(bytes.data(), bytes.size(), 1);
    EXPECT_EQ(back.type, c.record.type);
    EXPECT_EQ(back.nameId, c.record.nameId);
    // Fields that the record's type does not use are compared too: decoding must leave them as a
    // fresh record has them.
    EXPECT_EQ(back.members, c.record.members);
    EXPECT_EQ(back.rows, c.record.rows);
    EXPECT_EQ(back.cols, c.record.cols);
  }
  // A trailing part of a member id is no member.
  std::vector<std::uint8_t> ragged =
      Unhex(Hex({static_cast<std::uint8_t>(enumET)}) + " 00 00 00 07 00 00 00 02 00 01 00 03 00");
  // After the eight leading bytes, six remain: four form 0x00010002 and the last two are dropped.
  EXPECT_EQ(TTypeDefRecord::Decode(ragged.data(), ragged.size(), 1).members, (std::vector<TOID>{0x00010002}));
}

}  // namespace
}  // namespace tq::testing
