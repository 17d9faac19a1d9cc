#pragma once
// The parser's fixture: the language tests' shared scope with a qualified name rec.<variable> and
// an enumeration member Green, pushed as the current context; Parse reads one text and reports the
// root, the message, the result type and the token left current.
#include <tq/lang/exp_processor.h>

#include "tree_helper.h"

namespace tq::testing {

class ParserScope : public TestScope {
 public:
  explicit ParserScope(d_Database* db) : TestScope(db) {
    green = MakeOwned<TLiteral>(db);
    green->SetOrdinal(3);
    green->SetLiteral(enumET, "Green");
  }
  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    if (name == "Green") return green.get();
    return TestScope::FindName(name);
  }
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override {
    if (parts.size() == 2 && parts[0] == "rec") return Object(parts[1]);
    return nullptr;
  }
  Owned<TLiteral> green;
};

inline std::string Unknown(const std::string& name) {
  return "Неопределенный идентификатор: " + name + std::string(1, '\0') + name + "|";
}

struct Parsed {
  Owned<TExpression> root;
  std::string message;
  TExpType type = nullET;
  int position = 0;  // of the current token
  int tokenKind = 0;
  int keyIndex = -1;
};

class ParserTest : public LangTest {
 protected:
  void SetUp() override {
    LangTest::SetUp();
    auto p = std::make_unique<ParserScope>(&db);
    ps = p.get();
    p->Add("x", doubleET, Val(2.0));
    p->Add("n", integerET, Val(std::int32_t{3}));
    p->Add("v", vectorET, MatVal({{1}, {2}, {3}}), 3, 1);
    p->Add("m", matrixET, MatVal({{1, 2}, {3, 4}}), 2, 2);
    p->Add("s", stringET, Val(std::string("ab")));
    p->Add("c", booleanET, Val(true));
    scope = std::move(p);
    in_ = std::make_unique<VarProcessorScope>(scope.get());
  }
  void TearDown() override {
    in_.reset();
    LangTest::TearDown();
  }

  Parsed Parse(const std::string& text, std::uint32_t flags = 0) {
    TStringScaner sc(soCyrillic | soComments | soKeywordAsIs);
    sc.SetText(text);
    TExpProcessor parser(&db);
    Parsed r;
    r.root = parser.ParseOwned(sc, flags);
    r.message = parser.Message();
    r.type = parser.ResultType();
    r.position = sc.Lexem().kind != lkNone ? sc.Lexem().position : sc.TokenPosition();
    const TLexem& t = sc.GetLexem();
    if (r.root) r.position = t.position;
    r.tokenKind = t.kind;
    r.keyIndex = t.keyIndex;
    return r;
  }

  ParserScope* ps = nullptr;
  std::unique_ptr<VarProcessorScope> in_;
};

}  // namespace tq::testing
