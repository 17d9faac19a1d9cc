// The wallpaper panel as it paints: gradient bands, tiles clipped inside the bevels and border, a
// plain panel when there is nothing to add, and no repaint for a value it already has. The pictures
// are saved for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <tq/shell/product_picture.h>
#include <tq/shell/wall_panel.h>
#include <tq/testing/screenshot.h>

namespace tq::testing {
namespace {

// The panel's picture as it paints it.
QImage Painted(TWallPanel& panel) { return panel.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// qRgb sets alpha to 255, and pixel() on an RGB32 image reports alpha as 255 too, so the two can
// be compared with == directly.
QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

TEST(TWallPanel, BlackToWhiteDown512PixelsPaintsBandsOfTwoPixels) {
  TWallPanel panel;
  // Without an outer bevel the painted area reaches the widget's edges, so the checks below may
  // read row 0, row 511 and columns 0 and 59.
  panel.setBevelOuter(TWallPanel::Bevel::None);
  panel.resize(60, 512);
  panel.setColorFrom(Qt::black);
  panel.setColorTo(Qt::white);
  EXPECT_EQ(panel.PaintMode(), TWallPanel::Mode::Gradient);
  const QImage image = Painted(panel);
  for (int y = 0; y < 512; ++y) {
    // 256 bands over 512 rows make two rows a band: rows 0 and 1 are grey 0, rows 2 and 3 grey 1,
    // and row 511 gives 511 / 2 = 255, pure white.
    const int k = y / 2;
    ASSERT_EQ(image.pixel(30, y), Rgb(k, k, k)) << "row " << y;
    // Equal colours at both ends of a row show that a band spans the full width.
    ASSERT_EQ(image.pixel(0, y), image.pixel(59, y)) << "row " << y;
  }
  EXPECT_EQ(image.pixel(30, 0), Rgb(0, 0, 0));
  EXPECT_EQ(image.pixel(30, 511), Rgb(255, 255, 255));
  SaveScreenshot(panel, "wall_panel_gradient_vertical");

  // Left to right across 256 pixels: one column per band.
  panel.setGradVert(false);
  // With 256 columns for 256 bands the column number is itself the grey level, so a band that is
  // off by one pixel fails at its own column.
  panel.resize(256, 40);
  const QImage across = Painted(panel);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(across.pixel(x, 20), Rgb(x, x, x)) << "column " << x;
}

TEST(TWallPanel, PaintingStaysInsideTheBevelsAndBorder) {
  TWallPanel panel;
  panel.setBevelOuter(TWallPanel::Bevel::Raised);
  panel.setBevelInner(TWallPanel::Bevel::Lowered);
  panel.setBevelWidth(2);
  panel.setBorderWidth(3);
  panel.setColor(QColor(200, 100, 50));
  panel.resize(100, 270);
  // The margin on each side is outer bevel 2 + border 3 + inner bevel 2 = 7, which leaves 100 - 14
  // = 86 by 270 - 14 = 256. The height is chosen so that each of the 256 bands gets one row, from
  // row 7 to row 262.
  const QRect inner(7, 7, 86, 256);
  EXPECT_EQ(panel.InnerRect(), inner);
  panel.setColorFrom(QColor(0, 0, 255));
  panel.setColorTo(QColor(0, 255, 0));
  const QImage image = Painted(panel);
  EXPECT_EQ(image.pixel(50, 7), Rgb(0, 0, 255)) << "the first band starts at the inner edge";
  EXPECT_EQ(image.pixel(50, 262), Rgb(0, 255, 0)) << "the last band ends at the inner edge";
  // From the left edge, pixels 0 and 1 are the outer bevel, 2 to 4 the border, 5 and 6 the inner
  // bevel, and the other sides mirror this. These four points lie in the border, one on each side,
  // and must keep the panel's own colour.
  for (const QPoint border : {QPoint(50, 3), QPoint(4, 20), QPoint(50, 266), QPoint(95, 20)})
    EXPECT_EQ(image.pixel(border), Rgb(200, 100, 50)) << border.x() << "," << border.y();
  EXPECT_NE(image.pixel(0, 20), Rgb(200, 100, 50)) << "the outer bevel";
  EXPECT_NE(image.pixel(5, 20), Rgb(200, 100, 50)) << "the inner bevel";
  SaveScreenshot(panel, "wall_panel_gradient_in_bevels");
}

// A 10 x 10 picture, red in its top left pixel and blue elsewhere.
QPixmap MarkedTile() {
  QImage tile(10, 10, QImage::Format_RGB32);
  tile.fill(QColor(0, 0, 255));
  // The single red pixel marks where each copy of the tile begins, so a shifted or missing copy
  // shows up in the picture.
  tile.setPixel(0, 0, qRgb(255, 0, 0));
  return QPixmap::fromImage(tile);
}

TEST(TWallPanel, APictureIsTiledOverTheWholeAreaAndClippedAtItsEdge) {
  struct Case {
    int border;
    QSize size;
  };
  // Both cases leave the same 35 x 25 area to tile: 39 - 2 * 2 = 35 and 29 - 2 * 2 = 25. Neither
  // side is a multiple of 10, so the last column and the last row of tiles are cut to 5 pixels.
  for (const Case& c : {Case{0, {35, 25}}, Case{2, {39, 29}}}) {
    SCOPED_TRACE(c.border);
    TWallPanel panel;
    panel.setBevelOuter(TWallPanel::Bevel::None);
    panel.setBorderWidth(c.border);
    panel.setColor(Qt::white);
    panel.setColorFrom(Qt::black);  // a picture wins over a gradient
    panel.setWallPaper(MarkedTile());
    EXPECT_EQ(panel.PaintMode(), TWallPanel::Mode::Tiles);
    panel.resize(c.size);
    const QImage image = Painted(panel);
    int marks = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const bool inside =
            x >= c.border && y >= c.border && x < image.width() - c.border && y < image.height() - c.border;
        // Tiles are counted from the inner corner, not from the widget's: with a border of 2 the
        // red pixels fall on x = 2, 12, 22 and 32.
        const bool mark = inside && (x - c.border) % 10 == 0 && (y - c.border) % 10 == 0;
        marks += image.pixel(x, y) == Rgb(255, 0, 0);
        ASSERT_EQ(image.pixel(x, y), !inside ? Rgb(255, 255, 255)
                                     : mark  ? Rgb(255, 0, 0)
                                             : Rgb(0, 0, 255))
            << x << "," << y;
      }
    // Tiles begin at 0, 10, 20 and 30 across and at 0, 10 and 20 down, which makes 12 red pixels,
    // the cut tiles included.
    EXPECT_EQ(marks, 4 * 3);
    if (c.border == 0) SaveScreenshot(panel, "wall_panel_tiles");
  }
  // As a person would see one: the emblem tiled inside bevels, the caption over it.
  TWallPanel panel;
  panel.setBevelInner(TWallPanel::Bevel::Lowered);
  panel.setBorderWidth(2);
  panel.setWallPaper(EmblemPicture(48));
  panel.setCaption("TqWendor");
  panel.resize(230, 130);
  SaveScreenshot(panel, "wall_panel_emblem_tiles");
}

TEST(TWallPanel, EqualColoursWithoutPictureLookLikeAPlainPanel) {
  // The two panels share size and caption, so the colours set on one of them are all that could
  // make their pictures differ.
  TWallPanel plain, same;
  for (TWallPanel* p : {&plain, &same}) {
    p->resize(80, 30);
    p->setCaption("Панель");
  }
  same.setColorFrom(Qt::red);
  same.setColorTo(Qt::red);
  EXPECT_EQ(same.PaintMode(), TWallPanel::Mode::Plain);
  EXPECT_EQ(plain.PaintMode(), TWallPanel::Mode::Plain);
  EXPECT_EQ(Painted(same), Painted(plain));
  // An empty picture adds nothing either.
  same.setWallPaper(QPixmap());
  EXPECT_EQ(same.PaintMode(), TWallPanel::Mode::Plain);
  SaveScreenshot(plain, "wall_panel_plain");
}

TEST(TWallPanel, TheCaptionIsDrawnAgainOverTheGradient) {
  TWallPanel bare, captioned;
  for (TWallPanel* p : {&bare, &captioned}) {
    p->resize(200, 40);
    p->setColorFrom(QColor(255, 250, 225));
    p->setColorTo(QColor(128, 128, 128));
  }
  captioned.setCaption("TqWendor\tпанель");
  captioned.setAlignment(Qt::AlignLeft);
  // The bare panel has the same size and gradient, so a difference in the pictures comes from the
  // text and shows that the gradient did not cover it.
  EXPECT_NE(Painted(captioned), Painted(bare));
  SaveScreenshot(captioned, "wall_panel_caption");
}

// Counts the panel's paintings.
class CountingPanel : public TWallPanel {
 public:
  int paints = 0;

