#pragma once
// The node cache of a list in cached mode: the node objects in chain order, held in a gap buffer.
// Access by index is direct; an insertion or removal moves the gap to its index, so a run of edits
// at one place costs the same whatever the length of the list, and only a jump of the edit point
// moves pointers (a plain copy, no per-element work).
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <tq/base/list.h>

namespace tq {

class NodeCache {
 public:
  NodeCache() = default;
  NodeCache(const NodeCache&) = delete;
  NodeCache& operator=(const NodeCache&) = delete;
  NodeCache(NodeCache&& o) noexcept
      : buf_(std::move(o.buf_)), gapStart_(std::exchange(o.gapStart_, 0)), gapEnd_(std::exchange(o.gapEnd_, 0)) {}
  NodeCache& operator=(NodeCache&&) = delete;
  ~NodeCache() {
    for (std::size_t i = 0; i < size(); ++i) ReleaseDeleter{}((*this)[i]);
  }

  std::size_t size() const { return buf_.size() - (gapEnd_ - gapStart_); }
  bool empty() const { return size() == 0; }
  TListNode* operator[](std::size_t i) const { return i < gapStart_ ? buf_[i] : buf_[i + (gapEnd_ - gapStart_)]; }
  TListNode* front() const { return (*this)[0]; }
  TListNode* back() const { return (*this)[size() - 1]; }

  void reserve(std::size_t n) {
    if (n > buf_.size()) Grow(n);
  }
  void push_back(Owned<TListNode> node) { insert(size(), std::move(node)); }
  void insert(std::size_t i, Owned<TListNode> node) {
    if (gapStart_ == gapEnd_) Grow(std::max<std::size_t>(16, buf_.size() * 2));
    MoveGap(i);
    buf_[gapStart_++] = node.release();
  }
  // Removes the node at i and releases it.
  void erase(std::size_t i) {
    MoveGap(i);
    ReleaseDeleter{}(buf_[gapEnd_++]);
  }

 private:
  void MoveGap(std::size_t i) {
    if (i < gapStart_) {
      std::copy_backward(buf_.begin() + i, buf_.begin() + gapStart_, buf_.begin() + gapEnd_);
      gapEnd_ -= gapStart_ - i;
      gapStart_ = i;
    } else if (i > gapStart_) {
      const std::size_t n = i - gapStart_;
      std::copy(buf_.begin() + gapEnd_, buf_.begin() + gapEnd_ + n, buf_.begin() + gapStart_);
      gapStart_ += n;
      gapEnd_ += n;
    }
  }
  void Grow(std::size_t capacity) {
    std::vector<TListNode*> grown(capacity, nullptr);
    const std::size_t tail = buf_.size() - gapEnd_;
    std::copy(buf_.begin(), buf_.begin() + gapStart_, grown.begin());
    std::copy(buf_.begin() + gapEnd_, buf_.end(), grown.end() - tail);
    gapEnd_ = capacity - tail;
    buf_ = std::move(grown);
  }

  std::vector<TListNode*> buf_;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
};

}  // namespace tq
