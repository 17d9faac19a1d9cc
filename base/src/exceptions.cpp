/*
 * Formats the numbered errors of the base as text and gets the message out of any standard
 * exception.
 */
#include <tq/base/exceptions.h>
#include <tq/base/text.h>

namespace tq {

std::string MessageOf(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return e.what();
}

std::string TqbErrorMessage(int number, TOID id, int sysError) {
  std::string m =
      "Error: N=" + std::to_string(number) + ", OID=" + OidToStr(id) + ", SysError=" + std::to_string(sysError);
  return std::string(CutUtf8(m, 255));
}

tqb_Error::tqb_Error(int number, TOID id, int sysError)
    : Exception(TqbErrorMessage(number, id, sysError)), number_(number), oid_(id), sysError_(sysError) {}

// The reason follows the numbers after a colon, and the joined text is cut again to 255, so a long
// reason is shortened rather than the numbers before it.
tqb_Error::tqb_Error(int number, TOID id, int sysError, const std::string& why)
    : Exception(why.empty() ? TqbErrorMessage(number, id, sysError)
                            : std::string(CutUtf8(TqbErrorMessage(number, id, sysError) + ": " + why, 255))),
      number_(number),
      oid_(id),
      sysError_(sysError) {}

}  // namespace tq
