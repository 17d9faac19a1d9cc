// Stored lists filled from lists of expression nodes.
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/lang/exp_list.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

using ExpListTest = LangTest;

// The element identifiers of a list, walked from the first.
std::vector<TOID> Elements(d_List& list) {
  std::vector<TOID> ids;
  // The walk moves a cursor kept in the list itself, so it has to be reset here; otherwise a
  // second call on the same list would start from wherever the last walk stopped.
  list.First();
  while (list.MoreElements()) ids.push_back(list.NextOID());
  return ids;
}

TEST_F(ExpListTest, AppendsEveryNodeInOrderAfterWhatIsThere) {
  Owned<d_ChStr> first = MakeOwned<d_ChStr>(&db);
  first->SetValue("already there");
  first->Insert();
  Owned<d_List> list = MakeOwned<d_List>(&db);
  list->Insert();
  list->Append(first.get());

  Owned<TLiteral> stored = Own(Int(5));
  stored->Insert();
  Owned<TVarRef> unstored = Own(Ref("x"));
  ASSERT_TRUE(OidIsNull(unstored->Oid()));
  // One null, one node without an id and one node given twice: the null is skipped, and the
  // repeated node is appended twice. With the string already in the list that makes 1 + 3 = 4
  // elements.
  TtqExpList nodes{stored.get(), nullptr, unstored.get(), stored.get()};
  AppendExpList(*list, nodes);

  ASSERT_TRUE(OidIsAssigned(unstored->Oid())) << "a node not stored yet is stored first";
  EXPECT_EQ(db.GetKind(unstored->Oid()), 18);
  EXPECT_EQ(Elements(*list), (std::vector<TOID>{first->Oid(), stored->Oid(), unstored->Oid(), stored->Oid()}));
  // The stored chain says the same when read again.
  Owned<d_List> again = MakeOwned<d_List>(&db);
  again->SetOid(list->Oid());
  again->Load();
  EXPECT_EQ(Elements(*again), Elements(*list));

  // An empty node list is valid input and leaves the count at 4.
  AppendExpList(*list, {});
  EXPECT_EQ(list->Count(), 4);
}

TEST_F(ExpListTest, ANodeTheElementClassRefusesRaises66) {
  Owned<d_List> strings = MakeOwned<d_List>(&db);
  strings->SetElementType(kinds::ShortString, 0);
  strings->Insert();
  Owned<TLiteral> node = Own(Int(1));
  node->Insert();
  try {
    AppendExpList(*strings, {node.get()});
    ADD_FAILURE() << "no error";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), tqberr::ListElement);
  }
  // The refused node must leave no trace, so the count is read after the exception has passed.
  EXPECT_EQ(strings->Count(), 0);
  // A list of expression nodes takes them.
  Owned<d_List> exps = MakeOwned<d_List>(&db);
  // The same stored node is accepted once the element kind is the expression one, which shows the
  // refusal came from the element type and not from the node.
  exps->SetElementType(kinds::Expression, 0);
  exps->Insert();
  AppendExpList(*exps, {node.get()});
  EXPECT_EQ(Elements(*exps), std::vector<TOID>{node->Oid()});
}

}  // namespace
}  // namespace tq::testing
