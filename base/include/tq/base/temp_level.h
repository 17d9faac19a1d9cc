#pragma once
// A temporary level of a base held by a scope: opened at construction, dropped at the end of the
// scope unless it was kept (or dropped) before.
#include <tq/base/database.h>

namespace tq {

class TempLevel {
 public:
  explicit TempLevel(d_Database* db) : db_(db) { db_->NextTempLevel(); }
  TempLevel(const TempLevel&) = delete;
  TempLevel& operator=(const TempLevel&) = delete;
  ~TempLevel() {
    if (open_) db_->DelTempLevel();
  }
  void Keep() {
    open_ = false;
    db_->SaveTempLevel();
  }
  void Drop() {
    open_ = false;
    db_->DelTempLevel();
  }

 private:
  d_Database* db_;
  bool open_ = true;
};

}  // namespace tq
