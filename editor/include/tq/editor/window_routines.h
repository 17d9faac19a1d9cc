#pragma once
// Measurements and walks over windows that the environment's windows share: windows of a class,
// text and caption widths, the line of a position in an edit control, and the objects that tree
// nodes carry.
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>

#include <QTreeWidgetItem>

class QFont;
class QPlainTextEdit;
class QTreeWidget;
class QWidget;

namespace tq {

class d_Object;

// The top-level windows whose class is that name (the class's own name, without its namespace),
// shown or not.
int CountWindowsOfClass(std::string_view className);

// The width in pixels of the text in the font (the window's own font when none is given), as a
// 16-bit number: a wider text gives 65535.
std::uint16_t TextWidthPx(const QWidget& window, const QFont* font, std::string_view text);

// The width of the window's caption text in the window's font; with the frame, one small-icon width
// more each for a system menu, for a system menu or sizing frame, for a minimize box and for a
// maximize box, and twice the frame width for a sizing frame.
int CaptionWidth(const QWidget& window, bool withFrame);

// Moves the window to the middle of the available area of its screen (nothing without a screen).
void CentreOnScreen(QWidget& window);

// The number of line breaks among the first min(length, position) characters of the text, line
// breaks counted as the two characters CR LF; -1 for an empty text. Positions count bytes of UTF-8.
int LineOfPos(std::int64_t position, std::string_view crlfText);
// The same for the text of the edit control.
int LineOfPos(std::int64_t position, const QPlainTextEdit& edit);

// The object a tree node carries, in the data of its first column. A persistent object is held by
// one reference of its own, which goes back to the object with Release; any other object is owned
// by the node and deleted. Setting a node's object frees the one it carried.
void SetNodeObject(QTreeWidgetItem& node, d_Object* object);
template <class T>
void SetNodeObject(QTreeWidgetItem& node, std::unique_ptr<T> object);
// The node's object when it is of that class exactly; nullptr otherwise.
template <class T>
T* NodeObject(const QTreeWidgetItem& node);
d_Object* NodePersistentObject(const QTreeWidgetItem& node);
// Frees the object of the node (as above) and clears its data.
void FreeNodeObject(QTreeWidgetItem& node);
// The same for every node of the tree.
void FreeTreeNodeData(QTreeWidget& tree);

// --- implementation ------------------------------------------------------------------------------

namespace detail {
struct NodeData {
  void* object;
  const std::type_info* type;
  void (*free)(void*);
};
inline constexpr int NodeObjectRole = Qt::UserRole + 100;
void SetNodeData(QTreeWidgetItem& node, NodeData data);
const NodeData* GetNodeData(const QTreeWidgetItem& node);
}  // namespace detail

template <class T>
void SetNodeObject(QTreeWidgetItem& node, std::unique_ptr<T> object) {
  static_assert(!std::is_base_of_v<d_Object, T>, "a persistent object is held by a reference");
  detail::SetNodeData(node, {object.release(), &typeid(T), [](void* p) { delete static_cast<T*>(p); }});
}

template <class T>
T* NodeObject(const QTreeWidgetItem& node) {
  const detail::NodeData* data = detail::GetNodeData(node);
  return data != nullptr && *data->type == typeid(T) ? static_cast<T*>(data->object) : nullptr;
}

}  // namespace tq
