// Compiling function texts into stored functions: what is stored, every message at its position,
// refused compiles leaving the base as it was, external functions, the users' verdict and the two
// passes of the import.
#include <gtest/gtest.h>

#include <tq/model/var_def_proc.h>

#include "support/fun_compiler_fixture.h"

namespace tq::testing {
namespace {

using FunCompiler = FunCompilerFixture;

// Turns each '\n' into "\r\n", so an offset into the result counts a line break as two characters:
// in "a\nb" the letter b moves from offset 2 to offset 3. The error test looks up its expected
// positions in this form and not in the raw text.
std::string Joined(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// -1 is the result of a successful compile, while 0 means refused by the users and a positive
// value is a 1-based position in the text. The stored copy is fetched again by id, so the checks
// see what reached the base and not the object in memory.
TEST_F(FunCompiler, PrivateProcedureWithEmptyBody) {
  ASSERT_EQ(Compile("PRIVATE PROCEDURE p IS BEGIN END p;"), -1) << message;
  EXPECT_EQ(message, "");
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  EXPECT_EQ(f->NameText(), "p");
  // Seven characters: the letter L the function had before, five blanks, then the visibility
  // letter in the seventh place.
  EXPECT_EQ(f->KindCode(), "L     R");
  EXPECT_EQ(f->ResultType(), 0);
  EXPECT_EQ(f->Params()->Count(), 0);
  EXPECT_EQ(f->Body()->Count(), 0);
  // The whole attribute word must be zero, so a successful compile also has to clear the
  // not-compiled mark that a new function carries.
  EXPECT_EQ(static_cast<std::uint32_t>(f->Attribute()), 0u);
  EXPECT_EQ(f->TextOid(), NullOid);
}

// Visibility is written to the seventh letter: P for public, R for private, and a blank when the
// text has no such word. The code stays seven characters long even in the blank case, so Letter(7)
// can be read for each row. The mixed case of the rows also pins that keywords are matched without
// regard to case.
TEST_F(FunCompiler, VisibilityLetters) {
  struct Row {
    const char* text;
    char letter;
  } rows[] = {{"public procedure p is begin end p;", 'P'},
              {"Procedure p Is Begin End p;", ' '},
              {"private function p return double is begin return 1; end p;", 'R'}};
  for (const Row& row : rows) {
    ASSERT_EQ(Compile(row.text), -1) << row.text << ": " << message;
    Owned<TideAlgFunction> f = Stored(fun->Oid());
    EXPECT_EQ(f->KindCode().size(), 7u) << row.text;
    EXPECT_EQ(f->Letter(7), row.letter) << row.text;
  }
}

TEST_F(FunCompiler, FunctionWithParameterAndScalarOrCompoundResult) {
  ASSERT_EQ(Compile("FUNCTION f(in x: double) RETURN double IS BEGIN RETURN x; END f;"), -1) << message;
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  std::vector<Owned<TFParam>> params = Elements<TFParam>(f->Params());
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0]->NameText(), "x");
  EXPECT_EQ(params[0]->Mode(), 0);
  EXPECT_EQ(params[0]->TypeCode(), 1);
  // A scalar result is told by its type code alone, 1 for double and 2 for integer, and has no
  // definition record. The vector result further down has code 9 and needs a definition, because
  // the code alone cannot hold its three rows.
  EXPECT_EQ(f->ResultType(), 1);
  EXPECT_EQ(f->ResultTypeDefOid(), NullOid);
  EXPECT_EQ(f->Body()->Count(), 1);

