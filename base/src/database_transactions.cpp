// The ODMG transaction slots of the database and the guard of its name operations.
#include <string>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/transaction.h>

namespace tq {

d_Transaction* d_Database::NewTransaction() {
  if (transaction_ != nullptr) return nullptr;
  transaction_ = new d_Transaction(this);
  return transaction_;
}

d_Transaction* d_Database::CurrentTransaction() {
  if (transaction_ != nullptr && transaction_->ThreadId() == CurrentThreadId()) return transaction_;
  return nullptr;
}

d_TransactionEx* d_Database::NewTransactionEx() { throw NotAvailable("The nested transaction d_TransactionEx"); }

d_TransactionEx* d_Database::CurrentTransactionEx() { return nullptr; }

void d_Database::CheckTransaction() {
  if (!IsOpen()) throw DatabaseClosed("Database is closed");
  if (opening_) return;
  if (transaction_ == nullptr || !transaction_->IsOpen() || transaction_->ThreadId() != CurrentThreadId())
    throw TransactionNotInprogress("Thread=" + std::to_string(CurrentThreadId()));
}

void d_Database::EndTransactionOnClose() {
  if (transaction_ == nullptr || transaction_->ThreadId() != CurrentThreadId()) return;
  d_Transaction* t = transaction_;
  if (t->IsOpen()) t->Commit();
  delete t;  // clears transaction_
}

}  // namespace tq
