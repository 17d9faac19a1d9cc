#pragma once
// The registry of stored kinds: for each kind the base knows, the class stored under it (whose
// class value carries the kind) and what loading, naming the class of and deleting an object of
// that kind does. The base's own kinds are in the table from its first use; the libraries built
// above base/ (the expression language, the schema records of a base) install theirs through an
// explicit call made by the program at start (tq::InstallLanguage() for the expression language),
// never by static initialisers.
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

// What the base does with an object of one stored kind.
enum class KindAction : std::uint8_t {
  None,        // nothing: LoadObject gives none, DeleteObjectById leaves it
  ByClass,     // through a new object of the kind's class (Load, or Delete)
  ByFunction,  // through the kind's own function (load or remove)
};

using KindLoader = d_Object* (*)(d_Database* db, TOID id);  // the caller releases the result
using KindDeleter = void (*)(d_Database* db, TOID id);

struct StoredKind {
  // The class stored under the kind as the errors name it, also before it is installed.
  const char* className = nullptr;
  // The installed class; nullptr while the library that builds it is not installed.
  const ClassInfo* cls = nullptr;
  // ClassOfKind gives cls.
  bool classOf = false;
  // Read as another kind (an old kind number of the same records); 0 for none.
  std::uint8_t readAs = 0;
  KindAction load = KindAction::None;
  KindAction remove = KindAction::None;
  KindLoader loader = nullptr;
  KindDeleter deleter = nullptr;
  // What is missing while a needed loader or deleter is not installed: "<what> is not available
  // yet".
  const char* what = nullptr;
};

// The entry of kind; nullptr for a kind the base does not know.
const StoredKind* FindStoredKind(std::uint8_t kind);

// Installs the class stored under its kind (cls->kind) in that kind's entry.
void InstallStoredClass(const ClassInfo* cls);
// Sets the class of kind's entry (nullptr: not installed); a kind the base does not know is left
// alone.
void RegisterKindClass(std::uint8_t kind, const ClassInfo* cls);
// The installed class of kind, or nullptr.
const ClassInfo* RegisteredKindClass(std::uint8_t kind);
// Sets the loader and the deletion function of kind's entry (either may be nullptr).
void InstallKindFunctions(std::uint8_t kind, KindLoader loader, KindDeleter deleter);

// Installs cls as the class of kind for its lifetime and puts the previous class back (tests).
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

// Expression nodes (kind 18): the expression library installs these (tq::InstallLanguage); setting
// them also installs the class, loader and deletion of kind 18.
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
// of the type definitions (DuplicateObject makes a new one of it); remove deletes the binary memo
// stored at id, and when it holds a type definition everything the definition holds (DeleteObjectById
// calls it for every binary memo).
struct TypeDefHooks {
  d_Object* (*build)(d_Database* db, d_Object* memo) = nullptr;
  const ClassInfo* typeDefClass = nullptr;
  void (*remove)(d_Database* db, TOID id) = nullptr;
};
void SetTypeDefHooks(const TypeDefHooks& hooks);
const TypeDefHooks& GetTypeDefHooks();

}  // namespace tq
