// Parsing statement texts into stored lists: what is stored, every rule's message at its position,
// and that a failed parse leaves the base as it was.
#include <gtest/gtest.h>

#include "support/statement_fixture.h"

namespace tq::testing {
namespace {

using namespace std::literals;
using StatementParse = StatementFixture;

// A comment is an element of the list in its own right, stored after the statement it follows. One
// that starts on a new line is kept with a leading carriage return, so "\r\n-- note" gives
// "\rnote", while one on the same line gives just "note".
TEST_F(StatementParse, AssignmentAndCommentOnTheSameLineOrTheNext) {
  ASSERT_TRUE(Parse("x := 1; -- note")) << message;
  ASSERT_EQ(list->Count(), 2);
  Owned<TAssignStm> as = At<TAssignStm>(list.get(), 1);
  ASSERT_TRUE(as);
  EXPECT_EQ(as->Target()->GetTarget(), x->Oid());
  EXPECT_EQ(Tree(as->ExprOid()), "1");
  Owned<TComment> same = At<TComment>(list.get(), 2);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Text()->Value(), "note");
  // Zero stands for no error; a failed parse gives a position of at least 1.
  EXPECT_EQ(position, 0);

  ASSERT_TRUE(Parse("x := 1;\r\n-- note")) << message;
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(At<TComment>(list.get(), 2)->Text()->Value(), "\rnote");
}

TEST_F(StatementParse, PrimedTargetIsADerivativeOfTheVariable) {
  // The primes are to be read as derivative marks, so this setting must be in force before the
  // text is parsed.
  DerivAsPrimeScope prime(true);
  ASSERT_TRUE(Parse("x'' := 1;")) << message;
  Owned<TAssignStm> as = At<TAssignStm>(list.get(), 1);
  ASSERT_TRUE(as);
  // For a plain x the target is the variable's own id. With primes it is the id of a stored
  // derivative expression, which has to be loaded to get at its order, here 2, and at x.
  Owned<TExpression> target = TExpression::LoadOwned(db.get(), as->Target()->GetTarget());
  auto* deriv = dynamic_cast<TDerivative*>(target.get());
  ASSERT_NE(deriv, nullptr);
  EXPECT_EQ(deriv->Order(), 2);
  ASSERT_NE(deriv->VarRef(), nullptr);
  EXPECT_EQ(deriv->VarRef()->TargetOid(), x->Oid());
}

// The name mixes Cyrillic letters, an underscore and a digit. If the scanner split it, the lookup
// of the declared variable would fail and the parse with it.
TEST_F(StatementParse, CyrillicIdentifierStaysWhole) {
  scope->Var<TState>("Класс_1", 1);
  ASSERT_TRUE(Parse("Класс_1 := 1;")) << message;
  EXPECT_EQ(list->Count(), 1);
}

TEST_F(StatementParse, CallsOfUserAndPredefinedProcedures) {
  ASSERT_TRUE(Parse("p; p(a,b); po(x); stop; InputVar(x);")) << message;
  ASSERT_EQ(list->Count(), 5);
  Owned<TProcCall> bare = At<TProcCall>(list.get(), 1);
  EXPECT_EQ(bare->Proc()->GetTarget(), p->Oid());
  // A call written without brackets is accepted and stored with no arguments, although p has
  // formals, as the p(a) row in the error table shows.
  EXPECT_EQ(bare->Args()->Count(), 0);
  EXPECT_EQ(At<TProcCall>(list.get(), 2)->Args()->Count(), 2);
  Owned<TProcCall> predef = At<TProcCall>(list.get(), 5);
  // A predefined procedure has no object in the base, so the call keeps its numeric code and a
  // null reference.
  EXPECT_EQ(predef->ProcCode(), 401);
  EXPECT_EQ(predef->Proc()->GetTarget(), NullOid);
}

// IF and ELSIF are both alternatives, hence the count of 2; the ELSE statements have a list of
// their own.
TEST_F(StatementParse, IfWithElsifAndElse) {
  ASSERT_TRUE(Parse("if c then x := 1; elsif d then x := 2; else x := 3; end if;")) << message;
  Owned<TIfStm> s = At<TIfStm>(list.get(), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Alts()->Count(), 2);
  EXPECT_EQ(s->ElseStms()->Count(), 1);
}

TEST_F(StatementParse, CaseWithChoicesAndOthers) {
  ASSERT_TRUE(Parse("case k of when 1!2 => x := 1; when others => x := 2; end case;")) << message;
  Owned<TCaseStm> s = At<TCaseStm>(list.get(), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Selector()->GetTarget(), k->Oid());
  // Only the WHEN with choices counts as an alternative. WHEN OTHERS goes to a separate list, and
  // 1!2 makes two choices within one alternative.
  ASSERT_EQ(s->Alts()->Count(), 1);
  Owned<TWhenAlt> alt = At<TWhenAlt>(s->Alts(), 1);
  EXPECT_EQ(alt->Choices()->Count(), 2);
  EXPECT_EQ(alt->Stms()->Count(), 1);
  EXPECT_EQ(s->Others()->Count(), 1);
}

TEST_F(StatementParse, ForLoopVariableIsStoredAndLeavesTheScope) {
  ASSERT_TRUE(Parse("for i in 1..10 loop x := i; end loop; while c loop exit when d; end loop; loop exit; end loop;"))
      << message;
  ASSERT_EQ(list->Count(), 3);
  Owned<TLoopStm> loop = At<TLoopStm>(list.get(), 1);
  Owned<d_Object> var = Own(db->LoadObject(loop->LoopVarOid()));
  auto* lp = dynamic_cast<TLoopParam*>(var.get());
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->NameText(), "i");
  EXPECT_EQ(lp->TypeCode(), 2);
  // The loop variable is known only while its loop is being parsed. It stays in the base, referred
  // to by the loop, after its name has left the scope.
  EXPECT_EQ(scope->FindName("i"), nullptr);
  Owned<TLoopStm> plain = At<TLoopStm>(list.get(), 3);
  // A bare LOOP is told apart by having neither a loop variable nor a WHILE condition.
  EXPECT_EQ(plain->LoopVarOid(), NullOid);
  EXPECT_EQ(plain->WhileOid(), NullOid);
  EXPECT_EQ(plain->Body()->Count(), 1);
}

