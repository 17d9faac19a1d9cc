/*
 * Keeps one process-wide table, indexed by the stored kind byte, of the class and functions that
 * belong to each kind, along with hooks set from elsewhere. The table is filled from BaseKinds()
 * on first use. Later installs only complete the entry of a kind already known, and for an unknown
 * kind they do nothing. SetExpressionHooks feeds both the hooks and the table's entry for
 * expressions, so the two agree after it.
 */
#include <tq/base/kinds.h>

#include <array>

#include <tq/base/object.h>

#include "kind_table.h"

namespace tq {

namespace {

struct Registry {
  std::array<StoredKind, 256> kinds{};
  std::array<bool, 256> known{};
};

// The registry, with the base's own kinds from its first use. Installs happen at start, before
// any base is used from more than one thread; lookups then only read.
Registry& Table() {
  static Registry r = [] {
    Registry t;
    for (const BaseKind& k : BaseKinds()) {
      t.kinds[k.kind] = k.entry;
      t.known[k.kind] = true;
    }
    return t;
  }();
  return r;
}

ExpressionHooks g_expression;
SystemObjectFactory g_system = nullptr;
TypeDefHooks g_typeDef;

}  // namespace

// The result points into the static table, so it stays valid and shows later installs too.
const StoredKind* FindStoredKind(std::uint8_t kind) {
  Registry& t = Table();
  return t.known[kind] ? &t.kinds[kind] : nullptr;
}

void InstallStoredClass(const ClassInfo* cls) {
  if (cls != nullptr) RegisterKindClass(cls->kind, cls);
}

void RegisterKindClass(std::uint8_t kind, const ClassInfo* cls) {
  Registry& t = Table();
  if (t.known[kind]) t.kinds[kind].cls = cls;
}

const ClassInfo* RegisteredKindClass(std::uint8_t kind) {
  const StoredKind* k = FindStoredKind(kind);
  return k != nullptr ? k->cls : nullptr;
}

// Both functions are overwritten together: passing only a loader also replaces the deleter that
// BaseKinds() set.
void InstallKindFunctions(std::uint8_t kind, KindLoader loader, KindDeleter deleter) {
  Registry& t = Table();
  if (!t.known[kind]) return;
  t.kinds[kind].loader = loader;
  t.kinds[kind].deleter = deleter;
}

void SetExpressionHooks(const ExpressionHooks& hooks) {
  g_expression = hooks;
  RegisterKindClass(kinds::Expression, hooks.expressionClass);
  InstallKindFunctions(kinds::Expression, hooks.loadStored, hooks.deleteStored);
}
const ExpressionHooks& GetExpressionHooks() { return g_expression; }
void SetSystemObjectFactory(SystemObjectFactory factory) { g_system = factory; }
SystemObjectFactory GetSystemObjectFactory() { return g_system; }
void SetTypeDefHooks(const TypeDefHooks& hooks) { g_typeDef = hooks; }
const TypeDefHooks& GetTypeDefHooks() { return g_typeDef; }

}  // namespace tq
