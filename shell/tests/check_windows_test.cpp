// The errors, review and progress windows of the main window: the tree of a check's findings with
// the elements' images, the double click that opens the element in its class window, the captions,
// the window's size, the review window during a check, and the progress bar of a long operation.
#include <filesystem>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTreeWidget>

#include <tq/lang/ambient.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>
#include <tq/platform/messages.h>
#include <tq/project/check_driver.h>
#include <tq/shell/check_windows.h>
#include <tq/testing/screenshot.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

// Runs the tests on a main window whose project holds one class, Alpha, with a parameter k and a
// state x. The tests hand made-up findings to Check and look at the windows that result; alpha, k
// and x are the ids those findings refer to.
class CheckWindowsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The order matters: the declarations are written to the project file and its base is closed
    // before Start opens it in the main window. The ids are then read from the main window's base.
    project = Project("P", {"Alpha"}, false);
    Declare("Alpha", TParameter::StaticClass(), {"k : double := 2.5;"});
    Declare("Alpha", TState::StaticClass(), {"x : double;"});
    Start({project});
    TideBase& base = main->Base();
    alpha = base.FindClassOid("Alpha");
    Owned<TideADOClass> cls = base.FetchOwnedAs<TideADOClass>(alpha);
    // Each list was given one variable by Declare, and it is taken at position 1.
    k = cls->PL()->GetOIDAt(1);
    x = cls->SL()->GetOIDAt(1);
  }
  // Variables of the kind declared into the class of the project file.
  void Declare(const std::string& cls, const ClassInfo& kind, const TStrings& lines) {
    TideBase db;
    db.Open(project);
    {
      OwnElementsScope own(true);
      LanguageScope language("TQLKW", '"');
      Owned<TideADOClass> c = db.FetchOwnedAs<TideADOClass>(db.FindClassOid(cls));
      TideVarProc scope(&db);
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, kind, lines)) {
        // The kind is compared by address and chooses the list. Only parameters and states are
        // handled: a variable of another kind would be appended to neither.
        if (&kind == &TParameter::StaticClass()) c->PL()->Append(v);
        if (&kind == &TState::StaticClass()) c->SL()->Append(v);
        v->Update();
      }
    }
    // The block above has ended, so the class object and the scopes are gone before the base
    // closes.
    db.CloseBase(true);
  }
  // A check that fails with the items the test gives.
  bool Check(std::function<void(TErrorList&)> fill, bool result = false) {
    // The outcome is the given result, whatever items were filled in. A test with warnings only,
    // or with no findings, therefore has to pass true.
    return RunCheck([&](TErrorList& items) {
      fill(items);
      return result;
    });
  }
  // Null while no errors window is open, so tests check it before use, or expect the null itself.
  TwErrors* Errors() { return main->Checks().ErrorsWindow(); }

  std::string project;
  TOID alpha = NullOid, k = NullOid, x = NullOid;
};

// The image number is kept beside the text under a data role of its own; -1 stands for no image.
int Image(const QTreeWidgetItem* node) { return node->data(0, Qt::UserRole + 1).toInt(); }

