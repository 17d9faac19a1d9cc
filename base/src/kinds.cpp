#include <array>
#include <mutex>

#include <tq/base/kinds.h>

namespace tq {

void RegisterBaseKinds();  // kind_table.cpp

namespace {
struct KindTable {
  std::mutex mutex;
  std::array<const ClassInfo*, 256> classes{};
  std::array<KindDeleter, 256> deleters{};
};
KindTable& Table() {
  static KindTable t;
  return t;
}
ExpressionHooks g_expression;
SystemObjectFactory g_system = nullptr;
TypeDefHooks g_typeDef;

void EnsureBaseKinds() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterBaseKinds(); });
}
}  // namespace

bool AddBaseKind(std::uint8_t kind, const ClassInfo* cls) {
  KindTable& t = Table();
  std::scoped_lock lock(t.mutex);
  t.classes[kind] = cls;
  return true;
}

bool RegisterKindClass(std::uint8_t kind, const ClassInfo* cls) {
  EnsureBaseKinds();
  KindTable& t = Table();
  std::scoped_lock lock(t.mutex);
  t.classes[kind] = cls;
  return true;
}

const ClassInfo* RegisteredKindClass(std::uint8_t kind) {
  EnsureBaseKinds();
  KindTable& t = Table();
  std::scoped_lock lock(t.mutex);
  return t.classes[kind];
}

bool RegisterKindDeleter(std::uint8_t kind, KindDeleter deleter) {
  KindTable& t = Table();
  std::scoped_lock lock(t.mutex);
  t.deleters[kind] = deleter;
  return true;
}

KindDeleter RegisteredKindDeleter(std::uint8_t kind) {
  EnsureBaseKinds();
  KindTable& t = Table();
  std::scoped_lock lock(t.mutex);
  return t.deleters[kind];
}

void SetExpressionHooks(const ExpressionHooks& hooks) { g_expression = hooks; }
const ExpressionHooks& GetExpressionHooks() { return g_expression; }
void SetSystemObjectFactory(SystemObjectFactory factory) { g_system = factory; }
SystemObjectFactory GetSystemObjectFactory() { return g_system; }
void SetTypeDefHooks(const TypeDefHooks& hooks) { g_typeDef = hooks; }
const TypeDefHooks& GetTypeDefHooks() { return g_typeDef; }

}  // namespace tq
