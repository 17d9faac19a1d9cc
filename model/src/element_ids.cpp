#include <tq/model/element_ids.h>

#include <algorithm>

namespace tq {

std::vector<TOID> ElementIds(d_List* list) {
  std::vector<TOID> ids;
  if (list == nullptr) return ids;
  // The count is the stored header's: a damaged one must not decide how much memory is taken
  // before the walk finds the chain shorter.
  constexpr std::int32_t kReserveAtMost = 1 << 16;
  if (list->Count() > 0) ids.reserve(static_cast<std::size_t>(std::min(list->Count(), kReserveAtMost)));
  const std::int32_t saved = list->Position();
  list->First();
  while (!list->AtEnd()) ids.push_back(list->NextOID());
  list->Seek(saved);
  return ids;
}

}  // namespace tq
