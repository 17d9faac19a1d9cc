// Windows of a class, text and caption widths, lines of positions, and the objects of tree nodes.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>

#include <tq/base/values.h>
#include <tq/editor/window_routines.h>
#include <tq/testing/fresh_base.h>

namespace tq::testing {

// Q_OBJECT gives the class a meta-object with its own name, tq::testing::TwProbeWindow; without it
// className() would answer QMainWindow.
class TwProbeWindow : public QMainWindow {
  Q_OBJECT
};

namespace {

TEST(WindowRoutines, WindowsAreCountedByTheirOwnClassName) {
  // The count before the test is the baseline, as the process may hold other main windows. Only
  // `plain` may raise it: the two probes derive from QMainWindow but count under their own class
  // name.
  const int mainWindows = CountWindowsOfClass("QMainWindow");
  EXPECT_EQ(CountWindowsOfClass("TwProbeWindow"), 0);
  auto a = std::make_unique<TwProbeWindow>();
  auto b = std::make_unique<TwProbeWindow>();
  b->show();
  QMainWindow plain;
  new QWidget(a.get());  // a child, not a window of its own
  EXPECT_EQ(CountWindowsOfClass("TwProbeWindow"), 2) << "shown or not";
  EXPECT_EQ(CountWindowsOfClass("tq::testing::TwProbeWindow"), 0) << "the name without its namespace";
  EXPECT_EQ(CountWindowsOfClass("QMainWindow"), mainWindows + 1);
  a.reset();
  EXPECT_EQ(CountWindowsOfClass("TwProbeWindow"), 1);
}

TEST(WindowRoutines, TextWidthsAreMeasuredInTheFontGivenOrTheWindowsOwn) {
  QWidget window;
  QFont big = window.font();
  big.setPixelSize(40);
  // The Cyrillic letters take two bytes each in UTF-8, so a width that matches QFontMetrics shows
  // that the bytes were decoded before measuring.
  const QString text = "Класс_1 width";
  EXPECT_EQ(TextWidthPx(window, nullptr, text.toStdString()), QFontMetrics(window.font()).horizontalAdvance(text));
  EXPECT_EQ(TextWidthPx(window, &big, text.toStdString()), QFontMetrics(big).horizontalAdvance(text));
  EXPECT_GT(TextWidthPx(window, &big, "W"), TextWidthPx(window, nullptr, "W"));
  EXPECT_EQ(TextWidthPx(window, nullptr, ""), 0);
  big.setPixelSize(100);
  // The result stops at 65535, the largest unsigned 16-bit value. 5000 letters pass it once each
  // is wider than about 13.1 pixels, which a W at 100 pixels is.
  EXPECT_EQ(TextWidthPx(window, &big, std::string(5000, 'W')), 65535) << "a wider text does not wrap round";
}

TEST(WindowRoutines, CaptionWidthsCountTheFramesIcons) {
  QWidget window;
  window.setWindowTitle("Класс - [A]");
  const int text = QFontMetrics(window.font()).horizontalAdvance(window.windowTitle());
  const int icon = window.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &window);
  const int frame = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
  // With an icon size of 0 the icon counts below would make no difference to the sums, so the test
  // stops here instead of passing emptily.
  ASSERT_GT(icon, 0);
  EXPECT_EQ(CaptionWidth(window, false), text);

