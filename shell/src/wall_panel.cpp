/*
 * Paints a panel with bevels, a border and a caption, whose inside is a plain colour, a gradient
 * or a tiled picture. The setters store a value and ask for a repaint; paintEvent then chooses the
 * mode from the stored values alone. It first paints the plain panel, then lays tiles or gradient
 * bands over the inner rectangle, and last puts the caption on top again.
 */
#include <tq/shell/wall_panel.h>

#include <QPainter>

#include <tq/platform/wall_paint.h>

namespace tq {

namespace {

Rgb RgbOf(const QColor& color) { return {color.red(), color.green(), color.blue()}; }

// Rings of width pixels inside rect, lit from the top left in top and shaded in bottom; rect then
// lies inside them.
void Frame3D(QPainter& painter, QRect& rect, const QColor& top, const QColor& bottom, int width) {
  // With width 2, a 10 by 10 rect at 0,0 gets a ring along 0 and 9, then one along 1 and 8, and
  // ends as 2 to 7, which is 6 by 6. The bottom colour is drawn second and so takes the top right
  // and bottom left corners. A rect that runs out of pixels ends the loop early.
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    painter.setPen(top);
    painter.drawLine(l, b, l, t);
    painter.drawLine(l, t, r, t);
    painter.setPen(bottom);
    painter.drawLine(r, t, r, b);
    painter.drawLine(r, b, l, b);
    rect.adjust(1, 1, -1, -1);
  }
}

}  // namespace

TWallPanel::TWallPanel(QWidget* parent) : QWidget(parent) {
  const QColor face = palette().color(QPalette::Button);
  colorFrom_ = colorTo_ = color_ = face;
  // Qt no longer clears the background before a paint, so paintEvent must cover the whole widget
  // itself; the frames and the fill of PaintPlain do that.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

template <class T>
void TWallPanel::Change(T& member, const T& value) {
  // Setting the value already held costs no repaint.
  if (member == value) return;
  member = value;
  update();
}

void TWallPanel::setColorFrom(const QColor& color) { Change(colorFrom_, color); }
void TWallPanel::setColorTo(const QColor& color) { Change(colorTo_, color); }
void TWallPanel::setGradVert(bool vertical) { Change(gradVert_, vertical); }
void TWallPanel::setCaption(const QString& caption) { Change(caption_, caption); }
void TWallPanel::setAlignment(Qt::Alignment alignment) { Change(alignment_, alignment); }
void TWallPanel::setBevelOuter(Bevel bevel) { Change(bevelOuter_, bevel); }
void TWallPanel::setBevelInner(Bevel bevel) { Change(bevelInner_, bevel); }
void TWallPanel::setBevelWidth(int width) { Change(bevelWidth_, width); }
void TWallPanel::setBorderWidth(int width) { Change(borderWidth_, width); }
void TWallPanel::setColor(const QColor& color) { Change(color_, color); }

void TWallPanel::setWallPaper(const QPixmap& picture) {
  // A picture is always taken anew: two pictures are not compared pixel by pixel.
  wallPaper_ = picture.copy();
  update();
}

TWallPanel::Mode TWallPanel::PaintMode() const {
  // A picture wins over a gradient, and two equal gradient colours count as no gradient.
  if (wallPaper_.width() > 0 && wallPaper_.height() > 0) return Mode::Tiles;
  if (colorFrom_ != colorTo_) return Mode::Gradient;
  return Mode::Plain;
}

QRect TWallPanel::InnerRect() const {
  const int inset = PanelInset(borderWidth_, bevelWidth_, bevelOuter_ != Bevel::None, bevelInner_ != Bevel::None);
  return rect().adjusted(inset, inset, -inset, -inset);
}

void TWallPanel::PaintPlain(QPainter& painter) const {
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  QRect area = rect();
  auto bevel = [&](Bevel kind) {
    if (kind == Bevel::Raised) Frame3D(painter, area, light, shadow, bevelWidth_);
    if (kind == Bevel::Lowered) Frame3D(painter, area, shadow, light, bevelWidth_);
  };
  bevel(bevelOuter_);
  // The border is a frame in the face colour on both sides. It shrinks area by borderWidth_, so
  // the inner bevel starts further in.
  Frame3D(painter, area, color_, color_, borderWidth_);
  bevel(bevelInner_);
  if (area.width() > 0 && area.height() > 0) painter.fillRect(area, color_);
  PaintCaption(painter, area);
}

void TWallPanel::PaintCaption(QPainter& painter, const QRect& area) const {
  if (caption_.isEmpty()) return;
  // For an area with top 4 and height 30 and a font height of 14, the top below is (4 + 4 + 30 -
  // 14) / 2 = 12, which leaves 8 pixels above the text and 8 under it.
  const int height = painter.fontMetrics().height();
  // Centred on the area as the text "W" would be.
  const int top = (area.top() + area.top() + area.height() - height) / 2;
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(QRect(area.left(), top, area.width(), height),
                   static_cast<int>(alignment_ | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextSingleLine), caption_);
}

void TWallPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  // Needed in the other modes too, for the bevels and the border. Its caption then lies under
  // whatever is drawn next, hence the second PaintCaption at the end.
  PaintPlain(painter);
  const Mode mode = PaintMode();
  if (mode == Mode::Plain) return;
  const QRect inner = InnerRect();
  if (mode == Mode::Tiles) {
    painter.save();
    // Tiles are drawn whole, so those of the last column and row may reach past the inner
    // rectangle; the clip keeps them off the frame.
    painter.setClipRect(inner);
    const int w = wallPaper_.width(), h = wallPaper_.height();
    const TileGrid tiles = TileCounts(inner.width(), inner.height(), w, h);
    for (int i = 0; i < tiles.columns; ++i)
      for (int j = 0; j < tiles.rows; ++j) painter.drawPixmap(inner.left() + i * w, inner.top() + j * h, wallPaper_);
    painter.restore();
  } else {
    const int extent = gradVert_ ? inner.height() : inner.width();
    for (const GradientBand& band : GradientBands(extent, RgbOf(colorFrom_), RgbOf(colorTo_))) {
      // Bands count from the inner edge with end excluded: 3 to 5 covers pixels 3 and 4. One
      // without pixels is skipped.
      if (band.end <= band.begin) continue;
      const QColor color(band.color.red, band.color.green, band.color.blue);
      if (gradVert_)
        painter.fillRect(QRect(inner.left(), inner.top() + band.begin, inner.width(), band.end - band.begin), color);
      else
        painter.fillRect(QRect(inner.left() + band.begin, inner.top(), band.end - band.begin, inner.height()), color);
    }
  }
  PaintCaption(painter, inner);
}

}  // namespace tq
