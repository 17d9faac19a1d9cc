/*
 * Links windows and ids in both directions: a map leads from the id to a guarded pointer, and a
 * property on the window holds its id. Lookups from a window check both sides, and the end of a
 * window removes its entry.
 */
#include <tq/platform/window_ids.h>

#include <unordered_map>

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace tq {

namespace {

constexpr const char* IdProperty = "tqWindowId";

struct Registry {
  std::unordered_map<WindowId, QPointer<QObject>> windows;
};

// Windows live on the GUI thread; so does their registry.
Registry& Windows() {
  static Registry registry;
  return registry;
}

}  // namespace

WindowId RegisterWindow(QObject* window) {
  if (window == nullptr) return NoWindow;
  // A window registered before keeps its id, so repeated calls agree.
  if (const WindowId known = WindowIdOf(window); known != NoWindow) return known;
  const WindowId id = NewWindowId();
  RegisterWindowAs(window, id);
  return id;
}

bool RegisterWindowAs(QObject* window, WindowId id) {
  if (window == nullptr || id == NoWindow) return false;
  if (const WindowId known = WindowIdOf(window); known != NoWindow) return known == id;
  Registry& r = Windows();
  // An id is refused only while its window lives; a cleared pointer lets it be taken again.
  if (const auto it = r.windows.find(id); it != r.windows.end() && !it->second.isNull()) return false;
  r.windows.insert_or_assign(id, window);
  window->setProperty(IdProperty, QVariant::fromValue(static_cast<qint64>(id)));
  QObject::connect(window, &QObject::destroyed, [id, window] {
    auto& windows = Windows().windows;
    const auto it = windows.find(id);
    // Qt clears guarded pointers before it emits destroyed, hence the null test. An entry that
    // meanwhile names another living window stays.
    if (it != windows.end() && (it->second.isNull() || it->second.data() == window)) windows.erase(it);
  });
  return true;
}

void UnregisterWindow(WindowId id) {
  Registry& r = Windows();
  const auto it = r.windows.find(id);
  if (it == r.windows.end()) return;
  // Clearing the property lets the window be registered again under another id.
  if (QObject* window = it->second.data()) window->setProperty(IdProperty, QVariant());
  r.windows.erase(it);
}

QObject* FindWindow(WindowId id) {
  const Registry& r = Windows();
  const auto it = r.windows.find(id);
  return it == r.windows.end() ? nullptr : it->second.data();
}

WindowId WindowIdOf(const QObject* window) {
  if (window == nullptr) return NoWindow;
  const QVariant v = window->property(IdProperty);
  if (!v.isValid()) return NoWindow;
  const WindowId id = v.value<qint64>();
  return FindWindow(id) == window ? id : NoWindow;
}

}  // namespace tq