// Follows a finding from the check to the class window: first the texts and images of the tree,
// then three double clicks, on k, on x and on the item that belongs to no class.
TEST_F(CheckWindowsTest, TheFindingsShowAsATreeWhoseDoubleClickOpensTheElementInItsClassWindow) {
  ASSERT_FALSE(Check([&](TErrorList& items) {
    auto cls = std::make_unique<TErrorInfo>(static_cast<std::int32_t>(alpha), "класс с ошибками");
    cls->AddItem(static_cast<std::int32_t>(k), "Неверное значение");
    cls->AddItem(static_cast<std::int32_t>(x), "");
    items.push_back(std::move(cls));
    // Id 0 names no element, so the text before the dashes stays empty.
    items.push_back(std::make_unique<TErrorInfo>(0, "Определения глобальных констант содержат цикл: a => b"));
  }));
  TwErrors* errors = Errors();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->windowTitle().toStdString(), "Обнаружены ошибки");
  QTreeWidget* tree = errors->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  EXPECT_EQ(top->text(0).toStdString(), "Alpha  -- класс с ошибками");
  EXPECT_EQ(Image(top), 9);
  ASSERT_EQ(top->childCount(), 2);
  EXPECT_TRUE(top->isExpanded());
  EXPECT_EQ(top->child(0)->text(0).toStdString(), "k: double := 2.5;  -- Неверное значение");
  // 0 is a real image here, that of a parameter, which is why a missing one is told by -1.
  EXPECT_EQ(Image(top->child(0)), 0);
  EXPECT_EQ(top->child(1)->text(0).toStdString(), "x: double;") << "no message, no dashes";
  EXPECT_EQ(Image(top->child(1)), 3);
  QTreeWidgetItem* global = tree->topLevelItem(1);
  EXPECT_EQ(global->text(0).toStdString(), "  -- Определения глобальных констант содержат цикл: a => b");
  EXPECT_EQ(Image(global), -1);
  EXPECT_TRUE(global->icon(0).isNull());
  SaveScreenshot(*main, "errors_window");

  // Set up before the double click, so that the message it posts is recorded.
  MessageSpy spy(*main);
  tree->setCurrentItem(top->child(0));
  errors->ETVDblClick();
  // Both targets are set by the double click itself, before any message is delivered. The message
  // and the class window are looked for only after Deliver.
  EXPECT_EQ(main->Checks().GoToClassOID(), alpha);
  EXPECT_EQ(main->Checks().GoToElementOID(), k);
  Deliver();
  EXPECT_TRUE(spy.Saw("1029 0"));
  ASSERT_EQ(made.size(), 1u) << "a class window opened on the class";
  TestClassWindow* window = made[0].data();
  EXPECT_EQ(window->EditedClass()->Oid(), alpha);
  EXPECT_EQ(window->shown, (std::vector<TOID>{k}));

  // The class has its window now: the next double click brings that one up.
  tree->setCurrentItem(top->child(1));
  errors->ETVDblClick();
  Deliver();
  EXPECT_EQ(made.size(), 1u);
  // shown gathers the elements in the order they were brought up, so k from the first double click
  // is still there and x follows it. Together with the unchanged size of made this proves that the
  // window was used again.
  EXPECT_EQ(window->shown, (std::vector<TOID>{k, x}));

  // A project-wide item names no class and no element.
  tree->setCurrentItem(global);
  errors->ETVDblClick();
  // The targets must be cleared, not left at Alpha and x from the double click before.
  EXPECT_EQ(main->Checks().GoToClassOID(), NullOid);
  EXPECT_EQ(main->Checks().GoToElementOID(), NullOid);
  Deliver();
  EXPECT_EQ(made.size(), 1u);
}

TEST_F(CheckWindowsTest, AnItemOfAMissingElementPassesTheSearchToItsParent) {
  ASSERT_FALSE(Check([&](TErrorList& items) {
    auto cls = std::make_unique<TErrorInfo>(static_cast<std::int32_t>(alpha), "");
    // An id that no element has, as if the element had been deleted after the check.
    cls->AddItem(999999, "удалён");
    items.push_back(std::move(cls));
  }));
  QTreeWidgetItem* missing = Errors()->Tree()->topLevelItem(0)->child(0);
  EXPECT_EQ(missing->text(0).toStdString(), "  -- удалён");
  EXPECT_EQ(Image(missing), -1);
  // The node itself finds nothing, so the search goes up to the parent, which is Alpha. The
  // element is asked for alone and stays NullOid.
  EXPECT_EQ(Errors()->ClassOfNode(missing), alpha);
  EXPECT_EQ(Errors()->ElementOfNode(missing), NullOid);
}

TEST_F(CheckWindowsTest, WarningsOnlyHaveTheirCaptionAndTheWindowFitsItsWidestLine) {
  const std::string longMessage(60, 'w');
  ASSERT_TRUE(Check([&](TErrorList& items) { items.push_back(std::make_unique<TWarningInfo>(0, longMessage)); }, true));
  TwErrors* errors = Errors();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->windowTitle().toStdString(), "Предупреждения");
  EXPECT_FALSE(errors->SubWindow()->isMaximized());
  EXPECT_EQ(errors->SubWindow()->height(), TwErrors::FormHeight);
  // The widest line is measured with its dashes, in the tree's own font, because the window's
  // width is derived from what is drawn.
  const int text = errors->Tree()->fontMetrics().horizontalAdvance(QString::fromStdString("  -- " + longMessage));
  // The lower bound makes sure the line fits with a margin of 10. The upper one allows two indents
  // and 20 pixels more, so a window that is simply very wide fails.
  EXPECT_GE(errors->width(), text + 10);
  EXPECT_LE(errors->width(), text + 10 + 2 * TwErrors::TreeIndent + 20);

  // A check without findings opens no window, and closes the one before.
  ASSERT_TRUE(Check([](TErrorList&) {}, true));
  EXPECT_EQ(Errors(), nullptr);
  EXPECT_TRUE(main->Mdi()->subWindowList().isEmpty());
}

TEST_F(CheckWindowsTest, WithMaximisedWindowsTheErrorsWindowOpensMaximised) {
  // Set before the check, since the window takes its state when it opens.
  PrjOpt()->WinMax = true;
  ASSERT_FALSE(Check([&](TErrorList& items) { items.push_back(std::make_unique<TErrorInfo>(0, "ошибка")); }));
  ASSERT_NE(Errors(), nullptr);
  EXPECT_TRUE(Errors()->SubWindow()->isMaximized());
}

