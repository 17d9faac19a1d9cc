#pragma once
// The statement language of function bodies and chart actions: one processor parses a text into a
// stored statement list, checks stored lists against the objects their statements now name, and
// writes stored lists back as text that it reads again to the same tree.
//
// A parse is atomic as seen by the base: it runs inside a temporary level that is kept when the
// whole text was read and dropped on the first error, which leaves the list with the same ids and
// records as before and the base's object count unchanged. The error comes back as one message and
// the byte position of the offending token.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/exptype.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typeptr.h>
#include <tq/model/diagnostics.h>

namespace tq {

class d_Database;
class d_List;
class d_Object;
class TExpression;
class TVarProcessor;
class TStatement;
class TAssignStm;
class TProcCall;
class TIfStm;
class TLoopStm;
class TExitStm;
class TCaseStm;
class TReturnStm;
class TSendStm;
class TComment;

// The exception of the statement language.
class TAlgException : public TideException {
 public:
  using TideException::TideException;
};

// Lines of rendered statements.
using TStmStringList = TStrings;

// The fixed message table of the statement language (1 to 36); "?" outside it.
std::string AlgMessage(int n);
// The text of a function body without a RETURN.
extern const char* const kAlgNoReturnValue;
// Statements nested deeper than MaxStatementNesting are refused with this text.
extern const char* const kAlgTooDeep;

class TAlgStmProc {
 public:
  // Nested statement lists (a loop in an IF in a CASE ...) deeper than this are refused: parsing,
  // checking and rendering walk them recursively, and the base's own copy and delete stop there.
  static constexpr int MaxStatementNesting = 200;

  // The scope resolves names; without one the context current at creation is taken.
  explicit TAlgStmProc(TVarProcessor* scope = nullptr);
  TAlgStmProc(const TAlgStmProc&) = delete;
  TAlgStmProc& operator=(const TAlgStmProc&) = delete;
  ~TAlgStmProc();

  // --- Options ------------------------------------------------------------------------------------
  void SetReturnAllowed(bool on) { returnAllowed_ = on; }
  bool ReturnAllowed() const { return returnAllowed_; }
  void SetFunctionMode(bool on) { functionMode_ = on; }
  bool FunctionMode() const { return functionMode_; }
  void SetReturnType(TExpType type) { returnType_ = type; }
  TExpType ReturnType() const { return returnType_; }
  // The processor keeps the definition (nullptr: none).
  void SetReturnTypeDef(TypeDefPtr def) { returnTypeDef_ = std::move(def); }
  // With this on, a parse must read the text to its end: a stop at END, ELSIF, ELSE, WHEN or "}" at
  // the top level is message 1 there. Off (as the function compiler needs it), the caller looks at
  // the token where the statements stopped.
  void SetWholeText(bool on) { wholeText_ = on; }
  bool ReturnSeen() const { return returnSeen_; }
  TVarProcessor* Scope() const { return scope_; }

  // --- Parsing -------------------------------------------------------------------------------------
  // Parses the scanner's text from its current position into the list (emptied first, its old
  // statements deleted) and returns success; Message() and ErrorPosition() tell the failure.
  bool Parse(d_List* target, TScaner* scanner);
  // The same over a text, scanned with comments as tokens and Cyrillic letters, the whole text read.
  bool ParseText(d_List* target, const std::string& text);
  const std::string& Message() const { return message_; }
  // The byte position (from 1) of the token at which the last parse failed; 0 after a success.
  std::int32_t ErrorPosition() const { return errorPos_; }
  // The syntax-only pass of function bodies: builds nothing and resolves no names; raises
  // TAlgException on the first error. The token where the statements stopped stays current.
  void SkipStatements(TScaner& scanner);
  void LoadKeywords(TScaner& scanner);
  // Raises message n: with a scanner attached a text with "=>" gets the current token in quotes;
  // without one the "=>" is removed.
  [[noreturn]] void RaiseError(int n) const;

  // --- Checks --------------------------------------------------------------------------------------
  // Checks every element of the list, one item per faulty statement coded with its id; true when all
  // pass. Stored strings (old comment lines) pass; any other element that is not a statement fails.
  bool CheckList(d_List* list, TErrorList& items);
  bool CheckStatement(TStatement* statement, TErrorList& items);

