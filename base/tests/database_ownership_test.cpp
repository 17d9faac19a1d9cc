// What a database owns: its current transaction, its object space and its external bases go with
// it, whether the database is closed or destroyed, and a transaction destroyed by its user first
// lets the database's handle go.
#include <memory>

#include <tq/base/transaction.h>

#include "space_fixture.h"

namespace tq::test {
namespace {

using Ownership = SpaceTest;

// A second base of its own, in the same folder.
std::unique_ptr<TestDb> OpenOther(const std::string& path) {
  auto other = std::make_unique<TestDb>();
  testing::OpenFreshBase(*other, path);
  return other;
}

TEST_F(Ownership, ADestroyedDatabaseDestroysWhatItStillHolds) {
  std::unique_ptr<TestDb> other = OpenOther(dir / "q.tqb");
  // A transaction in progress with its level open, a space holding an instance, an external base:
  // none is freed by anyone else (LeakSanitizer would report each), and none outlives the base.
  d_TransactionEx* t = other->NewTransactionEx();
  ASSERT_NE(t, nullptr);
  t->Begin();
  EXPECT_TRUE(other->Levels().Inside());
  other->SetDependence(true);
  ASSERT_NE(other->ObjSpace(), nullptr);
  other->Externals().Bases().push_back(std::make_unique<d_Database>());
  other->Externals().Bases().back()->Externals().SetHomeList(&other->Externals().Bases());
  other.reset();
}

TEST_F(Ownership, ATransactionDestroyedByItsUserLetsTheDatabaseGo) {
  d_Transaction* t = db.NewTransaction();
  t->Begin();
  delete t;
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  EXPECT_FALSE(db.Levels().Inside()) << "destroyed in progress: aborted";
  // The slot is free again, and the next one is owned afresh.
  std::unique_ptr<d_Transaction> next(db.NewTransaction());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(db.CurrentTransaction(), next.get());
}

TEST_F(Ownership, CloseFreesTheExternalBasesAndTheCurrentTransaction) {
  db.Externals().Bases().push_back(std::make_unique<d_Database>());
  d_Transaction* t = db.NewTransaction();
  t->Begin();
  TOID id = Make(1);
  db.Close();  // commits the transaction in progress, then destroys it
  EXPECT_TRUE(db.Externals().Bases().empty());
  db.Open(path);
  EXPECT_EQ(Get(id), 1);
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  EXPECT_NE(db.NewTransaction(), nullptr) << "a new one may be made after the close";
}

TEST_F(Ownership, AnExternalBaseDestroyedOutsideItsListIsNotDestroyedTwice) {
  std::vector<std::unique_ptr<d_Database>>& list = db.Externals().Bases();
  list.push_back(std::make_unique<d_Database>());
  d_Database* external = list.back().get();
  external->Externals().SetHomeList(&list);
  delete external;  // not through its slot
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.back(), nullptr);
}

}  // namespace
}  // namespace tq::test
