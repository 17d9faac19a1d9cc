// The about box and the splash window as the person sees them: captions, texts, sizes and places,
// and everything that closes them. Their pictures are saved for a person to look at.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <tq/shell/about_box.h>
#include <tq/shell/gate.h>
#include <tq/shell/wall_panel.h>
#include <tq/testing/screenshot.h>

namespace tq::testing {
namespace {

// The available geometry leaves out the desktop's own bars, so this can differ from the centre of
// the full screen.
QPoint ScreenCentre(const QWidget& w) { return w.screen()->availableGeometry().center(); }

TEST(TAboutBox, ShowsTheProductAndItsVersionInAFixedBoxInTheMiddleOfTheScreen) {
  TAboutBox box;
  box.show();
  // Size and place are read only once the window is on the screen, as they may still change before
  // that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.windowTitle(), "О программе");
  EXPECT_EQ(box.size(), QSize(342, 294));
  EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "the box cannot be resized";
  // A window of even size has no exact middle pixel, so two pixels of rounding are allowed.
  EXPECT_LE((box.geometry().center() - ScreenCentre(box)).manhattanLength(), 2);
  EXPECT_EQ(box.ProductNameLabel()->text(), "TqWendor");
  EXPECT_TRUE(box.ProductNameLabel()->font().bold());
  EXPECT_GT(box.ProductNameLabel()->font().pointSize(), 2 * box.font().pointSize());
  EXPECT_EQ(box.VersionLabel()->text(), "версия 4.0.11 от 29 июня 2006");
  EXPECT_FALSE(box.ProgramIcon()->pixmap().isNull());
  EXPECT_EQ(box.Panel()->bevelOuter(), TWallPanel::Bevel::Lowered);
  EXPECT_EQ(box.Panel()->bevelInner(), TWallPanel::Bevel::Raised);
  for (const QLabel* label : {box.ProgramIcon(), box.ProductNameLabel(), box.VersionLabel()})
    EXPECT_TRUE(box.Panel()->rect().contains(label->geometry())) << label->objectName().toStdString();
  // The saved picture is loaded again from the returned path: a null image means that no readable
  // file was written.
  const std::string picture = SaveScreenshot(box, "about_box");
  EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull());
}

// Each case gets a box of its own, since the one before has been closed. The table covers a
// modifier key alone and the right button as well, so a handler limited to letters or to left
// clicks would fail.
TEST(TAboutBox, AnyKeyOrAPressOnTheBoxOrItsPanelClosesIt) {
  struct Case {
    const char* what;
    std::function<void(TAboutBox&)> act;
  };
  const Case cases[] = {
      {"a letter", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_A); }},
      {"Enter", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Return); }},
      {"Shift", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Shift); }},
      {"the box", [](TAboutBox& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(2, 2)); }},
      {"the panel", [](TAboutBox& b) { QTest::mouseClick(b.Panel(), Qt::LeftButton, {}, QPoint(4, 4)); }},
      {"the name", [](TAboutBox& b) { QTest::mouseClick(b.ProductNameLabel(), Qt::RightButton); }},
      {"the picture", [](TAboutBox& b) { QTest::mouseClick(b.ProgramIcon(), Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAboutBox box;
    // exec blocks, so the act is queued beforehand and runs inside the box's own event loop. Both
    // timers have the box as context: when it goes out of scope the pending 3000 ms timer goes
    // with it and never touches a dead box.
    QTimer::singleShot(0, &box, [&] { c.act(box); });
    QTimer::singleShot(3000, &box, [&] { box.done(-1); });  // a box that stays open fails the case
    EXPECT_NE(box.exec(), -1);
    EXPECT_FALSE(box.isVisible());
  }
}

TEST(TGate, AFramelessWindowOnTopTheSizeOfItsPicture) {
  QWidget owner;
  // The gate deletes itself when it closes. QPointer turns null at that moment, which is how the
  // test sees it; a plain pointer would dangle.
  QPointer<TGate> gate = new TGate(&owner);
  gate->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gate.data()));
  EXPECT_TRUE(gate->isWindow());
  EXPECT_TRUE(gate->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(gate->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(gate->windowTitle(), "");
  EXPECT_EQ(gate->parentWidget(), &owner);
  // The window has no size of its own to compare with: it must match the picture, and the label
  // must fill it entirely.
  EXPECT_EQ(gate->size(), gate->Pic()->pixmap().size());
  EXPECT_EQ(gate->Pic()->geometry(), gate->rect());
  EXPECT_LE((gate->geometry().center() - ScreenCentre(*gate)).manhattanLength(), 2);
  EXPECT_EQ(gate->Timer()->interval(), 2000);
  EXPECT_TRUE(gate->Timer()->isSingleShot());
  EXPECT_TRUE(gate->Timer()->isActive()) << "the timer runs from the show";
  SaveScreenshot(*gate, "splash");

  // The timer's tick closes and frees the window; it is not waited for here.
  gate->Timer()->start(1);
  // Restarting the timer with 1 ms spares the test the real 2000 ms. The wait runs the event loop,
  // which the tick and a deferred deletion both need.
  EXPECT_TRUE(QTest::qWaitFor([&] { return gate.isNull(); }, 2000));
}

TEST(TGate, AKeyOrAPressOnThePictureClosesAndFreesIt) {
  for (const bool key : {true, false}) {
    SCOPED_TRACE(key ? "key" : "press");
    // A new gate for each round, because the first one frees itself.
    QPointer<TGate> gate = new TGate;
    gate->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gate.data()));
    if (key)
      QTest::keyClick(gate.data(), Qt::Key_Space);
    else
      QTest::mouseClick(gate->Pic(), Qt::LeftButton);
    // The limit of 1000 ms is below the gate's own 2000 ms interval, so that a window which
    // ignores the input is not normally taken for closed just because its timer ran out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.isNull(); }, 1000));
  }
}

}  // namespace
}  // namespace tq::testing
