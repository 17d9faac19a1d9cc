// Help pages of the installation, and what a box answers when it is closed without a button.
#include <filesystem>

#include <gtest/gtest.h>

#include <tq/platform/help_service.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {
namespace {

// The extension is dropped whether it is .hlp or .chm, and what is left names the folder that
// holds one .html page for each topic.
TEST(HelpService, TopicsArePagesOfTheHelpFilesFolder) {
  EXPECT_EQ(HelpPagePath("/i/Help/ide.hlp", "HELPID_PHASEVAR"), "/i/Help/ide/HELPID_PHASEVAR.html");
  EXPECT_EQ(HelpPagePath("/i/Help/duvuvo.hlp", "index"), "/i/Help/duvuvo/index.html");
  EXPECT_EQ(HelpPagePath("/i/Help/TQW_OPTIM_help.chm", "X"), "/i/Help/TQW_OPTIM_help/X.html");
}

TEST(HelpService, AnInstalledPageOpensAndAMissingOneIsNamedInABox) {
  TempDir install("tq-help");
  std::filesystem::create_directories(install / "Help/ide");
  install.Write("Help/ide/HELPID_PHASEVAR.html", "<p>x</p>");
  install.Write("Help/ide/index.html", "<p>x</p>");
  RecordingShellOpener opener;
  RecordingUiPrompter prompter;
  PageHelpService help(opener, prompter);
  // No ide.hlp is written here, only the folder of its pages, so opening a topic must not depend
  // on the help file itself existing.
  const std::string file = install / "Help/ide.hlp";

  help.ShowTopic(file, "HELPID_PHASEVAR");
  help.ShowContents(file);
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{install / "Help/ide/HELPID_PHASEVAR.html", install / "Help/ide/index.html"}));
  EXPECT_TRUE(prompter.boxes.empty());

  // SIN.html was not written above, so this topic takes the path of a missing page, and the box
  // must give the full path of that page.
  help.JumpTopic(file, "SIN");
  // ASSERT stops the test here when no box was recorded; the lines below index boxes[0].
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].kind, BoxKind::Information);
  EXPECT_NE(prompter.boxes[0].text.find(install / "Help/ide/SIN.html"), std::string::npos);
  EXPECT_NE(prompter.boxes[0].text.find("SIN"), std::string::npos);

  opener.succeed = false;  // installed, but nothing can show it
  help.ShowContents(file);
  // The first box is still in the list, so 2 means that the failed opening added exactly one more.
  EXPECT_EQ(prompter.boxes.size(), 2u);
}

// Cancel wins wherever it is offered, even over a default of Yes; without it No is taken; with
// neither, as in Abort, Retry, Ignore, the default button answers.
TEST(UiPrompter, ABoxClosedWithoutAButtonAnswersCancelThenNoThenItsDefault) {
  struct Case {
    BoxButtons buttons;
    BoxButton defaultButton;
    BoxButton answer;
  };
  const Case cases[] = {
      {BoxOk, BoxOk, BoxOk},
      {BoxOk | BoxCancel, BoxOk, BoxCancel},
      {BoxYes | BoxNo, BoxYes, BoxNo},
      {BoxYes | BoxNo | BoxCancel, BoxYes, BoxCancel},
      {BoxAbort | BoxRetry | BoxIgnore, BoxRetry, BoxRetry},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeAnswer({"c", "t", BoxKind::Question, c.buttons, c.defaultButton}), c.answer);
}

TEST(UiPrompter, TheShortFormsAskForTheirBoxes) {
  RecordingUiPrompter p;
  p.Error("Ошибка", "e");
  p.Warning("Внимание !", "w");
  p.Information("i-c", "i");
  // Answers are used up in order, one for each question: Yes makes the first call true, No the
  // second false, and the third finds the list empty.
  p.answers = {BoxYes, BoxNo};
  EXPECT_TRUE(p.AskYesNo("q-c", "q"));
  EXPECT_FALSE(p.AskYesNo("q-c", "q"));
  EXPECT_FALSE(p.AskYesNo("q-c", "q")) << "no answer left: closed without a button";
  // Three notices and three questions make 6, so the question left without an answer is recorded
  // too.
  ASSERT_EQ(p.boxes.size(), 6u);
  EXPECT_EQ(p.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(p.boxes[0].caption, "Ошибка");
  EXPECT_EQ(p.boxes[0].text, "e");
  EXPECT_EQ(p.boxes[1].kind, BoxKind::Warning);
  EXPECT_EQ(p.boxes[2].kind, BoxKind::Information);
  EXPECT_EQ(p.boxes[3].kind, BoxKind::Question);
  EXPECT_EQ(p.boxes[3].buttons, BoxYes | BoxNo);
}

}  // namespace
}  // namespace tq::testing