  struct Case {
    const char* name;
    Qt::WindowFlags flags;
    bool fixedSize;
    // Expected multiples of the style's icon size and frame width. The rows agree with two icons
    // for a system menu, one for a sizable frame and one for the minimize and maximize boxes
    // together: 2 + 1 + 1 = 4 in the first.
    int icons, frames;
  };
  const Case cases[] = {
      {"a sizable window with every box", Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint, false, 4,
       2},
      {"a fixed dialog with a system menu", Qt::Dialog | Qt::WindowSystemMenuHint, true, 2, 0},
      {"a fixed window without a system menu", Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint, true, 0, 0},
      {"a sizable window without a system menu", Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint, false, 1,
       2},
      {"fixed, with a minimize box", Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint, true, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget w;
    w.setWindowTitle(window.windowTitle());
    w.setWindowFlags(c.flags);
    // Equal minimum and maximum sizes are what make a Qt widget fixed; the window flags above do
    // not say it.
    if (c.fixedSize) w.setFixedSize(200, 100);
    EXPECT_EQ(CaptionWidth(w, true), text + c.icons * icon + c.frames * frame);
  }
}

TEST(WindowRoutines, TheLineOfAPositionCountsLineBreaksAsTwoCharacters) {
  struct Case {
    std::int64_t position;
    int line;
  };
  const std::string text = "ab\r\ncd\r\n\r\nлиния";
  const Case cases[] = {{-5, 0}, {0, 0}, {2, 0}, {3, 1}, {4, 1}, {7, 2}, {9, 3}, {10, 3}, {1000, 3}};
  for (const Case& c : cases) EXPECT_EQ(LineOfPos(c.position, text), c.line) << c.position;
  // An empty text has no line at all, so even position 0 gives -1 and not 0.
  EXPECT_EQ(LineOfPos(0, ""), -1);
  EXPECT_EQ(LineOfPos(5, ""), -1);

  QPlainTextEdit edit;
  EXPECT_EQ(LineOfPos(3, edit), -1);
  edit.setPlainText("ab\ncd\n\nлиния");
  for (const Case& c : cases) EXPECT_EQ(LineOfPos(c.position, edit), c.line) << "in the control, " << c.position;
}

// Keeps the caller's counter equal to the number of live instances, which shows when a node frees
// its object. The counter is held by reference and must outlive them.
class Counted {
 public:
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() { --alive_; }

 private:
  int& alive_;
};

TEST(WindowRoutines, TreeNodesReleaseOrFreeTheirObjects) {
  ScratchBase base("tq-tree-nodes");
  int alive = 0;
  QTreeWidget tree;
  auto* root = new QTreeWidgetItem(&tree, {"root"});
  auto* child = new QTreeWidgetItem(root, {"child"});
  auto* grandchild = new QTreeWidgetItem(child, {"grandchild"});
  auto* empty = new QTreeWidgetItem(&tree, {"no object"});

  TOID id = NullOid;
  {
    Owned<d_ChStr> stored = MakeOwned<d_ChStr>(&base.db());
    stored->SetValue("node text");
    stored->Insert();
    id = stored->Oid();
  }
  // The node holds an instance read for it (a leak or a second release would show under the
  // sanitizer).
  d_Object* text = base->FetchObject(id);
  ASSERT_NE(text, nullptr);
  // A persistent object goes in as a plain pointer, any other as a unique_ptr; in both cases the
  // node takes it over, so the test releases neither.
  SetNodeObject(*root, text);
  SetNodeObject(*child, std::make_unique<Counted>(alive));
  SetNodeObject(*grandchild, std::make_unique<Counted>(alive));
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(NodePersistentObject(*root), text);
  EXPECT_NE(NodeObject<Counted>(*child), nullptr);
  EXPECT_EQ(NodeObject<Counted>(*root), nullptr) << "an object of another class is not handed out";
  EXPECT_EQ(NodeObject<int>(*child), nullptr);
  EXPECT_EQ(NodePersistentObject(*empty), nullptr);

  // The new object exists before the old one goes, so the counter passes through 3; staying there
  // would mean that the first one leaked.
  SetNodeObject(*child, std::make_unique<Counted>(alive));  // replaces and frees the first
  EXPECT_EQ(alive, 2);

  // The grandchild sits two levels down, so reaching 0 takes a walk through the whole tree. The
  // items themselves stay and are read again below.
  FreeTreeNodeData(tree);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(NodePersistentObject(*root), nullptr);
  EXPECT_EQ(NodeObject<Counted>(*grandchild), nullptr);
  FreeTreeNodeData(tree);  // nothing left to free
}

}  // namespace
}  // namespace tq::testing

#include "window_routines_test.moc"
