#pragma once
// The ids a stored list holds, taken out before its elements are loaded.
#include <vector>

#include <tq/base/list.h>

namespace tq {

// The ids of a list's elements in list order; the list's cursor is left where it was.
inline std::vector<TOID> ListIds(d_List* list) {
  std::vector<TOID> ids;
  if (list == nullptr) return ids;
  if (list->Count() > 0) ids.reserve(static_cast<std::size_t>(list->Count()));
  const std::int32_t saved = list->Position();
  list->First();
  while (!list->AtEnd()) ids.push_back(list->NextOID());
  list->Seek(saved);
  return ids;
}

}  // namespace tq
