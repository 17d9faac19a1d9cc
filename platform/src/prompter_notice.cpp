/*
 * Shows a notice as a message box: kind and buttons are translated into a request, and the button
 * that comes back is translated into an answer.
 */
#include <tq/platform/prompter_notice.h>

namespace tq {

UserNotice::Answer PrompterNotice::Show(Kind kind, const std::string& caption, const std::string& text,
                                        Buttons buttons) {
  // BoxOk stays the default button for Ok and OkCancel; the sets with Yes replace it below.
  MessageBoxRequest box{caption, text, BoxKind::Information, BoxOk, BoxOk};
  switch (kind) {
    case Kind::Information: box.kind = BoxKind::Information; break;
    case Kind::Warning: box.kind = BoxKind::Warning; break;
    case Kind::Error: box.kind = BoxKind::Error; break;
    case Kind::Question: box.kind = BoxKind::Question; break;
  }
  switch (buttons) {
    case Buttons::Ok: box.buttons = BoxOk; break;
    case Buttons::OkCancel: box.buttons = BoxOk | BoxCancel; break;
    case Buttons::YesNo:
      box.buttons = BoxYes | BoxNo;
      box.defaultButton = BoxYes;
      break;
    case Buttons::YesNoCancel:
      box.buttons = BoxYes | BoxNo | BoxCancel;
      box.defaultButton = BoxYes;
      break;
  }
  switch (boxes_.Message(box)) {
    case BoxOk: return Answer::Ok;
    case BoxYes: return Answer::Yes;
    case BoxNo: return Answer::No;
    case BoxCancel: return Answer::Cancel;
    // Any other result, such as one that names no single button, falls back to the default answer
    // for these buttons.
    default: return DefaultAnswer(buttons);
  }
}

}  // namespace tq
