// Checks of stored statement lists after what they name has changed: one item per faulty
// statement, coded with its id, with the message the parser would have given without its token.
#include <gtest/gtest.h>

#include <functional>

#include <tq/model/var_def_proc.h>

#include "support/statement_fixture.h"

namespace tq::testing {
namespace {

// Each test parses a text into the stored list, changes an object that the statements refer to,
// and then runs the checker over that same list without parsing again. The expected items
// therefore show what the checker finds through stored references alone.
class StatementCheck : public StatementFixture {
 public:
  // Holds the parts of an error item that the tests compare. The defaulted equality lets whole
  // vectors be matched, so a missing item, an extra one or a wrong order fails a test.
  struct Item {
    TOID code;
    std::string message;
    bool operator==(const Item&) const = default;
  };
  // CheckList's result overwrites ok. Callers start ok at the opposite of the value they expect,
  // so a result that never arrived would show as a failure.
  std::vector<Item> Check(TAlgStmProc& proc, bool& ok) {
    TErrorList items;
    ok = proc.CheckList(list.get(), items);
    std::vector<Item> out;
    for (auto& i : items) out.push_back({static_cast<TOID>(i->Code()), i->Message()});
    return out;
  }
  // Takes a new processor with its options left as Processor() gives them. Tests that need
  // function mode or a ban on RETURN set up their own and use the other overload.
  std::vector<Item> Check(bool& ok) {
    std::unique_ptr<TAlgStmProc> proc = Processor();
    return Check(*proc, ok);
  }
  // Changes the class code in the stored record, while the C++ object that var points to keeps its
  // type. The ASSERT only leaves this helper on failure; the calling test goes on.
  void MakeParameter(TVariable* var) {
    ASSERT_TRUE(kernel::ChangeUserDescr(db->Handle1(), db->Handle2(), var->Oid(), TParameter::kCode));
  }
  // Update writes the new type code to the base; without it the change would stay in the object in
  // memory.
  void Retype(TVariable* var, std::uint16_t code) {
    var->SetTypeCode(code);
    var->Update();
  }
};

TEST_F(StatementCheck, AParsedListPassesAsItIs) {
  ASSERT_TRUE(
      Parse("x := a+1; -- c\r\n p(a,b); if c then y := 2; elsif d then y := 3; else q; end if; "
            "for i in 1..k loop exit when c; end loop; case k of when 1!2 => x := 1; when others => "
            "InputVar(x); end case; send s(v,v); stop;"))
      << message;
  bool ok = false;
  EXPECT_EQ(Check(ok), std::vector<Item>{});
  EXPECT_TRUE(ok);
}

// The ids are taken before the change. Only a and b become parameters, so the first and third
// statements are reported in list order and x := 2 between them gives nothing.
TEST_F(StatementCheck, TargetsThatBecameParametersGiveOneItemEach) {
  ASSERT_TRUE(Parse("a := 1; x := 2; b := 3;"));
  const std::vector<TOID> ids = Ids(list.get());
  MakeParameter(a);
  MakeParameter(b);
  bool ok = true;
  const std::string text = "Этой переменной нельзя присвоить значение";
  EXPECT_EQ(Check(ok), (std::vector<Item>{{ids[0], text}, {ids[2], text}}));
  EXPECT_FALSE(ok);
}

// One statement whose surroundings change after the parse, with the one item it gives.
struct CheckRow {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters that gtest accepts there.
  const char* name;
  const char* text;
  std::function<void(StatementCheck&)> change;
  // A nullptr in the table makes an empty function, which the test skips; such rows check with the
  // processor's options unchanged.
  std::function<void(TAlgStmProc&)> options;
  const char* message;
};

class StatementCheckTable : public StatementCheck, public ::testing::WithParamInterface<CheckRow> {};

// Every row's text must parse first. The options go only to the processor that checks, which is
// how a plain "return;" can be accepted by the parse and then refused by the check.
TEST_P(StatementCheckTable, OneItemCodedWithTheStatement) {
  const CheckRow& row = GetParam();
  ASSERT_TRUE(Parse(row.text)) << message;
  const TOID statement = list->GetOIDAt(1);
  row.change(*this);
  std::unique_ptr<TAlgStmProc> proc = Processor();
  if (row.options) row.options(*proc);
  bool ok = true;
  EXPECT_EQ(Check(*proc, ok), (std::vector<Item>{{statement, row.message}}));
  EXPECT_FALSE(ok);
}

// Adds one more formal to a stored function or procedure. The formal is inserted before the list
// takes it, and the function is updated last so that its record includes the longer list. The call
// p(a,b) is then one argument short.
auto AddFormal(TFunction* fn) {
  Owned<TFParam> extra = MakeOwned<TFParam>(fn->Database());
  extra->SetNameText("third");
  extra->SetTypeCode(1);
  extra->Insert();
  fn->Params()->Append(extra.get());
  fn->Update();
}

// Each row breaks one thing: the number of formals, a type, the existence of a named object, or an
// option of the processor. The text for an undefined target ends in a space because no name
// follows it here, while the parser goes on with the arrow and the quoted name.
const CheckRow kRows[] = {
    {"ProcedureGainedAFormal", "p(a,b);", [](StatementCheck& t) { AddFormal(t.p); }, nullptr,
     "Не хватает фактических параметров"},
    {"ProcedureDeleted", "p(a,b);", [](StatementCheck& t) { t.p->Delete(); }, nullptr, "Неверный вызов процедуры"},
    {"ProcedureBecameAFunction", "q;",
     [](StatementCheck& t) {
       // With a result type q counts as a function, so the stored bare call no longer fits it.
       t.q->SetResultType(1);
       t.q->Update();
     },
     nullptr, "Неверный вызов процедуры"},
    {"UndefinedTarget", "y := 1;", [](StatementCheck& t) { t.y->Delete(); }, nullptr, "Неопределенная переменная "},
    {"TargetRetyped", "x := 1;", [](StatementCheck& t) { t.Retype(t.x, 5); }, nullptr, "Несоответствие типов"},
    {"OuterVariableInFunctionMode", "x := 1;", [](StatementCheck&) {}, [](TAlgStmProc& p) { p.SetFunctionMode(true); },
     "В теле функции нельзя присваивать значение внешней переменной"},
    {"ReturnNotAllowed", "return;", [](StatementCheck&) {}, [](TAlgStmProc& p) { p.SetReturnAllowed(false); },
     "Оператор RETURN здесь использовать нельзя"},
    {"ReturnWithoutValueInFunctionMode", "return;", [](StatementCheck&) {},
     [](TAlgStmProc& p) { p.SetFunctionMode(true); }, "Должно быть возвращаемое значение"},
    {"LoopBoundRetyped", "for i in 1..k loop x := i; end loop;", [](StatementCheck& t) { t.Retype(t.k, 1); }, nullptr,
     "Должно быть целое выражение"},
    {"WhileConditionRetyped", "while c loop exit; end loop;", [](StatementCheck& t) { t.Retype(t.c, 1); }, nullptr,
     "Должно быть булевское выражение"},
    {"ExitConditionRetyped", "exit when c;", [](StatementCheck& t) { t.Retype(t.c, 2); }, nullptr,
     "Должно быть булевское выражение"},
    {"SelectorRetyped", "case k of when 1 => x := 1; end case;", [](StatementCheck& t) { t.Retype(t.k, 1); }, nullptr,
     "Должна быть целая, перечислимая или булевская переменная"},
    {"SelectorDeleted", "case k of when 1 => x := 1; end case;", [](StatementCheck& t) { t.k->Delete(); }, nullptr,
     "Неверный оператор CASE"},
    {"SignalLostItsParameters", "send s(v,v);",
     [](StatementCheck& t) {
       // The signal's formals are reached through its type definition. With that reference null
       // there are none, and both stored arguments are too many.
       t.s->SetTypeDefOid(NullOid);
       t.s->Update();
     },
     nullptr, "Слишком много фактических параметров"},
    {"SignalDeleted", "send s(v,v);", [](StatementCheck& t) { t.s->Delete(); }, nullptr, "Неверный оператор SEND"},
};

INSTANTIATE_TEST_SUITE_P(Changes, StatementCheckTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Two faults at different depths: the assignment in the first branch is reported under its own id,
// and the ELSIF condition under the id of the whole IF. The nested item comes first.
TEST_F(StatementCheck, IfReportsItsNestedStatementsAndItsOwnCondition) {
  ASSERT_TRUE(Parse("if c then a := 1; elsif d then x := 2; end if;"));
  const TOID ifId = list->GetOIDAt(1);
  Owned<TIfStm> s = At<TIfStm>(list.get(), 1);
  Owned<TIfAlt> first = At<TIfAlt>(s->Alts(), 1);
  const TOID inner = first->Stms()->GetOIDAt(1);
  MakeParameter(a);
  Retype(d, 1);
  bool ok = true;
  EXPECT_EQ(Check(ok), (std::vector<Item>{{inner, "Этой переменной нельзя присвоить значение"},
                                          {ifId, "Должно быть булевское выражение"}}));
  EXPECT_FALSE(ok);
}

TEST_F(StatementCheck, ElementsThatAreNoStatementsNeitherCrashNorStopTheWalk) {
  ASSERT_TRUE(Parse("-- own\r\nx := 1; y := 2;"));
  // An old comment line stored as a plain string passes, and so does any other element that is not
  // a statement: the walk goes on to the statements after it.
  Owned<d_String> old = MakeOwned<d_String>(db.get());
  old->SetValue("old comment");
  old->Insert();
  // Positions count from 1, and an insertion moves the later elements up. After both insertions
  // the list is comment, old string, variable x, x := 1, y := 2; the literal then goes to the end
  // as the sixth.
  list->InsertAtPos(old.get(), 2);
  list->InsertAtPos(x, 3);
  Owned<TLiteral> stray = MakeOwned<TLiteral>(db.get());
  stray->SetLiteral(integerET, "1");
  stray->Insert();
  list->Append(stray.get());
  // Makes the statement behind the foreign elements faulty, so that its item proves the walk got
  // past them.
  Retype(y, 5);
  const TOID yStatement = list->GetOIDAt(5);
  bool ok = true;
  EXPECT_EQ(Check(ok), (std::vector<Item>{{yStatement, "Несоответствие типов"}}));
  EXPECT_FALSE(ok);
  // The rendering writes the old string as a comment line and skips the rest.
  Retype(y, 1);
  // Six elements give four lines, since the variable and the literal leave none. A stored comment
  // is written straight after the dashes, an old string with a space between.
  EXPECT_EQ(Render(), (std::vector<std::string>{"--own", "-- old comment", "x:=1;", "y:=2;"}));
}

// Rendering writes the arguments held by the call and doesn't match them with the formals, so
// p(a,b) looks the same after p gains a third. Once p is deleted, a question mark takes the place
// of its name and the arguments stay.
TEST_F(StatementCheck, ACallRendersItsStoredArgumentsAndTheCheckReportsTheMisfit) {
  ASSERT_TRUE(Parse("p(a,b);"));
  AddFormal(p);
  EXPECT_EQ(Render(), std::vector<std::string>{"p(a,b);"});
  bool ok = true;
  EXPECT_EQ(Check(ok), (std::vector<Item>{{list->GetOIDAt(1), "Не хватает фактических параметров"}}));
  p->Delete();
  EXPECT_EQ(Render(), std::vector<std::string>{"?(a,b);"});
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

TEST_F(StatementCheck, AListThatHoldsItsOwnStatementStopsAtTheNestingLimit) {
  // A damaged base: the IF's branch holds the IF again.
  ASSERT_TRUE(Parse("if c then x := 1; end if;"));
  Owned<TIfStm> s = At<TIfStm>(list.get(), 1);
  Owned<TIfAlt> alt = At<TIfAlt>(s->Alts(), 1);
  // Appends the IF behind x := 1 in its own branch, as element 2, so a walk without a depth limit
  // would not end.
  alt->Stms()->Append(s.get());
  bool ok = true;
  const std::vector<Item> items = Check(ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].message, kAlgTooDeep);
  const std::vector<std::string> lines = Render();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "if c then");
  // Each level can give three lines: the IF header, the assignment and the END IF. Three times the
  // limit, with ten to spare, bounds the whole rendering.
  EXPECT_LT(lines.size(), 3u * TAlgStmProc::MaxStatementNesting + 10);
  // Take the loop out again so that the list can be deleted.
  alt->Stms()->RemoveAt(2);
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// A signal declared in text stores its parameters as parameter variables, not as bare types: SEND
// takes its formals from them when it is parsed and when it is checked again.
TEST_F(StatementCheck, SendToADeclaredSignalTakesItsStoredParameters) {
  // The declaration is parsed into the same scope that the SEND texts are parsed in, which is how
  // they find sig by name.
  const std::vector<TVariable*> declared = TVarDefProc::ParseDeclarations(
      *scope, TOutput::StaticClass(), TStrings{"sig : signal(p1: double; p2: integer);"});
  ASSERT_EQ(declared.size(), 1u);
  // The formals are a double and an integer, so exactly two arguments of fitting types parse. One,
  // three or no arguments fail, and so does a boolean in the first place.
  struct Row {
    const char* text;
    bool parses;
  } rows[] = {
      {"send sig(1.5, 2);", true},     {"^sig(x, 2);", true}, {"send sig(1.5);", false},
      {"send sig(1.5, 2, 3);", false}, {"send sig;", false},  {"send sig(true, 2);", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Parse(r.text), r.parses) << r.text << ": " << message;
    // A refused text leaves no new statements to check.
    if (!r.parses) continue;
    bool ok = false;
    EXPECT_EQ(Check(ok), std::vector<Item>{}) << r.text;
    EXPECT_TRUE(ok) << r.text;
  }
}

}  // namespace
}  // namespace tq::testing