  ASSERT_EQ(Compile("FUNCTION f(in x: double) RETURN vector[3] IS v: vector[3]; BEGIN v[1] := x; RETURN v; END f;"), -1)
      << message;
  f = Stored(fun->Oid());
  EXPECT_EQ(f->ResultType(), 9);
  ASSERT_NE(f->ResultTypeDefOid(), NullOid);
  TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), f->ResultTypeDefOid());
  ASSERT_TRUE(def);
  EXPECT_EQ(def->GetExpType(), vectorET);
  EXPECT_EQ(def->Rows(), 3);
  // Kept in a variable because f is replaced after the next compile, and the old id is then needed
  // to prove that the definition record was deleted.
  const TOID vectorDef = f->ResultTypeDefOid();

  // Back to a scalar result: the function's old definition goes.
  ASSERT_EQ(Compile("FUNCTION f RETURN integer IS BEGIN RETURN 1; END f;"), -1) << message;
  f = Stored(fun->Oid());
  EXPECT_EQ(f->ResultType(), 2);
  EXPECT_EQ(f->ResultTypeDefOid(), NullOid);
  EXPECT_FALSE(Exists(vectorDef));
}

// One parameter group may declare several names: "in out m, n: double" gives two parameters, so
// three groups make four entries. Modes are stored as 0 for in, 1 for out and 2 for in out.
TEST_F(FunCompiler, ParameterGroupsLocalsAndComments) {
  const std::string text =
      "function f2(in a: double; out b: integer; in out m, n: double) return double is\n"
      "-- first\n"
      "-- second\n"
      "l1, l2: double := 1; -- about l\n"
      "cnt: integer;\n"
      "begin\n"
      "  b := 1; cnt := b;\n"
      "  return a + l1 + x;\n"
      "end f2;";
  ASSERT_EQ(Compile(text), -1) << message;
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  std::vector<Owned<TFParam>> params = Elements<TFParam>(f->Params());
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0]->Mode(), 0);
  EXPECT_EQ(params[1]->Mode(), 1);
  EXPECT_EQ(params[1]->TypeCode(), 2);
  EXPECT_EQ(params[2]->Mode(), 2);
  EXPECT_EQ(params[3]->NameText(), "n");
  // Comment lines between IS and the first local belong to the function. A comment after a
  // declaration goes to the local just before it, here l2 as the last name of its group, and cnt,
  // which has none after it, stays without one.
  EXPECT_EQ(f->Comment()->Lines(), (TtqStringList{"first", "second"}));
  std::vector<Owned<TLVar>> locals = Elements<TLVar>(f->Locals());
  ASSERT_EQ(locals.size(), 3u);
  EXPECT_EQ(locals[0]->NameText(), "l1");
  EXPECT_EQ(locals[1]->Comment()->Lines(), (TtqStringList{"about l"}));
  EXPECT_TRUE(locals[2]->Comment()->Lines().empty());
  // The single initial value of "l1, l2: double := 1" is stored once for each name. If both locals
  // shared one record, deleting or changing one of them would damage the other.
  EXPECT_NE(locals[0]->InitOid(), NullOid);
  EXPECT_NE(locals[0]->InitOid(), locals[1]->InitOid());
  EXPECT_EQ(f->Body()->Count(), 3);
  // The function's own names left the scope that was set from outside.
  EXPECT_EQ(scope->FindName("a"), nullptr);
  EXPECT_EQ(scope->FindName("l1"), nullptr);
}

// A text without a comment after IS does not erase the stored one, so a recompile can change a
// function's comment but cannot clear it by leaving it out.
TEST_F(FunCompiler, CommentStaysWhenNoneFollowsIs) {
  ASSERT_EQ(Compile("procedure p is\n-- kept\nbegin end p;"), -1) << message;
  ASSERT_EQ(Compile("procedure p is begin end p;"), -1) << message;
  EXPECT_EQ(Stored(fun->Oid())->Comment()->Lines(), (TtqStringList{"kept"}));
}

