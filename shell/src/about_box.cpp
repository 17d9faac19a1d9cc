/*
 * Shows a fixed-size box with an emblem, the product name and a version line on a bevelled panel,
 * and closes it on a key or mouse press. A press on the box itself arrives in mousePressEvent, one
 * on the panel or its labels in eventFilter, and both end in accept(). The box centres itself
 * whenever it is shown.
 */
#include <tq/shell/about_box.h>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

#include <tq/editor/window_routines.h>
#include <tq/platform/version.h>
#include <tq/shell/product_picture.h>
#include <tq/shell/wall_panel.h>

namespace tq {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
  setObjectName("TAboutBox");
  setWindowTitle(Caption);
  setFixedSize(ClientWidth, ClientHeight);

  panel_ = new TWallPanel(this);
  panel_->setObjectName("Panel");
  panel_->setGeometry(8, 8, ClientWidth - 16, ClientHeight - 16);
  panel_->setBevelOuter(TWallPanel::Bevel::Lowered);
  panel_->setBevelInner(TWallPanel::Bevel::Raised);

  // Read after setGeometry, so it is ClientWidth - 16; the labels below are placed in the panel's
  // coordinates.
  const int inner = panel_->width();
  icon_ = new QLabel(panel_);
  icon_->setObjectName("ProgramIcon");
  icon_->setPixmap(EmblemPicture(128));
  icon_->setGeometry((inner - 128) / 2, 24, 128, 128);

  name_ = new QLabel(ProductName, panel_);
  name_->setObjectName("ProductName");
  QFont large = name_->font();
  large.setPointSize(26);
  large.setBold(true);
  name_->setFont(large);
  name_->setAlignment(Qt::AlignCenter);
  name_->setGeometry(8, 164, inner - 16, 52);

  version_ = new QLabel(VersionLabelText(), panel_);
  version_->setObjectName("Version");
  version_->setAlignment(Qt::AlignCenter);
  version_->setGeometry(8, 224, inner - 16, 24);

  // A press on the panel or anything on it closes the box as one on the box does.
  for (QObject* child : {static_cast<QObject*>(panel_), static_cast<QObject*>(icon_), static_cast<QObject*>(name_),
                         static_cast<QObject*>(version_)})
    child->installEventFilter(this);
}

QString TAboutBox::VersionLabelText() {
  return QString::fromStdString("версия " + VersionText() + " от " + VersionDateText);
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(*this);
}

// The base handler is not called, so Escape accepts the box too instead of rejecting it.
void TAboutBox::keyPressEvent(QKeyEvent*) { accept(); }

void TAboutBox::mousePressEvent(QMouseEvent*) { accept(); }

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    accept();
    // True stops the press here; otherwise it could travel up to the box and accept it a second
    // time.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tq
