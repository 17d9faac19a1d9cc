// Faulty texts: each gives its message at the place of the first offending token, exit code 1, the
// lines in "<text>.err", and no base (a base of an earlier run is gone too).
#include "tqlc_fixture.h"

#include <filesystem>

namespace tq::tqlc::testing {
namespace {

// One faulty text with the output it must give. Rows are written as brace lists in the order of
// these fields, so a new field belongs at the end with a default value, or the existing rows would
// shift their values into the wrong members.
struct ErrorRow {
  const char* name;
  std::string text;
  // Compared as a whole string, so it needs the lines in the order they are reported and a line
  // feed after the last one as well. The text's name stands without its folder, which changes with
  // the temporary directory.
  std::string diagnostics;  // every line, "t.tql:line:column: severity: message"
  bool strict = true;
};

// A package around the lines.
std::string P(const std::string& body) { return "package p is\n" + body + "end p;\n"; }
// A package with one class A around the lines.
std::string C(const std::string& body) { return P("continuous class A is\n" + body + "end A;\n"); }

// Adds nothing to the base fixture; TEST_F takes the suite's name from the class, so this is what
// groups these tests as Errors.
class Errors : public TqlcTest {};

// The place is where reading could not go on, which may lie after the faulty word. In "  x: double
// := zz + 1;" the undeclared zz itself starts at column 16, but for "  x: real;" the column is 10,
// the semicolon behind the type. A missing semicolon is reported at the next token, on the
// following line. A function whose end is never found is reported at 6:1, past the last line,
// because the search for "end f" runs over "end p;" to the end of the text.
TEST_F(Errors, EachFaultIsNamedAtItsPlace) {
  // A row also fixes how many lines a fault may cause. Two unrelated classes with a fault each
  // give two lines, but a class whose superclass failed is skipped, so its own undeclared q is not
  // reported. A superclass may be defined further down: in the cycle of A and B the first
  // "extends" passes, and the fault is placed at the second one, which closes the circle. The row
  // with a zero byte gives its length explicitly, since a string built from the bare literal would
  // end at that byte.
  const std::vector<ErrorRow> rows = {
      // The frame.
      {"missing end", "package p is\ncontinuous class A is\n", "t.tql:3:1: error: Ожидается \"end\"\n"},
      {"class end name", P("continuous class A is\nend B;\n"),
       "t.tql:3:5: error: Имя после end (B) не совпадает с именем A\n"},
      {"package end name", "package p is\nend q;\n", "t.tql:2:5: error: Имя после end (q) не совпадает с именем p\n"},
      {"text after the package", "package p is\nend p;\nx", "t.tql:3:1: error: Лишний текст после конца пакета\n"},
      {"missing semicolon", C("  x: double := 1\n"), "t.tql:4:1: error: Ожидается \";\"\n"},
      {"no type", C("  parameter k;\n"), "t.tql:3:14: error: Ожидается \":\"\n"},
      {"an unknown item", C("  := 1;\n"), "t.tql:3:3: error: Ожидается \"end\"\n"},
      {"local classes nested too deep",
       P(std::string(70 * 0, ' ') +
         [] {
           std::string s;
           for (int i = 0; i < 66; ++i) s += "continuous class L" + std::to_string(i) + " is\n";
           return s;
         }()),
       "t.tql:67:1: error: Слишком глубокая вложенность локальных классов\n"},
      // Declarations and values, in the project's own messages.
      {"unknown type", C("  x: real;\n"), "t.tql:3:10: error: Неверное указание типа\n"},
      {"undeclared name in a value", C("  x: double := zz + 1;\n"),
       "t.tql:3:16: error: Неопределенный идентификатор: zz\n"},
      {"value of another type", C("  x: boolean := 1.5;\n"), "t.tql:3:17: error: Несовместимые типы\n"},
      {"text after a value", C("  x: double := 1 2;\n"), "t.tql:3:19: error: Неверное выражение\n"},
      {"constant without value", C("  constant c: double;\n"), "t.tql:3:21: error: Константа должна иметь значение\n"},
      {"a name twice", C("  x: double;\n  x: integer;\n"), "t.tql:4:3: error: Идентификатор уже используется: x\n"},
      {"a variable named as its class", C("  A: double;\n"), "t.tql:3:3: error: Идентификатор уже используется: A\n"},
      {"package constant without value", P("  constant N: integer;\n"),
       "t.tql:2:22: error: Константа должна иметь значение\n"},
      {"a package constant named as a class", P("  constant A: integer := 1;\ncontinuous class A is\nend A;\n"),
       "t.tql:3:18: error: Идентификатор уже используется: A\n"},
      // Package functions, in the function compiler's messages.
      {"function end name in another case",
       P("function f(in a: double) return double is\nbegin\n  return a;\nend F;\n"),
       "t.tql:5:5: error: После \"end\" должен следовать идентификатор функции (процедуры)\n"},
      {"statement error in a body", P("function f(in a: double) return double is\nbegin\n  return a*;\nend f;\n"),
       "t.tql:4:12: error: Неверное выражение\n"},
      {"function end never found", P("function f return double is\nbegin\n  return 1;\n"),
       "t.tql:6:1: error: Ожидается \"end f\"\n"},
      // Classes and superclasses.
      {"class defined twice", P("continuous class A is\nend A;\ncontinuous class A is\nend A;\n"),
       "t.tql:4:18: error: Класс A уже определён\n"},
      {"unknown superclass", P("continuous class A extends B is\nend A;\n"),
       "t.tql:2:28: error: Неизвестный класс: B\n"},
      {"superclass cycle", P("continuous class A extends B is\nend A;\ncontinuous class B extends A is\nend B;\n"),
       "t.tql:4:28: error: Циклическое наследование: B => A => B\n"},
      {"a class that extends itself", P("continuous class A extends A is\nend A;\n"),
       "t.tql:2:28: error: Циклическое наследование: A => A\n"},
      {"equations in a hybrid class", P("hybrid class H is\n  equations {\n  };\nend H;\n"),
       "t.tql:3:3: error: Раздел уравнений недопустим в гибридном классе\n"},
      {"chart in a continuous class", C("  bchart {\n  };\n"),
       "t.tql:3:3: error: Карта поведения недопустима в непрерывном классе\n"},
      // Structures.
      {"unknown class of an instance", C("  static a: Nowhere;\n"), "t.tql:3:13: error: Неизвестный класс: Nowhere\n"},
      {"link to an unknown port",
       P("continuous class B is\n  input u: double;\nend B;\ncontinuous class S is\n static b: B;\n"
         " link L from b.z to b.u;\nend S;\n"),
       "t.tql:7:14: error: Неизвестный порт: b.z\n"},
      {"link from an unknown instance", C("  input u: double;\n  link L from x.y to u;\n"),
       "t.tql:4:15: error: Неизвестный порт: x.y\n"},
      {"override without counterpart", C("  override link Gone;\n"),
       "t.tql:3:3: error: Наследуемый элемент Gone не найден\n"},
      {"actual value of no parameter",
       P("continuous class B is\nend B;\ncontinuous class S is\n  static b: B(k=1);\nend S;\n"),
       "t.tql:5:15: error: В классе B нет параметра или переменной k\n"},
      {"actual value of a constant",
       P("continuous class B is\n  constant k: double := 1;\nend B;\ncontinuous class S is\n  static b: B(k=1);\nend S;\n"),
       "t.tql:6:15: error: В классе B нет параметра или переменной k\n"},
      {"actual value of another type",
       P("continuous class B is\n  parameter k: boolean := true;\nend B;\ncontinuous class S is\n  static b: B(k=1.5);\nend S;\n"),
       "t.tql:6:17: error: Несоответствие типов\n"},
      {"an instance named as a variable", C("  parameter k: double := 1;\n  static k: A;\n"),
       "t.tql:4:10: error: Идентификатор уже используется: k\n"},
      {"model not of class Model", P("continuous class Model is\nend Model;\nstatic model: Other;\n"),
       "t.tql:4:15: error: Модель должна быть экземпляром класса Model\n"},
      // Pragmas.
      {"bad pragma number", C("  pragma class(A) rectangle Top=1,Left=2,Height=x,Width=4;\n"),
       "t.tql:3:3: error: Неверная прагма\n"},
      {"pragma out of range", C("  pragma class(A) icon point X=40000,Y=1;\n"), "t.tql:3:3: error: Неверная прагма\n"},
      {"icon of another length", C("  pragma class(A) icon value(3) [1,2];\n"), "t.tql:3:3: error: Неверная прагма\n"},
      {"pragma part of another kind", C("  pragma class(A) line [(1,2)];\n"), "t.tql:3:3: error: Неверная прагма\n"},
      {"pragma of an unknown port", C("  pragma input(u) name point X=1,Y=2;\n"),
       "t.tql:3:3: error: Неверная прагма\n"},
      {"pragma of an unknown kind (strict)", C("  pragma frame(A) colour=red;\n"),
       "t.tql:3:3: error: Неверная прагма\n"},
      // Triggers read by the skeleton.
      {"two after triggers", P("hybrid class H is\n  bchart {\n    transition T after 1 after 2;\n  };\nend H;\n"),
       "t.tql:4:26: error: Переход может иметь не более одного условия when, одной задержки after и одного сигнала\n"},
      // Imports.
      {"missing package", P("  import Gone;\n"), "t.tql:2:10: error: Пакет Gone не найден в папках библиотек\n"},
      // Class functions.
      {"class function end name in another case",
       C("  function f return double is\n  begin\n    return 1;\n  end F;\n"),
       "t.tql:6:7: error: После \"end\" должен следовать идентификатор функции (процедуры)\n"},
      {"class function calling nothing", C("  function f return double is\n  begin\n    return g(1);\n  end f;\n"),
       "t.tql:5:12: error: Неопределенный идентификатор: g\n"},
      // Equation sections.
      {"undeclared name in an equation", C("  x: double;\n  equations {\n    x' = zz;\n  };\n"),
       "t.tql:5:10: error: Неопределенный идентификатор: zz\n"},
      {"an equation without its semicolon",
       C("  x: double;\n  y: double;\n  equations {\n    x = y\n    y = 1;\n  };\n"),
       "t.tql:7:10: error: Неверное выражение\n"},
      {"an equation system that is not square", C("  x: double;\n  equations {\n    x = 1;\n    x = 2;\n  };\n"),
       "t.tql:7:3: error: Переопределенная система уравнений для неизвестных [x]\n"},
      {"an initial value of a derivative the system does not need",
       C("  x: double;\n  equations {\n    x' = -x;\n  };\n  initial {\n    x' = 1;\n  };\n"),
       "t.tql:8:5: error: Эта производная не является независимой переменной\n"},
      {"an initial value of no derivative",
       C("  x: double;\n  equations {\n    x'' = -x;\n  };\n  initial {\n    x = 1;\n  };\n"),
       "t.tql:8:7: error: Должна быть производная\n"},
      // Charts.
      {"a transition from a state that does not exist",
       P("hybrid class H is\n  bchart {\n    state S;\n    transition T from Nowhere to S;\n  };\nend H;\n"),
       "t.tql:5:23: error: Неизвестное состояние: Nowhere\n"},
      {"two initial nodes",
       P("hybrid class H is\n  bchart {\n    initial state _InitState;\n    initial state Second;\n  };\nend H;\n"),
       "t.tql:5:5: error: Начальный узел карты поведения должен быть единственным\n"},
      {"a state named twice", P("hybrid class H is\n  bchart {\n    state S;\n    state S;\n  };\nend H;\n"),
       "t.tql:5:11: error: Идентификатор уже используется: S\n"},
      {"a state named as a variable", P("hybrid class H is\n  x: double;\n  bchart {\n    state x;\n  };\nend H;\n"),
       "t.tql:5:11: error: Идентификатор уже используется: x\n"},
      {"two else transitions from one branch point",
       P("hybrid class H is\n  bchart {\n    switch state B;\n    state S;\n    transition T1 from B to S [else];\n"
         "    transition T2 from B to S [else];\n  };\nend H;\n"),
       "t.tql:7:5: error: Переход может иметь только одно условие [else]\n"},
      {"two when conditions",
       P("hybrid class H is\n  x: double;\n  bchart {\n    state S;\n    transition T from S to S when x > 1 when x > 2;\n  };\nend H;\n"),
       "t.tql:6:41: error: Переход может иметь не более одного условия when, одной задержки after и одного сигнала\n"},
      {"a when condition that is no condition",
       P("hybrid class H is\n  x: double;\n  bchart {\n    state S;\n    transition T from S to S when x + 1;\n  };\nend H;\n"),
       "t.tql:6:35: error: Выражение в условии WHEN должно иметь булевский тип\n"},
      {"an after delay that is no number",
       P("hybrid class H is\n  bchart {\n    state S;\n    transition T from S to S after true;\n  };\nend H;\n"),
       "t.tql:5:36: error: Выражение в условии AFTER должно иметь вещественный тип\n"},
      {"a guard that is no condition",
       P("hybrid class H is\n  x: double;\n  bchart {\n    state S;\n    transition T from S to S [x];\n  };\nend H;\n"),
       "t.tql:6:31: error: Выражение в условии GUARD должно иметь булевский тип\n"},
      {"a probability that is no number",
       P("hybrid class H is\n  x: double;\n  bchart {\n    switch probabilistic state P;\n    state S;\n"
         "    transition T from P to S [x > 1];\n  };\nend H;\n"),
       "t.tql:7:31: error: Выражение в условии GUARD должно иметь булевский тип\n"},
      {"a statement error inside actions",
       P("hybrid class H is\n  x: double;\n  bchart {\n    state S;\n    transition T from S to S actions {x := ;};\n  };\nend H;\n"),
       "t.tql:6:44: error: Неверное выражение\n"},
      {"an undeclared name inside actions",
       P("hybrid class H is\n  bchart {\n    state S entry actions {zz := 1;};\n  };\nend H;\n"),
       "t.tql:4:28: error: Неопределенная переменная => \"zz\"\n"},
      {"return in an entry action",
       P("hybrid class H is\n  bchart {\n    state S entry actions {return;};\n  };\nend H;\n"),
       "t.tql:4:28: error: Оператор RETURN здесь использовать нельзя\n"},
      {"an activity of an unknown class", P("hybrid class H is\n  bchart {\n    state S do Nowhere;\n  };\nend H;\n"),
       "t.tql:4:16: error: Неизвестный класс: Nowhere\n"},
      {"an override of no inherited state",
       P("hybrid class H is\n  bchart {\n    override state Gone;\n  };\nend H;\n"),
       "t.tql:4:5: error: Наследуемый элемент Gone не найден\n"},
      {"an override of no inherited transition",
       P("hybrid class H is\n  bchart {\n    override transition Gone;\n  };\nend H;\n"),
       "t.tql:4:5: error: Наследуемый элемент Gone не найден\n"},
      {"an inner transition to another state",
       P("hybrid class H is\n  bchart {\n    state S;\n    state U;\n    inner transition T from S to U;\n  };\nend H;\n"),
       "t.tql:6:34: error: Ожидается \"S\"\n"},
      {"an actual value of no derivative",
       P("continuous class B is\n  x: double;\nend B;\ncontinuous class S is\n  static b: B(x'=1);\nend S;\n"),
       "t.tql:6:15: error: В классе B нет параметра или переменной x'\n"},
      {"a zero byte", C(std::string("  -- a comment with \0 in it\n", 29)),
       "t.tql:3:21: error: Нулевой байт в тексте\n"},
      // Several independent faults in one run.
      {"faults in two classes",
       P("continuous class A is\n  x: real;\nend A;\ncontinuous class B is\n  y: double := q;\nend B;\n"),
       "t.tql:3:10: error: Неверное указание типа\nt.tql:6:16: error: Неопределенный идентификатор: q\n"},
      {"a fault in a superclass stops its subclasses silently",
       P("continuous class A is\n  x: real;\nend A;\ncontinuous class B extends A is\n  y: double := q;\nend B;\n"),
       "t.tql:3:10: error: Неверное указание типа\n"},
  };
  for (const ErrorRow& row : rows) {
    // The rows share one test and one set of expected values, so a failure would not tell which
    // row it came from without this name. The expectations in the loop do not stop the test, and
    // later rows still run after one fails.
    SCOPED_TRACE(row.name);
    // A base of an earlier run must not survive a failed one.
    work.Write("t.tql.tqb", "stale");
    const Outcome run = Compile(row.text, row.strict);
    EXPECT_EQ(run.exitCode, 1);
    // An exact comparison instead of a search: a follow-up message caused by the first fault would
    // fail the row just as a wrong place would.
    EXPECT_EQ(run.diagnostics, row.diagnostics);
    // Since a stale base was planted just before, this shows that the failed run removed it, not
    // merely that it wrote none.
    EXPECT_FALSE(std::filesystem::exists(textFile + ".tqb"));
    EXPECT_FALSE(std::filesystem::exists(textFile + ".tqb.part"));
    std::string err = tq::testing::TempDir::Read(textFile + ".err");
    // The file names the text with its full path, while the table has the bare name. Each pass
    // cuts one folder prefix with its slash, so "/tmp/d/t.tql:3:10" becomes "t.tql:3:10", and the
    // loop ends when no prefix is left. A single cut would not do for the rows that expect two
    // lines.
    for (std::size_t at; (at = err.find(work.path() + "/")) != std::string::npos;)
      err.erase(at, work.path().size() + 1);
    EXPECT_EQ(err, row.diagnostics);
  }
}

// The same text is a row of the table above, where the missing counterpart is an error at 3:3 and
// no base is left. Here the third argument makes the run tolerant, as /T does on the command line:
// the message and its place stay the same, the severity drops to a warning, and the element is
// kept. Strict is on as well, so tolerance has to win over it for this fault.
TEST_F(Errors, AnOverrideWithoutCounterpartBecomesOwnAfterASuperclassChange) {
  const std::string text = C("  override link Gone;\n");
  const Outcome run = Compile(text, true, true);
  // Warnings alone do not change the exit code, even two of them.
  EXPECT_EQ(run.exitCode, 0);
  // The own link has no ends: the class check says so, as a warning.
  EXPECT_EQ(run.diagnostics,
            "t.tql:3:3: warning: Наследуемый элемент Gone не найден\n"
            "t.tql:3:17: warning: Неверная связь\n");
  Open();
  // Positions in these lists start at 1, so this is the first link of the class, the one the text
  // declares.
  Owned<TLink> link = At<TLink>(Class("A")->Structure()->Links(), 1);
  // Zero here means the link no longer carries the mark of an override, although the text still
  // says so.
  EXPECT_EQ(link->Attribute(), 0);
  // An override would refer to the inherited element it replaces; with none found, the reference
  // must be empty rather than left pointing at something.
  EXPECT_EQ(link->Reference()->GetTarget(), NullOid);
}

// One fault per class and 150 classes give more lines than the limit lets through. The unknown
// superclass is a good fault for this, as it does not keep the reader from going on to the next
// class.
TEST_F(Errors, AtMostAHundredLines) {
  std::string body;
  // The number in the name keeps the classes distinct and matches each end to its header;
  // otherwise the text would also fail on repeated classes or wrong end names.
  for (int i = 0; i < 150; ++i)
    body += "continuous class A" + std::to_string(i) + " extends Gone is\nend A" + std::to_string(i) + ";\n";
  const Outcome run = Compile(P(body));
  EXPECT_EQ(run.exitCode, 1);
  // Each line ends with a line feed, so counting those counts the lines. Without the limit there
  // would be 150. The figure covers the whole output, so a closing remark about omitted messages
  // would have to fit within the hundred.
  EXPECT_EQ(std::count(run.diagnostics.begin(), run.diagnostics.end(), '\n'), 100);
}

}  // namespace
}  // namespace tq::tqlc::testing
