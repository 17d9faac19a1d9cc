/*
 * Measures text and windows, finds positions in text, and manages the objects that tree nodes
 * carry. A node's data holds the address of a heap record with the object, its type and the
 * function that frees it. Both ways of setting an object end in SetNodeData, which frees the
 * earlier one first, and reading compares the recorded type before casting.
 */
#include <tq/editor/window_routines.h>

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <tq/base/object.h>

namespace tq {

int CountWindowsOfClass(std::string_view className) {
  int count = 0;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    std::string_view name = w->metaObject()->className();
    // Qt reports the qualified name: "tq::TideWindow" has its last "::" at 2, so 4 characters go
    // and "TideWindow" is compared.
    if (const std::size_t colons = name.rfind("::"); colons != std::string_view::npos) name.remove_prefix(colons + 2);
    if (name == className) ++count;
  }
  return count;
}

std::uint16_t TextWidthPx(const QWidget& window, const QFont* font, std::string_view text) {
  const QFontMetrics metrics(font != nullptr ? *font : window.font(), const_cast<QWidget*>(&window));
  const int width = metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // The clamp must come before the cast: a width of 70000 would otherwise wrap to 4464.
  return static_cast<std::uint16_t>(std::clamp(width, 0, 65535));
}

void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = window.screen()) {
    const QRect area = screen->availableGeometry();
    // For an area of 1920 by 1040 at the origin, the centre is (959, 519), so an 800 by 600 window
    // moves to (559, 219).
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
  }
}

int CaptionWidth(const QWidget& window, bool withFrame) {
  const QFontMetrics metrics(window.font(), const_cast<QWidget*>(&window));
  int width = metrics.horizontalAdvance(window.windowTitle());
  if (!withFrame) return width;
  const QStyle* style = window.style();
  const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &window);
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
  const Qt::WindowFlags flags = window.windowFlags();
  const bool systemMenu = flags.testFlag(Qt::WindowSystemMenuHint);
  // Equal minimum and maximum sizes mean a window that cannot be resized, whatever its flags say.
  const bool sizing = !flags.testFlag(Qt::MSWindowsFixedSizeDialogHint) && window.minimumSize() != window.maximumSize();
  if (systemMenu) width += icon;
  if (systemMenu || sizing) width += icon;
  if (flags.testFlag(Qt::WindowMinimizeButtonHint)) width += icon;
  if (flags.testFlag(Qt::WindowMaximizeButtonHint)) width += icon;
  // With a 100 pixel caption, 16 pixel icons, a 4 pixel frame and every feature present, the
  // result is 100 + 4 * 16 + 2 * 4 = 172.
  if (sizing) width += 2 * frame;
  return width;
}

int LineOfPos(std::int64_t position, std::string_view crlfText) {
  if (crlfText.empty()) return -1;
  const std::size_t end = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, crlfText.size()));
  // Only the CR is counted, so a position between CR and LF is already on the next line: in
  // "a\r\nb" position 1 gives 0 and position 2 gives 1.
  return static_cast<int>(std::count(crlfText.begin(), crlfText.begin() + static_cast<std::ptrdiff_t>(end), '\r'));
}

int LineOfPos(std::int64_t position, const QPlainTextEdit& edit) {
  // The control keeps its lines apart by LF; positions count its line breaks as CR LF.
  const std::string text = edit.toPlainText().replace('\n', "\r\n").toStdString();
  return LineOfPos(position, text);
}

namespace detail {

void SetNodeData(QTreeWidgetItem& node, NodeData data) {
  FreeNodeObject(node);
  // The variant holds a bare address, so deleting the item does not free the record or its object;
  // FreeNodeObject has to run first.
  node.setData(0, NodeObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(new NodeData(data))));
}

const NodeData* GetNodeData(const QTreeWidgetItem& node) {
  const QVariant v = node.data(0, NodeObjectRole);
  return v.isValid() ? reinterpret_cast<const NodeData*>(v.value<quintptr>()) : nullptr;
}

}  // namespace detail

void SetNodeObject(QTreeWidgetItem& node, d_Object* object) {
  if (object == nullptr) {
    FreeNodeObject(node);
    return;
  }
  // The type is recorded as d_Object whatever the object's real class, so NodeObject with a
  // derived class gives nullptr; NodePersistentObject is the way to read it.
  detail::SetNodeData(node, {object, &typeid(d_Object), [](void* p) { d_Object::Release(static_cast<d_Object*>(p)); }});
}

d_Object* NodePersistentObject(const QTreeWidgetItem& node) { return NodeObject<d_Object>(node); }

void FreeNodeObject(QTreeWidgetItem& node) {
  const detail::NodeData* data = detail::GetNodeData(node);
  if (data == nullptr) return;
  // Cleared first: freeing the object may reach the node again.
  node.setData(0, detail::NodeObjectRole, QVariant());
  // The holder deletes the record after the object has been freed, even if freeing throws.
  const std::unique_ptr<const detail::NodeData> holder(data);
  holder->free(holder->object);
}

void FreeTreeNodeData(QTreeWidget& tree) {
  for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) FreeNodeObject(**it);
}

}  // namespace tq
