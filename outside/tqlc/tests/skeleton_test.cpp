// The skeleton of a text: the parts later passes read again (as their text), names and places,
// comments, pragmas read into numbers, blocks, charts and function ends; and the faults that end the
// reading.
#include <gtest/gtest.h>

#include <tq/lang/ambient.h>
#include <tq/tqlc/skeleton_parser.h>

namespace tq::tqlc {
namespace {

// Keeps the last text read beside its result, because the spans and places in a PackageText are
// offsets into that text and mean nothing without it. Part and PlaceText resolve them against the
// current source, so a test must finish checking one text before it reads the next.
class SkeletonTest : public ::testing::Test {
 protected:
  // The reference is to the fixture's own package, which the next successful Read overwrites. When
  // the reading throws, the assignment does not happen and package still holds the earlier result.
  const PackageText& Read(const std::string& text, bool strict = false) {
    // Stored before the reading starts, so that after a throw Fault can still find the fault's
    // line and column in the new text.
    source = std::make_unique<SourceText>(text);
    warnings.clear();
    package = ReadSkeleton(*source, SkeletonOptions{strict, "file"}, warnings);
    return package;
  }
  // The fault of a text that does not read: "line:column message".
  std::string Fault(const std::string& text, bool strict = false) {
    try {
      Read(text, strict);
    } catch (const TextError& e) {
      const Place p = source->PlaceOf(e.Fault().at);
      return std::to_string(p.line) + ":" + std::to_string(p.column) + " " + e.Fault().message;
    }
    return "read";
  }
  std::string Part(Span span) const { return source->Part(span); }
  std::string PlaceText(std::size_t at) const {
    const Place p = source->PlaceOf(at);
    return std::to_string(p.line) + ":" + std::to_string(p.column);
  }

