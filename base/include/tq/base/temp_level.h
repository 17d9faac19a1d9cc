#pragma once
// A temporary level of a base held by a scope: opened at construction, dropped at the end of the
// scope unless it was kept (or dropped) before.
#include <tq/base/database.h>

namespace tq {

class TempLevel {
 public:
  explicit TempLevel(d_Database* db) : db_(db) { db_->Levels().Open(); }
  TempLevel(const TempLevel&) = delete;
  TempLevel& operator=(const TempLevel&) = delete;
  ~TempLevel() {
    if (open_) db_->Levels().Drop();
  }
  void Keep() {
    open_ = false;
    db_->Levels().Save();
  }
  void Drop() {
    open_ = false;
    db_->Levels().Drop();
  }

 private:
  d_Database* db_;
  bool open_ = true;
};

}  // namespace tq
