#pragma once
// An editor window without a screen: it records what the translation asks of it, opens real undo
// steps of the base under its own handle, and adds a variable when its script says the user
// confirmed it. Attached as the controller of a stored object, it detaches itself when it goes.
#include <functional>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/object.h>
#include <tq/translate/win_templ.h>

namespace tq::testing {

class RecordingWindow : public TideWinTempl {
 public:
  RecordingWindow(d_Database* db, kernel::Owner handle) : db_(db), handle_(handle) {}
  ~RecordingWindow() override {
    if (OidIsAssigned(attached_) && db_->IsOpen()) db_->SpaceUnregisterController(attached_, this);
  }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  // Becomes the controller of the object (the base must have Dependence on).
  void Attach(d_Object& object) {
    object.RegisterController(this);
    attached_ = object.Oid();
  }

  void BeginUndoStep() override {
    calls.push_back("undo step");
    db_->Levels().NextUndo(handle_);
  }
  void Refresh() override { calls.push_back("refresh"); }
  bool AddNamedVariable(const std::string& name) override {
    calls.push_back("add " + name);
    return add ? add(name) : TideWinTempl::AddNamedVariable(name);
  }
  void CloseController() override { calls.push_back("close"); }

  kernel::Owner Handle() const { return handle_; }

  // What the user does in the variable's dialog: true when a variable was added.
  std::function<bool(const std::string&)> add;
  std::vector<std::string> calls;

 private:
  d_Database* db_;
  kernel::Owner handle_;
  TOID attached_ = NullOid;
};

}  // namespace tq::testing
