// Rendering stored statements as text: one row per statement form, at level 0 and nested, and each
// rendered text reads back to the same tree.
#include <gtest/gtest.h>

#include "support/statement_fixture.h"

namespace tq::testing {
namespace {

// Each row is one case: text is parsed, and lines holds what rendering at level 0 must give,
// without line ends. The name becomes part of the test's name, so gtest needs it unique and made
// of letters, digits or underscores. A row that leaves out functionMode is read with it off.
struct RenderRow {
  const char* name;
  const char* text;
  std::vector<std::string> lines;
  bool functionMode = false;
};

class StatementRender : public StatementFixture, public ::testing::WithParamInterface<RenderRow> {
 public:
  // Builds a new processor on each call, so the second reading cannot lean on anything the first
  // processor kept. The mode is set per processor, so both readings have to come through here.
  std::unique_ptr<TAlgStmProc> ProcFor(const RenderRow& row) {
    std::unique_ptr<TAlgStmProc> proc = Processor();
    proc->SetFunctionMode(row.functionMode);
    return proc;
  }
  // The break after each line also ends a comment: without it "if c then --why" would swallow the
  // "x:=1;" that follows.
  static std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
  }
};

TEST_P(StatementRender, LinesAtLevelZeroAndNestedAndBackToTheSameTree) {
  const RenderRow& row = GetParam();
  std::unique_ptr<TAlgStmProc> proc = ProcFor(row);
  ASSERT_TRUE(proc->ParseText(list.get(), row.text)) << proc->Message();
  EXPECT_EQ(proc->RenderList(list.get(), 0), row.lines);
  std::vector<std::string> nested;
  // A level is two blanks, so level 2 puts four in front of each line, on top of the indentation
  // the line already has.
  for (const std::string& l : row.lines) nested.push_back("    " + l);
  EXPECT_EQ(proc->RenderList(list.get(), 2), nested);
  // Taken before the second reading, which replaces the contents of the same list.
  const std::string tree = Dump(list.get());
  std::unique_ptr<TAlgStmProc> again = ProcFor(row);
  ASSERT_TRUE(again->ParseText(list.get(), Join(row.lines))) << again->Message();
  EXPECT_EQ(Dump(list.get()), tree);
  EXPECT_EQ(again->RenderList(list.get(), 0), row.lines);
}

// The expected lines are a normal form, not the input: blanks around operators go, predefined
// names get their own spelling (stop becomes Stop) and an empty else disappears.
const RenderRow kRows[] = {
    {"AssignmentWithSameLineComment", "x := a + 1; -- note", {"x:=a+1; --note"}},
    {"CommentOnItsOwnLine", "x := 1;\r\n  -- note", {"x:=1;", "--note"}},
    {"CommentFirstIsALineOfItsOwn", "-- first\r\nx := 1;", {"--first", "x:=1;"}},
    {"UserProcedureCall", "p(a, b);", {"p(a,b);"}},
    {"CallWithoutArguments", "p; q; stop;", {"p;", "q;", "Stop;"}},
    {"PredefinedProcedure", "inputvar(x);", {"InputVar(x);"}},
    {"IfElsifElse",
     "if c then x := 1; elsif d then x := 2; else x := 3; end if;",
     {"if c then", "  x:=1;", "elsif d then", "  x:=2;", "else", "  x:=3;", "end if;"}},
    {"IfWithEmptyElse", "if c then x := 1; else end if;", {"if c then", "  x:=1;", "end if;"}},
    {"ForLoop", "for i in 1..10 loop x := i; end loop;", {"for i in 1..10 loop", "  x:=i;", "end loop;"}},
    {"WhileLoop", "while c loop x := 1; end loop;", {"while c loop", "  x:=1;", "end loop;"}},
    {"PlainLoop", "loop exit; end loop;", {"loop", "  exit;", "end loop;"}},
    {"ExitWhen", "exit when c;", {"exit when c;"}},
    {"ReturnValue", "return x;", {"return x;"}, true},
    {"ReturnWithoutValue", "return;", {"return;"}},
    {"Send", "send s(v, v);", {"send s(v,v);"}},
    {"Case",
     "case k of when 1!2 => x := 1; when others => x := 2; end case;",
     {"case k of", "  when 1!2 =>", "    x:=1;", "  when others =>", "    x:=2;", "end case;"}},
    {"CommentAfterAHeadLine", "if c then -- why\r\n x := 1; end if;", {"if c then --why", "  x:=1;", "end if;"}},
    {"CommentFirstInANestedList",
     "loop\r\n -- alone\r\n exit; end loop; -- after",
     {"loop", "  --alone", "  exit;", "end loop; --after"}},
    {"IndexedTarget", "v[k] := 1;", {"v[k]:=1;"}},
};

INSTANTIATE_TEST_SUITE_P(Forms, StatementRender, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatementFixture, DerivativeTargetFollowsTheNotation) {
  DerivAsPrimeScope prime(true);
  ASSERT_TRUE(Parse("x' := 1;")) << message;
  EXPECT_EQ(Render(), std::vector<std::string>{"x':=1;"});
  // Nothing is parsed between the two renderings, so the notation is applied when the text is
  // written, not when it is stored.
  DerivAsPrimeScope dform(false);
  EXPECT_EQ(Render(), std::vector<std::string>{"d(x)/dt:=1;"});
  // "d" names the variable d here; the d-form of a higher order has no such rival.
  ASSERT_TRUE(Parse("d2(x)/dt := 2;")) << message;
  EXPECT_EQ(Render(), std::vector<std::string>{"d2(x)/dt:=2;"});
}

TEST_F(StatementFixture, RenderingOneStatementAppendsItsLines) {
  ASSERT_TRUE(Parse("if c then x := 1; end if;"));
  Owned<TIfStm> s = At<TIfStm>(list.get(), 1);
  std::vector<std::string> out{"before"};
  // Level 1 shifts the whole statement by two blanks, so its body gets four; the line already in
  // out must stay first.
  Processor()->RenderStatement(out, s.get(), 1);
  EXPECT_EQ(out, (std::vector<std::string>{"before", "  if c then", "    x:=1;", "  end if;"}));
}

}  // namespace
}  // namespace tq::testing
