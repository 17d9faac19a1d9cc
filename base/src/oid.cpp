#include <tq/base/oid.h>

namespace tq {

std::string OidToStr(TOID id) {
  return "(" + std::to_string(OidLow(id)) + "," + std::to_string(OidHigh(id)) + ")";
}

}  // namespace tq
