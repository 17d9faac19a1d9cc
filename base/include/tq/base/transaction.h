#pragma once
// ODMG transactions over temporary levels: a transaction binds itself to the thread that made it
// and refuses every other thread. Begin opens a temporary level, Commit accepts it, Abort drops it.
#include <cstdint>

#include <tq/base/odmg.h>

namespace tq {

class d_Database;

// The calling thread's identifier as the system prints it (gettid).
std::int64_t CurrentThreadId();

class d_Transaction : public d_InterfacedObject {
 public:
  // Binds the database, not in progress, creating thread := calling thread; SetModified(false).
  explicit d_Transaction(d_Database* db);
  // Clears the database's current transaction; one still in progress is aborted first (on its
  // own thread; errors are logged, never thrown).
  ~d_Transaction() override;

  // DatabaseClosed "DatabaseClosed" when the base is closed; TransactionInProgress
  // "TransactionInProgress" when in progress. Opens a level and gives its number.
  virtual std::int32_t Begin();
  // TransactionNotInprogress "TransactionNotInProgress" when not in progress.
  virtual void Commit();
  virtual void Abort();
  bool IsOpen() const { return inProgress_; }
  // Not realized: each raises odmgException.
  void Checkpoint();
  void Join();
  void Leave();

  d_Database* Database() const { return db_; }
  std::int64_t ThreadId() const { return thread_; }

 protected:
  friend class d_Database;
  // odmgException "Illegal thread <tid>" when called from another thread than the creating one.
  void CheckThread() const;
  d_Database* db_ = nullptr;
  bool inProgress_ = false;
  std::int64_t thread_ = 0;
};

}  // namespace tq
