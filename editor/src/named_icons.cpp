#include <tq/editor/named_icons.h>

#include <QFont>
#include <QPainter>

namespace tq {

namespace {

// A badge: its colour and the sign written on it.
struct IconLook {
  std::string_view name;
  QRgb color;
  const char* sign;
};

constexpr IconLook Looks[] = {
    {"UMLCLASS", 0xff2f5fb3, "C"},             // a class
    {"UMLINST", 0xff2a8c8c, "I"},              // a component instance
    {"CONICO", 0xff8c5a2b, "K"},               // a constant
    {"FPICO", 0xff2f8f3f, "f"},                // a procedure or function
    {"LIBICO", 0xff7a3f9f, "P"},               // an imported package
    {"BCICO", 0xffd07a10, "H"},                // a behaviour chart, a hybrid class
    {"CFICO", 0xffb03030, "~"},                // a continuous class
    {"PARICO", 0xff9a8a10, "p"},               // a parameter
    {"INPICO", 0xff3070c0, "i"},               // an input
    {"OUTICO", 0xff20a070, "o"},               // an output
    {"STICO", 0xff606060, "x"},                // a state variable
    {"EQICO", 0xffa04080, "="},                // an equation system, an equation
    {"STRICO", 0xff405080, "S"},               // a structure
    {"CHECKICO", 0xff3a8f3a, "\xE2\x9C\x93"},  // a check
    {"BUILDICO", 0xff705020, "B"},             // a build
    {"CALCICO", 0xff506070, "#"},              // the calculator
    {"OPTICO", 0xff607080, "\xE2\x80\xA6"},    // options
    {"TREEICO", 0xff5080a0, "\xE2\x89\xA1"},   // the project tree
    {"MODELICO", 0xff2f5fb3, "M"},             // the model description
};

const IconLook* Find(std::string_view name) {
  for (const IconLook& look : Looks)
    if (look.name == name) return &look;
  return nullptr;
}

}  // namespace

QPixmap NamedIconPixmap(std::string_view name) {
  const IconLook* look = Find(name);
  if (look == nullptr) return {};
  QPixmap picture(NamedIconSize, NamedIconSize);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = QColor::fromRgba(look->color);
  p.setPen(color.darker(140));
  p.setBrush(color);
  p.drawRoundedRect(QRectF(0.5, 0.5, NamedIconSize - 1, NamedIconSize - 1), 3, 3);
  QFont font;
  font.setPixelSize(NamedIconSize - 4);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, NamedIconSize, NamedIconSize), Qt::AlignCenter, QString::fromUtf8(look->sign));
  return picture;
}

QIcon NamedIcon(std::string_view name) {
  const QPixmap picture = NamedIconPixmap(name);
  return picture.isNull() ? QIcon() : QIcon(picture);
}

}  // namespace tq