TEST_F(FunCompiler, RecompileReplacesParametersLocalsAndBody) {
  ASSERT_EQ(Compile("procedure p(in a, b: double) is l: double := 2; begin x := a + b + l; end p;"), -1) << message;
  // Compiling the same text twice must give the same number of records. Any parameter, local,
  // initial value or statement left from the first compile would raise the second count.
  const std::size_t once = RecordCount();
  const TOID firstParam = fun->Params()->GetOIDAt(1);
  ASSERT_EQ(Compile("procedure p(in a, b: double) is l: double := 2; begin x := a + b + l; end p;"), -1) << message;
  EXPECT_EQ(RecordCount(), once);
  // The equal count alone would also hold if old records were reused. The missing id shows that
  // parameters are deleted and created anew, so an id taken before a recompile must not be kept.
  EXPECT_FALSE(Exists(firstParam));
}

// The stored target nodes of indexed and derivative assignments belong to their statements: a
// recompile or a delete leaves none behind, also when the function's locals they name are gone
// first.
TEST_F(FunCompiler, TargetNodesGoWithTheirStatements) {
  DerivAsPrimeScope prime(true);
  // The fixture's function is deleted before counting, so that the first count describes a base
  // without any function. The new function is created after it, which makes a full delete at the
  // end come back to exactly that number.
  fun->Delete();
  const std::size_t none = RecordCount();
  fun = NewFunction("Fun_2");
  // Covers each kind of stored target: one index, two indexes, a derivative, and an indexed
  // assignment nested in an if, which is reached only when the delete descends into inner
  // statements.
  const char* text =
      "procedure p is v: vector[3]; m: matrix[2, 2]; t: double; begin "
      "v[1] := 2; m[1, 2] := v[1]; t' := 1; if t > 0 then v[2] := t; end if; end p;";
  ASSERT_EQ(Compile(text), -1) << message;
  const std::size_t once = RecordCount();
  ASSERT_EQ(Compile(text), -1) << message;
  EXPECT_EQ(RecordCount(), once) << "recompiled";
  Stored(fun->Oid())->Delete();
  EXPECT_EQ(RecordCount(), none) << "deleted";
}

TEST_F(FunCompiler, RecursiveCallResolvesThroughTheScope) {
  // The first compile exists only to store a declaration with its parameter and result type. A
  // copy of it is then put in the scope, and the call fact(n - 1) in the second text is resolved
  // against that copy. release() gives up the test's own hold on the object.
  ASSERT_EQ(Compile("function fact(in n: integer) return integer is begin return 1; end fact;"), -1) << message;
  scope->AddFunction(Stored(fun->Oid()).release());
  ASSERT_EQ(Compile("function fact(in n: integer) return integer is begin\n"
                    "if n > 1 then return n * fact(n - 1); end if; return 1; end fact;"),
            -1)
      << message;
}

// --- Messages ------------------------------------------------------------------------------------------

struct ErrorRow {
  const char* text;
  const char* at;       // where the offending token begins (its first occurrence); nullptr: position 1;
                        // "": the end of the text
  std::string message;  // the whole message
};

std::string Msg(int n) { return TFunCompiler::MessageText(n); }

