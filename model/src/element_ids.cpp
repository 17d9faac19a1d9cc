#include <tq/model/element_ids.h>

namespace tq {

std::vector<TOID> ElementIds(d_List* list) {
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
