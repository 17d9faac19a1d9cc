// The function compiler: the whole-text compile of the function editor and the steps it shares with
// the two passes of the import.
#include <tq/translate/fun_compiler.h>

#include <algorithm>
#include <array>
#include <optional>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/text.h>
#include <tq/lang/derivative.h>
#include <tq/lang/exptype.h>
#include <tq/lang/typedef.h>
#include <tq/model/diagnostics.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/element_text.h>
#include <tq/translate/texts.h>

#include "fun_compiler_operation.h"

namespace tq {

namespace {

// RaiseError picks a text by its position here, so the order is fixed by the literal numbers in
// the calls below; slot 0 only makes the count start at 1. A text containing "=>" gets the current
// lexeme added in quotes: RaiseError(6) at the name foo ends in => "foo".
const std::array<std::string, 16> kMessages = {
    "",
    "Неверный оператор",
    "Неопределенная переменная =>",
    "Оператор должен завершаться символом \";\"",
    "Должно быть \"procedure\" или \"function\"",
    "Должен быть идентификатор",
    "Повторное объявление идентификатора =>",
    "Должно быть \"return\"",
    "Должно быть \"is\"",
    "Должно быть \"begin\"",
    "Должно быть \"end\"",
    "После \"end\" должен следовать идентификатор функции (процедуры)",
    "Неверная декларация внешней процедуры/функции",
    "Неверное имя DLL",
    "Неверный тип возвращаемого значения",
    "Идентификаторы \"d\", \"d2\", ... используются для обозначения производных",
};

// High bytes are letters, comments are tokens, keyword texts upper-cased.
constexpr std::uint16_t kFunctionScanner = soCyrillic | soComments;

void PadKindCode(TFunction& f) {
  std::string kind = f.KindCode();
  // Pads with spaces up to MaxKindCode and never shortens a longer code.
  if (kind.size() < TNamedObject::MaxKindCode) kind.resize(TNamedObject::MaxKindCode, ' ');
  f.SetKindCode(kind);
}

// Each pass of the import stores into the function: a new one is inserted, a stored one read afresh,
// its kind code padded either way.
void OpenForPass(TFunction& f, bool wasNew) {
  if (wasNew)
    f.Insert();
  else
    f.Load();
  PadKindCode(f);
}

// The 1-based position of the token at which reading stopped; never below 1, so that a failure is
// never read as the -1 of a success.
std::int32_t StopPosition(const TScaner& scanner) {
  const std::int32_t at = scanner.Lexem().kind != lkNone ? scanner.Lexem().position : scanner.TokenPosition();
  return std::max<std::int32_t>(at, 1);
}

}  // namespace

const std::string& TFunCompiler::MessageText(int n) {
  static const std::string none;
  // Numbers 1 to 15 have a text; 0, 16 or anything else yields the static empty string, so the
  // returned reference stays valid in either case.
  return n >= 1 && n < static_cast<int>(kMessages.size()) ? kMessages[static_cast<std::size_t>(n)] : none;
}

TFunCompiler::TFunCompiler(TActiveDynObjectClass* cls, TFunction* function, std::int64_t ownerWindow, TBehav* behaviour)
    : class_(cls),
      function_(function),
      ownerWindow_(ownerWindow),
      behaviour_(behaviour),
      ownScanner_(kFunctionScanner) {
  // Keyword indices are looked up once here; the parsing steps then compare indices instead of
  // words.
  kw_.Procedure = TScaner::KeywordIndex("PROCEDURE");
  kw_.Function = TScaner::KeywordIndex("FUNCTION");
  kw_.Return = TScaner::KeywordIndex("RETURN");
  kw_.Is = TScaner::KeywordIndex("IS");
  kw_.Begin = TScaner::KeywordIndex("BEGIN");
  kw_.End = TScaner::KeywordIndex("END");
  kw_.External = TScaner::KeywordIndex("EXTERNAL");
  kw_.Private = TScaner::KeywordIndex("PRIVATE");
  kw_.Public = TScaner::KeywordIndex("PUBLIC");
  // The steps below use function_ without testing it, so a null one is refused at construction.
  if (function_ == nullptr) throw TideException("No function to compile");
}

TFunCompiler::~TFunCompiler() = default;

bool TFunCompiler::SetVarProc(TideVarProc* scope) {
  // The scope stays the caller's and must outlive the compiles that use it. Passing null goes back
  // to a scope built for each operation.
  setScope_ = scope;
  return scope != nullptr;
}

void TFunCompiler::RaiseError(int n) const {
  std::string text = MessageText(n);
  // The lexeme quoted is the one current at the moment of the raise, so a check must fail before
  // the scanner moves past the offending word. scanner_ is null until a compile or a pass has set
  // it.
  if (text.find("=>") != std::string::npos && scanner_ != nullptr) text += " \"" + scanner_->Lexem().text + "\"";
  throw TideException(text);
}

// --- Shared steps ------------------------------------------------------------------------------------

void TFunCompiler::ReadHeader(Operation& op, bool hidingCheck) {
  // Stays blank when neither PRIVATE nor PUBLIC is written, so a recompile also clears a
  // visibility the text no longer has.
  char visibility = ' ';
  if (IsKeyword(Current(), kw_.Private)) {
    visibility = 'R';
    Next();
  } else if (IsKeyword(Current(), kw_.Public)) {
    visibility = 'P';
    Next();
  }
  if (IsKeyword(Current(), kw_.Procedure))
    function_->SetResultType(0);
  else if (IsKeyword(Current(), kw_.Function))
    function_->SetResultType(1);  // settled by the RETURN clause
  else
    RaiseError(4);
  const TLexem& name = Next();
  if (name.kind != lkIdent) RaiseError(5);
  // The name goes into the function first, because the scope checks below are given the function
  // itself, not a string.
  function_->SetNameText(name.text);
  if (!op.Scope()->CheckNewIdentifier(function_)) RaiseError(6);
  if (TDerivative::IsDerivName(name.text)) RaiseError(15);
  // Compile asks for this check and ReadDeclaration does not, so a name that hides another is
  // refused only in the editor's compile.
  if (hidingCheck) {
    if (d_Object* hidden = op.Scope()->FindMarked(function_))
      throw TideException(std::string(translatetext::Hides) + " \"" + TTreeObj::GetElementText(hidden) + "\"" +
                          translatetext::UseText);
  }
  function_->SetLetter(7, visibility);
  Next();
}

void TFunCompiler::ReadParams(Operation& op, TVarDefProc& parser) {
  Next();  // past "("
  for (;;) {
    std::vector<Owned<TFParam>> group = parser.ParseFormalParams();
    for (Owned<TFParam>& p : group) {
      // Storing and listing come before AddName: release() empties the handle, and from then on
      // the scope owns the parameter and makes it known to the body.
      p->Insert();
      function_->Params()->Append(p.get());
      op.AddName(Owned<d_Object>(p.release()));
    }
    if (Current().kind == lkRParen) break;
    Next();
  }
  Next();  // past ")"
}

TypeDefPtr TFunCompiler::ReadResult(TVarDefProc& parser) {
  // Zero marks a procedure: no RETURN clause is expected, and a definition left from an earlier
  // version as a function is deleted.
  if (function_->ResultType() == 0) {
    DropResultTypeDef();
    return nullptr;
  }
  if (!IsKeyword(Current(), kw_.Return)) RaiseError(7);
  Next();
  TypeDefPtr def = parser.ParseType();
  const TExpType type = def->GetExpType();
  const int code = TideVarProc::ExpTypeToVarType(type);
  // A type whose code is 0 cannot be accepted, since a stored 0 would turn the function into a
  // procedure.
  if (type == nullET || code == 0) RaiseError(14);
  function_->SetResultType(static_cast<std::uint16_t>(code));
  // The old definition goes only after the new type is accepted, and before the new id is set;
  // dropped later, it would be the new definition that gets deleted.
  DropResultTypeDef();
  // Only a compound type needs its definition stored; for other types the code alone is kept and
  // the definition id stays null.
  if (CompoundTypes.Contains(type)) {
    def->Insert();
    function_->SetResultTypeDefOid(def->Oid());
  }
  return def;
}

void TFunCompiler::DropResultTypeDef() {
  // The old definition is the function's own: replaced, it would stay in the base unreachable.
  const TOID old = function_->ResultTypeDefOid();
  if (OidIsNull(old)) return;
  if (TypeDefPtr def = TideVarProc::LoadTypeDef(function_->Database(), old)) def->Delete();
  // The reference is cleared even when no definition could be loaded under the old id.
  function_->SetResultTypeDefOid(NullOid);
}

bool TFunCompiler::ReadLibrary() {
  // The four fields describe the function being read now, and StoreTextMemo and Finish rely on
  // them, so values from an earlier read are cleared even when no EXTERNAL follows.
  external_ = false;
  hasEntry_ = false;
  library_.clear();
  entry_.clear();
  if (!IsKeyword(Current(), kw_.External)) return false;
  external_ = true;
  const TLexem& library = Next();
  if (library.kind != lkString) RaiseError(12);
  // The search is made on a lower-cased copy, so "CALC.DLL" passes, while library_ keeps the
  // spelling of the text.
  if (AsciiLower(library.text).find(".dll") == std::string::npos) RaiseError(13);
  library_ = library.text;
  if (Next().kind != lkSemicolon) {
    // NAME is compared as upper-cased text, as it has no index in kw_. For external "calc.dll"
    // name "run" the result is library_ calc.dll, entry_ run and hasEntry_ true, with the
    // semicolon current.
    if (scanner_->GetUpperText() != "NAME") RaiseError(12);
    const TLexem& entry = Next();
    if (entry.kind != lkString) RaiseError(12);
    entry_ = entry.text;
    hasEntry_ = true;
    Next();
  }
  return true;
}

void TFunCompiler::ReadCommentAfterIs() {
  // The stored comment is replaced only when the scanner returns one.
  if (std::optional<std::vector<std::string>> lines = scanner_->ReadComments())
    function_->Comment()->Lines() = TtqStringList(std::move(*lines));
}

void TFunCompiler::ReadLocals(Operation& op, TVarDefProc& parser) {
  // Declarations run until a keyword or the end of the text. Which keyword it was is not checked
  // here: ReadBodyStatements raises error 9 unless it is BEGIN.
  while (Current().kind != lkKeyword && Current().kind != lkEnd) {
    std::vector<Owned<TVariable>> vars = parser.ParseVariables(TLVar::StaticClass());
    Next();  // past ";"
    std::vector<std::string> comments;
    if (std::optional<std::vector<std::string>> lines = scanner_->ReadComments()) comments = std::move(*lines);
    for (Owned<TVariable>& v : vars) {
      // A comment after the semicolon belongs to the whole declaration, so each variable declared
      // there receives all its lines.
      for (const std::string& line : comments) v->Comment()->Lines().push_back(line);
      if (OidIsNull(v->Oid()))
        v->Insert();
      else
        v->Update();
      function_->Locals()->Append(v.get());
      op.AddName(Owned<d_Object>(v.release()));
    }
  }
}

void TFunCompiler::ReadBodyStatements(Operation& op, TypeDefPtr resultDef) {
  if (!IsKeyword(Current(), kw_.Begin)) RaiseError(9);
  TAlgStmProc statements(op.Scope());
  const std::uint16_t code = function_->ResultType();
  // A nonzero result code means a function. The parser gets the type rebuilt from the stored code,
  // and the definition separately for what the code cannot express.
  statements.SetFunctionMode(code != 0);
  statements.SetReturnType(TideVarProc::VarTypeToExpType(code));
  statements.SetReturnTypeDef(std::move(resultDef));
  // The statement parser reports failure by its return value; it becomes an exception here so that
  // the callers' rollback handles it like any other error.
  if (!statements.Parse(function_->Body(), scanner_)) throw TideException(statements.Message());
}

void TFunCompiler::ReadEnd() {
  if (!IsKeyword(Current(), kw_.End)) RaiseError(10);
  const TLexem& name = Next();
  // The comparison is exact, case included: a function declared as Foo and closed with "end foo"
  // gives error 11.
  if (name.kind != lkIdent || name.text != function_->NameText()) RaiseError(11);
  Next();
}

void TFunCompiler::ExpectSemicolon() {
  if (Current().kind != lkSemicolon) RaiseError(3);
}

void TFunCompiler::StoreTextMemo() {
  d_Database* db = function_->Database();
  const TOID id = function_->TextOid();
  // The id counts as a library memo only if the object behind it has the memo kind. An object of
  // another kind is never deleted or overwritten; the function merely stops referring to it.
  const bool stored = OidIsAssigned(id) && db->GetKind(id) == d_SMemo::StaticClass().kind;
  if (!external_) {
    if (OidIsAssigned(id)) {
      if (stored) db->DeleteObjectById(id);
      function_->SetTextOid(NullOid);
    }
    return;
  }
  // Rebuilds the clause as one line, for example "calc.dll" name "run"; without an entry name just
  // the quoted library.
  std::string line = "\"" + library_ + "\"";
  if (hasEntry_) line += " name \"" + entry_ + "\"";
  Owned<d_SMemo> memo = MakeOwned<d_SMemo>(db);
  // An existing memo is updated under its own id, so recompiling an external function does not
  // leave a second memo behind.
  if (stored) {
    memo->SetOid(id);
    memo->Load();
  }
  memo->Lines() = TtqStringList(TStrings{line});
  if (stored)
    memo->Update();
  else
    memo->Insert();
  function_->SetTextOid(memo->Oid());
}

void TFunCompiler::Finish(bool header) {
  auto word = static_cast<std::uint32_t>(function_->Attribute());
  // An external function keeps no attribute bit but its mark; for others only that mark is
  // cleared. ReadBody passes false because it never calls ReadLibrary, so external_ says nothing
  // about its function.
  if (header) word = external_ ? TFunction::ExternalMark : (word & ~TFunction::ExternalMark);
  word &= ~TFunction::NotCompiledMark;
  function_->SetAttribute(static_cast<std::int32_t>(word));
  function_->Update();
}

std::unique_ptr<TideVarProc> TFunCompiler::BuildScope() const {
  // Null tells Operation to use the outside scope; otherwise Operation owns the scope built here
  // and frees it at the end.
  if (setScope_ != nullptr) return nullptr;
  return MakeFunctionScope(function_->Database(), class_, behaviour_, scopes_);
}

void TFunCompiler::Restore(bool wasNew) noexcept {
  try {
    if (wasNew) {
      // Insert gave the object an id that is not kept; forgetting it makes the next compile treat
      // the function as new again.
      function_->SetOid(NullOid);
    } else {
      // Reading the function afresh discards the fields changed in memory before the failure.
      // Errors are swallowed, as this runs while another failure is being reported.
      function_->Load();
      PadKindCode(*function_);
    }
  } catch (const std::exception&) {}
}

// --- Compile ------------------------------------------------------------------------------------------

std::int32_t TFunCompiler::Compile(TStrings& lines, std::string& message) {
  message.clear();
  bool noCheck = false;
  if (!lines.empty() && lines.front() == kNoCheck) {
    noCheck = true;
    // The marker line is taken out of the caller's text before scanning, so reported positions
    // count from the first real line.
    lines.erase(lines.begin());
  }
  d_Database* db = function_->Database();
  scanner_ = &ownScanner_;
  ownScanner_.SetSource(lines);
  // Must be read before Insert, which gives the function its id.
  const bool wasNew = OidIsNull(function_->Oid());
  // Stands for failures before the inner try, such as building the scope, where no token has been
  // read. The method returns -1 for success, 0 for a refusal by CheckUsers and a position of at
  // least 1 for an error.
  std::int32_t result = 1;
  try {
    Operation op(setScope_, BuildScope());
    TVarDefProc parser(db, scanner_);
    if (!wasNew) function_->Load();
    PadKindCode(*function_);
    // Declared after op, so it is closed first on the way out, while the scope still holds the
    // function's names.
    TempLevel level(db);
    try {
      if (wasNew) function_->Insert();
      // Parameters and locals are created anew from the text, so the previous ones must go first
      // or each compile would add to them.
      function_->Params()->DeleteAll();
      function_->Locals()->DeleteAll();
      scanner_->GetLexem();
      ReadHeader(op, true);
      if (Current().kind == lkLParen) ReadParams(op, parser);
      TypeDefPtr resultDef = ReadResult(parser);
      if (!IsKeyword(Current(), kw_.Is)) RaiseError(8);
      Next();
      // The comment stands right after IS, before the library clause too (as the source text
      // writes it).
      ReadCommentAfterIs();
      // An external function ends with its library clause: it has no locals, no statements and no
      // END.
      if (!ReadLibrary()) {
        if (Current().kind == lkIdent) ReadLocals(op, parser);
        ReadBodyStatements(op, std::move(resultDef));
        ReadEnd();
      }
      ExpectSemicolon();
      StoreTextMemo();
      Finish(true);
      // Users are checked last, against the function as already updated. A refusal is not an
      // exception: it falls through to Restore without Keep.
      if (noCheck || CheckUsers()) {
        level.Keep();
        return -1;
      }
      message = kUsersRefused;
      result = 0;
    } catch (...) {
      // The position is taken here, where the scanner still stands at the failure; the outer
      // handlers only fetch the message.
      result = StopPosition(*scanner_);
      throw;
    }
  } catch (const TideException& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unexpected error";
  }
  Restore(wasNew);
  return result;
}

// --- The two passes -------------------------------------------------------------------------------------

void TFunCompiler::ReadDeclaration(TScaner& scanner) {
  scanner_ = &scanner;
  d_Database* db = function_->Database();
  const bool wasNew = OidIsNull(function_->Oid());
  try {
    Operation op(setScope_, BuildScope());
    TVarDefProc parser(db, scanner_);
    TempLevel level(db);
    OpenForPass(*function_, wasNew);
    scanner_->GetLexem();
    ReadHeader(op, false);
    if (Current().kind == lkLParen) {
      function_->Params()->DeleteAll();
      ReadParams(op, parser);
    }
    ReadResult(parser);
    if (!IsKeyword(Current(), kw_.Is)) RaiseError(8);
    Next();
    while (Current().kind == lkComment) Next();
    if (!ReadLibrary()) {
      // Locals and statements are passed over without being compiled; ReadBody handles them in its
      // own pass. END and the name after it are still checked.
      if (!scanner_->SkipToKeyword({kw_.Begin})) RaiseError(9);
      TAlgStmProc statements(op.Scope());
      statements.SkipStatements(*scanner_);
      ReadEnd();
    }
    ExpectSemicolon();
    StoreTextMemo();
    Finish(true);
    level.Keep();
  } catch (...) {
    Restore(wasNew);
    throw;
  }
  Next();
}

void TFunCompiler::ReadBody(TScaner& scanner) {
  scanner_ = &scanner;
  d_Database* db = function_->Database();
  const bool wasNew = OidIsNull(function_->Oid());
  try {
    Operation op(setScope_, BuildScope());
    TVarDefProc parser(db, scanner_);
    TempLevel level(db);
    OpenForPass(*function_, wasNew);
    // The header is not parsed again: name, parameters and result type come from what is stored in
    // the function.
    if (!scanner_->SkipToKeyword({kw_.Is})) RaiseError(8);
    d_List* params = function_->Params();
    // The list counts from 1. The stored parameters must enter the scope before locals and
    // statements are read, since ReadParams does not run in this pass.
    for (std::int32_t i = 1; i <= params->Count(); ++i)
      if (Owned<d_Object> p = params->GetObjectAt(i)) op.AddName(std::move(p));
    Next();
    ReadCommentAfterIs();
    if (IsKeyword(Current(), kw_.External)) {
      if (!scanner_->SkipTo({lkSemicolon})) RaiseError(3);
    } else {
      if (Current().kind == lkIdent) {
        function_->Locals()->DeleteAll();
        ReadLocals(op, parser);
      }
      // The result definition is loaded by the id that ReadResult stored, since no parsed one is
      // at hand here.
      ReadBodyStatements(op, TideVarProc::LoadTypeDef(db, function_->ResultTypeDefOid()));
      ReadEnd();
    }
    ExpectSemicolon();
    Finish(false);
    level.Keep();
  } catch (...) {
    Restore(wasNew);
    throw;
  }
  Next();
}

}  // namespace tq
