/*
 * Turns an expression type into its name by using the enum value as an index, so the table must
 * keep the enum's order.
 */
#include <tq/lang/exptype.h>

#include <array>

namespace tq {

std::string_view ExpTypeName(TExpType t) {
  static constexpr std::array<std::string_view, ExpTypeCount> names = {
      "nullET",     "operET",    "realET",     "floatET",  "doubleET", "integerET", "byteET",   "shortET",
      "intET",      "booleanET", "enumET",     "charET",   "stringET", "arrayET",   "vectorET", "matrixET",
      "listET",     "signalET",  "objET",      "recordET", "drefET",   "dateET",    "setET",    "wordET",
      "longwordET", "int64ET",   "datetimeET", "errorET",  "undefET"};
  auto i = static_cast<unsigned>(t);
  // The unsigned cast makes a negative value large, so one comparison covers both ends.
  return i < names.size() ? names[i] : std::string_view("?");
}

}  // namespace tq