// Both spellings, the word and the caret, give a stored statement; the first one's signal and
// arguments are looked at in detail.
TEST_F(StatementParse, SendWithTheSignalsParameters) {
  ASSERT_TRUE(Parse("send s(v,v); ^s(v,v);")) << message;
  ASSERT_EQ(list->Count(), 2);
  Owned<TSendStm> send = At<TSendStm>(list.get(), 1);
  EXPECT_EQ(send->Signal()->GetTarget(), s->Oid());
  EXPECT_EQ(send->Args()->Count(), 2);
}

// Options of a row.
enum Mode { Plain, Function, NoReturn };

struct ErrorRow {
  const char* text;
  Mode mode;
  // A string_view keeps its length, which matters for the row whose message contains a null
  // character: a plain C string would end there and the comparison would miss the rest.
  std::string_view message;  // empty: the expression parser's own text
  std::int32_t position;     // 0: not pinned
};

class StatementParseErrors : public StatementFixture, public ::testing::WithParamInterface<ErrorRow> {};

// A failed parse must undo everything it did. The test fills the list first, then compares ids,
// record count, record bytes, open levels and the state of the scope before and after the refused
// text.
TEST_P(StatementParseErrors, OneMessageAtItsTokenAndTheBaseUnchanged) {
  const ErrorRow& row = GetParam();
  ASSERT_TRUE(Parse("x := 1; y := 2; -- kept"));
  const std::vector<TOID> before = Ids(list.get());
  const std::size_t records = RecordCount();
  const auto snapshot = Snapshot();
  const std::size_t locals = scope->Locals().size();
  // The processor is made here because the row's mode has to be set before the parse.
  std::unique_ptr<TAlgStmProc> proc = Processor();
  proc->SetFunctionMode(row.mode == Function);
  proc->SetReturnAllowed(row.mode != NoReturn);
  EXPECT_FALSE(Parse(row.text, proc.get()));
  if (!row.message.empty()) {
    EXPECT_EQ(message, row.message);
  }
  if (row.position > 0) {
    EXPECT_EQ(position, row.position);
  }
  // Holds for rows that leave the position open too: every failure must point somewhere, counting
  // from 1.
  EXPECT_GE(position, 1);
  EXPECT_EQ(Ids(list.get()), before);
  EXPECT_EQ(RecordCount(), records);
  EXPECT_EQ(Snapshot(), snapshot);
  // No level opened during the parse may be left behind, or later changes would land inside it.
  EXPECT_EQ(db->Levels().Depth(), 0u);
  // The scope is as before: no loop variable left behind, constants-only mode off again.
  EXPECT_EQ(scope->Locals().size(), locals);
  EXPECT_FALSE(scope->Static());
  // The expression code finds its variables through a current processor; the failed parse must put
  // the default one back.
  EXPECT_EQ(TExpression::CurrentVarProcessor(), TExpression::DefaultVarProcessor());
  // The list reads back as it was, also from the base.
  Owned<d_List> again = MakeOwned<d_List>(db.get());
  // A second list object with the same id is loaded from the base, so the comparison covers the
  // stored record and not just the list in memory.
  again->SetOid(list->Oid());
  again->Load();
  EXPECT_EQ(Ids(again.get()), before);
}

