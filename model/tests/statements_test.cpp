// Stored statements: what they own and reference, and emptying the argument lists of nested
// statements.
#include <gtest/gtest.h>

#include <string>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// Builds small statement trees in the fixture's database and checks what copying, deleting and
// emptying argument lists do to the stored records. Children are inserted before they are
// appended, and the owning statement is inserted last, once its lists are filled. Most results are
// then read through freshly loaded objects or by asking whether an id still exists, since the
// objects used for building may not show what is stored.
class StatementTest : public SchemaTest {
 protected:
  // Reads the record into a new object, so changes held just in another object for the same id are
  // not seen.
  template <class T>
  Owned<T> Load(TOID id) {
    Owned<T> o = Make<T>(db.get());
    o->SetOid(id);
    o->Load();
    return o;
  }
  // A call p(a, b) with two literal arguments.
  Owned<TProcCall> Call(const std::string& a, const std::string& b) {
    Owned<TProcCall> call = Make<TProcCall>(db.get());
    for (const std::string& text : {a, b}) {
      // The object goes at the end of each pass, while its record stays and is reached through the
      // argument list.
      Owned<TLiteral> arg = MakeOwned<TLiteral>(db.get());
      arg->SetLiteral(integerET, text);
      arg->Insert();
      call->Args()->Append(arg.get());
    }
    call->Insert();
    return call;
  }
};

TEST_F(StatementTest, CopyingAnAssignmentKeepsItsTargetAndCopiesItsExpression) {
  Owned<TState> v = Make<TState>(db.get());
  v->Insert();
  Owned<TAssignStm> a = Make<TAssignStm>(db.get());
  a->Target()->SetTarget(v->Oid());
  a->SetExprOid(Literal("42"));
  a->Insert();
  Owned<TAssignStm> copy = Make<TAssignStm>(db.get());
  a->CopyTo(copy.get());
  // The target is a reference, so the copy names the same variable; the expression is owned, so
  // the copy gets a tree with a new id and the same text.
  EXPECT_EQ(copy->Target()->GetTarget(), v->Oid());
  EXPECT_NE(copy->ExprOid(), a->ExprOid());
  EXPECT_EQ(TreeText(copy->ExprOid()), "42");
  Owned<TAssignStm> shared = Make<TAssignStm>(db.get());
  {
    // The braces limit sharing to this one copy.
    ShareOnCopyScope share;
    a->CopyTo(shared.get());
  }
  // Two objects now name one tree. The second is never inserted, so no second stored statement
  // owns it.
  EXPECT_EQ(shared->ExprOid(), a->ExprOid());
  // Deleting the statement deletes its tree and leaves the variable.
  const TOID tree = a->ExprOid();
  a->Delete();
  EXPECT_FALSE(Exists(tree));
  EXPECT_TRUE(Exists(v->Oid()));
}

// The deletion has to reach through both lists and into the alternative, down to its choice and
// its nested statement, but must stop at the selector, which is just referenced.
TEST_F(StatementTest, DeletingACaseDeletesItsListsAndLeavesTheSelector) {
  Owned<TState> sel = Make<TState>(db.get());
  sel->Insert();
  Owned<TCaseStm> cs = Make<TCaseStm>(db.get());
  cs->Selector()->SetTarget(sel->Oid());
  Owned<TWhenAlt> alt = Make<TWhenAlt>(db.get());
  Owned<TLiteral> choice = MakeOwned<TLiteral>(db.get());
  choice->SetLiteral(integerET, "1");
  choice->Insert();
  alt->Choices()->Append(choice.get());
  Owned<TExitStm> exit = Make<TExitStm>(db.get());
  exit->Insert();
  alt->Stms()->Append(exit.get());
  alt->Insert();
  cs->Alts()->Append(alt.get());
  Owned<TComment> other = Make<TComment>(db.get());
  // The leading carriage return belongs to the text and must survive being stored and loaded.
  other->Text()->SetValue("\rown line");
  other->Insert();
  cs->Others()->Append(other.get());
  cs->Insert();
  const std::size_t before = RecordCount();
  Owned<TComment> back = Load<TComment>(other->Oid());
  EXPECT_EQ(back->Text()->Value(), "\rown line");
  // The list ids are taken before the deletion, while the statement still holds its lists.
  const TOID alts = cs->Alts()->Oid(), others = cs->Others()->Oid();
  cs->Delete();
  for (TOID gone : {cs->Oid(), alts, others, alt->Oid(), choice->Oid(), exit->Oid(), other->Oid()})
    EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(Exists(sel->Oid()));
  EXPECT_LT(RecordCount(), before);
}

