/*
 * Turns box requests into modal QMessageBox and QInputDialog calls and turns their results back
 * into the program's own answers. One table pairs each button with its Qt counterpart and its
 * text, and serves both directions: building the box and reading the result. Both calls block
 * until the person answers.
 */
#include <tq/editor/message_box_prompter.h>

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tq {

namespace {

// The buttons with the texts of the desktop's Russian boxes.
struct ButtonPair {
  BoxButton ours;
  QMessageBox::StandardButton qt;
  const char* text;
};
constexpr ButtonPair Buttons[] = {
    {BoxOk, QMessageBox::Ok, "OK"},
    {BoxCancel, QMessageBox::Cancel, "Отмена"},
    {BoxYes, QMessageBox::Yes, "Да"},
    {BoxNo, QMessageBox::No, "Нет"},
    {BoxAbort, QMessageBox::Abort, "Прервать"},
    {BoxRetry, QMessageBox::Retry, "Повторить"},
    {BoxIgnore, QMessageBox::Ignore, "Пропустить"},
};

QMessageBox::Icon IconOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::None: return QMessageBox::NoIcon;
    case BoxKind::Information: return QMessageBox::Information;
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

BoxButton MessageBoxPrompter::Message(const MessageBoxRequest& request) {
  QMessageBox box(IconOf(request.kind), Q(request.caption), Q(request.text), QMessageBox::NoButton, parent_);
  box.setObjectName("MessageBox");
  // A request without buttons would leave nothing to press, so it gets OK.
  BoxButtons buttons = request.buttons != 0 ? request.buttons : BoxOk;
  for (const ButtonPair& b : Buttons)
    if ((buttons & b.ours) != 0) box.addButton(b.qt)->setText(QString::fromUtf8(b.text));
  // The default can be set only after the buttons exist; a default that is not among those shown
  // is passed over.
  for (const ButtonPair& b : Buttons)
    if (b.ours == request.defaultButton && (buttons & b.ours) != 0) box.setDefaultButton(b.qt);
  // EscapeAnswer is asked about the buttons really shown, so a request with 0 buttons is judged as
  // one with OK.
  const MessageBoxRequest shown{request.caption, request.text, request.kind, buttons, request.defaultButton};
  for (const ButtonPair& b : Buttons)
    if (b.ours == EscapeAnswer(shown) && (buttons & b.ours) != 0) box.setEscapeButton(b.qt);
  const int pressed = box.exec();
  // For a standard button exec returns its Qt value, which the table maps back. A result that
  // matches none of the shown buttons counts as an escape.
  for (const ButtonPair& b : Buttons)
    if (pressed == b.qt && (buttons & b.ours) != 0) return b.ours;
  return EscapeAnswer(shown);
}

std::optional<std::string> MessageBoxPrompter::Input(const std::string& caption, const std::string& prompt,
                                                     const std::string& text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent_, Q(caption), Q(prompt), QLineEdit::Normal, Q(text), &ok);
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

}  // namespace tq
