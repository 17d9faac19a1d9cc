/*
 * Deletes the parts of an instance's interface element while sparing a type definition that its
 * class port's record names too. The two ids are compared first, and on a match the field is
 * nulled around the base deletion and then put back, also when that throws.
 */
#include <tq/model/variables.h>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>

namespace tq {

void TItfInst::DeleteParts() {
  const TOID typeDef = TypeDefOid();
  d_Database* db = Database();
  bool shared = false;
  if (OidIsAssigned(typeDef) && db != nullptr) {
    // The port record may carry its class port's type definition; that one belongs to the class.
    const TOID port = ClassPort()->GetTarget();
    constexpr unsigned kVariable = TVariable::kCode;
    constexpr std::uint16_t at = schema::Flat[kVariable][schema::SlotOf(kVariable, "TypeDefOid")].offset;
    // The buffer ends with the four bytes of the id; a shorter record counts as not shared.
    std::uint8_t record[at + 4] = {};
    if (OidLow(port) != 0 && (db->GetKind(port) & 0x7F) == kinds::UserObject &&
        schema::Inherits(db->GetClassIndex(port) & 0x7F, kVariable) && db->GetRecordLength(port) >= sizeof record &&
        db->ReadRecord(nullptr, port, kinds::UserObject, 0, record, sizeof record))
      shared = GetLE<std::uint32_t>(record + at) == typeDef;
  }
  if (!shared) {
    TItfComp::DeleteParts();
    return;
  }
  SetTypeDefOid(NullOid);
  try {
    TItfComp::DeleteParts();
  } catch (...) {
    SetTypeDefOid(typeDef);
    throw;
  }
  SetTypeDefOid(typeDef);
}

}  // namespace tq
