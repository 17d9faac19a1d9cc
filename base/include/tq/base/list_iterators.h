#pragma once
// Iterators of the persistent list: the stable one walks a snapshot of the element identifiers and
// writes its replacements back on Close(); the unstable one works on the live list. Neither keeps the
// list alive: a list that goes detaches its iterators, whose deferred changes are then dropped and
// whose element accessors raise CollectionError.
#include <cstdint>
#include <vector>

#include <tq/base/iterator.h>

namespace tq {

class d_List;

class d_ListIteratorBase : public IIterator {
 public:
  ~d_ListIteratorBase() override;
  bool IsDetached() const { return list_ == nullptr; }

 protected:
  explicit d_ListIteratorBase(d_List& list);
  d_List& List() const;

 private:
  friend class d_List;
  d_List* list_;
};

class d_ListStableIterator final : public d_ListIteratorBase {
 public:
  // Copies the element identifiers (the walk leaves the list's cursor at its end).
  explicit d_ListStableIterator(d_List& list);
  ~d_ListStableIterator() override;

  bool is_stable() const override { return true; }
  bool at_end() const override;
  void reset() override { position_ = 1; }
  Owned<d_Object> get_element() override;
  void next_position() override;
  void replace_element(d_Object* object) override;
  bool at_beginning() const override { return position_ <= 1; }
  void previous_position() override;
  // Writes the replacements into the list in ascending position order, removals last in one pass.
  // Raises the list's error 74 when the list has become shorter than a changed position.
  void Close() override;

 private:
  std::vector<TOID> snapshot_;  // position p at index p - 1
  std::vector<bool> changed_;
  bool anyChanged_ = false;
};

class d_ListUnstableIterator final : public d_ListIteratorBase {
 public:
  explicit d_ListUnstableIterator(d_List& list) : d_ListIteratorBase(list) {}

  bool is_stable() const override { return false; }
  bool at_end() const override;
  void reset() override { position_ = 1; }
  Owned<d_Object> get_element() override;
  void next_position() override;
  void replace_element(d_Object* object) override;
  bool at_beginning() const override { return position_ <= 0; }
  void previous_position() override;
};

}  // namespace tq
