// Round trip as a property: random statement lists built from the grammar (seeded) are parsed,
// rendered, parsed again and rendered again: the texts and the trees agree. Texts made by cutting
// or splicing valid ones either parse or give one message and position and leave the base as it was.
#include <gtest/gtest.h>

#include <random>

#include "support/statement_fixture.h"

namespace tq::testing {
namespace {

// Texts of the statement grammar over the fixture's names.
class StatementGenerator {
 public:
  // The seed fixes the sequence of draws, so a failing seed can be run again in the same build.
  // Another compiler or library may turn it into other texts.
  explicit StatementGenerator(std::uint32_t seed) : rng_(seed) {}

  // Joins one to four statements, so a nested block is never empty. Statement calls back here with
  // depth + 1 for each block it opens.
  std::string List(int depth, bool functionBody) {
    std::string text;
    const int count = Pick(1, 4);
    for (int i = 0; i < count; ++i) {
      text += Statement(depth, functionBody);
      // A comment on the statement's line, or on a line of its own.
      const int c = Pick(0, 9);
      // Goes in before the line break, which ends the comment; otherwise it would swallow the next
      // statement.
      if (c == 0) text += " -- " + Word();
      text += "\r\n";
      if (c == 1) text += "-- " + Word() + "\r\n";
    }
    return text;
  }

 private:
  // Both ends are included, so the upper bound has to match the last case or array index at each
  // call.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string Word() {
    // "x:=1" checks that a comment which looks like a statement stays a comment.
    static const char* words[] = {"note", "why", "Комментарий", "a b", "x:=1"};
    return words[Pick(0, 4)];
  }
  std::string Real() {
    switch (Pick(0, 5)) {
      case 0: return "x";
      case 1: return "y+1";
      case 2: return "2.5";
      case 3: return "a*(b-x)";
      case 4: return "v[k]";
      default: return std::to_string(Pick(0, 99));
    }
  }
  // Serves as index and as loop bound. A range such as 9..1 can come out, which does no harm
  // because the texts are only parsed and rendered, not run.
  std::string Int() {
    switch (Pick(0, 2)) {
      case 0: return "k";
      case 1: return "k+1";
      default: return std::to_string(Pick(1, 9));
    }
  }
  std::string Bool() {
    switch (Pick(0, 3)) {
      case 0: return "c";
      case 1: return "x<y";
      case 2: return "c and d";
      default: return "not d";
    }
  }
  // Forms 0 to 6 contain no nested list, and from depth 3 on only these are drawn, which ends the
  // recursion: at most three blocks lie inside each other. In a function body some forms switch to
  // other names and statements, such as lv and fout as targets.
  std::string Statement(int depth, bool functionBody) {
    const int form = depth >= 3 ? Pick(0, 6) : Pick(0, 11);
    switch (form) {
      // One branch must be a std::string, because two bare literals could not be joined with +.
      case 0: return (functionBody ? "lv" : std::string(Pick(0, 1) ? "x" : "y")) + " := " + Real() + ";";
      case 1: return functionBody ? "fout := " + Real() + ";" : "v[" + Int() + "] := " + Real() + ";";
      case 2: return Pick(0, 1) ? "p(" + Real() + ", " + Real() + ");" : "p;";
      case 3: return Pick(0, 1) ? "q;" : "stop;";
      case 4: return Pick(0, 1) ? "exit;" : "exit when " + Bool() + ";";
      // Can also be drawn at depth 0, so exit has to parse outside a loop as well.
      case 5: return functionBody ? "return " + Real() + ";" : "send s(v, v);";
      case 6: return functionBody ? "po(lv);" : "InputVar(" + std::string(Pick(0, 1) ? "x" : "k") + ");";
      case 7: {
        std::string t = "if " + Bool() + " then\r\n" + List(depth + 1, functionBody);
        for (int i = Pick(0, 2); i > 0; --i) t += "elsif " + Bool() + " then\r\n" + List(depth + 1, functionBody);
        if (Pick(0, 1)) t += "else\r\n" + List(depth + 1, functionBody);
        return t + "end if;";
      }
      case 8: return "for i in " + Int() + ".." + Int() + " loop\r\n" + List(depth + 1, functionBody) + "end loop;";
      case 9: return "while " + Bool() + " loop\r\n" + List(depth + 1, functionBody) + "end loop;";
      case 10: return "loop\r\n" + List(depth + 1, functionBody) + "end loop;";
      default: {
        std::string t = "case k of\r\n";
        int n = Pick(1, 3);
        for (int i = 0; i < n; ++i) {
          // Branch i uses only the labels 2i+1 and 2i+2, so no label repeats: three branches give
          // at most 1!2, 3!4 and 5!6.
          t += "when " + std::to_string(2 * i + 1);
          if (Pick(0, 1)) t += "!" + std::to_string(2 * i + 2);
          t += " =>\r\n" + List(depth + 1, functionBody);
        }
        if (Pick(0, 1)) t += "when others =>\r\n" + List(depth + 1, functionBody);
        return t + "end case;";
      }
    }
  }

