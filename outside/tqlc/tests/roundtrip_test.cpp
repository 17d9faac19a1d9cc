// Texts as the class writer writes them, compiled strictly and written back by the class writer:
// the same text (a fixed point), for every construct the compiler builds so far. Each row is a
// package of classes; every class is compared.
#include "roundtrip_fixture.h"

#include <filesystem>

#include <tq/model/ide_var.h>
#include <tq/translate/alg_function.h>

namespace tq::tqlc::testing {
namespace {

// One case of the table test. The name serves as the label in failure messages, and the classes
// stand in the order in which they enter the package.
struct Row {
  const char* name;
  std::vector<std::pair<std::string, std::string>> classes;  // name, text as the writer writes it
};

// Joins the class texts without a separator, so each must end with its own line break, or the next
// class would start on the same line.
std::string Package(const Row& row) {
  std::string text = "package rt is\n";
  for (const auto& [name, cls] : row.classes) text += cls;
  return text + "end rt;\n";
}

// Adds nothing to the base fixture; it gives the tests below a suite name of their own.
class RoundTrip : public RoundTripTest {};

// Text first: each reference model is compiled as a person wrote it, written, compiled again
// strictly and written again: the second text is the first and the two bases hold the same facts.
TEST_F(RoundTrip, ReferenceModelsReachAFixedPoint) {
  // Counts the folders that held a model. Without the count a wrong or empty directory would run
  // no comparison and the test would still pass.
  int models = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TQ_MODELS_DIR)) {
    const std::string file = (entry.path() / "model.tql").string();
    // Looks one level deep and passes over entries without a model.tql before they are counted.
    if (!std::filesystem::exists(file)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++models;
    // The first pass is lenient because the file is hand-written. Its output becomes the
    // reference: t1 is the text and dump1 the facts that the strict second pass must reproduce.
    const auto [t1, dump1] = Through(tq::testing::TempDir::Read(file), false);
    // Through returns two empty strings when a text does not compile, so this stops the test
    // before an empty text is passed on.
    ASSERT_FALSE(t1.empty());
    const auto [t2, dump2] = Through(t1, true);
    // Needs no check of its own for a failed second build: t2 would then be empty and differ from
    // t1, which is not. The numbers in default names are masked in the texts, while the dumps are
    // compared as they are.
    EXPECT_EQ(WithoutIds(t2), WithoutIds(t1));
    EXPECT_EQ(dump2, dump1);
    // Runs once per model, after both passes are compared, so that the next model starts afresh.
    Close();
  }
  // A lower bound, so adding a model does not break the test, while losing models below seven
  // does.
  EXPECT_GE(models, 7);
}

// Compares class by class and character by character, without masking, since none of these classes
// has states or transitions with numbered default names.
TEST_F(RoundTrip, ClassesComeBackAsWritten) {
  // Spacing is part of what is expected. A single comment follows its declaration on the same
  // line; several go below it, and the declaration then keeps a blank at its end, as output y
  // does. The icon's numbers are broken into 31 and 9, together the 40 that value(40) announces.
  // An edit that tidies such a row makes it fail.
  const std::vector<Row> rows = {
      {"declarations of every kind and type",
       {{"Decl",
         "continuous class Decl is\n"
         "-- a class comment\n"
         "-- of two lines\n"
         "  parameter d: double := 9.81;\n"
         "  parameter i: integer := 3; -- one comment line\n"
         "  parameter b: byte := 2;\n"
         "  parameter sh: short := -4;\n"
         "  parameter f: boolean := true;\n"
         "  parameter s: string := \"text\";\n"
         "  parameter c: char;\n"
         "  input u: double;\n"
         "    pragma input(u) position side=Left,disp=0.25;\n"
         "    pragma input(u) name point X=-3,Y=12;\n"
         "  output y: vector[3]; \n"
         "    -- first line\n"
         "    -- second line\n"
         "    pragma output(y) position side=,disp=0;\n"
         "    pragma output(y) name point X=0,Y=0;\n"
         "  e: (lo,mid,hi) := mid;\n"
         "  m: matrix[2,3];\n"
         "  v: vector[4] := [1; 2; 3; 4];\n"
         "  sig: signal (p: double; q: integer);\n"
         "  go: signal;\n"
         "  constant K: double := 2*d;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Decl;\n"}}},
      {"class pragmas and an icon",
       {{"Shown",
         "continuous class Shown is\n"
         "    pragma class(Shown) rectangle Top=10,Left=-20,Height=30,Width=40;\n"
         "    pragma class(Shown) icon value(40) [\n"
         "    0,0,1,0,1,0,16,16,0,0,1,0,32,0,18,0,0,0,22,0,0,0,22,23,24,25,26,27,28,29,30,\n"
         "    31,32,33,34,35,36,37,38,39\n"
         "    ];\n"
         "    pragma class(Shown) icon point X=5,Y=6;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Shown;\n"}}},
      {"a structure with instances, actual values, pragmas and links",
       {{"Src",
         "continuous class Src is\n"
         "  parameter c: double := 1;\n"
         "  parameter n: integer := 2;\n"
         "  output y: double;\n"
         "    pragma output(y) position side=Right,disp=0.5;\n"
         "    pragma output(y) name point X=2,Y=3;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Src;\n"},
        {"Snk",
         "continuous class Snk is\n"
         "    pragma class(Snk) rectangle Top=1,Left=2,Height=50,Width=60;\n"
         "  input u: double;\n"
         "    pragma input(u) position side=Top,disp=1e-07;\n"
         "    pragma input(u) name point X=0,Y=0;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Snk;\n"},
        {"Sys",
         "continuous class Sys is\n"
         "  parameter gain: double := 2;\n"
         "  input w: double;\n"
         "    pragma input(w) position side=Left,disp=0.5;\n"
         "    pragma input(w) name point X=0,Y=0;\n"
         "  static src: Src(c=gain*2,n=3);\n"
         "    pragma object(src) rectangle Top=10,Left=20,Height=30,Width=40;\n"
         "    pragma object(src) name point X=1,Y=-2;\n"
         "    pragma object(src) icon point X=3,Y=4;\n"
         "      pragma output(src.y) position side=Bottom,disp=0.75;\n"
         "      pragma output(src.y) name point X=7,Y=8;\n"
         "  static snk: Snk;\n"
         "    pragma object(snk) rectangle Top=100,Left=200,Height=30,Width=40;\n"
         "    pragma object(snk) name point X=0,Y=0;\n"
         "  link Link_1 from src.y to snk.u;\n"
         "    pragma link(Link_1) line [(1,2),(3,-4),(50,60)];\n"
         "  link Feed from w to snk.u;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Sys;\n"}}},
      {"a subclass that redefines an inherited instance and link",
       {{"Part",
         "continuous class Part is\n"
         "  parameter k: double := 1;\n"
         "  input u: double;\n"
         "    pragma input(u) position side=,disp=0;\n"
         "    pragma input(u) name point X=0,Y=0;\n"
         "  output y: double;\n"
         "    pragma output(y) position side=,disp=0;\n"
         "    pragma output(y) name point X=0,Y=0;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Part;\n"},
        {"Base",
         "continuous class Base is\n"
         "  static a: Part;\n"
         "    pragma object(a) name point X=0,Y=0;\n"
         "  static b: Part;\n"
         "    pragma object(b) name point X=0,Y=0;\n"
         "  link Link_1 from a.y to b.u;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Base;\n"},
        {"Derived",
         "continuous class Derived extends Base is\n"
         "  parameter extra: double := 0.5;\n"
         "  static a: Part(k=extra);\n"
         "    pragma object(a) rectangle Top=5,Left=5,Height=20,Width=20;\n"
         "    pragma object(a) name point X=1,Y=1;\n"
         "  override link Link_1;\n"
         "    pragma link(Link_1) line [(0,0),(9,9)];\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Derived;\n"}}},
      {"local, private and root-derived classes",
       {{"Outer",
         "private continuous class Outer extends CDevice is\n"
         "  parameter p: double := 1;\n"
         "  equations {\n"
         "    unknown ;\n"
         "  };\n"
         "end Outer;\n"}}},
  };
  // A text the writer wrote reads the same leniently (a person's import) and strictly (a rebuild).
  for (const bool strict : {true, false})
    for (const Row& row : rows) {
      // The label tells which of the two readings failed. The conversion to std::string is needed,
      // because two plain character pointers cannot be added.
      SCOPED_TRACE(std::string(row.name) + (strict ? " (strict)" : " (lenient)"));
      ASSERT_BUILDS(Package(row), strict);
      // A mismatch in one class does not stop the loop, so a row with several classes reports them
      // all.
      for (const auto& [name, text] : row.classes) EXPECT_EQ(Written(name), text) << name;
      // Ends the row's build before the next row, which uses the same package name rt.
      Close();
    }
}

// Reads constants and functions from the lists of the base, not through the package writer. The
// source has references that run ahead on purpose of order: A uses B and twice calls half, both
// declared later.
TEST_F(RoundTrip, PackageConstantsAndFunctionsComeBackAsWritten) {
  ASSERT_BUILDS(
      "package rt is\n"
      "-- Round trip\n"
      "  constant A: integer := B+1;\n"
      "  private constant B: integer := 2;\n"
      "  constant V: vector[3] := [1; 2; 3];\n"
      "  function twice(in x: double) return double is\n"
      "  begin\n"
      "    return 2*half(x)*2;\n"
      "  end twice;\n"
      "  private function half(in x: double) return double is\n"
      "  -- a comment after is\n"
      "    h: double;\n"
      "  begin\n"
      "    h := x/2;\n"
      "    return h;\n"
      "  end half;\n"
      "  procedure log(in x: double) is\n"
      "    external \"tqlog.dll\" name \"Log\";\n"
      "end rt;\n");
  // The comment line after the package heading ends up as the name in the project header, without
  // its dashes.
  EXPECT_EQ(db->PrjH()->Name()->Value(), "Round trip");
  std::vector<std::string> constants;
  // Positions in these lists start at 1 and include Count, unlike the vectors they are copied
  // into.
  for (std::int32_t p = 1; p <= db->CNL()->Count(); ++p)
    constants.push_back(TidePhaseVar::GetVarText(At<TVariable>(db->CNL(), p).get()));
  // The text of a constant starts at its name: neither the word constant nor private appears, so B
  // looks like A here. The order of declaration is kept although A depends on B.
  EXPECT_EQ(constants,
            (std::vector<std::string>{"A: integer := B+1;", "B: integer := 2;", "V: vector[3] := [1; 2; 3];"}));
  std::vector<std::string> functions;
  // A named local, so it lives on through the loop that asks for the source texts; a temporary
  // would be gone at the end of this line.
  LanguageScope language("TQLKW", '"');
  for (std::int32_t p = 1; p <= db->FPL()->Count(); ++p) {
    Owned<TideAlgFunction> f = Get<TideAlgFunction>(db->FPL()->GetOIDAt(p));
    std::string text;
    // The source comes as separate lines. A line break is put after each, the last included, so a
    // function can be compared as one string.
    for (const std::string& line : f->GetSourceText()) text += line + "\n";
    functions.push_back(text);
  }
  // Not quite the text that went in: the two blanks of package indentation are gone, and h := x/2
  // comes back as h:=x/2. The declaration of h keeps its spacing, the comment after is stays in
  // place, and private is kept here, unlike with the constants.
  EXPECT_EQ(functions, (std::vector<std::string>{
                           "function twice(in x: double) return double is\nbegin\n  return 2*half(x)*2;\nend twice;\n",
                           "private function half(in x: double) return double is\n-- a comment after is\n  h: double;\n"
                           "begin\n  h:=x/2;\n  return h;\nend half;\n",
                           "procedure log(in x: double) is\n  external \"tqlog.dll\" name \"Log\";\n"}));
}

}  // namespace
}  // namespace tq::tqlc::testing
