#include <charconv>

#include <tq/base/oid.h>

namespace tq {

std::string OidToStr(TOID id) {
  char buf[16];  // "(65535,65535)" at the most
  char* p = buf;
  *p++ = '(';
  p = std::to_chars(p, buf + sizeof buf, OidLow(id)).ptr;
  *p++ = ',';
  p = std::to_chars(p, buf + sizeof buf, OidHigh(id)).ptr;
  *p++ = ')';
  return std::string(buf, p);
}

}  // namespace tq
