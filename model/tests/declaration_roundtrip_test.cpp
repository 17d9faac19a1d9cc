// Every declaration that parses is written back as declaration lines that parse to an equal
// declaration: the same classes, names, types (codes, sizes, literals, signal parameters) and values.
#include <gtest/gtest.h>

#include <tq/base/memos.h>
#include <tq/lang/typedef.h>
#include <tq/model/schema_database.h>

#include "ide_var_fixture.h"

namespace tq::testing {
namespace {

class DeclarationRoundTrip : public IdeVarTest {
 protected:
  void SetUp() override {
    IdeVarTest::SetUp();
    AddVar<TState>("y", 1);
    AddVar<TState>("i", 2);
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
      if (r.rows >= 0) s += " rows " + std::to_string(r.rows);
      if (r.cols >= 0) s += " cols " + std::to_string(r.cols);
    }
    if (auto* p = dynamic_cast<TFParam*>(v)) s += " mode " + std::to_string(p->Mode());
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
      d_Object::Release(first[k]);
      Forget(second[k]);
    }
  }
}

TEST_F(DeclarationRoundTrip, FormalParameters) {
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
