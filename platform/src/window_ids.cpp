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
  WindowId next = FirstWindowId;

  WindowId NewId() {
    for (;;) {
      const WindowId id = next;
      next = next == UINT32_MAX ? FirstWindowId : next + 1;
      if (!windows.contains(id)) return id;
    }
  }
};

// Windows live on the GUI thread; so does their registry.
Registry& Windows() {
  static Registry registry;
  return registry;
}

}  // namespace

WindowId RegisterWindow(QObject* window) {
  if (window == nullptr) return NoWindow;
  if (const WindowId known = WindowIdOf(window); known != NoWindow) return known;
  Registry& r = Windows();
  const WindowId id = r.NewId();
  r.windows.emplace(id, window);
  window->setProperty(IdProperty, QVariant::fromValue(id));
  QObject::connect(window, &QObject::destroyed, [id, window] {
    auto& windows = Windows().windows;
    const auto it = windows.find(id);
    if (it != windows.end() && (it->second.isNull() || it->second.data() == window)) windows.erase(it);
  });
  return id;
}

void UnregisterWindow(WindowId id) {
  Registry& r = Windows();
  const auto it = r.windows.find(id);
  if (it == r.windows.end()) return;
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
  const WindowId id = v.value<WindowId>();
  return FindWindow(id) == window ? id : NoWindow;
}

}  // namespace tq
