// Every declaration that parses is written back as declaration lines that parse to an equal
// declaration: the same classes, names, types (codes, sizes, literals, signal parameters) and values.
#include <gtest/gtest.h>

#include <random>

#include <tq/base/memos.h>
#include <tq/lang/typedef.h>
#include <tq/model/schema_database.h>

#include "ide_var_fixture.h"

namespace tq::testing {
namespace {

// Each test parses text into stored variables, keeps the written line and the Shape of each, then
// parses the written line and compares both strings again. DeclareAll adds what it parses to the
// fixture's scope, so the first reading has to leave it by RemoveLocal before the same names can
// be declared again, and the test must then release those objects itself. ParseParams returns
// formal parameters held by Owned pointers, outside the scope. SetUp supplies y, i and n, which
// the texts use in sizes and values.
class DeclarationRoundTrip : public IdeVarTest {
 protected:
  void SetUp() override {
    IdeVarTest::SetUp();
    // Type code 1 is double and 2 is integer, so y serves in real expressions, and i and n in
    // integer ones.
    AddVar<TState>("y", 1);
    AddVar<TState>("i", 2);
    // The constant is built by hand because AddVar has no step for a value, which has to be set
    // before Insert to reach the record. With n = 3, matrix[n, n + 1] is 3 by 4.
    Owned<TConstant> n = MakeOwned<TConstant>(db.get());
    n->SetNameText("n");
    n->SetTypeCode(2);
    n->SetInitOid(Tree("3"));
    n->Insert();
    scope->AddLocal(n.release());
  }

  // What makes two declarations equal, read from the stored records (references as ids, so both
  // must name the same objects).
  std::string Shape(TVariable* v) {
    Owned<TVariable> stored = FetchSchemaAs<TVariable>(db.get(), v->Oid());
    std::string s = std::string(db->ClassOfOid(v->Oid())->name) + " " + stored->NameText() + " code " +
                    std::to_string(stored->TypeCode()) + " type " + TideVar::TypeTextOf(*stored);
    if (OidIsAssigned(stored->TypeDefOid())) {
      Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db.get());
      memo->SetOid(stored->TypeDefOid());
      memo->Load();
      const TTypeDefRecord r = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
      s += " def " + std::to_string(r.type) + " members " + std::to_string(r.members.size());
      // A negative count adds nothing, so a definition with a count differs from one without. A
      // record with 2 rows and 4 columns adds "rows 2 cols 4".
      if (r.rows >= 0) s += " rows " + std::to_string(r.rows);
      if (r.cols >= 0) s += " cols " + std::to_string(r.cols);
    }
    if (auto* p = dynamic_cast<TFParam*>(v)) s += " mode " + std::to_string(p->Mode());
    // The value is compared as text, because the two readings may store their trees under
    // different ids. A dash marks a variable without a value.
    s += " value " + (OidIsAssigned(stored->InitOid()) ? TreeText(stored->InitOid()) : std::string("-"));
    return s;
  }

  // The text a variable is written back as; a formal parameter with its mode in front.
  std::string Written(TVariable* v) {
    static const char* const modes[] = {"in ", "out ", "in out "};
    std::string text = TextOfVar(v);
    if (auto* p = dynamic_cast<TFParam*>(v)) text = modes[p->Mode() % 3] + text;
    return text;
  }