// Positions count characters from 1 and name the token where the parser gave up, which may come
// after the faulty part. In "for i in 1..n loop" the bound n stands at 13 but the error is at 15,
// on LOOP, once the whole expression has been read. In "if c then x := 1; end loop;" it is at 23,
// on the word after END.
const ErrorRow kErrors[] = {
    {"z := 1;", Plain, "Неопределенная переменная => \"z\"", 1},
    {"for i in 1..n loop x := 1; end loop;", Plain, "Должно быть целое выражение", 15},
    {"", Function, "Функция должна возвращать значение", 0},
    {"-- only a comment", Function, "Функция должна возвращать значение", 0},
    {"return;", Function, "Должно быть возвращаемое значение", 7},
    {"return 1;", Plain, "Здесь нельзя использовать возвращаемое значение", 8},
    {"return;", NoReturn, "Оператор RETURN здесь использовать нельзя", 1},
    {"q();", Plain, "Неверный вызов процедуры", 2},
    {"f;", Plain, "Функцию нельзя вызывать как процедуру", 1},
    {"prm := 1;", Plain, "Этой переменной нельзя присвоить значение", 0},
    {"cst := 1;", Plain, "Этой переменной нельзя присвоить значение", 0},
    {"u := 1;", Plain, "Этой переменной нельзя присвоить значение", 0},
    {"fin := 1;", Plain, "Этой переменной нельзя присвоить значение", 0},
    {"x := 1; return 1;", Function, "В теле функции нельзя присваивать значение внешней переменной", 3},
    {"x := c;", Plain, "Несоответствие типов", 0},
    {"x := 1", Plain, "Оператор должен завершаться символом \";\"", 0},
    {"x = 1;", Plain, "Должно быть \":=\"", 3},
    {"if x then end if;", Plain, "Должно быть булевское выражение", 0},
    {"if c loop x := 1; end if;", Plain, "Должно быть THEN", 6},
    {"if c then x := 1; end loop;", Plain, "Неверный оператор IF", 23},
    {"if c then x := 1; end if", Plain, "Оператор должен завершаться символом \";\"", 0},
    {"while c then x := 1; end loop;", Plain, "Должно быть LOOP", 9},
    {"loop x := 1; end if;", Plain, "Неверный оператор LOOP", 18},
    {"for 1 in 1..2 loop end loop;", Plain, "Должен быть идентификатор", 5},
    {"for i of 1..2 loop end loop;", Plain, "Должно быть \"in\"", 7},
    {"for i in 1,2 loop end loop;", Plain, "Должно быть \"..\"", 11},
    {"for i in 1..2 loop i := 1; zz := i; end loop;", Plain, "Неопределенная переменная => \"zz\"", 28},
    {"exit when x;", Plain, "Должно быть булевское выражение", 0},
    {"case x of when 1 => end case;", Plain, "Должна быть целая, перечислимая или булевская переменная", 6},
    {"case k when 1 => end case;", Plain, "Должно быть \"of\"", 8},
    {"case k of x := 1; end case;", Plain, "Должно быть \"when\"", 11},
    {"case k of when others x := 1; end case;", Plain, "Неверный оператор CASE", 0},
    {"case k of when 1; end case;", Plain, "Должно быть \"!\" или \"=>\" \";\"", 17},
    {"case k of when 1 => x := 1; end loop;", Plain, "Неверный оператор CASE", 0},
    {"case k of when x => x := 1; end case;", Plain, "Неопределенный идентификатор: x\0x|"sv, 0},
    {"p(a);", Plain, "Не хватает фактических параметров", 4},
    {"p(a,b,c);", Plain, "Слишком много фактических параметров", 0},
    {"p(a;b);", Plain, "Неверный синтаксис списка фактических параметров", 0},
    {"p(c,a);", Plain, "Несоответствие типов", 0},
    {"po(1);", Plain, "Должен быть выход, переменная состояния, локальная переменная или выходной параметр", 0},
    {"po(u);", Plain, "Должен быть выход, переменная состояния, локальная переменная или выходной параметр", 0},
    {"InputVar(prm);", Plain, "Неверный фактический параметр", 0},
    {"p(a,b) x;", Plain, "Неверный вызов процедуры", 0},
    {"send s;", Plain, "Не хватает фактических параметров", 0},
    {"send s(v);", Plain, "Не хватает фактических параметров", 0},
    {"send s(c,v);", Plain, "Несоответствие типов", 0},
    {"send zz;", Plain, "Неопределенная переменная => \"zz\"", 6},
    {"send x();", Plain, "Слишком много фактических параметров", 0},
    {"then;", Plain, "Неверный оператор", 1},
    {"1 := x;", Plain, "Неверный оператор", 1},
    {"x := 1; end", Plain, "Неверный оператор", 9},
    {"d2 := 1;", Plain, "Неопределенная переменная => \"d2\"", 0},
    {"x := (1;", Plain, "", 0},
};

