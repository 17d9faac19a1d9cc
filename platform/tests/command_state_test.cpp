// The command-state flags of the configuration and their setting rules, the identifier check with
// its box, and the program's texts.
#include <functional>
#include <optional>

#include <QCoreApplication>

#include "ide_cfg_fixture.h"
#include "msg_recorder.h"

#include <tq/platform/messages.h>

namespace tq::testing {
namespace {

// Counts the callbacks a configuration makes: how often it asks for the project's model type and
// how often it has the copy buffer emptied. The lambdas hold this, so a configuration must not
// outlive the test object.
class CommandStateTest : public IdeCfgTest {
 protected:
  // A configuration whose open project has the model type (none: no project open).
  std::unique_ptr<TIDEcfg> WithModelType(std::optional<int> modelType) {
    TIDEcfg::Setup s = MakeSetup();
    // Without a model type the callback stays unset, which is how the setup says that no project
    // is open.
    if (modelType)
      s.projectModelType = [this, t = *modelType] {
        ++asked;
        return t;
      };
    s.clearCopyBuffer = [this] { ++cleared; };
    return std::make_unique<TIDEcfg>(s);
  }
  int asked = 0;
  int cleared = 0;
};

// Enabling Build also decides Run: the model type and a running model can hold back either one,
// and disabling Build takes Run away too.
TEST_F(CommandStateTest, BuildAndRunFollowTheModelTypeAndARunningModel) {
  struct Case {
    const char* name;
    std::optional<int> modelType;
    bool running;
    bool build, run;
  };
  const Case cases[] = {
      {"a model program", 0, false, true, true}, {"a model library: built, never run", 1, false, true, false},
      {"type 2", 2, false, true, true},          {"type 3: neither", 3, false, false, false},
      {"a model runs", 0, true, false, false},   {"no project open", std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cfg = WithModelType(c.modelType);
    cfg->ModelRunning = c.running;
    // Stop is set first so that its later state shows whether Run was enabled. Type 0 enables Run
    // and clears Stop; type 1 may be built only, so Stop stays.
    cfg->SetCanStop(true);
    cfg->SetCanBuild(true);
    EXPECT_EQ(cfg->CanBuild(), c.build);
    EXPECT_EQ(cfg->CanRun(), c.run);
    EXPECT_EQ(cfg->CanStop(), !c.run) << "a run that became possible clears Stop";
    cfg->SetCanBuild(false);
    EXPECT_FALSE(cfg->CanBuild());
    EXPECT_FALSE(cfg->CanRun());
  }
}

// Setting either flag to true clears the other, while setting Stop to false changes nothing but
// Stop.
TEST_F(CommandStateTest, StopAndRunExcludeEachOther) {
  const auto cfg = WithModelType(0);
  cfg->SetCanRun(true);
  EXPECT_TRUE(cfg->CanRun());
  cfg->SetCanStop(true);
  EXPECT_TRUE(cfg->CanStop());
  EXPECT_FALSE(cfg->CanRun());
  cfg->SetCanRun(true);
  EXPECT_TRUE(cfg->CanRun());
  EXPECT_FALSE(cfg->CanStop());
  cfg->SetCanStop(false);
  EXPECT_TRUE(cfg->CanRun()) << "a false Stop leaves Run";
}

// Switching a command off needs no knowledge of the project, so the counter stays at 0 until the
// first true.
TEST_F(CommandStateTest, TheProjectsOptionsAreAskedOnlyWhenACommandIsEnabled) {
  const auto cfg = WithModelType(0);
  cfg->SetCanBuild(false);
  cfg->SetCanRun(false);
  EXPECT_EQ(asked, 0);
  cfg->SetCanRun(true);
  EXPECT_EQ(asked, 1);
}

TEST_F(CommandStateTest, PlainFlagsStoreTheirValueAndPasteOffEmptiesTheCopyBuffer) {
  const auto cfg = WithModelType(0);
  struct Flag {
    const char* name;
    void (TIDEcfg::*set)(bool);
    bool (TIDEcfg::*get)() const;
  };
  // Each row pairs a setter with its getter as member pointers, so one loop covers all these
  // flags.
  const Flag flags[] = {
      {"CanEditAsText", &TIDEcfg::SetCanEditAsText, &TIDEcfg::CanEditAsText},
      {"CanUndo", &TIDEcfg::SetCanUndo, &TIDEcfg::CanUndo},
      {"CanCopy", &TIDEcfg::SetCanCopy, &TIDEcfg::CanCopy},
      {"CanAlign", &TIDEcfg::SetCanAlign, &TIDEcfg::CanAlign},
      {"CanMove", &TIDEcfg::SetCanMove, &TIDEcfg::CanMove},
      {"CanPaste", &TIDEcfg::SetCanPaste, &TIDEcfg::CanPaste},
  };
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    ((*cfg).*f.set)(true);
    EXPECT_TRUE(((*cfg).*f.get)());
    ((*cfg).*f.set)(false);
    EXPECT_FALSE(((*cfg).*f.get)());
  }
  // The counter runs over the whole loop: six flags went on and off, and one call came of it.
  EXPECT_EQ(cleared, 1) << "only CanPaste set to false empties the buffer";
  // Flags outside the table must be untouched by the setters inside it.
  EXPECT_FALSE(cfg->CanBuild());
  EXPECT_FALSE(cfg->ModelEditing());
}

// Each change of ModelEditing, on or off, posts message 1033 with zero parameters; a plain flag
// such as CanUndo posts nothing.
TEST_F(CommandStateTest, ModelEditingTellsTheMainWindowToApplyTheStates) {
  MsgRecorder mainWindow;
  TIDEcfg::Setup s = MakeSetup();
  s.mainWindow = RegisterWindow(&mainWindow);
  TIDEcfg cfg(s);
  cfg.SetCanUndo(true);
  EXPECT_TRUE(mainWindow.received.empty());
  cfg.SetModelEditing(true);
  EXPECT_TRUE(cfg.ModelEditing());
  EXPECT_TRUE(mainWindow.received.empty()) << "posted, not sent";
  // Posted events wait in the queue until they are delivered here, as the test runs no event loop.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(mainWindow.received, (std::vector<MsgRecorder::Record>{{1033, 0, 0}}));
  cfg.SetModelEditing(false);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(mainWindow.received.size(), 2u);
}

TEST_F(CommandStateTest, CheckIdentifierTakesOneWholeIdentifier) {
  const auto cfg = Make();
  struct Case {
    const char* text;
    bool identifier;
  };
  // Blanks around the identifier are accepted, as are letters beyond ASCII. Anything more than one
  // identifier is refused, even when the text begins with a valid one, as "a.b" does.
  const Case cases[] = {
      {"a", true},     {"Икс_1", true}, {"_x9", true},     {" a ", true},     {"a b", false},
      {"1abc", false}, {"", false},     {"a.b", false},    {"a+b", false},    {"a[1]", false},
      {"'a'", false},  {"a;", false},   {"my-prj", false}, {"x // y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The recorder keeps earlier boxes, so it is emptied to count those of this text alone.
    prompter.boxes.clear();
    EXPECT_EQ(cfg->CheckIdentifier(c.text), c.identifier);
    if (c.identifier) {
      EXPECT_TRUE(prompter.boxes.empty());
    } else {
      ASSERT_EQ(prompter.boxes.size(), 1u);
      EXPECT_EQ(prompter.boxes[0].text, "Identifier expected");
      EXPECT_EQ(prompter.boxes[0].caption, "Error");
      EXPECT_EQ(prompter.boxes[0].kind, BoxKind::Error);
      EXPECT_EQ(prompter.boxes[0].buttons, BoxOk);
    }
  }
}

// Numbers without a text, here on both sides of 1, give an empty string.
TEST_F(CommandStateTest, TheProgramsTexts) {
  EXPECT_EQ(TIDEcfg::LoadResText(1), "Identifier expected");
  EXPECT_EQ(TIDEcfg::LoadResText(0), "");
  EXPECT_EQ(TIDEcfg::LoadResText(2), "");
}

}  // namespace
}  // namespace tq::testing
