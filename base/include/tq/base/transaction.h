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
  // TransactionNotInprogress "TransactionNotInProgress" unless in progress.
  void CheckInProgress() const;
  // The destructors' abort of a transaction still in progress: on its own thread only, and errors
  // are logged, never thrown.
  void AbortOnDestroy() noexcept;
  d_Database* db_ = nullptr;
  bool inProgress_ = false;
  std::int64_t thread_ = 0;
};

// A transaction that also opens nested temporary levels of its own, counted so that Commit and
// Abort close them before the transaction's own level.
class d_TransactionEx : public d_Transaction {
 public:
  explicit d_TransactionEx(d_Database* db) : d_Transaction(db) {}
  // Aborts one still in progress, its nested levels included.
  ~d_TransactionEx() override;

  // The inherited Begin, then no nested level.
  std::int32_t Begin() override;
  // Accepts (Commit) or drops (Abort) every nested level, innermost first, then the transaction's own.
  void Commit() override;
  void Abort() override;
  // TransactionNotInprogress "TransactionNotInProgress" when not in progress; opens a nested level.
  std::int32_t NextLevel();
  // Also odmgException "Invalid transaction level" when no nested level is open.
  void SaveLevel();
  void DropLevel();
  // The number of nested levels open.
  std::int32_t Level() const;

 private:
  std::int32_t count_ = 0;
};

}  // namespace tq