  // Each parameter is inserted because Shape fetches its record by id. The scanner is declared
  // before the parser, which is given a pointer to it, so it is destroyed last.
  std::vector<Owned<TFParam>> ParseParams(const std::string& text) {
    TStringScaner scanner(0xe000);
    scanner.SetText(text);
    TVarDefProc parser(db.get(), &scanner);
    std::vector<Owned<TFParam>> params = parser.ParseFormalParams();
    for (auto& p : params) p->Insert();
    return params;
  }
};

TEST_F(DeclarationRoundTrip, VariablesAndConstants) {
  struct Row {
    const char* text;
    const ClassInfo* cls;
  };
  const ClassInfo* state = &TState::StaticClass();
  // A row with two names gives two written lines, which are read again together. The size i + 1
  // depends on a state and is not static, so that row declares a local variable; sizes using the
  // constant n can stand in a state.
  const Row rows[] = {
      {"a, b : double;", state},
      {"v : vector[3];", state},
      {"v : vector;", state},
      {"m : MATRIX[2, 4];", state},
      {"m : matrix;", state},
      {"w : vector[n];", state},
      {"w : matrix[n, n + 1];", state},
      {"w : vector[i + 1];", &TLVar::StaticClass()},
      {"k : integer := 2;", state},
      {"h : short := -3;", state},
      {"u : byte;", state},
      {"q : char;", state},
      {"t : string := \"a b\";", state},
      {"b : boolean := FALSE;", state},
      {"x : double := 1.5 * (2 + y) - i;", state},
      {"c : double := 1.5;", &TConstant::StaticClass()},
      {"c : integer := n * 2;", &TParameter::StaticClass()},
      {"e : (red, green);", state},
      {"e, f : (lo, mid, hi);", &TOutput::StaticClass()},
      {"s : signal;", state},
      {"s, t : signal;", &TInput::StaticClass()},
      {"s : signal(p1: double; p2: integer);", &TOutput::StaticClass()},
      {"s : signal(p: vector[2]);", state},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<TVariable*> first = DeclareAll({r.text}, *r.cls);
    ASSERT_FALSE(first.empty());
    TStrings lines;
    std::vector<std::string> shapes;
    for (TVariable* v : first) {
      lines.push_back(Written(v));
      shapes.push_back(Shape(v));
      scope->RemoveLocal(v);  // the names are free for the second reading
    }
    std::vector<TVariable*> second;
    // After a parse error second stays empty, so the size check below ends the test before the
    // loop indexes it.
    try {
      second = DeclareAll(lines, *r.cls);
    } catch (const TideException& e) {
      ADD_FAILURE() << lines.front() << ": " << e.Message();
    }
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t k = 0; k < first.size(); ++k) {
      EXPECT_EQ(Shape(second[k]), shapes[k]) << lines[k];
      EXPECT_EQ(Written(second[k]), lines[k]);
      EXPECT_NE(second[k]->Oid(), first[k]->Oid());
      // first[k] has already left the scope and only needs releasing; second[k] is still an entry,
      // and Forget also frees its name for the next row.
      d_Object::Release(first[k]);
      Forget(second[k]);
    }
  }
}

// Random declarations from the grammar the parser reads, seeded: each is written back and read
// again to an equal declaration.
class DeclarationGenerator {
 public:
  explicit DeclarationGenerator(std::uint32_t seed) : rng_(seed) {}

  // Different serials give different names: 7 gives r7, with literals r7_l0 and on, or signal
  // parameters r7_p0 and on. Pick(10) returns 0 to 9, and 9 falls to the default, char.
  std::string Next(int serial) {
    const std::string name = "r" + std::to_string(serial);
    switch (Pick(10)) {
      case 0: return name + " : double" + Value(" := " + Real(3)) + ";";
      case 1: return name + " : integer" + Value(" := " + Int(3)) + ";";
      case 2: return name + " : short" + Value(" := " + std::to_string(Pick(200))) + ";";
      case 3: return name + " : boolean" + Value(Pick(2) ? " := true" : " := y > " + Real(1)) + ";";
      case 4: return name + " : string" + Value(" := \"s" + std::to_string(Pick(99)) + "\"") + ";";
      case 5: return name + " : vector" + (Pick(3) ? "[" + Size() + "]" : std::string()) + ";";
      case 6: return name + " : matrix" + (Pick(3) ? "[" + Size() + ", " + Size() + "]" : std::string()) + ";";
      case 7: {
        std::string t = name + " : (";
        const int count = 1 + Pick(4);
        for (int k = 0; k < count; ++k) t += (k ? ", " : "") + name + "_l" + std::to_string(k);
        return t + ");";
      }
      case 8: {
        if (Pick(3) == 0) return name + " : signal;";
        std::string t = name + " : signal(";
        const int count = 1 + Pick(3);
        const char* types[] = {"double", "integer", "boolean", "vector[2]", "matrix[2, 3]", "string"};
        for (int k = 0; k < count; ++k) t += (k ? "; " : "") + name + "_p" + std::to_string(k) + ": " + types[Pick(6)];
        return t + ");";
      }
      default: return name + " : char;";
    }
  }

