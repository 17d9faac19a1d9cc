#pragma once
// Stored lists filled from the plain lists of expression nodes that the equation analysis keeps.
#include <tq/base/list.h>
#include <tq/lang/typeptr.h>

namespace tq {

// Appends every node of nodes to list, in order (d_List.AppendExpList); nil entries are skipped. As
// with every insertion, a node not stored yet is stored first, and a node the list's element class
// refuses raises error 66 (the nodes before it stay appended).
void AppendExpList(d_List& list, const TtqExpList& nodes);

}  // namespace tq
