// The ODMG transaction slots of the database and the guard of its name operations.
#include <string>

#include <tq/base/database.h>
#include <tq/base/transaction.h>

namespace tq {

d_Transaction* d_Database::NewTransaction() {
  if (transaction_ != nullptr) return nullptr;
  transaction_ = std::make_unique<d_Transaction>(this);
  return transaction_.get();
}

d_Transaction* d_Database::CurrentTransaction() {
  if (transaction_ != nullptr && transaction_->ThreadId() == CurrentThreadId()) return transaction_.get();
  return nullptr;
}

d_TransactionEx* d_Database::NewTransactionEx() {
  if (transaction_ != nullptr) return nullptr;
  auto t = std::make_unique<d_TransactionEx>(this);
  d_TransactionEx* current = t.get();
  transaction_ = std::move(t);
  return current;
}

d_TransactionEx* d_Database::CurrentTransactionEx() { return dynamic_cast<d_TransactionEx*>(CurrentTransaction()); }

void d_Database::CheckTransaction() {
  if (!IsOpen()) throw DatabaseClosed("Database is closed");
  if (opening_) return;
  // A current transaction of this thread is enough; the name operations need no open level.
  if (transaction_ == nullptr || transaction_->ThreadId() != CurrentThreadId())
    throw TransactionNotInprogress("Thread=" + std::to_string(CurrentThreadId()));
}

void d_Database::EndTransactionOnClose() {
  if (transaction_ == nullptr || transaction_->ThreadId() != CurrentThreadId()) return;
  if (transaction_->IsOpen()) transaction_->Commit();
  transaction_.reset();
}

}  // namespace tq