TEST_F(StatementTest, DeleteStatementListsEmptiesNestedArgumentListsOnly) {
  // if c then p(1,2); elsif d then p(3,4); else send s(5,6); end if; loop case ... when 7 => q(8,9);
  Owned<TProcCall> c1 = Call("1", "2");
  Owned<TProcCall> c2 = Call("3", "4");
  Owned<TIfAlt> ifAlt = Make<TIfAlt>(db.get());
  // Conditions are literals like the arguments, but they are not in an argument list, so they must
  // outlast the walk.
  ifAlt->SetCondOid(Literal("10"));
  ifAlt->Stms()->Append(c1.get());
  ifAlt->Insert();
  Owned<TIfAlt> elsif = Make<TIfAlt>(db.get());
  elsif->SetCondOid(Literal("11"));
  elsif->Stms()->Append(c2.get());
  elsif->Insert();
  Owned<TSendStm> send = Make<TSendStm>(db.get());
  Owned<TLiteral> sa = MakeOwned<TLiteral>(db.get());
  sa->SetLiteral(integerET, "5");
  sa->Insert();
  send->Args()->Append(sa.get());
  send->Insert();
  Owned<TIfStm> ifs = Make<TIfStm>(db.get());
  ifs->Alts()->Append(ifAlt.get());
  ifs->Alts()->Append(elsif.get());
  ifs->ElseStms()->Append(send.get());
  ifs->Insert();
  Owned<TProcCall> c3 = Call("8", "9");
  Owned<TWhenAlt> when = Make<TWhenAlt>(db.get());
  Owned<TLiteral> ch = MakeOwned<TLiteral>(db.get());
  ch->SetLiteral(integerET, "7");
  ch->Insert();
  when->Choices()->Append(ch.get());
  when->Stms()->Append(c3.get());
  when->Insert();
  Owned<TCaseStm> cs = Make<TCaseStm>(db.get());
  cs->Alts()->Append(when.get());
  cs->Insert();
  Owned<TLoopStm> loop = Make<TLoopStm>(db.get());
  loop->Body()->Append(cs.get());
  loop->Insert();
  Owned<d_List> body = MakeOwned<d_List>(db.get());
  body->Append(ifs.get());
  body->Append(loop.get());
  // A stored string among statements has nothing to walk.
  Owned<d_ChStr> stray = MakeOwned<d_ChStr>(db.get());
  stray->Insert();
  body->Append(stray.get());
  // A statement that appears twice is walked once.
  body->Append(ifs.get());
  body->Insert();
  // Taken now because the list will be empty after the walk and could no longer give the id.
  const TOID firstArg = c1->Args()->GetOIDAt(1);

  TideStatement::DeleteStatementLists(body.get());

  // Loaded again, as c1, c2 and c3 were filled before the walk and may still hold their old lists.
  for (TOID call : {c1->Oid(), c2->Oid(), c3->Oid()}) EXPECT_EQ(Load<TProcCall>(call)->Args()->Count(), 0);
  EXPECT_EQ(Load<TSendStm>(send->Oid())->Args()->Count(), 0);
  // Choices of an alternative are emptied like arguments, while its statements stay.
  EXPECT_EQ(Load<TWhenAlt>(when->Oid())->Choices()->Count(), 0);
  // The elements must be deleted, not just taken off their lists.
  EXPECT_FALSE(Exists(firstArg));
  EXPECT_FALSE(Exists(ch->Oid()));
  // Statements, their lists and the ids in their records stay.
  EXPECT_EQ(Load<TIfStm>(ifs->Oid())->Alts()->Count(), 2);
  EXPECT_EQ(Load<TIfAlt>(elsif->Oid())->Stms()->Count(), 1);
  EXPECT_EQ(TreeText(Load<TIfAlt>(elsif->Oid())->CondOid()), "11");
  EXPECT_EQ(Load<TWhenAlt>(when->Oid())->Stms()->Count(), 1);
  // Four entries: the if statement, the loop, the string and the if statement again. Walking the
  // repeated one once must not remove its second entry.
  EXPECT_EQ(body->Count(), 4);
  EXPECT_TRUE(Exists(c1->Args()->Oid()));
}

}  // namespace
}  // namespace tq::testing