class FunCompilerErrors : public FunCompilerFixture, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(FunCompilerErrors, MessageAtItsTokenAndNothingChanged) {
  const ErrorRow& row = GetParam();
  // What the base holds before: the function as created, plus a compiled neighbour.
  Owned<TideAlgFunction> before = Stored(fun->Oid());
  // Everything the compile could disturb is recorded before it runs: the content of the base, the
  // number of records and the size of the scope.
  const auto snapshot = Snapshot();
  const std::size_t records = RecordCount();
  const std::size_t locals = scope->Locals().size();
  const std::int32_t result = Compile(row.text);
  const std::string joined = Joined(row.text);
  // Offsets count from 0 and positions from 1. In "PROCEDURE p IS BEGIN END q;" the text "q;" is
  // found at offset 25, so 26 is expected. A null pointer gives 1, and an empty string gives one
  // past the end, which is 10 for the nine characters of "PROCEDURE".
  const std::size_t at = row.at == nullptr ? 0 : *row.at == '\0' ? joined.size() : joined.find(row.at);
  const std::int32_t expected = static_cast<std::int32_t>(at) + 1;
  // A token that is not in the row's text would make find return npos, which the cast and the
  // addition turn into an expected position of 0. Stopping here reports a mistyped row as such and
  // not as a wrong compiler result.
  ASSERT_TRUE(row.at == nullptr || joined.find(row.at) != std::string::npos) << row.at;
  EXPECT_EQ(message, row.message) << row.text;
  EXPECT_EQ(result, expected) << row.text;
  EXPECT_GE(result, 1);
  EXPECT_EQ(Snapshot(), snapshot) << row.text;
  EXPECT_EQ(RecordCount(), records);
  // No level may stay open after a failure, since later changes would otherwise land inside it.
  EXPECT_EQ(db->Levels().Depth(), 0u);
  EXPECT_EQ(scope->Locals().size(), locals);
  // The current variable processor is static state shared by all expressions. A failed compile
  // that did not put the default back would affect whatever is compiled next.
  EXPECT_EQ(TExpression::CurrentVarProcessor(), TExpression::DefaultVarProcessor());
  // The object in memory reads as the base holds it.
  EXPECT_EQ(fun->NameText(), "Fun_1");
  EXPECT_EQ(static_cast<std::uint32_t>(fun->Attribute()), TFunction::NotCompiledMark);
  EXPECT_EQ(fun->Params()->Count(), 0);
}

// Some rows pin choices that are easy to break. The closing name is compared with case, so "END
// F;" does not close f, and leaving it out is reported at the semicolon. An unknown result type is
// reported at the token after it, the IS behind xyz. A type mismatch is reported where the
// expression ends: in "x := c; END p;" that is the semicolon, position 28, and not c. The names x
// and other are refused because the fixture's scope already holds them, and the message quotes the
// hidden declaration.
INSTANTIATE_TEST_SUITE_P(
    Table, FunCompilerErrors,
    ::testing::Values(
        ErrorRow{"FUNCTION f RETURN integer IS BEGIN END f;", "END", kAlgNoReturnValue},
        ErrorRow{"FUNCTION f RETURN double IS BEGIN RETURN 1; END F;", "F;", Msg(11)},
        ErrorRow{"PROCEDURE p IS BEGIN END q;", "q;", Msg(11)}, ErrorRow{"PROCEDURE p IS BEGIN END;", ";", Msg(11)},
        ErrorRow{"FUNCTION d2 RETURN double IS BEGIN RETURN 1; END d2;", "d2", Msg(15)},
        ErrorRow{"PROCEDURE d IS BEGIN END d;", "d IS", Msg(15)},
        ErrorRow{"PROCEDURE p IS EXTERNAL \"mylib\";", "\"mylib", Msg(13)},
        ErrorRow{"PROCEDURE p IS EXTERNAL mylib;", "mylib", Msg(12)},
        ErrorRow{"PROCEDURE p IS EXTERNAL \"a.dll\" ENTRY \"e\";", "ENTRY", Msg(12)},
        ErrorRow{"PROCEDURE p IS EXTERNAL \"a.dll\" NAME e;", "e;", Msg(12)},
        ErrorRow{"PROCEDURE p IS EXTERNAL \"a.dll\"", "", Msg(12)}, ErrorRow{"BEGIN x := 1; END;", nullptr, Msg(4)},
        ErrorRow{"PRIVATE p IS", "p IS", Msg(4)}, ErrorRow{"PROCEDURE 1x IS BEGIN END 1x;", "1x", Msg(5)},
        ErrorRow{"PROCEDURE if IS", "if", Msg(5)},
        ErrorRow{"PROCEDURE red IS BEGIN END red;", "red", Msg(6) + " \"red\""},
        ErrorRow{"PROCEDURE x IS BEGIN END x;", "x IS",
                 "Этот идентификатор скрывает \"x: double;\". Используйте TQL-представление"},
        ErrorRow{"PROCEDURE other IS BEGIN END other;", "other IS",
                 "Этот идентификатор скрывает \"procedure other;\". Используйте TQL-представление"},
        ErrorRow{"FUNCTION f(in a: double) double IS", "double IS", Msg(7)},
        ErrorRow{"FUNCTION f RETURN xyz IS BEGIN RETURN 1; END f;", "IS", Msg(14)},
        ErrorRow{"PROCEDURE p BEGIN END p;", "BEGIN", Msg(8)},
        ErrorRow{"PROCEDURE p IS x1: double; END p;", "END", Msg(9)},
        ErrorRow{"PROCEDURE p IS 5 BEGIN END p;", "5", Msg(9)},
        ErrorRow{"PROCEDURE p IS BEGIN x := 1; ELSE", "ELSE", Msg(10)},
        ErrorRow{"PROCEDURE p IS BEGIN END p", "", Msg(3)}, ErrorRow{"PROCEDURE p IS BEGIN END p x", "x", Msg(3)},
        ErrorRow{"PROCEDURE p(in a: double; in a2: double) IS a: double; BEGIN END p;", "a: double; BEGIN",
                 "Идентификатор уже используется: a"},
        ErrorRow{"PROCEDURE p(in a: double) IS BEGIN zz := a; END p;", "zz", AlgMessage(2) + " \"zz\""},
        ErrorRow{"PROCEDURE p(a: double IS", "IS", TVarDefProc::MessageText(10)},
        ErrorRow{"PROCEDURE p() IS BEGIN END p;", ")", TVarDefProc::MessageText(10)},
        ErrorRow{"PROCEDURE p IS BEGIN x := c; END p;", "; END", "Несоответствие типов"}, ErrorRow{"", nullptr, Msg(4)},
        ErrorRow{"-- only a comment", nullptr, Msg(4)}, ErrorRow{"PROCEDURE", "", Msg(5)}));

