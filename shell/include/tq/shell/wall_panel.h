#pragma once
// A panel that paints, behind its controls, either a tiled picture or a colour gradient. Without a
// picture and with equal colours it is a plain panel: background, an outer bevel, a border, an inner
// bevel and a caption. The main window's tool bar is one, with a gradient from cream to the button
// shadow colour; the about box's panel is a plain one.
//
// Painting: the plain panel first; then, when the picture has a width and height, the picture at
// every tile position of the area inside the bevels and border (clipped to it), or else, when the
// colours differ, 256 bands from colorFrom to colorTo, top to bottom (gradVert) or left to right;
// then the caption again over them. The whole panel is painted again on every change of its size.
#include <QColor>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace tq {

class TWallPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor colorFrom READ colorFrom WRITE setColorFrom)
  Q_PROPERTY(QColor colorTo READ colorTo WRITE setColorTo)
  Q_PROPERTY(bool gradVert READ gradVert WRITE setGradVert)
  Q_PROPERTY(QPixmap wallPaper READ wallPaper WRITE setWallPaper)

 public:
  enum class Bevel { None, Lowered, Raised };
  enum class Mode { Plain, Tiles, Gradient };

  // A raised outer bevel of 1 pixel, no border, no inner bevel, a centred empty caption, both
  // gradient colours and the background the button face colour.
  explicit TWallPanel(QWidget* parent = nullptr);

  // Each setter paints the panel again only when the value changes.
  QColor colorFrom() const { return colorFrom_; }
  void setColorFrom(const QColor& color);
  QColor colorTo() const { return colorTo_; }
  void setColorTo(const QColor& color);
  bool gradVert() const { return gradVert_; }
  void setGradVert(bool vertical);
  // The panel keeps a copy of the picture.
  const QPixmap& wallPaper() const { return wallPaper_; }
  void setWallPaper(const QPixmap& picture);

  // The usual panel properties.
  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);
  Bevel bevelOuter() const { return bevelOuter_; }
  void setBevelOuter(Bevel bevel);
  Bevel bevelInner() const { return bevelInner_; }
  void setBevelInner(Bevel bevel);
  int bevelWidth() const { return bevelWidth_; }
  void setBevelWidth(int width);
  int borderWidth() const { return borderWidth_; }
  void setBorderWidth(int width);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  // What painting adds to the plain panel, and where: the client area inside the bevels and border.
  Mode PaintMode() const;
  QRect InnerRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  template <class T>
  void Change(T& member, const T& value);
  void PaintPlain(QPainter& painter) const;
  void PaintCaption(QPainter& painter, const QRect& area) const;

  QColor colorFrom_, colorTo_;
  bool gradVert_ = true;
  QPixmap wallPaper_;
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  Bevel bevelOuter_ = Bevel::Raised;
  Bevel bevelInner_ = Bevel::None;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  QColor color_;
};

}  // namespace tq