  // --- Rendering -----------------------------------------------------------------------------------
  // The lines of every element of the list at the level (2 blanks per level).
  TStmStringList RenderList(d_List* list, int level);
  void RenderStatement(TStmStringList& out, TStatement* statement, int level);
  // "?" for none; else the current context's code name, or without one the object's own name.
  static std::string GetObjectName(d_Object* object);

 private:
  struct Keywords {
    std::int32_t End = -1, Elsif = -1, Else = -1, When = -1, Loop = -1, For = -1, While = -1, In = -1, If = -1,
                 Then = -1, Case = -1, Of = -1, Others = -1, Exit = -1, Return = -1, Send = -1;
  };

  // An argument given for an OUT or IN OUT parameter must name a variable that may be assigned
  // (in function mode, one of the function's own); raises the message otherwise.
  void CheckOutArgument(TExpression* arg) const;

  // Parsing steps.
  void ParseStatements(d_List* target);
  void ParseStatementsInto(d_List* target);  // the statements of ParseStatements, the run open
  // known: what the scope holds under the target's name when the caller already asked it.
  void ParseAssignment(d_List* target, d_Object* known = nullptr);
  void ParseProcCall(d_List* target);
  void ParseIf(d_List* target);
  void ParseLoop(d_List* target);
  void ParseExit(d_List* target);
  void ParseCase(d_List* target);
  void ParseReturn(d_List* target);
  void ParseSend(d_List* target);
  void AddComment(d_List* target);
  // One expression from the current token (the token before it cleared by the caller); raises the
  // parser's own message when it gives nothing. The token that ended it is current.
  Owned<TExpression> ParseExpression(std::uint32_t flags);
  bool IsKeyword(const TLexem& t, std::int32_t index) const { return t.kind == lkKeyword && t.keyIndex == index; }
  const TLexem& Next();
  const TLexem& Current();
  void Skip(TScaner& s, int depth);
  void SkipToKeyword(TScaner& s, std::int32_t keyword, int message);

  // Checking steps: each adds at most one item for its own statement.
  bool CheckAssignment(TAssignStm* s, TErrorList& items);
  bool CheckProcCall(TProcCall* s, TErrorList& items);
  bool CheckIf(TIfStm* s, TErrorList& items);
  bool CheckLoop(TLoopStm* s, TErrorList& items);
  bool CheckExit(TExitStm* s, TErrorList& items);
  bool CheckCase(TCaseStm* s, TErrorList& items);
  bool CheckReturn(TReturnStm* s, TErrorList& items);
  bool CheckSend(TSendStm* s, TErrorList& items);
  bool CheckNested(d_List* list, TErrorList& items);

  // Rendering steps.
  void RenderInto(TStmStringList& out, d_List* list, int level);
  void RenderOne(TStmStringList& out, TStatement* statement, int level);
  void RenderAssignment(TStmStringList& out, TAssignStm* s, int level);
  void RenderProcCall(TStmStringList& out, TProcCall* s, int level);
  void RenderIf(TStmStringList& out, TIfStm* s, int level);
  void RenderLoop(TStmStringList& out, TLoopStm* s, int level);
  void RenderExit(TStmStringList& out, TExitStm* s, int level);
  void RenderCase(TStmStringList& out, TCaseStm* s, int level);
  void RenderReturn(TStmStringList& out, TReturnStm* s, int level);
  void RenderSend(TStmStringList& out, TSendStm* s, int level);
  void RenderComment(TStmStringList& out, TComment* s, int level);

  TVarProcessor* scope_ = nullptr;
  bool scopePassed_ = false;
  std::string message_;
  std::int32_t errorPos_ = 0;
  bool returnAllowed_ = true;
  bool functionMode_ = false;
  TExpType returnType_ = doubleET;
  TypeDefPtr returnTypeDef_;
  bool returnSeen_ = false;
  bool wholeText_ = false;
  Keywords kw_;
  TScaner* scanner_ = nullptr;
  d_Database* db_ = nullptr;
  int depth_ = 0;
};

}  // namespace tq