TEST_F(FunCompiler, FailureAfterTheLastTokenStillReportsAPosition) {
  // Reading stops at the end of the text: no token is current, and a failure is still never -1.
  for (const char* text : {"PROCEDURE p IS BEGIN", "FUNCTION f RETURN", "PROCEDURE p IS EXTERNAL \"a.dll\" NAME"}) {
    const std::int32_t result = Compile(text);
    // Both 0 and -1 have other meanings, so a failure with no token to point at must still give a
    // positive number, or callers would take it for a refusal or a success.
    EXPECT_GE(result, 1) << text;
    EXPECT_FALSE(message.empty()) << text;
  }
}

TEST_F(FunCompiler, BodyNestedTooDeepIsRefusedWithAPosition) {
  std::string text = "procedure p is begin ";
  // Each opened if is closed again below, so the text is well formed and its depth, five above the
  // limit, is the one thing that can be refused.
  for (int i = 0; i < TAlgStmProc::MaxStatementNesting + 5; ++i) text += "if c then ";
  text += "x := 1;";
  for (int i = 0; i < TAlgStmProc::MaxStatementNesting + 5; ++i) text += " end if;";
  text += " end p;";
  const auto snapshot = Snapshot();
  const std::int32_t result = Compile(text);
  // Position 1 is what a failure without a place of its own gets. A larger value shows that the
  // refusal points into the text, where the nesting is.
  EXPECT_GT(result, 1);
  EXPECT_EQ(message, kAlgTooDeep);
  EXPECT_EQ(Snapshot(), snapshot);
}

// The return value tells only whether the pointer was non-null, and passing null is an accepted
// call.
TEST_F(FunCompiler, SetVarProcTellsWhetherAScopeWasGiven) {
  TFunCompiler compiler(nullptr, fun.get());
  EXPECT_TRUE(compiler.SetVarProc(scope.get()));
  EXPECT_FALSE(compiler.SetVarProc(nullptr));
}

// --- External functions ----------------------------------------------------------------------------------

