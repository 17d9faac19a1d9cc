#pragma once
// Diagnostic items: every checker of the environment reports what it finds as a tree of items
// instead of stopping at the first fault. A checker receives a list owned by its caller, appends one
// item per finding (or one item with nested items) and returns a success flag: false means errors,
// true with items in the list means warnings only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/exceptions.h>

namespace tq {

class TErrorInfo;
using TErrorList = std::vector<std::unique_ptr<TErrorInfo>>;

class TErrorInfo {
 public:
  // A new item with an empty item list.
  TErrorInfo(std::int32_t code, std::string message) : code_(code), message_(std::move(message)) {}
  TErrorInfo(const TErrorInfo&) = delete;
  TErrorInfo& operator=(const TErrorInfo&) = delete;
  // Frees every nested item (the tree is taken apart without recursion, however deep it is).
  virtual ~TErrorInfo();

  // The id of the offending stored element (null when none applies).
  std::int32_t Code() const { return code_; }
  const std::string& Message() const { return message_; }
  const TErrorList& Items() const { return items_; }

  // Creates a nested item, appends it and returns it; this item owns it.
  TErrorInfo* AddItem(std::int32_t code, std::string message);
  // Appends an item made elsewhere (a warning, say) and returns it.
  TErrorInfo* AddItem(std::unique_ptr<TErrorInfo> item);

 private:
  std::int32_t code_;
  std::string message_;
  TErrorList items_;
};

// A warning rather than an error; it travels in the same lists.
class TWarningInfo : public TErrorInfo {
 public:
  using TErrorInfo::TErrorInfo;
};

// The exception of the checkers and compilers.
class TideException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tq