// Without a name generator gtest names these tests by row index, so a row added in the middle
// renames all those after it.
INSTANTIATE_TEST_SUITE_P(Rules, StatementParseErrors, ::testing::ValuesIn(kErrors));

// Function mode refuses assignments to outer variables but lets a local and an output parameter
// through. ReturnSeen is set even though the only RETURN stands inside an IF and might not be
// reached.
TEST_F(StatementParse, FunctionModeAcceptsLocalsAndOutParameters) {
  std::unique_ptr<TAlgStmProc> proc = Processor();
  proc->SetFunctionMode(true);
  ASSERT_TRUE(Parse("lv := 1; fout := lv; if c then return lv; end if;", proc.get())) << message;
  EXPECT_TRUE(proc->ReturnSeen());
}

TEST_F(StatementParse, FailedReparseKeepsTheOldStatementsAndIds) {
  ASSERT_TRUE(Parse("x := 1; y := 2; a := 3;"));
  const std::vector<TOID> ids = Ids(list.get());
  const std::string dump = Dump(list.get());
  const std::size_t records = RecordCount();
  const auto snapshot = Snapshot();
  // The fault, the unknown z, comes last and inside a branch, after several good statements have
  // been parsed, so there is work to undo.
  EXPECT_FALSE(Parse("x := 5; if c then y := 1; z := 2; end if;"));
  EXPECT_EQ(Snapshot(), snapshot);
  EXPECT_EQ(Ids(list.get()), ids);
  EXPECT_EQ(Dump(list.get()), dump);
  EXPECT_EQ(RecordCount(), records);
  // A successful re-parse replaces them and deletes the old ones.
  ASSERT_TRUE(Parse("b := 4;"));
  EXPECT_EQ(list->Count(), 1);
  // Replacing the contents also deletes the old statements' records; otherwise each new parse
  // would leave orphans in the base.
  for (TOID id : ids) EXPECT_FALSE(Exists(id));
}