 protected:
  // The event still goes on to the panel's own painting, so counting does not change what is
  // drawn.
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TWallPanel::paintEvent(event);
  }
};

TEST(TWallPanel, SettingAValueItAlreadyHasCausesNoRepaint) {
  CountingPanel panel;
  panel.resize(50, 50);
  panel.show();
  // A hidden widget gets no paint events, so the counts mean nothing until the window is really on
  // show.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // Qt queues repaints instead of painting at once. The first processEvents therefore works off
  // paintings still owed from showing the window or from an earlier change, and only then is the
  // counter cleared. The second one delivers what this change asked for, so the result belongs to
  // this change alone.
  auto repaintsAfter = [&](auto change) {
    QCoreApplication::processEvents();
    panel.paints = 0;
    change();
    QCoreApplication::processEvents();
    return panel.paints;
  };
  const QColor from = panel.colorFrom();
  EXPECT_EQ(repaintsAfter([&] { panel.setColorFrom(from); }), 0);
  EXPECT_EQ(repaintsAfter([&] { panel.setColorTo(panel.colorTo()); }), 0);
  // This relies on a new panel having a vertical gradient, as the first test also does when it
  // paints rows without setting the direction.
  EXPECT_EQ(repaintsAfter([&] { panel.setGradVert(true); }), 0);
  // Real changes are checked for at least one painting, not for an exact number, because the
  // window system may ask for more of its own.
  EXPECT_GE(repaintsAfter([&] { panel.setColorFrom(Qt::yellow); }), 1);
  EXPECT_GE(repaintsAfter([&] { panel.setGradVert(false); }), 1);
  EXPECT_GE(repaintsAfter([&] { panel.setWallPaper(MarkedTile()); }), 1);
  EXPECT_GE(repaintsAfter([&] { panel.resize(60, 50); }), 1);
}

}  // namespace
}  // namespace tq::testing