TEST_F(FunCompiler, ExternalFunctionStoresItsLibraryLineAndLosesItWhenCompiledNormally) {
  ASSERT_EQ(Compile("procedure ext is external \"mylib.DLL\" name \"Entry\";"), -1) << message;
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  EXPECT_EQ(static_cast<std::uint32_t>(f->Attribute()), TFunction::ExternalMark);
  ASSERT_NE(f->TextOid(), NullOid);
  TStrings memo;
  d_SMemo::ReadLines(db.get(), f->TextOid(), memo);
  // The memo holds what stands between EXTERNAL and the semicolon as one line, with quotes and
  // letter case kept as written.
  EXPECT_EQ(memo, (TStrings{"\"mylib.DLL\" name \"Entry\""}));
  // The id is remembered for two later checks: it must survive a second external compile, and its
  // record must be gone after a normal one.
  const TOID memoId = f->TextOid();

  // Compiled again as external: the same memo, rewritten.
  ASSERT_EQ(Compile("function ext(in a: double) return double is external \"other.dll\";"), -1) << message;
  f = Stored(fun->Oid());
  EXPECT_EQ(f->TextOid(), memoId);
  d_SMemo::ReadLines(db.get(), f->TextOid(), memo);
  EXPECT_EQ(memo, (TStrings{"\"other.dll\""}));
  EXPECT_EQ(f->Params()->Count(), 1);

  ASSERT_EQ(Compile("procedure ext is begin end ext;"), -1) << message;
  f = Stored(fun->Oid());
  // A normal compile has to do three things together: clear the reference, delete the memo and
  // drop the external mark. With only some of them done, the function would point to a missing
  // record or still count as external.
  EXPECT_EQ(f->TextOid(), NullOid);
  EXPECT_FALSE(Exists(memoId));
  EXPECT_EQ(static_cast<std::uint32_t>(f->Attribute()) & TFunction::ExternalMark, 0u);
}

// An external text has no body, and this is not read as an empty one: the statement and the
// comment from the earlier compile stay stored.
TEST_F(FunCompiler, ExternalKeepsBodyAndComment) {
  ASSERT_EQ(Compile("procedure p is\n-- note\nbegin x := 1; end p;"), -1) << message;
  ASSERT_EQ(Compile("procedure p is external \"lib.dll\";"), -1) << message;
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  EXPECT_EQ(f->Body()->Count(), 1);
  EXPECT_EQ(f->Comment()->Lines(), (TtqStringList{"note"}));
}

// --- The users' verdict -----------------------------------------------------------------------------------

TEST_F(FunCompiler, UsersAreAskedUnlessNoCheck) {
  ScriptedCompiler compiler(nullptr, fun.get());
  ASSERT_EQ(Compile("procedure p is begin end p;", &compiler), -1) << message;
  EXPECT_EQ(compiler.asked, 1);

  // From here the users would refuse, so success can only mean that they were not asked. The
  // counter staying at 1 confirms it.
  compiler.accept = false;
  ASSERT_EQ(Compile("~~NOCHECK\nprocedure p2 is begin end p2;", &compiler), -1) << message;
  EXPECT_EQ(compiler.asked, 1);
  // The marker line is taken out of the caller's own lines and not merely skipped, so the caller
  // is left with the plain function text.
  EXPECT_EQ(lines, (TStrings{"procedure p2 is begin end p2;"}));
  EXPECT_EQ(Stored(fun->Oid())->NameText(), "p2");

  // A marker that is not the whole first line is text.
  EXPECT_GT(Compile(" ~~NOCHECK\nprocedure p2 is begin end p2;", &compiler), 0);
  EXPECT_EQ(message, TFunCompiler::MessageText(4));
}