 private:
  // The standard fixes what mt19937 produces but not how this distribution maps it, so one seed
  // can give other declarations with another standard library.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Keeps the value in two cases of three. The argument is built before the call, so its random
  // draws are used up even when the value is dropped.
  std::string Value(const std::string& v) { return Pick(3) ? v : std::string(); }
  std::string Size() {
    return Pick(2) ? std::to_string(1 + Pick(9)) : (Pick(2) ? "n" : "n + " + std::to_string(Pick(5)));
  }
  // Depth bounds the recursion: at 0 a leaf is certain, above it one comes up one time in three.
  // Int(3) has at most 8 leaves.
  std::string Int(int depth) {
    if (depth == 0 || Pick(3) == 0) {
      switch (Pick(3)) {
        case 0: return std::to_string(Pick(1000));
        case 1: return "i";
        default: return "n";
      }
    }
    const char* ops[] = {" + ", " - ", " * "};
    std::string e = Int(depth - 1) + ops[Pick(3)] + Int(depth - 1);
    // Brackets are added one time in three; without them precedence regroups the text, so i + n
    // joined to 2 by * reads as i + (n * 2).
    return Pick(3) == 0 ? "(" + e + ")" : e;
  }
  std::string Real(int depth) {
    if (depth == 0 || Pick(3) == 0) {
      switch (Pick(4)) {
        case 0: return std::to_string(Pick(100)) + "." + std::to_string(1 + Pick(9));
        case 1: return "y";
        case 2: return Int(1);
        default: return "(-" + std::to_string(1 + Pick(9)) + ".5)";  // no sign right after an operator
      }
    }
    const char* ops[] = {" + ", " - ", " * ", " / "};
    std::string e = Real(depth - 1) + ops[Pick(4)] + Real(depth - 1);
    return Pick(3) == 0 ? "(" + e + ")" : e;
  }

  std::mt19937 rng_;
};

TEST_F(DeclarationRoundTrip, RandomDeclarations) {
  DeclarationGenerator gen(20261219);
  for (int serial = 0; serial < 300; ++serial) {
    const std::string text = gen.Next(serial);
    SCOPED_TRACE(text);
    std::vector<TVariable*> first;
    try {
      first = DeclareAll({text});
    } catch (const TideException& e) {
      ADD_FAILURE() << "does not parse: " << e.Message();
      continue;
    }
    ASSERT_EQ(first.size(), 1u);
    const std::string line = Written(first[0]);
    const std::string shape = Shape(first[0]);
    scope->RemoveLocal(first[0]);
    std::vector<TVariable*> second;
    try {
      second = DeclareAll({line});
    } catch (const TideException& e) {
      ADD_FAILURE() << line << ": " << e.Message();
    }
    if (second.size() == 1) {
      EXPECT_EQ(Shape(second[0]), shape) << line;
      EXPECT_EQ(Written(second[0]), line);
      Forget(second[0]);
    }
    d_Object::Release(first[0]);
  }
}

TEST_F(DeclarationRoundTrip, FormalParameters) {
  // A list may end with a closing parenthesis, a semicolon or the end of the text. A row with two
  // names gives two parameters, and each is written and read again by itself.
  const char* rows[] = {"in out a, b : double)", "x : integer;", "IN x : boolean", "out v, w : vector[2])",
                        "out e : (lo, hi))"};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    std::vector<Owned<TFParam>> first = ParseParams(text);
    ASSERT_FALSE(first.empty());
    for (const Owned<TFParam>& p : first) {
      const std::string line = Written(p.get());
      std::vector<Owned<TFParam>> second = ParseParams(line);
      ASSERT_EQ(second.size(), 1u) << line;
      EXPECT_EQ(Shape(second[0].get()), Shape(p.get())) << line;
      EXPECT_EQ(Written(second[0].get()), line);
    }
  }
}

}  // namespace
}  // namespace tq::testing