  // Held as a member so that the keywords and the quote character stay set for the whole test,
  // through each Read in it.
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<SourceText> source;
  std::vector<TextFault> warnings;
  PackageText package;
};

TEST_F(SkeletonTest, DeclarationsKeepTheirPartsAndComments) {
  const PackageText& p = Read(
      "package \"1st\" is\n-- the project\n  import A, B;\n  private constant c: integer := (1 + 2) * 3; -- c\n"
      "continuous class K extends Lib.Base is\n-- about K\n  parameter a, b: signal (p: double; q: integer);"
      "\n  v: vector[2] := [1; 2];\n  -- v's first\n  -- v's second\n  input u: double;\nend K;\nend \"1st\";\n");
  EXPECT_TRUE(p.framed);
  EXPECT_EQ(p.name.text, "1st");
  EXPECT_EQ(p.projectName, "the project");
  ASSERT_EQ(p.imports.size(), 2u);
  EXPECT_EQ(PlaceText(p.imports[1].at), "3:13");
  ASSERT_EQ(p.constants.size(), 1u);
  EXPECT_TRUE(p.constants[0].isPrivate);
  // A declaration with a value runs up to the ":=", so the blank before it is kept. One without a
  // value ends before its ";", as the parameter below shows.
  EXPECT_EQ(Part(p.constants[0].declaration), "c: integer ");
  EXPECT_EQ(Part(p.constants[0].value), "(1 + 2) * 3");
  EXPECT_EQ(p.constants[0].comments, std::vector<std::string>{"c"});
  ASSERT_EQ(p.classes.size(), 1u);
  const ClassText& k = p.classes[0];
  EXPECT_EQ(k.superclass.text, "Lib.Base");
  EXPECT_EQ(k.comments, std::vector<std::string>{"about K"});
  ASSERT_EQ(k.members.size(), 3u);
  EXPECT_EQ(k.members[0].role, Role::Parameter);
  EXPECT_EQ(k.members[0].names.size(), 2u);
  // The ";" inside the signal's brackets does not end the declaration; only one outside brackets
  // does. The value "[1; 2]" is read by the same rule.
  EXPECT_EQ(Part(k.members[0].declaration), "a, b: signal (p: double; q: integer)");
  EXPECT_TRUE(k.members[0].value.Empty());
  EXPECT_EQ(k.members[1].role, Role::State);
  EXPECT_EQ(Part(k.members[1].value), "[1; 2]");
  // Comment lines after a member belong to that member, not to the one that follows: both go to v,
  // although input u comes next.
  EXPECT_EQ(k.members[1].comments, (std::vector<std::string>{"v's first", "v's second"}));
  EXPECT_EQ(PlaceText(k.members[2].at), "11:3");
}

TEST_F(SkeletonTest, FunctionsEndAtTheirOwnNameOrExternalClause) {
  const PackageText& p = Read(
      "package p is\nfunction f(in a: double) return double is\nbegin\n  if a > 0 then\n    return a;\n  end if;\n"
      "  loop\n    exit;\n  end loop;\n  return 0;\nEND F;\nprocedure g is external \"x.dll\" name \"G\";\n"
      "private function h return double is\nbegin\n  return 1;\nend h;\nend p;\n");
  ASSERT_EQ(p.functions.size(), 3u);
  // The "end if;" and "end loop;" in the body must not close the function. Its end is the one that
  // names it, in whatever letter case, so "END F;" closes f and the span stops right after that
  // semicolon.
  EXPECT_EQ(Part(p.functions[0].text).substr(Part(p.functions[0].text).size() - 6), "END F;");
  // An external clause stands in place of a body, so the function ends at its ";" and no "end g"
  // is looked for.
  EXPECT_EQ(Part(p.functions[1].text), "procedure g is external \"x.dll\" name \"G\";");
  // A function's span takes in its "private", while a constant's declaration starts at the name
  // and keeps the word only as a flag.
  EXPECT_EQ(Part(p.functions[2].text).substr(0, 16), "private function");
  EXPECT_EQ(p.functions[2].name.text, "h");
}

TEST_F(SkeletonTest, PragmasAreReadIntoNumbers) {
  const PackageText& p = Read(
      "package p is\ncontinuous class K is\n"
      "pragma class(K) rectangle top=-1,Left=2,Height=3,WIDTH=4;\n"
      "pragma class(K) icon value(3) [1,2,255];\n"
      "pragma class(K) icon point X=5,Y=-6;\n"
      "pragma input(u) position side=,disp=-1e-07;\n"
      "pragma output(a.y) position side=Bottom,disp=0.25;\n"
      "pragma object(a) name point X=7,Y=8;\n"
      "pragma link(L) line [(1,2),(-3,2147483647)];\n"
      "pragma class(K) equations override;\n"
      "pragma class(K) unknowns override;\n"
      "end K;\nend p;\n");
  const std::vector<Pragma>& g = p.classes[0].pragmas;
  ASSERT_EQ(g.size(), 9u);
  // Field names match in any letter case (top, Left, WIDTH), but their order is fixed: Left before
  // Top is refused in the next test.
  EXPECT_EQ(std::vector<int>({g[0].top, g[0].left, g[0].height, g[0].width}), std::vector<int>({-1, 2, 3, 4}));
  EXPECT_EQ(g[1].bytes, (std::vector<std::uint8_t>{1, 2, 255}));
  EXPECT_EQ(g[2].part, PragmaPart::IconPoint);
  EXPECT_EQ(g[2].y, -6);
  // An empty side is accepted and gives 0, while Bottom gives 3. An empty disp has no such reading
  // and is a fault.
  EXPECT_EQ(g[3].side, 0);
  EXPECT_EQ(g[3].disp, -1e-07);
  EXPECT_EQ(g[4].kind, PragmaKind::Output);
  EXPECT_EQ(g[4].target.text, "a.y");
  EXPECT_EQ(g[4].side, 3);
  EXPECT_EQ(g[5].kind, PragmaKind::Object);
  // Link points take the full range of a 32-bit integer, unlike a rectangle's numbers, where a
  // Height of 40000 is refused.
  EXPECT_EQ(g[6].points.back(), std::make_pair(-3, 2147483647));
  EXPECT_EQ(g[7].part, PragmaPart::EquationsOverride);
  EXPECT_EQ(g[8].part, PragmaPart::UnknownsOverride);
}

TEST_F(SkeletonTest, MalformedPragmasAreRefused) {
  const std::vector<std::string> bodies = {
      "class(K) rectangle Top=1,Left=2,Height=3;",
      "class(K) rectangle Left=1,Top=2,Height=3,Width=4;",
      "class(K) icon value(2) [1,2,3];",
      "class(K) icon value(1) [256];",
      "class(K) icon point X=1;",
      "input(u) position side=Up,disp=0;",
      "input(u) position side=Top,disp=x1;",
      "input(u) position side=Top,disp=;",
      "link(L) line [];",
      "link(L) line [(1,2,3)];",
      "state(S) icon point X=1,Y=2;",
      "object(a) footnote rectangle Top=1,Left=1,Height=1,Width=1;",
      "class(K) equations;",
      "class() rectangle Top=1,Left=2,Height=3,Width=4;",
      "class(K) rectangle Top=1,Left=2,Height=3,Width=4",
      "object(a) rectangle Top=1,Left=2,Height=40000,Width=4;",
  };
  for (const std::string& body : bodies)
    EXPECT_EQ(Fault("package p is\ncontinuous class K is\n  pragma " + body + "\nend K;\nend p;\n"),
              "3:3 Неверная прагма")
        << body;
}

TEST_F(SkeletonTest, PragmasOfAnUnknownKindArePassedOverWhenLenient) {
  const std::string text = "package p is\ncontinuous class K is\n  pragma colour(K) red;\nend K;\nend p;\n";
  // The lenient reading must come first: the strict one goes through Read too, which clears the
  // warnings checked here.
  EXPECT_TRUE(Read(text).classes[0].pragmas.empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(PlaceText(warnings[0].at), "3:3");
  EXPECT_EQ(Fault(text, true), "3:3 Неверная прагма");
}

TEST_F(SkeletonTest, EquationAndInitialBlocks) {
  const PackageText& p = Read(
      "package p is\ncontinuous class A is\n  equations {\n    -- nothing yet\n    unknown ;\n  };\nend A;\n"
      "continuous class B is\n  equations {\n    x' = -x; -- decay\n    unknown x;\n  };\n  initial {\n    x' = 1;\n  };\n"
      "end B;\ncontinuous class C is\n  initial {\n  };\nend C;\nend p;\n");
  EXPECT_TRUE(p.classes[0].equations.present);
  // Empty means without equations, not without text: a comment and an "unknown" that lists no
  // names still count as empty. Present only tells that the block was written.
  EXPECT_TRUE(p.classes[0].equations.empty);
  EXPECT_FALSE(p.classes[0].initial.present);
  EXPECT_FALSE(p.classes[1].equations.empty);
  EXPECT_EQ(Part(p.classes[1].equations.inner), "\n    x' = -x; -- decay\n    unknown x;\n  ");
  EXPECT_FALSE(p.classes[1].initial.empty);
  EXPECT_TRUE(p.classes[2].initial.present && p.classes[2].initial.empty);
}

TEST_F(SkeletonTest, ChartsWithStatesAndTransitions) {
  const PackageText& p = Read(
      "package p is\nhybrid class H is\n  bchart {\n"
      "    initial state _InitState;\n"
      "    override state Fly do Falling(g=9.81, x'=0)\n      entry actions {x := 1;}\n      exit  actions {\n"
      "        if x > 0 then y := 1; end if;\n      }\n    ;\n      pragma state(Fly) name point X=1,Y=2;\n"
      "    switch probabilistic state Coin;\n    final state _FinalState;\n"
      "    transition _InitTran from _InitState to Fly;\n"
      "    transition T1 from Fly to Fly when h < 0 when hit after 2 guard v < 0\n      actions {\n        v := -v;\n"
      "      }\n    ;\n"
      "    inner transition T2 from Fly to Fly [else];\n"
      "    override transition T3 from Coin to Fly [0.5];\n"
      "    transition T4 guard ok;\n"
      "  };\nend H;\nend p;\n");
  const Chart& c = p.classes[0].chart;
  ASSERT_EQ(c.states.size(), 4u);
  EXPECT_EQ(c.states[0].kind, 'I');
  const StateText& fly = c.states[1];
  EXPECT_TRUE(fly.override);
  EXPECT_EQ(fly.activityClass.text, "Falling");
  ASSERT_EQ(fly.actuals.size(), 2u);
  EXPECT_FALSE(fly.actuals[0].derivative);
  EXPECT_TRUE(fly.actuals[1].derivative);
  EXPECT_EQ(fly.actuals[1].target.text, "x'");
  // Taken exactly, without the braces.
  EXPECT_EQ(Part(*fly.entryActions), "x := 1;");  // between the braces
  EXPECT_NE(Part(*fly.exitActions).find("end if;"), std::string::npos);
  EXPECT_EQ(c.states[2].kind, 'S');
  EXPECT_TRUE(c.states[2].probabilistic);
  EXPECT_EQ(c.states[3].kind, 'F');
  ASSERT_EQ(c.transitions.size(), 5u);
  const TransitionText& t1 = c.transitions[1];
  ASSERT_EQ(t1.triggers.size(), 3u);
  // An expression runs to the next clause word, so the blank before the second "when" stays in it.
  // The guard below likewise keeps the line break and indent before "actions".
  EXPECT_EQ(Part(t1.triggers[0].expression), "h < 0 ");
  EXPECT_EQ(t1.triggers[2].kind, Trigger::After);
  EXPECT_EQ(Part(*t1.guard), "v < 0\n      ");
  EXPECT_TRUE(t1.actions.has_value());
  // "[else]" sets a flag of its own, "[0.5]" is a bracketed guard, and "guard ok" is a guard
  // without brackets.
  EXPECT_TRUE(c.transitions[2].inner && c.transitions[2].elseGuard);
  EXPECT_TRUE(c.transitions[3].override && c.transitions[3].bracketGuard);
  EXPECT_EQ(Part(*c.transitions[3].guard), "0.5");
  EXPECT_FALSE(c.transitions[4].bracketGuard);
  EXPECT_EQ(Part(*c.transitions[4].guard), "ok");
  EXPECT_EQ(p.classes[0].pragmas.size(), 1u);
}

TEST_F(SkeletonTest, FaultsEndTheReading) {
  // Places show where the reading gives up. An unclosed "(" hides the ";" and the fault falls on
  // the next "end" (4:1), but an unclosed "{" runs past each "end" to the end of the text (7:1).
  // Two "when" clauses can be a condition and a signal, so only the third is refused, at 4:32.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"continuous class A is\nend A;\n", "read"},
      {"package p is\n", "2:1 Ожидается \"end\""},
      {"package is\nend p;\n", "1:9 Ожидается \"имя пакета\""},
      {"package p\nend p;\n", "2:1 Ожидается \"is\""},
      {"package p is\nhybrid K is\nend K;\nend p;\n", "2:8 Ожидается \"class\""},
      {"package p is\ncontinuous class A is\n  static a B;\nend A;\nend p;\n", "3:12 Ожидается \":\""},
      {"package p is\ncontinuous class A is\n  link L from a.y;\nend A;\nend p;\n", "3:18 Ожидается \"to\""},
      {"package p is\ncontinuous class A is\n  static a: B(k=);\nend A;\nend p;\n", "3:17 Ожидается \"выражение\""},
      {"package p is\ncontinuous class A is\n  static a: B(k);\nend A;\nend p;\n", "3:16 Ожидается \"=\""},
      {"package p is\ncontinuous class A is\n  x: double := (1;\nend A;\nend p;\n", "4:1 Ожидается \";\""},
      {"package p is\ncontinuous class A is\n  x: double := 1);\nend A;\nend p;\n", "3:17 Ожидается \";\""},
      {"package p is\ncontinuous class A is\n  equations {\n    x = 1;\nend A;\nend p;\n", "7:1 Ожидается \"}\""},
      {"package p is\nhybrid class H is\n  bchart {\n    node N;\n  };\nend H;\nend p;\n", "4:5 Ожидается \"state\""},
      {"package p is\nhybrid class H is\n  bchart {\n    state S entry {x:=1;};\n  };\nend H;\nend p;\n",
       "4:19 Ожидается \"actions\""},
      {"package p is\nhybrid class H is\n  bchart {\n    transition T [];\n  };\nend H;\nend p;\n",
       "4:18 Ожидается \"выражение\""},
      {"package p is\nhybrid class H is\n  bchart {\n    transition T when a when b when c;\n  };\nend H;\nend p;\n",
       "4:32 Переход может иметь не более одного условия when, одной задержки after и одного сигнала"},
      {"package p is\nstatic m: Model;\nstatic n: Model;\nend p;\n", "3:1 Ожидается \"end\""},
      {"package p is\ncontinuous class A is\n  bchart {\n  };\n  bchart {\n  };\nend A;\nend p;\n",
       "5:3 Ожидается \"end\""},
  };
  for (const auto& [text, fault] : cases) EXPECT_EQ(Fault(text), fault) << text;
  // The same text reads leniently in the first case above; strict reading demands the package
  // frame.
  EXPECT_EQ(Fault("continuous class A is\nend A;\n", true), "1:1 Ожидается \"package\"");
}

TEST_F(SkeletonTest, DeepTextsAreReadWithoutRecursion) {
  // A value nested 100,000 brackets deep is passed over by counting.
  const std::string value = std::string(100000, '(') + "1" + std::string(100000, ')');
  const PackageText& p = Read("package p is\ncontinuous class A is\n  x: double := " + value + ";\nend A;\nend p;\n");
  // The span must cover all 100000 + 1 + 100000 characters, so no bracket was lost in the
  // counting.
  EXPECT_EQ(p.classes[0].members[0].value.Size(), value.size());
  // Local classes nest at most 64 deep.
  std::string nested = "package p is\n";
  // Makes 65 classes, L0 to L64, so L64 lies 64 levels below the outermost: the deepest allowed.
  // The reader lists them all in one flat vector.
  for (int i = 0; i <= 64; ++i) nested += "continuous class L" + std::to_string(i) + " is\n";
  for (int i = 64; i >= 0; --i) nested += "end L" + std::to_string(i) + ";\n";
  EXPECT_EQ(Read(nested + "end p;\n").classes.size(), 65u);
  EXPECT_EQ(Fault("package p is\ncontinuous class L is\n" + nested.substr(13)),
            "67:1 Слишком глубокая вложенность локальных классов");
}

TEST(SourceText, PlacesCountCharacters) {
  const SourceText s(
      "\xEF\xBB\xBF"
      "ab\nйц x\r\n\nz");
  // The byte order mark is dropped, so offset 0 is the "a".
  EXPECT_EQ(s.Text().substr(0, 2), "ab");
  EXPECT_EQ(s.PlaceOf(0), (Place{1, 1}));
  EXPECT_EQ(s.PlaceOf(3), (Place{2, 1}));
  EXPECT_EQ(s.PlaceOf(8), (Place{2, 4}));  // after two two-byte letters and a blank
  EXPECT_EQ(s.PlaceOf(11), (Place{3, 1}));
  EXPECT_EQ(s.PlaceOf(12), (Place{4, 1}));
  // An offset past the end is held to the end of the text, just after the "z".
  EXPECT_EQ(s.PlaceOf(1000), (Place{4, 2}));
  // Positions here count bytes from 1, not characters: 3 + 2 - 1 = 4, the middle of a two-byte
  // letter. Below the first position the span's start is given, beyond the last its end.
  EXPECT_EQ(s.OffsetIn({3, 8}, 2), 4u);
  EXPECT_EQ(s.OffsetIn({3, 8}, 0), 3u);
  EXPECT_EQ(s.OffsetIn({3, 8}, 99), 8u);
}

}  // namespace
}  // namespace tq::tqlc
