#pragma once
// Deleting the records of the plainest nodes without loading them as objects. An operator node, a
// reference to a variable and a literal own nothing but their own record and their operands: reading
// them back as a tree only to delete it cost more than the deletion. Each is given a stored node of
// its kind; it deletes the record and gives true, or deletes nothing and gives false where its
// record is not as the node's own load accepts it or the node owns more (a reference to a qualified
// name): that node is then loaded and deleted as any other.
#include <cstdint>
#include <vector>

#include <tq/base/oid.h>

namespace tq {

class d_Database;

// The operator node's operands that are assigned are added to operands.
bool DeleteOpRecord(d_Database* db, TOID id, std::vector<TOID>& operands);
// length: the length of the node's record, as its descriptor gave it.
bool DeleteVarRefRecord(d_Database* db, TOID id, std::uint32_t length);
bool DeleteLiteralRecord(d_Database* db, TOID id, std::uint32_t length);

}  // namespace tq
