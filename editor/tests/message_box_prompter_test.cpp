// Boxes and dialogs as the person sees them: a real message box with its caption, text, icon and
// buttons, answered by a click or closed with Escape; an input box; a dialog run to its end; and
// the scripted runner that tests of dialogs use.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <tq/editor/desktop.h>
#include <tq/editor/exec_dialog_runner.h>
#include <tq/editor/message_box_prompter.h>
#include <tq/testing/ui_fakes.h>

#include <tq/testing/screenshot.h>

namespace tq::testing {
namespace {

// Runs the action on the modal window as soon as it shows.
void WhenModalShows(std::function<void(QWidget&)> action) {
  // A modal call blocks its caller, so the action has to be set up before that call; the timer
  // then fires inside the dialog's own event loop. Whatever the action captures by reference must
  // live until the dialog closes.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // The timer stops before the action runs, because an action that spins the event loop would
      // otherwise be started again by the next tick. It is deleted later, since this code runs
      // inside its own signal.
      timer->stop();
      timer->deleteLater();
      action(*modal);
    }
  });
  timer->start();
}

TEST(MessageBoxPrompter, ShowsTheBoxAsAskedAndAnswersTheButtonPressed) {
  MessageBoxPrompter prompter;
  MessageBoxRequest seen;
  std::string picture;
  WhenModalShows([&](QWidget& w) {
    // The cast to a reference throws if some other kind of window is modal, so the checks cannot
    // pass on the wrong one.
    auto& box = dynamic_cast<QMessageBox&>(w);
    seen.caption = box.windowTitle().toStdString();
    seen.text = box.text().toStdString();
    EXPECT_EQ(box.icon(), QMessageBox::Question);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "Нет");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Отмена");
    picture = SaveScreenshot(box, "message_box_question");
    // The click ends the modal loop; without it Message would never return.
    QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
  });
  const BoxButton answer = prompter.Message(
      {"Внимание !", "Сохранить изменения в /w/P.tqb ?", BoxKind::Question, BoxYes | BoxNo | BoxCancel, BoxNo});
  EXPECT_EQ(answer, BoxYes);
  EXPECT_EQ(seen.caption, "Внимание !");
  EXPECT_EQ(seen.text, "Сохранить изменения в /w/P.tqb ?");
  EXPECT_FALSE(picture.empty());
  // Loading the saved file again shows that a readable image was written, not just that a path
  // came back.
  EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull());
}

TEST(MessageBoxPrompter, EscapeAnswersAsABoxClosedWithoutAButton) {
  MessageBoxPrompter prompter;
  struct Case {
    BoxKind kind;
    BoxButtons buttons;
    BoxButton answer;
  };
  // Each box is asked with OK as the default, so the answers No and Cancel show that Escape does
  // not simply take the default. With OK alone, Escape can only answer OK.
  const Case cases[] = {
      {BoxKind::Error, BoxOk, BoxOk},
      {BoxKind::Question, BoxYes | BoxNo, BoxNo},
      {BoxKind::Warning, BoxOk | BoxCancel, BoxCancel},
  };
  for (const Case& c : cases) {
    WhenModalShows([](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(prompter.Message({"c", "t", c.kind, c.buttons, BoxOk}), c.answer);
  }
}

TEST(MessageBoxPrompter, AnInputBoxGivesTheTextOrNothing) {
  MessageBoxPrompter prompter;
  WhenModalShows([](QWidget& w) {
    auto& dialog = dynamic_cast<QInputDialog&>(w);
    EXPECT_EQ(dialog.windowTitle(), "Новая константа");
    EXPECT_EQ(dialog.labelText(), "Имя:");
    EXPECT_EQ(dialog.textValue(), "c1");
    dialog.setTextValue("Скорость");
    dialog.accept();
  });
  EXPECT_EQ(prompter.Input("Новая константа", "Имя:", "c1"), std::optional<std::string>("Скорость"));
  // Rejecting must give no value at all, not the initial text "t", so that a caller can tell
  // cancelling from an unchanged answer.
  WhenModalShows([](QWidget& w) { dynamic_cast<QDialog&>(w).reject(); });
  EXPECT_EQ(prompter.Input("c", "p", "t"), std::nullopt);
}

TEST(ExecDialogRunner, RunsTheDialogToItsEnd) {
  QDialog dialog;
  // 7 is neither Accepted (1) nor Rejected (0), so the test passes only if the code comes through
  // unchanged.
  WhenModalShows([](QWidget& w) { dynamic_cast<QDialog&>(w).done(7); });
  EXPECT_EQ(ExecDialogRunner().Exec(dialog), 7);
}

TEST(ScriptedDialogRunner, HandlesDialogsByNameAndRejectsOthers) {
  ScriptedDialogRunner runner;
  QDialog outer;
  outer.setObjectName("TdNewPrj");
  QDialog inner;
  QLineEdit* name = new QLineEdit(&outer);
  name->setObjectName("edName");
  // The handler stands in for the person: it fills the field and returns the dialog's result.
  // Running the inner dialog from here checks that the runner can be entered again while a handler
  // is active.
  runner.On("TdNewPrj", [&](QDialog& d) {
    d.findChild<QLineEdit*>("edName")->setText("Abc_1");
    EXPECT_EQ(runner.Exec(inner), QDialog::Accepted) << "a handler may run a dialog of its own";
    return static_cast<int>(QDialog::Accepted);
  });
  // The inner dialog has no object name, so it is found by its class name.
  runner.On("QDialog", [](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  EXPECT_EQ(runner.Exec(outer), QDialog::Accepted);
  EXPECT_EQ(name->text(), "Abc_1");
  QDialog unknown;
  unknown.setObjectName("TdOther");
  ScriptedDialogRunner empty;
  // A dialog without a handler must be rejected at once rather than shown, or the test would wait
  // for a person.
  EXPECT_EQ(empty.Exec(unknown), QDialog::Rejected);
  // The outer dialog comes first because its run is recorded before its handler starts the inner
  // one.
  EXPECT_EQ(runner.runs, (std::vector<std::string>{"TdNewPrj", "QDialog"}));
  EXPECT_EQ(empty.runs, (std::vector<std::string>{"QDialog"})) << "no handler of its name: its class";
}

TEST(Desktop, ThePrimaryScreenHasASize) {
  const ScreenInfo screen = PrimaryScreenInfo();
  // The values depend on the machine, so only their being positive is checked.
  EXPECT_GT(screen.width, 0);
  EXPECT_GT(screen.height, 0);
  EXPECT_GT(screen.pixelsPerInch, 0);
}

}  // namespace
}  // namespace tq::testing
