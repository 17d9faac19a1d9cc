#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/transaction.h>

#include "at_exit.h"

namespace tq {

using detail::AtExit;

std::int64_t CurrentThreadId() { return static_cast<std::int64_t>(::syscall(SYS_gettid)); }

d_Transaction::d_Transaction(d_Database* db) : db_(db), thread_(CurrentThreadId()) {
  if (db_ != nullptr) db_->SetModified(false);
}

d_Transaction::~d_Transaction() {
  AbortOnDestroy();
  // Destroyed by its user: the database lets its handle go (when the database destroys it, the
  // handle is already empty).
  if (db_ != nullptr && db_->transaction_.get() == this) (void)db_->transaction_.release();
}

void d_Transaction::AbortOnDestroy() noexcept {
  // A transaction destroyed in progress would leave its level open for the rest of the run.
  if (!inProgress_ || db_ == nullptr) return;
  if (thread_ != CurrentThreadId()) {
    std::fprintf(stderr, "A transaction in progress was destroyed on another thread than its own\n");
    return;
  }
  try {
    Abort();  // the dynamic class's Abort: called from ~d_TransactionEx it drops the nested levels too
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Abort of a destroyed transaction failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Abort of a destroyed transaction failed\n");
  }
}

void d_Transaction::CheckThread() const {
  std::int64_t t = CurrentThreadId();
  if (t != thread_) throw odmgException("Illegal thread " + std::to_string(t));
}

void d_Transaction::CheckInProgress() const {
  if (!inProgress_) throw TransactionNotInprogress("TransactionNotInProgress");
}

std::int32_t d_Transaction::Begin() {
  if (db_ == nullptr || !db_->IsOpen()) throw DatabaseClosed("DatabaseClosed");
  if (inProgress_) throw TransactionInProgress("TransactionInProgress");
  CheckThread();
  inProgress_ = true;
  db_->SetModified(false);
  // Should a hook raise, the level is open all the same and this transaction still closes it.
  return db_->Levels().Open();
}

void d_Transaction::Commit() {
  CheckInProgress();
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  {
    // A level call that raised in a hook has still closed the kernel's level: the transaction must
    // stop counting it all the same.
    AtExit done{[this] { inProgress_ = false; }};
    db_->Levels().Save();
  }
  db_->SetModified(false);
}

void d_Transaction::Abort() {
  CheckInProgress();
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  {
    AtExit done{[this] { inProgress_ = false; }};
    db_->Levels().Drop();
  }
  db_->SetModified(false);
}

void d_Transaction::Checkpoint() { throw odmgException("Operation \"checkpoint\" not realized"); }
void d_Transaction::Join() { throw odmgException("Operation \"join\" not realized"); }
void d_Transaction::Leave() { throw odmgException("Operation \"leave\" not realized"); }

// --- d_TransactionEx ------------------------------------------------------------------------------

d_TransactionEx::~d_TransactionEx() { AbortOnDestroy(); }

std::int32_t d_TransactionEx::Begin() {
  std::int32_t level = d_Transaction::Begin();
  count_ = 0;
  return level;
}

void d_TransactionEx::Commit() {
  CheckInProgress();
  CheckThread();
  while (count_ > 0) SaveLevel();
  count_ = 0;
  d_Transaction::Commit();
}

void d_TransactionEx::Abort() {
  CheckInProgress();
  CheckThread();
  while (count_ > 0) DropLevel();
  count_ = 0;
  d_Transaction::Abort();
}

std::int32_t d_TransactionEx::NextLevel() {
  CheckInProgress();
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  AtExit counted{[this] { ++count_; }};  // counted even when a hook raises: the level is open
  return db_->Levels().Open();
}

void d_TransactionEx::SaveLevel() {
  CheckInProgress();
  if (count_ <= 0) throw odmgException("Invalid transaction level");
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  AtExit counted{[this] { --count_; }};
  db_->Levels().Save();
}

void d_TransactionEx::DropLevel() {
  CheckInProgress();
  if (count_ <= 0) throw odmgException("Invalid transaction level");
  CheckThread();
  if (db_ == nullptr) throw DatabaseClosed("DatabaseClosed");
  AtExit counted{[this] { --count_; }};
  db_->Levels().Drop();
}

std::int32_t d_TransactionEx::Level() const {
  CheckThread();
  return count_;
}

}  // namespace tq
