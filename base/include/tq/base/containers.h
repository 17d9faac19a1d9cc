#pragma once
// Transient containers that hold objects for the length of an operation: the object list and stack,
// the exact string list, boxed numbers and points, a record of variants and a tokenizer over a
// zero-terminated buffer. The one rule of ownership: a list item that is a persistent object is
// released, any other item is deleted.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/odmg.h>
#include <tq/base/oid.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/variant.h>

namespace tq {

class d_Object;

// The root of everything a transient object list can hold.
using TObject = d_InterfacedObject;

// A list of object pointers; nil entries are allowed.
using TtqList = std::vector<TObject*>;

class TStack {
 public:
  TStack() = default;
  TStack(const TStack&) = delete;
  TStack& operator=(const TStack&) = delete;
  // Disposes of the remaining items as FreeItems does.
  ~TStack();

  void Push(TObject* item) { items_.push_back(item); }
  TObject* Pop();        // nullptr when empty
  TObject* Top() const;  // nullptr when empty
  void Reverse();
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }  // forgets the items without disposing of them
  // Frees every item and empties the stack: a persistent item through d_Object::Free (freed even
  // where a release would keep it, unless others still hold it), any other item deleted. An item
  // that cannot be freed (a local part) is dropped from the stack and the first such error raised
  // after the rest are freed.
  void FreeAll();
  bool Remove(TObject* item);
  const TtqList& Items() const { return items_; }

 private:
  TtqList items_;
};

// Lines compared exactly, with regard to case.
class TtqStringList : public TStrings {
 public:
  using TStrings::TStrings;
  TtqStringList() = default;
  TtqStringList(TStrings lines) : TStrings(std::move(lines)) {}
  // The index of the first line equal to the text; -1 when none.
  int IndexOf(std::string_view text) const;
  // "(" each line between apostrophes, separated by "," ")"; apostrophes inside are not doubled.
  std::string ToSetText() const;
};

class TtqInteger : public TObject {
 public:
  explicit TtqInteger(std::int32_t value = 0) : Value(value) {}
  std::int32_t Value = 0;
};

class TtqDouble : public TObject {
 public:
  explicit TtqDouble(double value = 0.0) : Value(value) {}
  double Value = 0.0;
};

class TtqPoint : public TObject {
 public:
  TtqPoint(std::int32_t x = 0, std::int32_t y = 0) : X(x), Y(y) {}
  std::int32_t X = 0, Y = 0;
};

// One variant holding an array of variants, index 0 for the first.
class TtqRecord : public TObject {
 public:
  TtqRecord(std::initializer_list<Variant> values);
  explicit TtqRecord(std::vector<Variant> values);
  // A copy of the element; an index outside the array gives the empty variant.
  Variant GetField(int index) const;
  int FieldCount() const;
  const Variant& Value() const { return value_; }

 private:
  Variant value_;
};

// Reads tokens from a zero-terminated buffer it does not own.
class TCharArrayParser : public TObject {
 public:
  // The delimiters are the given characters plus tab, line feed and carriage return.
  explicit TCharArrayParser(std::string_view delimiters);
  void SetText(const char* buffer);
  // Blanks, tabs, LF and CR are skipped; the token runs to the next delimiter (consumed) or to the
  // terminating zero (which puts the parser at its end). At the end: "" and no change.
  std::string NextToken();
  bool AtEnd() const { return atEnd_; }
  std::size_t Position() const { return pos_; }
  std::size_t TokenStart() const { return tokenStart_; }

 private:
  bool IsDelimiter(char c) const { return delimiters_.find(c) != std::string::npos; }
  std::string delimiters_;
  const char* buffer_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t tokenStart_ = 0;
  bool atEnd_ = true;
};

// Object-list operations. A list item is disposed of by DisposeItem: a persistent object is released,
// any other object deleted.
void DisposeItem(TObject* item);
void FreeItems(TtqList& list);
void FreeListObjects(TtqList* list);
void AppendList(TtqList& target, const TtqList* source);
// Appends the non-nil items, then deletes the source list itself (not its items).
void AppendListAndFree(TtqList* target, TtqList* source);
void MoveListItems(TtqList& target, TtqList& source);
void MoveUniqueItems(TtqList& target, TtqList& source);
bool AddUnique(TtqList& list, TObject* item);
// The first item that is a persistent object with that identifier; -1 when none.
int IndexOfOID(const TtqList& list, TOID id);
// A persistent item matches a persistent list item of the same database with an equal identifier,
// or the very same object; any other item matches only itself.
bool ListHasObject(const TObject* item, const TtqList& list);
void MergeObjectLists(TtqList& target, TtqList& source);

}  // namespace tq
