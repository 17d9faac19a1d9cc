#include <tq/translate/win_templ.h>

namespace tq {

bool TideWinTempl::AddNamedVariable(const std::string& /*name*/) { return false; }

}  // namespace tq
