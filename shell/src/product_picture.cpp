/*
 * Draws the program's emblem and its splash picture in code, with no image files. Both public
 * functions make a pixmap and pass a painter to the same emblem routine, whose measures are
 * fractions of the size given, so it scales to any square. The splash adds a background, a frame,
 * the name and the version around it.
 */
#include <tq/shell/product_picture.h>

#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <tq/platform/version.h>

namespace tq {

namespace {

const QColor Deep(18, 52, 96);
const QColor Sea(28, 132, 150);
const QColor Amber(244, 168, 48);

// The emblem in the square at origin of that size, on a painter with antialiasing.
void PaintEmblem(QPainter& p, QPointF origin, double size) {
  const QRectF box(origin, QSizeF(size, size));
  QLinearGradient back(box.topLeft(), box.bottomRight());
  back.setColorAt(0, Deep);
  back.setColorAt(1, Sea);
  // Without this the painter's current pen would outline the rounded square.
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(box, size * 0.18, size * 0.18);

  // The continuous behaviour: a damped wave across the upper half.
  QPainterPath wave;
  const double left = box.left() + size * 0.12, width = size * 0.76, mid = box.top() + size * 0.36;
  // 65 points joined by 64 straight pieces, close enough together to look like a curve.
  for (int i = 0; i <= 64; ++i) {
    const double t = i / 64.0;
    // Y grows downwards, so a positive cosine is subtracted to go up. At t = 0 the wave starts
    // 0.16 of the size above the middle; at t = 1, after one and a half periods, it ends about
    // 0.03 below.
    const QPointF point(left + t * width, mid - size * 0.16 * std::exp(-1.6 * t) * std::cos(3 * std::numbers::pi * t));
    if (i == 0)
      wave.moveTo(point);
    else
      wave.lineTo(point);
  }
  // drawPath also fills with the current brush, so the gradient must go first.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, size * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);

  // The discrete behaviour: two states and the transition between them.
  const double r = size * 0.11, y = box.top() + size * 0.72;
  const QPointF a(box.left() + size * 0.27, y), b(box.left() + size * 0.73, y);
  p.setPen(QPen(Amber, size * 0.04, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The line stops 0.04 of the size before the arrow's tip, inside the arrowhead, so its round cap
  // does not blunt the point.
  p.drawLine(QPointF(a.x() + r, y), QPointF(b.x() - r - size * 0.04, y));
  const QPointF tip(b.x() - r, y);
  p.setBrush(Amber);
  p.drawPolygon(QPolygonF({tip, tip + QPointF(-size * 0.08, -size * 0.05), tip + QPointF(-size * 0.08, size * 0.05)}));
  // The circles come after the line and cover its ends.
  p.setBrush(Qt::white);
  p.setPen(QPen(Amber, size * 0.035));
  p.drawEllipse(a, r, r);
  p.drawEllipse(b, r, r);
}

}  // namespace

QPixmap EmblemPicture(int size) {
  QPixmap picture(size, size);
  // A new pixmap holds undefined pixels, and the emblem leaves its rounded corners unpainted.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  PaintEmblem(p, QPointF(0, 0), size);
  return picture;
}

QPixmap SplashPicture() {
  const int width = 420, height = 240;
  QPixmap picture(width, height);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, height);
  back.setColorAt(0, QColor(250, 246, 232));
  back.setColorAt(1, QColor(214, 226, 236));
  p.fillRect(picture.rect(), back);
  p.setPen(QPen(Deep, 2));
  // Inset by 1 so that the pen, 2 wide, covers the outermost two pixels and is not cut at the
  // edge.
  p.drawRect(QRectF(1, 1, width - 2, height - 2));
  // Spans 56 to 184 of the 240 high picture, so it is centred vertically, and ends at x = 156,
  // left of the text at 176.
  PaintEmblem(p, QPointF(28, 56), 128);

  QFont name = p.font();
  name.setPointSize(28);
  name.setBold(true);
  p.setFont(name);
  p.setPen(Deep);
  p.drawText(QRect(176, 70, 232, 56), Qt::AlignLeft | Qt::AlignVCenter, "TqWendor");
  // This copies the font just set, 28 points and bold, so both are put back for the smaller line.
  QFont version = p.font();
  version.setPointSize(11);
  version.setBold(false);
  p.setFont(version);
  p.setPen(Sea.darker(130));
  p.drawText(QRect(178, 128, 232, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString("версия " + VersionText()));
  return picture;
}

}  // namespace tq
