#pragma once
// The ids a stored list holds, taken out before its elements are loaded.

#include <vector>

#include <tq/base/list.h>

namespace tq {

// The ids of a list's elements in list order (none for a null list); the list's cursor is left
// where it was.
std::vector<TOID> ElementIds(d_List* list);

}  // namespace tq
