#pragma once
// The engine of the stored-object pattern: one class that implements the persistent-object protocol
// for every class of the project schema from its row of the class table (schema_table.h). A schema
// class derives from it, passes its class code down and adds typed accessors; it repeats no rule of
// loading, writing, creating, deleting, copying or clearing.
//
// Every object is a user object (kind 9) whose class index is its class code. Load refuses a record
// that is missing, shorter than the class's record, stored under a class that is not this class or
// one of its descendants, or that names owned parts that are not there: it raises the database error
// SchemaRecord and leaves the fields as they were. Writing an object read through an ancestor's
// layout keeps the descendant's own fields.
#include <cstdint>
#include <string>
#include <string_view>

#include <tq/base/object.h>
#include <tq/base/ref.h>
#include <tq/base/small_blocks.h>
#include <tq/model/schema_table.h>

namespace tq {

class d_List;

// Deleting and copying nest through lists and owned ids (a statement in a loop in an IF ...); past
// this depth they stop with a database error instead of running out of stack.
inline constexpr int MaxSchemaNesting = 200;

class TSchemaObject : public d_Object {
 public:
  static constexpr std::uint8_t kCode = 0;

  // The objects of a class are loaded and freed by the dozen whenever it is checked or shown: kept
  // in the thread's small blocks.
  TQ_IN_SMALL_BLOCKS

  // --- The protocol ------------------------------------------------------------------------------
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjClassIndex() override { return code_; }
  std::uint8_t ObjKind() override;
  d_Object* SetDatabase(d_Database* db) override;
  std::uint32_t RecordSize() override { return schema::RecordSizeOf(code_); }
  void PackRecord(void* buffer) override;
  void UnpackRecord(const void* buffer) override;
  void LoadParts() override;
  void UpdateParts() override;
  void InsertParts() override;
  void DeleteParts() override;

  // --- Fields by position in the whole record (the table's order) ---------------------------------
  std::uint8_t SchemaCode() const { return code_; }
  const schema::FlatClass& Fields() const { return schema::Flat[code_]; }
  // Scalars of the integer kinds (I16, U16, I32, Byte, Bool, Char) as one number; the setter keeps
  // the bits the field's width stores.
  std::int64_t NumAt(int slot) const { return slots_[slot].num; }
  void SetNumAt(int slot, std::int64_t v);
  double RealAt(int slot) const { return slots_[slot].real; }
  void SetRealAt(int slot, double v) { slots_[slot].real = v; }
  // Owned ids, plain reference ids and left sides.
  TOID IdAt(int slot) const { return slots_[slot].id; }
  void SetIdAt(int slot, TOID v) { slots_[slot].id = v; }
  d_Object* PartAt(int slot) const { return slots_[slot].obj; }
  d_Ref* RefAt(int slot) const { return static_cast<d_Ref*>(slots_[slot].obj); }
  // The id a field stores in the record: a part's id, a reference's target, an id field's value; 0
  // for scalars.
  TOID StoredIdAt(int slot) const;

  // Deletes the stored object id of class code, a class whose only parts are strings and short
  // memos, straight from its record without making the object: its parts' records, what its ids own
  // and, with refsOwnNodes, the expression node a reference names go as Delete would delete them,
  // in the same order. False, having touched nothing, where the object is to be loaded and deleted
  // instead: the class has other parts, a part has no record, the record is not one Load accepts,
  // the base is in virtual mode or has a delete trigger.
  static bool DeletePlainRecord(d_Database& db, TOID id, std::uint8_t code, bool refsOwnNodes);

 protected:
  TSchemaObject(d_Database* db, std::uint8_t code);
  ~TSchemaObject() override;

  // The kind code (one per named element).
  std::string KindCodeAt(int slot) const;
  void SetKindCodeAt(int slot, std::string_view text);
  char LetterAt(int slot, int position) const;
  void SetLetterAt(int slot, int position, char letter);

 private:
  struct KindChars {
    std::uint8_t length;
    char chars[7];
  };
  union Slot {
    std::int64_t num;
    double real;
    TOID id;
    d_Object* obj;
    KindChars kind;
  };

  // Raises SchemaRecord for the object's id.
  [[noreturn]] void Bad(TOID id) const;
  // Refuses a record whose ids cannot be what their fields say, before any field is touched.
  void CheckRecord(const std::uint8_t* record) const;
  bool StoredClassFits(std::uint8_t storedClass) const;

  std::uint8_t code_;
  // The length of the record last read: a descendant's record read through this class's layout is
  // longer, and writing it back keeps the bytes beyond this class's fields.
  std::uint32_t storedSize_ = 0;
  Slot slots_[schema::MaxFields];
};

}  // namespace tq

// Declares a schema class inside its definition: its class value, its code from the table (checked
// against the parent named here), the public constructor and the one its subclasses call.
//   class TVariable : public TVisNamedObject { TQ_SCHEMA_CLASS(TVariable, TVisNamedObject) ... };
#define TQ_SCHEMA_CLASS(T, Parent)                                                                                     \
  TQ_STORED_CLASS(T)                                                                                                   \
                                                                                                                       \
 public:                                                                                                               \
  static constexpr std::uint8_t kCode = ::tq::schema::CodeOf(#T);                                                      \
  static_assert(::tq::schema::Classes[kCode].parent == Parent::kCode, #T ": the parent differs from the class table"); \
  explicit T(::tq::d_Database* db) : Parent(db, kCode) {}                                                              \
                                                                                                                       \
 protected:                                                                                                            \
  T(::tq::d_Database* db, std::uint8_t code) : Parent(db, code) {}                                                     \
  ~T() override = default;                                                                                             \
                                                                                                                       \
 private:

// Typed accessors of the fields named in the class table (a misspelt name does not compile).
#define TQ_SCHEMA_SLOT(Name) ::tq::schema::SlotOf(kCode, #Name)
#define TQ_SCHEMA_NUM(Type, Name)                                              \
 public:                                                                       \
  Type Name() const { return static_cast<Type>(NumAt(TQ_SCHEMA_SLOT(Name))); } \
  void Set##Name(Type v) { SetNumAt(TQ_SCHEMA_SLOT(Name), static_cast<std::int64_t>(v)); }
#define TQ_SCHEMA_REAL(Name)                                   \
 public:                                                       \
  double Name() const { return RealAt(TQ_SCHEMA_SLOT(Name)); } \
  void Set##Name(double v) { SetRealAt(TQ_SCHEMA_SLOT(Name), v); }
#define TQ_SCHEMA_ID(Name)                                       \
 public:                                                         \
  ::tq::TOID Name() const { return IdAt(TQ_SCHEMA_SLOT(Name)); } \
  void Set##Name(::tq::TOID v) { SetIdAt(TQ_SCHEMA_SLOT(Name), v); }
#define TQ_SCHEMA_REF(Name) \
 public:                    \
  ::tq::d_Ref* Name() const { return RefAt(TQ_SCHEMA_SLOT(Name)); }
#define TQ_SCHEMA_PART(Type, Name) \
 public:                           \
  Type* Name() const { return static_cast<Type*>(PartAt(TQ_SCHEMA_SLOT(Name))); }