// The list has no id because it was never inserted. The first statement is good and the second is
// not, and the failure must leave neither an id nor an element from the first.
TEST_F(StatementParse, AnUnstoredListStaysUnstoredAfterAFailure) {
  Owned<d_List> fresh = MakeOwned<d_List>(db.get());
  const std::size_t records = RecordCount();
  std::unique_ptr<TAlgStmProc> proc = Processor();
  EXPECT_FALSE(proc->ParseText(fresh.get(), "x := 1; z := 1;"));
  EXPECT_EQ(fresh->Oid(), NullOid);
  EXPECT_EQ(fresh->Count(), 0);
  EXPECT_EQ(RecordCount(), records);
}

TEST_F(StatementParse, NestingBeyondTheLimitIsRefusedWithoutTouchingTheBase) {
  // Depth 2 gives "loop loop exit; end loop; end loop;", so the text is well formed at any depth
  // and only the nesting can be at fault.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "loop ";
    text += "exit;";
    for (int i = 0; i < depth; ++i) text += " end loop;";
    return text;
  };
  ASSERT_TRUE(Parse(nested(TAlgStmProc::MaxStatementNesting - 1))) << message;
  const std::size_t records = RecordCount();
  EXPECT_FALSE(Parse(nested(TAlgStmProc::MaxStatementNesting + 50)));
  EXPECT_EQ(message, kAlgTooDeep);
  EXPECT_EQ(RecordCount(), records);
}

// Skipping follows the structure of the statements without looking up names, so unknown ones such
// as zz and null_call pass. It stops with the closing END as the current token, not yet consumed,
// and writes nothing to the base.
TEST_F(StatementParse, SkipStatementsReadsAWholeBodyWithoutResolvingNames) {
  TStringScaner scanner(soCyrillic | soComments);
  scanner.SetText(
      "if zz then y(1); elsif w then q; else r[1] := 2; end if; for i in 1..n loop exit; end loop; "
      "case k of when 1 => a := 1; when others => null_call; end case; -- c\r\n ^sig(1); return; end f;");
  std::unique_ptr<TAlgStmProc> proc = Processor();
  const std::size_t records = RecordCount();
  proc->SkipStatements(scanner);
  EXPECT_EQ(scanner.Lexem().kind, lkKeyword);
  // The token keeps its spelling from the text, here in lower case, so it is raised before
  // comparing.
  EXPECT_EQ(AsciiUpper(scanner.Lexem().text), "END");
  EXPECT_EQ(RecordCount(), records);
  TStringScaner bad(soCyrillic | soComments);
  // Structure is still enforced while skipping: an IF closed by END LOOP throws with the same
  // message as in a full parse.
  bad.SetText("if c then x := 1; end loop;");
  try {
    proc->SkipStatements(bad);
    ADD_FAILURE() << "no error";
  } catch (const TAlgException& e) {
    EXPECT_EQ(e.Message(), "Неверный оператор IF");
  }
}

}  // namespace
}  // namespace tq::testing
