/*
 * Formats an identifier as text, low half first: low 5 and high 2 give "(5,2)".
 */
#include <cstdio>

#include <tq/base/oid.h>

namespace tq {

std::string OidToStr(TOID id) {
  char buf[16];  // "(65535,65535)" at the most
  int n = std::snprintf(buf, sizeof buf, "(%u,%u)", unsigned(OidLow(id)), unsigned(OidHigh(id)));
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace tq
