// The condition selections of collections (Query, SelectElement, Select, ExistsElement) and
// queries over a list whose chain is damaged.
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/lang/experror.h>

#include "oql_fixture.h"

namespace tq::testing {
namespace {

// CL holds, in this order, nodes with n = 1, 2 and 3, a parent with n = 10 whose Kids are those
// three, and one string. Selections keep list order, so the expected vectors are compared as
// sequences.
class OqlCollectionTest : public OqlTest {
 protected:
  void SetUp() override {
    OqlTest::SetUp();
    a = Node("A", 1);
    b = Node("Init", 2);
    c = Node("C", 3);
    parent = Node("Model", 10, 0, c, List({a, b, c}));
    // The string has no n or Name; no expected result contains it, so a typed selection has to
    // pass over it without an error.
    Add(cl_, {a, b, c, parent, ShortString("not a node")});
  }
  // The element type is set on this loaded object after Load. Passing 0 for both kind and cls
  // leaves it unset, which the error test needs.
  Owned<d_List> Typed(TOID id, std::uint8_t kind, std::uint8_t cls) {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->SetOid(id);
    l->Load();
    if (kind != 0 || cls != 0) l->SetElementType(kind, cls);
    return l;
  }
  // The identifiers that the condition selects, with the ambient state compared before and after.
  std::vector<TOID> Selected(d_Collection& l, const std::string& condition) {
    const std::string set = TScaner::CurrentKeywordSet();
    const char quote = TScaner::GetQuoteChar();
    const std::size_t depth = TExpression::ContextStackDepth();
    // Runs on both ways out of Query, so a condition that throws is held to the same state as one
    // that succeeds; the exception is then rethrown for the caller to examine.
    auto check = [&] {
      EXPECT_EQ(TScaner::CurrentKeywordSet(), set) << condition;
      EXPECT_EQ(TScaner::GetQuoteChar(), quote) << condition;
      EXPECT_EQ(TExpression::ContextStackDepth(), depth) << condition;
    };
    Owned<d_Collection> result;
    try {
      const bool any = l.Query(condition, result);
      check();
      auto* r = dynamic_cast<v_d_Collection*>(result.get());
      EXPECT_NE(r, nullptr);
      EXPECT_EQ(any, r->Cardinality() > 0);
      return Ids(*r);
    } catch (...) {
      check();
      throw;
    }
  }
  // The stored list's header and node records are 16 bytes: first, last, -, count / prev, element, next, mark.
  void Patch(TOID id, std::uint8_t kind, std::size_t offset, std::uint32_t value) {
    // Reads the whole record, replaces four little-endian bytes and writes it back, so the other
    // fields survive. The offset may be at most 12.
    std::uint8_t rec[16] = {};
    ASSERT_TRUE(kernel::ReadTQBObj(db.Handle1(), db.Handle2(), id, kind, 0, rec, 16));
    PutLE<std::uint32_t>(rec + offset, value);
    ASSERT_TRUE(kernel::WriteTQBObj(db.Handle1(), db.Handle2(), id, kind, 0, 16, rec));
  }
  TOID a = NullOid, b = NullOid, c = NullOid, parent = NullOid;
};

TEST_F(OqlCollectionTest, QueriesSelectTheElementsWhereTheConditionHolds) {
  Owned<d_List> nodes = Typed(cl_, kinds::UserObject, kNode);
  struct Case {
    std::string condition;
    std::vector<TOID> expected;
  };
  // Worked values: LIKE with "_" takes names of exactly one character, so "A" and "C" but not
  // "Init". d_addr(5, 2) is 2 * 65536 + 5 = 131077, true for each node, which leaves n < 2 to pick
  // a.
  const Case cases[] = {
      {"n >= 2", {b, c, parent}},
      {"Name = \"Init\" or n = 10", {b, parent}},
      {"n > 100", {}},
      {"count(Kids) = 3", {parent}},
      {"LIKE(Name, \"_\")", {a, c}},
      {"d_addr(5, 2) = 131077 and n < 2", {a}},
  };
  for (const Case& k : cases) EXPECT_EQ(Selected(*nodes, k.condition), k.expected) << k.condition;
  // Lists of plain values: the element is "Value".
  Owned<d_List> ints = Typed(Ints({4, -7, 12}), 24, 0);
  EXPECT_EQ(Selected(*ints, "Value > 0").size(), 2u);

  EXPECT_TRUE(nodes->ExistsElement("n = 3"));
  EXPECT_FALSE(nodes->ExistsElement("n = 4"));
  // SelectElement has three outcomes: the single match, null when nothing matches, and InvalidOQL
  // carrying the condition text when several do. Here "n > 1" matches b, c and the parent.
  Owned<d_Object> one = nodes->SelectElement("Name = \"Init\"");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Oid(), b);
  // The element outlives its selection, whole.
  ASSERT_NE(dynamic_cast<v_user_d_Object*>(one.get()), nullptr);
  EXPECT_EQ(dynamic_cast<v_user_d_Object*>(one.get())->GetAttrValue(2), Variant(std::int32_t{2}));
  EXPECT_EQ(nodes->SelectElement("n = 4"), nullptr);
  try {
    nodes->SelectElement("n > 1");
    ADD_FAILURE() << "no error";
  } catch (const InvalidOQL& e) {
    EXPECT_STREQ(e.what(), "n > 1");
  }
  // The iterator keeps its selection alive.
  IteratorPtr it = nodes->Select("n < 3");
  ASSERT_NE(it, nullptr);
  EXPECT_TRUE(it->is_stable());
  std::vector<TOID> walked;
  for (; !it->at_end(); it->next_position()) walked.push_back(it->get_element()->Oid());
  EXPECT_EQ(walked, (std::vector<TOID>{a, b}));
}

TEST_F(OqlCollectionTest, ErrorsLeaveTheAmbientStateAsBefore) {
  Owned<d_List> untyped = Typed(cl_, 0, 0);
  try {
    Selected(*untyped, "n > 1");
    ADD_FAILURE() << "no error";
  } catch (const ToqlError& e) {
    EXPECT_STREQ(e.what(), "Collection not typified");
  }
  Owned<d_List> nodes = Typed(cl_, kinds::UserObject, kNode);
  // A condition that yields a number instead of a truth value is a TExpError; the syntax error,
  // the unknown name and the sum over objects below are ToqlErrors.
  EXPECT_THROW(Selected(*nodes, "1"), TExpError);
  EXPECT_THROW(Selected(*nodes, "n >"), ToqlError);
  EXPECT_THROW(Selected(*nodes, "nope = 1"), ToqlError);
  EXPECT_THROW(Selected(*nodes, "sum(Kids) > 1"), ToqlError);
}

TEST_F(OqlCollectionTest, AQueryOverADamagedChainRaisesTheListsErrorAndEnds) {
  std::uint8_t header[16] = {};
  ASSERT_TRUE(kernel::ReadTQBObj(db.Handle1(), db.Handle2(), cl_, kinds::List, 0, header, 16));
  const TOID first = GetLE<std::uint32_t>(header), last = GetLE<std::uint32_t>(header + 4);
  // The last node leads back to the first, and the header claims ever so many elements.
  Patch(last, 8, 8, first);
  // Both patches matter: the ring removes the end of the chain, and the huge count keeps a walk
  // bounded by the count from stopping after the five real elements.
  Patch(cl_, kinds::List, 12, 0x7FFFFFFF);
  // Only tqb_Error is caught, so an error of another type escapes and fails the test.
  auto expect73 = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), 73);
    }
  };
  // Loaded after the patches, so that the object starts from the damaged header.
  Owned<d_List> nodes = Typed(cl_, kinds::UserObject, kNode);
  expect73([&] { Selected(*nodes, "n > 0"); });
  expect73([&] { Run("select x from x in CL where x.n > 0;"); });
  expect73([&] { Run("select x from x in CL;"); });
  // CH itself stays intact; the damage is reached through the chart's NL or through CL.
  Add(ch_, {Chart("Ch", cl_)});
  // No node has n = 99, so exists cannot stop early on a match and has to follow the ring. The for
  // all below holds for each node (1, 2, 3, 10) and cannot stop early either.
  expect73([&] { Run("select c from c in CH, x in CL where exists y in CL: y.n = 99;"); });
  expect73([&] { Run("select c from c in CH where exists n in c.NL: n.n = 99;"); });
  expect73([&] { Run("select c from c in CH where for all n in c.NL: n.n > 0;"); });
}

}  // namespace
}  // namespace tq::testing
