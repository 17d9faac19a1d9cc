// The function editor over a recording text editor: the template of a new function, the window's
// caption, help topic, font and smart tabs, the compile of each accepted text, and the check of the
// changed function's users routed by where the function lives.
#include <algorithm>
#include <string>
#include <vector>

#include <tq/model/chart_services.h>
#include <tq/model/ide_base.h>
#include <tq/project/check_driver.h>
#include <tq/project/fun_editor.h>
#include <tq/project/recording_presenter.h>
#include <tq/project/recording_text_editor.h>
#include <tq/project/tide_base.h>

#include "import_fixture.h"

namespace tq::testing {
namespace {

// Chart services that count the chart checks they are asked for.
struct CountingCharts : MinimalChartServices {
  int checks = 0;
  bool Check(TBehavChart& chart, TErrorList& items) override {
    ++checks;
    return MinimalChartServices::Check(chart, items);
  }
};

class FunEditorTest : public ImportTest {
 protected:
  std::unique_ptr<TtqlBase> MakeBase() override { return std::make_unique<TideBase>(); }
  TideBase& Ide() { return static_cast<TideBase&>(*db); }

  // The editor of the function at id of cls (none: the project's) in the behaviour, with options.
  std::unique_ptr<TFunEditor> EditorOf(TOID id, TideADOClass* cls = nullptr, TBehav* behaviour = nullptr,
                                       bool fullCheck = true) {
    function = FetchSchemaAs<TideAlgFunction>(db.get(), id);
    auto e = std::make_unique<TFunEditor>(cls, function.get(), 7, behaviour);
    e->SetOptions({"/opt/tq", "Courier New,10", fullCheck});
    return e;
  }
  TStrings Source(TOID id, TideADOClass* cls = nullptr) {
    Owned<TideAlgFunction> f = FetchSchemaAs<TideAlgFunction>(db.get(), id);
    f->SetContext(cls, nullptr);
    return f->GetSourceText();
  }
  // A class with a constant that has no value: its class check fails, its section's passes.
  Owned<TideADOClass> FaultyClass() {
    Owned<TideADOClass> k = NewClass(*db, "K");
    Declare(*k, TState::StaticClass(), {"x : double := 1;"});
    Compile(*k, {"x' = -x;", "unknown x;"});
    Owned<TConstant> c = MakeOwned<TConstant>(db.get());
    c->SetNameText("c");
    c->SetTypeCode(1);
    c->Insert();
    k->CL()->Append(c.get());
    return FetchSchemaAs<TideADOClass>(db.get(), k->Oid());
  }

