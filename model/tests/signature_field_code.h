#pragma once
// The field code under which the schema signature of project bases lists a field of the class
// table (shared by the tests that check the signature against the table).
#include <cstdint>

#include <tq/model/schema_table.h>

namespace tq::testing {

inline std::uint16_t SignatureFieldCode(unsigned code, const schema::FieldDef& f) {
  using K = schema::FieldKind;
  using P = schema::PartKind;
  switch (f.kind) {
    case K::I16:
      // The chart's reserved word is listed as unsigned although the record table calls it signed;
      // the two store the same bytes.
      return code == 31 && f.name == "Reserved" ? 3 : 1;
    case K::Byte: return 2;
    case K::U16: return 3;
    case K::I32: return 4;
    case K::Bool: return 5;
    case K::Real: return 7;
    case K::Char: return 10;
    case K::KindCode: return 11;
    case K::Ref: return 21;
    case K::OwnedId: return 27;
    case K::Tree: return 29;
    case K::LeftSide: return 18;
    case K::PlainId: return 0;  // no class with a row has one
    case K::Part:
      switch (f.part) {
        case P::String: return 9;
        case P::SMemo: return 17;
        case P::AMemo: return 26;
        case P::List:
        case P::SharedList: return 19;
        case P::Schema:
          switch (f.partCode) {
            case 7: return 27;
            case 9: return 29;
            case 13: return 33;
            case 31: return 51;
            case 34: return 54;
            case 39: return 59;
            case 40: return 60;
            case 41: return 61;
          }
          return 0;
        case P::None: return 0;
      }
  }
  return 0;
}

}  // namespace tq::testing