TEST_F(CheckWindowsTest, TheNextCheckClosesTheErrorsWindowBeforeTheReviewShows) {
  ASSERT_FALSE(Check([](TErrorList& items) { items.push_back(std::make_unique<TErrorInfo>(0, "первая")); }));
  QPointer<TwErrors> first = Errors();
  ASSERT_FALSE(first.isNull());
  // Starts as true, so the test also fails if the second check never runs its function.
  bool errorsDuringReview = true;
  std::string reviewLabel, reviewItem, reviewCaption;
  ASSERT_FALSE(Check([&](TErrorList& items) {
    // Both windows are looked at from inside the running check, because the review window is gone
    // once it returns. The results are kept in locals and compared afterwards.
    errorsDuringReview = main->Checks().ErrorsWindow() != nullptr;
    ShowReviewItem("class Alpha");
    // Without a review window the texts stay empty and the comparisons below fail, instead of a
    // null pointer ending the test run.
    if (TwReview* review = main->Checks().ReviewWindow()) {
      reviewLabel = review->Label1()->text().toStdString();
      reviewItem = review->llObj()->text().toStdString();
      reviewCaption = review->windowTitle().toStdString();
      SaveScreenshot(*review, "review_window");
    }
    items.push_back(std::make_unique<TErrorInfo>(0, "вторая"));
  }));
  EXPECT_FALSE(errorsDuringReview);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(reviewLabel, "Обрабатывается:");
  EXPECT_EQ(reviewItem, "class Alpha");
  EXPECT_EQ(reviewCaption, "Project checking");
  EXPECT_EQ(main->Checks().ReviewWindow(), nullptr) << "the review window goes with its check";
  // One window is left, that of the second check, and its item shows that the first findings were
  // not kept.
  ASSERT_EQ(main->Mdi()->subWindowList().size(), 1);
  EXPECT_EQ(Errors()->Tree()->topLevelItem(0)->text(0).toStdString(), "  -- вторая");
}

TEST_F(CheckWindowsTest, AClosedErrorsWindowIsForgotten) {
  ASSERT_FALSE(Check([](TErrorList& items) { items.push_back(std::make_unique<TErrorInfo>(0, "ошибка")); }));
  Errors()->SubWindow()->close();
  // Closing takes effect through events, so these are delivered before the window is looked for.
  Deliver();
  EXPECT_EQ(Errors(), nullptr);
}

TEST_F(CheckWindowsTest, DeeplyNestedFindingsAreShownWithoutEndlessDepth) {
  ASSERT_FALSE(Check([&](TErrorList& items) {
    auto root = std::make_unique<TErrorInfo>(static_cast<std::int32_t>(alpha), "0");
    TErrorInfo* at = root.get();
    // Each item hangs under the one before: the root and 4999 more make a chain of 5000. All but
    // the root have id 0, so only their messages tell them apart.
    for (int depth = 1; depth < 5000; ++depth) at = at->AddItem(0, std::to_string(depth));
    items.push_back(std::move(root));
  }));
  int nodes = 0, depth = 0;
  // The walk keeps its own stack instead of recursing, so it stays sound even if the tree were
  // 5000 levels deep. The root counts as depth 1.
  std::vector<std::pair<QTreeWidgetItem*, int>> walk{{Errors()->Tree()->topLevelItem(0), 1}};
  while (!walk.empty()) {
    auto [node, d] = walk.back();
    walk.pop_back();
    ++nodes;
    depth = std::max(depth, d);
    for (int i = 0; i < node->childCount(); ++i) walk.push_back({node->child(i), d + 1});
  }
  // No finding may be lost to the depth limit: all 5000 are in the tree, while none lies deeper
  // than MaxDepth.
  EXPECT_EQ(nodes, 5000);
  EXPECT_EQ(depth, TwErrors::MaxDepth);
}

TEST_F(CheckWindowsTest, TheProgressWindowFollowsALongOperationOfTheBase) {
  ProgressWindowDisplay display(main.get(), fakes.pump);
  // Installs the display for this test only. It is declared after the display and so is undone
  // first, which leaves no pointer to a dead object behind.
  SwitchScope<ProgressDisplaySwitch> installed(&display);
  main->Base().BeginProgress("Импорт пакета", 40);
  TwProgress* progress = display.Window();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->windowTitle().toStdString(), "Импорт пакета");
  EXPECT_EQ(progress->PB()->maximum(), 40);
  // Counted after the window has opened, so that only the two steps below are measured.
  const int pumped = fakes.pump.count;
  main->Base().StepProgress(10);
  main->Base().StepProgress(5);
  // Steps add up: 10 and then 5 give 15 of 40.
  EXPECT_EQ(progress->PB()->value(), 15);
  EXPECT_EQ(fakes.pump.count, pumped + 2) << "the windows repaint at each step";
  SaveScreenshot(*progress, "progress_window");
  main->Base().EndProgress();
  EXPECT_EQ(display.Window(), nullptr);
}

}  // namespace
}  // namespace tq::testing