  RecordingTextEditor editor;
  TextEditorScope installed{&editor};
  RecordingPresenter presenter;
  CheckPresenterScope shown{&presenter};
  Owned<TideAlgFunction> function;
};

TEST_F(FunEditorTest, ANewFunctionOpensOnTheTemplateInTheEditorsWindow) {
  Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(db.get());
  f->SetNameText("Fun_1");
  TFunEditor edit(nullptr, f.get(), 7);
  edit.SetOptions({"/opt/tq", "Courier New,10", true});
  EXPECT_TRUE(edit.GetText().empty()) << "not stored yet";
  EXPECT_FALSE(edit.Edit()) << "closed without a text";
  ASSERT_EQ(editor.openings.size(), 1u);
  const RecordingTextEditor::Opening& o = editor.openings[0];
  EXPECT_EQ(o.lines, (TStrings{"function Fun_1(in X: double) return double is", "begin", "  return 0;", "end Fun_1;"}));
  EXPECT_EQ(o.setup.caption, "Алгоритмическая процедура или функция");
  EXPECT_EQ(o.setup.helpTopic, "HELPID_DEFFUN");
  EXPECT_EQ(o.setup.helpFile, "/opt/tq/Help/ide.hlp");
  EXPECT_EQ(o.setup.font, "Courier New,10");
  EXPECT_TRUE(o.setup.smartTab);
  EXPECT_EQ(o.setup.owner, 7);
  EXPECT_TRUE(o.checked);
  // A stored function that was never compiled opens on the template too.
  f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
  f->Insert();
  EXPECT_FALSE(edit.Edit());
  EXPECT_EQ(editor.openings[1].lines, editor.openings[0].lines);
}

TEST_F(FunEditorTest, EachAcceptedTextIsCompiledAndARefusedOneKeepsTheEditorOpen) {
  const TOID id = AddFunction(*db, nullptr, "twice",
                              {"function twice(in q: double) return double is begin return 2*q; end twice;"});
  std::unique_ptr<TFunEditor> edit = EditorOf(id, nullptr, nullptr, false);
  const TStrings shown = edit->GetText();
  EXPECT_EQ(shown, Source(id));
  editor.edits = {{"function twice(in q: double) return double is", "begin", "  return 2*r;", "end twice;"},
                  {"function twice(in q: double) return double is", "begin", "  return q + q;", "end twice;"}};
  ASSERT_TRUE(edit->Edit());
  ASSERT_EQ(editor.openings.size(), 1u);
  EXPECT_EQ(editor.openings[0].lines, shown);
  ASSERT_EQ(editor.checks.size(), 2u);
  EXPECT_GT(editor.checks[0].result, 0) << "refused at the unknown name";
  EXPECT_FALSE(editor.checks[0].message.empty());
  EXPECT_LT(editor.checks[1].result, 0);
  EXPECT_NE(Source(id), shown);
  // Accepting the text as shown is no change: the editor closes without a compile.
  editor.checks.clear();
  editor.edits = {Source(id)};
  EXPECT_FALSE(edit->Edit());
  EXPECT_TRUE(editor.checks.empty());
}

TEST_F(FunEditorTest, WithoutFullCheckingAChangeIsTakenWithoutCheckingItsUsers) {
  Owned<TideADOClass> k = FaultyClass();
  const TOID id = AddFunction(*db, k.get(), "f", {"function f(in q: double) return double is begin return q; end f;"});
  std::unique_ptr<TFunEditor> edit = EditorOf(id, k.get(), nullptr, false);
  editor.edits = {{"function f(in q: double) return double is", "begin", "  return -q;", "end f;"}};
  EXPECT_TRUE(edit->Edit());
  EXPECT_TRUE(presenter.events.empty()) << "no check ran";
}

// Where the function lives decides which check its change runs: the project's whole check for a
// project function, the class's check for a class function, the section's or the chart's for one
// of a behaviour.
TEST_F(FunEditorTest, TheUsersCheckedAfterAChangeAreThoseOfTheFunctionsPlace) {
  Owned<TideADOClass> k = FaultyClass();
  struct Case {
    const char* name;
    TideADOClass* cls;
    TBehav* behaviour;
    bool accepted;
    std::vector<std::string> review;
    int chartChecks;
  };
  // The class check covers the class's chart; the project check covers every class.
  const Case cases[] = {
      {"inProject", nullptr, nullptr, false, {"global constants", "global functions", "class K", "test bench"}, 1},
      {"inClass", k.get(), nullptr, false, {}, 1},
      {"inSection", k.get(), k->Equations(), true, {}, 0},
      {"inChart", k.get(), k->Chart(), true, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    CountingCharts charts;
    SwitchScope<ChartServicesSwitch> counted{&charts};
    SwitchScope<IdeBaseSwitch> environment{db.get()};
    const TOID id = AddFunction(*db, c.behaviour == nullptr ? c.cls : nullptr, n,
                                {"function " + n + "(in q: double) return double is begin return q; end " + n + ";"});
    const TStrings before = Source(id, c.cls);
    std::unique_ptr<TFunEditor> edit = EditorOf(id, c.cls, c.behaviour);
    editor.edits = {{"function " + n + "(in q: double) return double is", "begin", "  return -q;", "end " + n + ";"}};
    presenter.events.clear();
    charts.checks = 0;
    EXPECT_EQ(edit->Edit(), c.accepted);
    EXPECT_EQ(presenter.ReviewItems(), c.review);
    EXPECT_EQ(charts.checks, c.chartChecks);
    EXPECT_NE(std::find(presenter.events.begin(), presenter.events.end(), "begin review Project checking"),
              presenter.events.end())
        << "a check ran";
    if (c.accepted) {
      EXPECT_NE(Source(id, c.cls), before);
    } else {
      // The users refused the change: the compiler took it back, and the errors window says why.
      EXPECT_EQ(Source(id, c.cls), before);
      EXPECT_EQ(editor.checks.back().result, 0);
      EXPECT_EQ(editor.checks.back().message, TFunCompiler::kUsersRefused);
      EXPECT_EQ(presenter.errorsCaption, "Обнаружены ошибки");
    }
  }
}

}  // namespace
}  // namespace tq::testing
