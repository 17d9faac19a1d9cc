#pragma once
// Deleting the records of the plainest nodes without loading them as objects. An operator node, a
// reference to a variable and a literal own nothing but their own record and their operands: reading
// them back as a tree only to delete it cost more than the deletion. Each is given a stored node of
// its kind; it deletes the record and gives true, or deletes nothing and gives false where its
// record is not as the node's own load accepts it or the node owns more (a reference to a qualified
// name): that node is then loaded and deleted as any other. The caller read the record already (its
// first kRecordHead bytes, zeros past its end, and its length as its descriptor gave it): a node
// deleted this way costs one look-up of its record besides the deletion.
#include <cstdint>

#include <boost/container/small_vector.hpp>

#include <tq/base/oid.h>

namespace tq {

class d_Database;

// As much of a node's record as any of the three reads: the operator node's whole record.
inline constexpr std::uint32_t kRecordHead = 9;
// The nodes still to delete of a tree: most trees are small, and a heap block for each tree cost
// about as much as deleting one of its nodes.
using PendingNodes = boost::container::small_vector<TOID, 16>;

// The operator node's operands that are assigned are added to operands.
bool DeleteOpRecord(d_Database* db, TOID id, const std::uint8_t* rec, PendingNodes& operands);
bool DeleteVarRefRecord(d_Database* db, TOID id, const std::uint8_t* rec, std::uint32_t length);
bool DeleteLiteralRecord(d_Database* db, TOID id, const std::uint8_t* rec, std::uint32_t length);

}  // namespace tq