// The refused text differs from the stored one in kind, number of parameters and result type, so
// anything left over from it would show. The last two checks look at the object in memory, which
// must be restored along with the base. The result is 0 and not a position, because nothing in the
// text is at fault.
TEST_F(FunCompiler, RefusedByTheUsersLeavesTheBaseAsItWas) {
  ASSERT_EQ(Compile("procedure p(in a: double) is begin x := a; end p;"), -1) << message;
  const auto snapshot = Snapshot();
  ScriptedCompiler compiler(nullptr, fun.get());
  compiler.accept = false;
  EXPECT_EQ(Compile("function p(in a, b: double) return double is begin return a + b; end p;", &compiler), 0);
  EXPECT_EQ(message, TFunCompiler::kUsersRefused);
  EXPECT_EQ(compiler.asked, 1);
  EXPECT_EQ(Snapshot(), snapshot);
  EXPECT_EQ(fun->Params()->Count(), 1);
  EXPECT_EQ(fun->ResultType(), 0);
}

TEST_F(FunCompiler, NewFunctionWithoutIdIsStoredOnlyWhenCompiled) {
  // This object has never been inserted and so has no id. The compiler must insert it on success,
  // but after a failure it must leave neither a record nor an id that points nowhere.
  Owned<TideAlgFunction> fresh = MakeOwned<TideAlgFunction>(db.get());
  fresh->SetKindCode("L");
  ScriptedCompiler compiler(nullptr, fresh.get());
  compiler.SetVarProc(scope.get());
  const std::size_t records = RecordCount();
  // The closing name r does not match q, which shows only at the end of the text, after the rest
  // has been read.
  TStrings bad{"procedure q is begin end r;"};
  EXPECT_GT(compiler.Compile(bad, message), 0);
  EXPECT_EQ(fresh->Oid(), NullOid);
  EXPECT_EQ(RecordCount(), records);
  TStrings good{"procedure q is begin end q;"};
  ASSERT_EQ(compiler.Compile(good, message), -1) << message;
  EXPECT_TRUE(Exists(fresh->Oid()));
}

TEST_F(FunCompiler, ClassFunctionOfAClassThatIsGoneFails) {
  Owned<TActiveDynObjectClass> gone = MakeOwned<TActiveDynObjectClass>(db.get());
  gone->Insert();
  // A second object is loaded while the record still exists and then the record is deleted, which
  // leaves cls with an id that no longer leads to anything. The compile must notice this from the
  // base, as the object in memory looks complete.
  Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), gone->Oid());
  gone->Delete();
  ScriptedCompiler compiler(cls.get(), fun.get());
  const auto snapshot = Snapshot();
  TStrings text{"procedure p is begin end p;"};
  EXPECT_EQ(compiler.Compile(text, message), 1);
  EXPECT_EQ(message, "Некорректный класс");
  EXPECT_EQ(Snapshot(), snapshot);
}

// --- The two passes of the import ---------------------------------------------------------------------------

TEST_F(FunCompiler, TwoPassesLetABodyCallAFunctionDeclaredLater) {
  const std::string text =
      "function g(in a: double) return double is begin return f(a) + 1; end g;\n"
      "function f(in b: double) return double is l: double := 2; begin return b * l; end f;\n";
  Owned<TideAlgFunction> g = NewFunction("g");
  Owned<TideAlgFunction> f = NewFunction("f");
  {
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource(Lines(text));
    // Both functions are read from one scanner, each by its own compiler. ReadDeclaration must
    // therefore also move past the body and the final semicolon, or the next function would start
    // in the wrong place. Reaching lkEnd after the loop proves that it does.
    for (TideAlgFunction* fn : {g.get(), f.get()}) {
      TFunCompiler compiler(nullptr, fn);
      compiler.SetVarProc(scope.get());
      ASSERT_NO_THROW(compiler.ReadDeclaration(scanner)) << fn->NameText();
    }
    EXPECT_EQ(scanner.GetLexem().kind, lkEnd);
  }
  EXPECT_EQ(Stored(f->Oid())->ResultType(), 1);
  EXPECT_EQ(Stored(f->Oid())->Params()->Count(), 1);
  // The first pass reads over the body without storing it, yet the not-compiled mark is already
  // cleared at this point.
  EXPECT_EQ(Stored(g->Oid())->Body()->Count(), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(Stored(g->Oid())->Attribute()), 0u);

  // The import's scope sees both functions as declared.
  scope->AddFunction(Stored(g->Oid()).release());
  scope->AddFunction(Stored(f->Oid()).release());
  // The second pass starts again from the beginning of the text with a fresh scanner and must take
  // the functions in the same order, since each ReadBody reads the next function in line.
  TStringArrayScaner scanner(soCyrillic | soComments);
  scanner.SetSource(Lines(text));
  for (TideAlgFunction* fn : {g.get(), f.get()}) {
    TFunCompiler compiler(nullptr, fn);
    compiler.SetVarProc(scope.get());
    ASSERT_NO_THROW(compiler.ReadBody(scanner)) << fn->NameText();
  }
  EXPECT_EQ(Stored(g->Oid())->Body()->Count(), 1);
  EXPECT_EQ(Stored(f->Oid())->Locals()->Count(), 1);
  EXPECT_EQ(Stored(f->Oid())->Body()->Count(), 1);
}

