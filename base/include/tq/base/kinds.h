#pragma once
// The class factory by stored kind, and the hooks through which libraries built later (the
// expression language above base/, the schema records of a base, the stored type definitions)
// plug their classes into d_Database without base/ linking them.
//
// A stored class of base/ registers the kind it is stored under:
//   TQ_REGISTER_KIND(3, d_ChStr)          // in d_chstr.cpp
// A static registration in a static library only runs when its object file is linked; list the
// class in base/src/kind_table.cpp as well, which every program that uses d_Database links.
#include <cstdint>
#include <string>

#include <tq/base/exceptions.h>
#include <tq/base/oid.h>

namespace tq {

struct ClassInfo;
class d_Database;
class d_Object;

// Kind codes of stored objects.
namespace kinds {
inline constexpr std::uint8_t ShortString = 3;
inline constexpr std::uint8_t Date = 5;
inline constexpr std::uint8_t TextMemo = 6;
inline constexpr std::uint8_t List = 7;
inline constexpr std::uint8_t ListNode = 8;
inline constexpr std::uint8_t UserObject = 9;
inline constexpr std::uint8_t SchemaFirst = 10;  // 10 to 13 and 16: schema records of a base
inline constexpr std::uint8_t SchemaLast = 14;   // the system factory is asked for 10 to 14
inline constexpr std::uint8_t RootEntry = 14;
inline constexpr std::uint8_t BinaryMemo = 15;
inline constexpr std::uint8_t Expression = 18;
inline constexpr std::uint8_t ExternalRef = 19;
inline constexpr std::uint8_t LongString = 21;
inline constexpr std::uint8_t BinaryMemoOld = 22;  // read as a binary memo; never created
inline constexpr std::uint8_t Integer = 24;
inline constexpr std::uint8_t Double = 25;
inline constexpr std::uint8_t Boolean = 26;
inline constexpr std::uint8_t Int64 = 30;
}  // namespace kinds

// Raised where a kind or an operation is filled by a later part of the system that is not built
// (or not linked) yet. The message names what is missing: "<what> is not available yet".
class NotAvailable : public tqb_Error {
 public:
  explicit NotAvailable(const std::string& what) : tqb_Error(what + " is not available yet") {}
};

// The class stored under kind (3, 5, 6, 7, 8, 14, 15, 19, 21, 24, 25, 26, 30); a second
// registration of one kind replaces the first. Returns true so that it can initialise a static.
bool RegisterKindClass(std::uint8_t kind, const ClassInfo* cls);
// The registered class of kind, or nullptr.
const ClassInfo* RegisteredKindClass(std::uint8_t kind);

// For base/src/kind_table.cpp only: the same without running the table first.
bool AddBaseKind(std::uint8_t kind, const ClassInfo* cls);

// Registers cls for kind for its lifetime and puts the previous class back (tests).
class KindClassScope {
 public:
  KindClassScope(std::uint8_t kind, const ClassInfo* cls) : kind_(kind), saved_(RegisteredKindClass(kind)) {
    RegisterKindClass(kind, cls);
  }
  ~KindClassScope() { RegisterKindClass(kind_, saved_); }
  KindClassScope(const KindClassScope&) = delete;
  KindClassScope& operator=(const KindClassScope&) = delete;

 private:
  std::uint8_t kind_;
  const ClassInfo* saved_;
};

#define TQ_KIND_CAT2(a, b) a##b
#define TQ_KIND_CAT(a, b) TQ_KIND_CAT2(a, b)
#define TQ_REGISTER_KIND(kind, T)                                                        \
  namespace {                                                                            \
  [[maybe_unused]] const bool TQ_KIND_CAT(tq_kind_registered_, __LINE__) =               \
      ::tq::RegisterKindClass(kind, &T::StaticClass());                                  \
  }

// Deleting a stored object by identifier for kinds whose deletion is more than the class's Delete
// (kind 7: the list deletes its nodes and elements, then its header).
using KindDeleter = void (*)(d_Database* db, TOID id);
bool RegisterKindDeleter(std::uint8_t kind, KindDeleter deleter);
KindDeleter RegisteredKindDeleter(std::uint8_t kind);

// Expression nodes (kind 18): the expression library registers these when it starts.
struct ExpressionHooks {
  // TExpression, the base class of the node classes.
  const ClassInfo* expressionClass = nullptr;
  // The node class for a node kind (the stored class index), or nullptr.
  const ClassInfo* (*classOfNode)(std::uint8_t nodeKind) = nullptr;
  // The stored tree at id, loaded; the caller releases it.
  d_Object* (*loadStored)(d_Database* db, TOID id) = nullptr;
  // Deletes the stored tree at id.
  void (*deleteStored)(d_Database* db, TOID id) = nullptr;
};
void SetExpressionHooks(const ExpressionHooks& hooks);
const ExpressionHooks& GetExpressionHooks();

// Schema records of a base (kinds 10 to 14): the system base's factory, which gives the loaded
// object or nullptr.
using SystemObjectFactory = d_Object* (*)(d_Database* db, TOID id);
void SetSystemObjectFactory(SystemObjectFactory factory);
SystemObjectFactory GetSystemObjectFactory();

// Stored type definitions: a binary memo of subtype 6 is replaced by the type definition built
// from it. build takes a loaded binary memo and gives the type definition built from it when its
// subtype is 6, else nullptr (the caller releases the memo either way); typeDefClass is the class
// of the type definitions (DuplicateObject makes a new one of it).
struct TypeDefHooks {
  d_Object* (*build)(d_Database* db, d_Object* memo) = nullptr;
  const ClassInfo* typeDefClass = nullptr;
};
void SetTypeDefHooks(const TypeDefHooks& hooks);
const TypeDefHooks& GetTypeDefHooks();

}  // namespace tq
