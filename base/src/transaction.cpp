#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/transaction.h>

namespace tq {

std::int64_t CurrentThreadId() { return static_cast<std::int64_t>(::syscall(SYS_gettid)); }

d_Transaction::d_Transaction(d_Database* db) : db_(db), thread_(CurrentThreadId()) {
  if (db_ != nullptr) db_->SetModified(false);
}

d_Transaction::~d_Transaction() {
  // A transaction destroyed in progress would leave its level open for the rest of the run.
  if (inProgress_ && db_ != nullptr && thread_ == CurrentThreadId()) {
    try {
      Abort();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Abort of a destroyed transaction failed: %s\n", e.what());
    } catch (...) {
    }
  }
  if (db_ != nullptr && db_->transaction_ == this) db_->transaction_ = nullptr;
}

void d_Transaction::CheckThread() const {
  std::int64_t t = CurrentThreadId();
  if (t != thread_) throw odmgException("Illegal thread " + std::to_string(t));
}

std::int32_t d_Transaction::Begin() {
  if (db_ == nullptr || !db_->IsOpen()) throw DatabaseClosed("DatabaseClosed");
  if (inProgress_) throw TransactionInProgress("TransactionInProgress");
  CheckThread();
  inProgress_ = true;
  db_->SetModified(false);
  return db_->NextTempLevel();
}

void d_Transaction::Commit() {
  if (!inProgress_) throw TransactionNotInprogress("TransactionNotInProgress");
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  db_->SaveTempLevel();
  inProgress_ = false;
  db_->SetModified(false);
}

void d_Transaction::Abort() {
  if (!inProgress_) throw TransactionNotInprogress("TransactionNotInProgress");
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  db_->DelTempLevel();
  inProgress_ = false;
  db_->SetModified(false);
}

void d_Transaction::Checkpoint() { throw odmgException("Operation \"checkpoint\" not realized"); }
void d_Transaction::Join() { throw odmgException("Operation \"join\" not realized"); }
void d_Transaction::Leave() { throw odmgException("Operation \"leave\" not realized"); }

}  // namespace tq
