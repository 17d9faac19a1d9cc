#pragma once
// The about box: a fixed dialog, its client area 342 x 294, centred on the screen, caption
// "О программе", holding a panel (a lowered outer and a raised inner bevel) with the emblem, the
// product's name in large bold type and the version label "версия <version> от <version date>".
// Any key press, or a mouse press on the box or anything on it, closes it.
#include <QDialog>

class QLabel;

namespace tq {

class TWallPanel;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* Caption = "О программе";
  static constexpr const char* ProductName = "TqWendor";
  static constexpr int ClientWidth = 342;
  static constexpr int ClientHeight = 294;

  explicit TAboutBox(QWidget* owner = nullptr);

  // "версия 4.0.11 от 29 июня 2006".
  static QString VersionLabelText();

  TWallPanel* Panel() const { return panel_; }
  QLabel* ProgramIcon() const { return icon_; }
  QLabel* ProductNameLabel() const { return name_; }
  QLabel* VersionLabel() const { return version_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TWallPanel* panel_;
  QLabel* icon_;
  QLabel* name_;
  QLabel* version_;
};

}  // namespace tq