// Unlike Compile, the passes report failure by throwing and return no position. The first three
// rows break the form of the text: a wrong closing name and two missing semicolons. The last two
// are well formed but fail in the body, one on an unknown name and one on a function that returns
// nothing.
TEST_F(FunCompiler, PassesRaiseAndLeaveTheBaseAsItWas) {
  struct Row {
    const char* text;
    bool declaration;
  } rows[] = {
      {"function g return double is begin return 1; end h;", true},
      {"function g return double is begin return 1 end g;", true},
      {"function g return double is begin return 1; end g", true},
      {"function g return double is begin return undefined_name; end g;", false},
      {"function g return double is begin end g;", false},
  };
  for (const Row& row : rows) {
    Owned<TideAlgFunction> g = NewFunction("g");
    g->SetResultType(1);  // as the first pass leaves it
    // Stored before the snapshot is taken, so the result type belongs to the state that a failed
    // pass has to leave in place.
    g->Update();
    const auto snapshot = Snapshot();
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource({row.text});
    TFunCompiler compiler(nullptr, g.get());
    compiler.SetVarProc(scope.get());
    if (row.declaration)
      EXPECT_THROW(compiler.ReadDeclaration(scanner), TideException) << row.text;
    else
      EXPECT_THROW(compiler.ReadBody(scanner), TideException) << row.text;
    EXPECT_EQ(Snapshot(), snapshot) << row.text;
    EXPECT_EQ(db->Levels().Depth(), 0u);
    EXPECT_EQ(g->NameText(), "g");
  }
}

// An external function goes through both passes like any other, each time from the start of its
// text. The mark and the library line are checked after the second pass, so ReadBody must accept a
// text without BEGIN and keep both.
TEST_F(FunCompiler, ExternalInTheTwoPasses) {
  Owned<TideAlgFunction> e = NewFunction("e");
  const std::string text = "procedure e(in a: double) is external \"m.dll\" name \"E\";";
  {
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource({text});
    TFunCompiler compiler(nullptr, e.get());
    compiler.SetVarProc(scope.get());
    compiler.ReadDeclaration(scanner);
  }
  TStringArrayScaner scanner(soCyrillic | soComments);
  scanner.SetSource({text});
  TFunCompiler compiler(nullptr, e.get());
  compiler.SetVarProc(scope.get());
  compiler.ReadBody(scanner);
  Owned<TideAlgFunction> stored = Stored(e->Oid());
  EXPECT_EQ(static_cast<std::uint32_t>(stored->Attribute()), TFunction::ExternalMark);
  TStrings memo;
  d_SMemo::ReadLines(db.get(), stored->TextOid(), memo);
  EXPECT_EQ(memo, (TStrings{"\"m.dll\" name \"E\""}));
}

}  // namespace
}  // namespace tq::testing
