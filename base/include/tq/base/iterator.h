#pragma once
// The iterator of collections. An iterator is owned by whoever asked for it (a std::unique_ptr);
// changes that an iterator defers are written back by Close(), which the destructor also calls
// (and whose errors it can only swallow), so callers that care about a failure call Close().
#include <cstdint>
#include <memory>

#include <tq/base/object.h>

namespace tq {

class IIterator {
 public:
  IIterator() = default;
  IIterator(const IIterator&) = delete;
  IIterator& operator=(const IIterator&) = delete;
  virtual ~IIterator() = default;

  virtual bool is_stable() const = 0;
  virtual bool at_end() const = 0;
  virtual void reset() = 0;
  // The element at the position, for the caller to release.
  virtual Owned<d_Object> get_element() = 0;
  virtual void next_position() = 0;
  // nullptr removes the element at the position.
  virtual void replace_element(d_Object* object) = 0;
  virtual bool at_beginning() const = 0;
  virtual void previous_position() = 0;
  // Writes deferred changes back; does nothing when there are none. May raise.
  virtual void Close() {}

  std::int32_t Position() const { return position_; }

 protected:
  std::int32_t position_ = 1;
};

using IteratorPtr = std::unique_ptr<IIterator>;

}  // namespace tq