  std::mt19937 rng_;
};

class StatementRoundTrip : public StatementFixture {
 public:
  static std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
  }
  std::unique_ptr<TAlgStmProc> Proc(bool functionBody) {
    std::unique_ptr<TAlgStmProc> proc = Processor();
    proc->SetFunctionMode(functionBody);
    return proc;
  }
};

// The first rendering is compared with the second and not with the source, whose blanks and line
// layout may differ from the normal form.
TEST_F(StatementRoundTrip, RenderedTextsParseToTheSameTreeAndRenderTheSame) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const bool functionBody = seed % 3 == 0;
    StatementGenerator gen(seed);
    std::string source = gen.List(0, functionBody);
    // List draws a return only by chance; this line makes sure that each function body has one
    // with a value.
    if (functionBody) source += "return 0;\r\n";
    std::unique_ptr<TAlgStmProc> proc = Proc(functionBody);
    ASSERT_TRUE(proc->ParseText(list.get(), source)) << proc->Message() << " at " << proc->ErrorPosition() << "\n"
                                                     << source;
    const std::string tree = Dump(list.get());
    const std::vector<std::string> text1 = proc->RenderList(list.get(), 0);
    std::unique_ptr<TAlgStmProc> again = Proc(functionBody);
    ASSERT_TRUE(again->ParseText(list.get(), Join(text1))) << again->Message() << "\n" << Join(text1);
    EXPECT_EQ(Dump(list.get()), tree) << Join(text1);
    EXPECT_EQ(again->RenderList(list.get(), 0), text1);
  }
}

TEST_F(StatementRoundTrip, CutAndSplicedTextsFailCleanlyOrParse) {
  std::mt19937 rng(20261219);
  int failures = 0;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    // The offset keeps the donor seeds (1001 to 1040) apart from the seeds of the valid texts (1
    // to 40).
    StatementGenerator gen(seed), other(seed + 1000);
    ASSERT_TRUE(Processor()->ParseText(list.get(), gen.List(0, false)));
    // The rendered form is kept as the valid text, since reading it again restores the same tree.
    const std::string valid = Join(Processor()->RenderList(list.get(), 0));
    const std::string donor = Join(Processor()->RenderList(list.get(), 1)) + other.List(0, false);
    // The state that a failed parse must leave untouched: which statements the list holds, their
    // content and the number of records in the base.
    std::vector<TOID> ids = Ids(list.get());
    const std::string tree = Dump(list.get());
    std::size_t records = RecordCount();
    for (int round = 0; round < 6; ++round) {
      // Both extremes are possible: 0 leaves an empty text, valid.size() the whole one.
      const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, valid.size())(rng);
      std::string bad = valid.substr(0, cut);
      // Odd rounds splice a tail of the donor onto the cut, even rounds only cut. An offset equal
      // to donor.size() is allowed and adds nothing.
      if (round % 2 == 1) bad += donor.substr(std::uniform_int_distribution<std::size_t>(0, donor.size())(rng));
      std::unique_ptr<TAlgStmProc> proc = Processor();
      if (proc->ParseText(list.get(), bad)) {
        // It read as a valid text: put the original back for the next round.
        ASSERT_TRUE(Processor()->ParseText(list.get(), valid));
        // Reading the original again may store its statements under new ids, so these baselines
        // are renewed; the tree stays valid because the text is the same.
        ids = Ids(list.get());
        records = RecordCount();
        continue;
      }
      ++failures;
      SCOPED_TRACE(bad);
      EXPECT_FALSE(proc->Message().empty());
      EXPECT_GE(proc->ErrorPosition(), 1);
      // Positions count from 1, and one past the end is allowed for a text that stops too early:
      // 10 bytes permit 1 to 11.
      EXPECT_LE(proc->ErrorPosition(), static_cast<std::int32_t>(bad.size()) + 1);
      EXPECT_EQ(Ids(list.get()), ids);
      EXPECT_EQ(Dump(list.get()), tree);
      EXPECT_EQ(RecordCount(), records);
      EXPECT_EQ(db->Levels().Depth(), 0u);
    }
    list->DeleteAll();
  }
  // Of 240 rounds more than a quarter must fail, or the checks on failed parses would hardly be
  // exercised.
  EXPECT_GT(failures, 60);
}

}  // namespace
}  // namespace tq::testing
