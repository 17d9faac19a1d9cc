#pragma once
// What one operation of the function compiler holds while it runs: the scope (built for it, or the
// one set from outside) current as the name context, with the function's own names added for the
// operation only, and the temporary level of the function's base.
#include <memory>
#include <optional>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/temp_level.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_varproc.h>
#include <tq/translate/fun_compiler.h>

namespace tq {

class TFunCompiler::Operation {
 public:
  Operation(TideVarProc* setScope, std::unique_ptr<TideVarProc> built)
      : owned_(std::move(built)), scope_(setScope != nullptr ? setScope : owned_.get()) {
    scope_->MarkGlobals();
    context_.emplace(scope_);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() {
    context_.reset();
    // A scope set from outside serves the next function too: the names of this one leave it.
    if (!owned_) {
      for (auto it = added_.rbegin(); it != added_.rend(); ++it) {
        scope_->RemoveLocal(*it);
        d_Object::Release(*it);
      }
    }
  }

  TideVarProc* Scope() const { return scope_; }
  // The scope owns the object from now on.
  void AddName(Owned<d_Object> object) {
    d_Object* raw = object.release();
    scope_->AddLocal(raw);
    if (!owned_) added_.push_back(raw);
  }

 private:
  std::unique_ptr<TideVarProc> owned_;
  TideVarProc* scope_;
  std::optional<VarProcessorScope> context_;
  std::vector<d_Object*> added_;
};

}  // namespace tq
