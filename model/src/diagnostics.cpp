#include <tq/model/diagnostics.h>

namespace tq {

TErrorInfo::~TErrorInfo() {
  // Nested items are moved out to a flat pending list first, so a deep tree is freed without one
  // destructor frame per level.
  TErrorList pending = std::move(items_);
  while (!pending.empty()) {
    std::unique_ptr<TErrorInfo> item = std::move(pending.back());
    pending.pop_back();
    for (auto& child : item->items_) pending.push_back(std::move(child));
    item->items_.clear();
  }
}

TErrorInfo* TErrorInfo::AddItem(std::int32_t code, std::string message) {
  return AddItem(std::make_unique<TErrorInfo>(code, std::move(message)));
}

TErrorInfo* TErrorInfo::AddItem(std::unique_ptr<TErrorInfo> item) {
  items_.push_back(std::move(item));
  return items_.back().get();
}

}  // namespace tq
