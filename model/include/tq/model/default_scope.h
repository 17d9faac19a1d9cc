#pragma once
// Texts and checks of stored elements run under the current name context. Where none of the
// environment is current (only the expression layer's default), this guard makes an environment
// scope over the element's base current for its lifetime, so references are written and judged by the
// project's names instead of bare ids.
#include <memory>
#include <optional>

#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/ide_varproc.h>

namespace tq {

class DefaultProjectScope {
 public:
  explicit DefaultProjectScope(d_Database* db) {
    TVarProcessor* now = TExpression::CurrentVarProcessor();
    if ((now == nullptr || now == TExpression::DefaultVarProcessor()) && db != nullptr) {
      scope_ = std::make_unique<TideVarProc>(db);
      current_.emplace(scope_.get());
    }
  }
  DefaultProjectScope(const DefaultProjectScope&) = delete;
  DefaultProjectScope& operator=(const DefaultProjectScope&) = delete;
  // Whether a scope of its own was made current (none was current).
  bool Made() const { return scope_ != nullptr; }
  // The context goes first, then the scope.
  ~DefaultProjectScope() { current_.reset(); }

 private:
  std::unique_ptr<TideVarProc> scope_;
  std::optional<VarProcessorScope> current_;
};

}  // namespace tq
