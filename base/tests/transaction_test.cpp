// ODMG transactions: their levels, their errors and texts, the thread they belong to, and what
// happens when one is destroyed while in progress.
#include <functional>
#include <memory>
#include <thread>

#include <tq/base/transaction.h>

#include "space_fixture.h"

namespace tq::test {
namespace {

using Transactions = SpaceTest;

// The message of the exception of type E that f raises, or a note that it raised none or another.
template <class E>
std::string MessageOf(const std::function<void()>& f) {
  // The handler for E must stand first, because it would never be reached behind the one for
  // std::exception. An exception of the wrong type comes back with a prefix, so the caller's
  // comparison fails and shows the actual text.
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "no exception";
}

TEST_F(Transactions, CommitKeepsAbortDrops) {
  TOID id = Make(1);
  std::unique_ptr<d_Transaction> t(db.NewTransaction());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Begin(), 1);
  EXPECT_TRUE(t->IsOpen());
  EXPECT_TRUE(db.Levels().Inside());
  ASSERT_TRUE(Put(id, 2));
  t->Commit();
  EXPECT_FALSE(t->IsOpen());
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_FALSE(db.Modified()) << "a transaction leaves Modified false";
  EXPECT_EQ(Get(id), 2);
  // One transaction object can be begun again after it has ended. The abort goes back to 2, the
  // value of the earlier commit, and not to the 1 the record was made with.
  t->Begin();
  ASSERT_TRUE(Put(id, 3));
  t->Abort();
  EXPECT_EQ(Get(id), 2);
  EXPECT_FALSE(db.Modified());
}

TEST_F(Transactions, OneCurrentTransactionPerBase) {
  // A raw pointer, because the test deletes the transaction halfway. While it exists, both
  // creating calls return null instead of raising; its destructor clears the base's current
  // transaction, and only then can the next one be made.
  d_Transaction* t = db.NewTransaction();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(db.NewTransaction(), nullptr);
  EXPECT_EQ(db.NewTransactionEx(), nullptr);
  EXPECT_EQ(db.CurrentTransaction(), t);
  EXPECT_EQ(db.CurrentTransactionEx(), nullptr) << "the current one is a plain transaction";
  delete t;
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  std::unique_ptr<d_TransactionEx> x(db.NewTransactionEx());
  ASSERT_TRUE(x);
  EXPECT_EQ(db.CurrentTransactionEx(), x.get());
  EXPECT_EQ(db.CurrentTransaction(), x.get());
}

TEST_F(Transactions, ErrorsAndTheirTexts) {
  std::unique_ptr<d_TransactionEx> t(db.NewTransactionEx());
  // The class name is spelled with a small p in "progress" and the text with a capital one; the
  // texts are compared exactly.
  EXPECT_EQ(MessageOf<TransactionNotInprogress>([&] { t->Commit(); }), "TransactionNotInProgress");
  EXPECT_EQ(MessageOf<TransactionNotInprogress>([&] { t->Abort(); }), "TransactionNotInProgress");
  EXPECT_EQ(MessageOf<TransactionNotInprogress>([&] { t->NextLevel(); }), "TransactionNotInProgress");
  EXPECT_EQ(MessageOf<TransactionNotInprogress>([&] { t->SaveLevel(); }), "TransactionNotInProgress");
  t->Begin();
  EXPECT_EQ(MessageOf<TransactionInProgress>([&] { t->Begin(); }), "TransactionInProgress");
  // Begin opened level 1, but SaveLevel and DropLevel work on nested levels only. With none open
  // they refuse, and the outer level is left for Commit or Abort.
  EXPECT_EQ(MessageOf<odmgException>([&] { t->SaveLevel(); }), "Invalid transaction level");
  EXPECT_EQ(MessageOf<odmgException>([&] { t->DropLevel(); }), "Invalid transaction level");
  EXPECT_EQ(db.Levels().Depth(), 1u) << "a refused call changes nothing";
  EXPECT_EQ(MessageOf<odmgException>([&] { t->Checkpoint(); }), "Operation \"checkpoint\" not realized");
  EXPECT_EQ(MessageOf<odmgException>([&] { t->Join(); }), "Operation \"join\" not realized");
  EXPECT_EQ(MessageOf<odmgException>([&] { t->Leave(); }), "Operation \"leave\" not realized");
  t->Abort();

  // The transaction object outlives the open file, and Begin then reports the closed base with an
  // exception type of its own.
  db.CloseFile(false);
  EXPECT_EQ(MessageOf<DatabaseClosed>([&] { t->Begin(); }), "DatabaseClosed");
}

TEST_F(Transactions, NestedLevelsCloseInnermostFirst) {
  std::unique_ptr<d_TransactionEx> t(db.NewTransactionEx());
  EXPECT_EQ(t->Begin(), 1);
  EXPECT_EQ(t->NextLevel(), 2);
  EXPECT_EQ(t->NextLevel(), 3);
  // Level counts the nested levels without the one from Begin, so it is 2 while NextLevel has just
  // returned 3.
  EXPECT_EQ(t->Level(), 2);
  db.hooks.clear();
  t->Commit();
  EXPECT_EQ(db.hooks, (std::vector<std::string>{"saved 3", "saved 2", "saved 1"}));
  EXPECT_EQ(t->Level(), 0);
  EXPECT_FALSE(db.Levels().Inside());

  // Made outside the transaction, so the value 1 survives the abort below.
  TOID id = Make(1);
  t->Begin();
  t->NextLevel();
  ASSERT_TRUE(Put(id, 2));
  // Saving a nested level only hands its change to the level around it. The later Abort drops
  // level 1 and with it the value 2, though that had been saved.
  t->SaveLevel();
  EXPECT_EQ(t->Level(), 0);
  t->NextLevel();
  db.hooks.clear();
  t->Abort();
  EXPECT_EQ(db.hooks, (std::vector<std::string>{"dropped 2", "dropped 1"}));
  EXPECT_EQ(Get(id), 1);
}

TEST_F(Transactions, AnotherThreadIsRefused) {
  std::unique_ptr<d_Transaction> t(db.NewTransaction());
  std::string begin, current, check;
  std::int64_t other = 0;
  // The results are gathered in locals and compared after join(), so the two threads do not use
  // them at the same time. The base has a current transaction throughout, but the other thread is
  // told there is none.
  std::thread([&] {
    other = CurrentThreadId();
    begin = MessageOf<odmgException>([&] { t->Begin(); });
    current = db.CurrentTransaction() == nullptr ? "none" : "some";
    check = MessageOf<TransactionNotInprogress>([&] { db.CheckTransaction(); });
  }).join();
  ASSERT_NE(other, CurrentThreadId());
  EXPECT_EQ(begin, "Illegal thread " + std::to_string(other));
  EXPECT_EQ(current, "none");
  EXPECT_EQ(check, "Thread=" + std::to_string(other));
  EXPECT_FALSE(t->IsOpen());
  EXPECT_NO_THROW(db.CheckTransaction()) << "the creating thread has its current transaction";

  t->Begin();
  std::string commit;
  // The refused Commit must leave the transaction open for its own thread. The id of this second
  // thread is not kept, so only the start of the message is compared.
  std::thread([&] { commit = MessageOf<odmgException>([&] { t->Commit(); }); }).join();
  EXPECT_EQ(commit.rfind("Illegal thread ", 0), 0u) << commit;
  EXPECT_TRUE(t->IsOpen());
  t->Commit();
}

TEST_F(Transactions, CheckTransactionWithoutOne) {
  EXPECT_EQ(MessageOf<TransactionNotInprogress>([&] { db.CheckTransaction(); }),
            "Thread=" + std::to_string(CurrentThreadId()));
  db.CloseFile(false);
  // The closed base is reported ahead of the missing transaction. The exception type is the one
  // Begin raises on a closed base, but the text differs.
  EXPECT_EQ(MessageOf<DatabaseClosed>([&] { db.CheckTransaction(); }), "Database is closed");
}

// Destroyed while in progress, a transaction is aborted: its level (and every nested one) is
// closed, its changes are dropped, and notices and deferred work resume.
TEST_F(Transactions, DestroyedInProgressIsAborted) {
  RecordingSink sink;
  TOID id = Make(1);
  SaveClean();
  db.SetChangeNotify(&sink, 1032);
  {
    std::unique_ptr<d_TransactionEx> t(db.NewTransactionEx());
    t->Begin();
    t->NextLevel();
    t->NextLevel();
    ASSERT_TRUE(Put(id, 2));
    // Cleared as the last step of the block, so that the hooks recorded afterwards come from the
    // destructor alone.
    db.hooks.clear();
  }
  EXPECT_EQ(db.hooks, (std::vector<std::string>{"dropped 3", "dropped 2", "dropped 1"}));
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_EQ(db.Levels().Depth(), 0u);
  EXPECT_EQ(Get(id), 1);
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  {
    std::unique_ptr<d_Transaction> t(db.NewTransaction());
    ASSERT_TRUE(t) << "the destroyed transaction is no longer current";
    t->Begin();
    ASSERT_TRUE(Put(id, 3));
  }
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_EQ(Get(id), 1);
  ASSERT_TRUE(Put(id, 4));
  db.SetModified(true);
  // The sink has been attached since before both transactions, so a count of 1 also shows that
  // their dropped changes posted nothing.
  EXPECT_EQ(sink.posted.size(), 1u) << "notices are posted again";
  // The sink is a local of this test while the base belongs to the fixture and lives longer, so it
  // is detached before it goes out of scope.
  db.SetChangeNotify(nullptr, 0);
}

// Levels belong to the one thread that works with the base: another thread that destroys the
// transaction does not touch them, and the creating thread can still close its level.
TEST_F(Transactions, DestroyedOnAnotherThreadLeavesTheLevelToItsOwner) {
  d_Transaction* t = db.NewTransaction();
  t->Begin();
  std::thread([&] { delete t; }).join();
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  EXPECT_EQ(db.Levels().Depth(), 1u);
  // The creating thread closes the level that the destroyed transaction left open; until then the
  // base still counts as inside a level.
  db.Levels().Drop();
  EXPECT_FALSE(db.Levels().Inside());
}

TEST_F(Transactions, FailingHookEndsTheTransactionAllTheSame) {
  std::unique_ptr<d_Transaction> t(db.NewTransaction());
  t->Begin();
  db.failHook = true;
  // The error of the hook reaches the caller of Commit, yet the level is closed and the same
  // object can begin again.
  EXPECT_THROW(t->Commit(), Exception);
  db.failHook = false;
  EXPECT_FALSE(t->IsOpen());
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_NO_THROW(t->Begin());
  t->Abort();
}

TEST_F(Transactions, ClosingTheFileEndsOneInProgress) {
  std::unique_ptr<d_Transaction> t(db.NewTransaction());
  t->Begin();
  db.CloseFile(false);
  EXPECT_FALSE(t->IsOpen());
  db.Open(path);
  // This level belongs to no transaction. If t still counted its old level as open, its destructor
  // would close this one and the depth would fall to 0.
  db.Levels().Open();
  t.reset();
  EXPECT_EQ(db.Levels().Depth(), 1u) << "the next session's level is not the transaction's";
  db.Levels().Drop();
}

TEST_F(Transactions, CloseCommitsOneInProgress) {
  TOID id = Make(1);
  d_Transaction* t = db.NewTransaction();
  t->Begin();
  ASSERT_TRUE(Put(id, 2));
  db.Close();
  // Reopening makes the check read the file: Close had to commit the open transaction first, or
  // the value would be 1 again.
  db.Open(path);
  EXPECT_EQ(Get(id), 2);
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
}

}  // namespace
}  // namespace tq::test
