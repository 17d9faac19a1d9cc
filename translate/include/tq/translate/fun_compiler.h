#pragma once
// The compiler of user functions and procedures: reads the text of one function of the project, of
// a class or of a behaviour chart into its stored function object (visibility, kind, name, formal
// parameters, result type, library clause or comment, local variables and body).
//
// The function editor calls Compile with the whole text; the class and package import read a longer
// text in two passes, ReadDeclaration over every function first and ReadBody after, so that a body
// may call a function declared later. Every operation is atomic in the base: it runs in a temporary
// level kept only when the whole function was read, so a refused text leaves the function, its
// lists and the base's object count as they were.
//
// Names resolve in a scope built per operation (the project scope, or a class or chart scope from an
// IFunctionScopes), or in one set from outside with SetVarProc. The function's parameters and local
// variables join the scope's names for the operation and leave it afterwards.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typeptr.h>

namespace tq {

class TActiveDynObjectClass;
class TBehav;
class TFunction;
class TideVarProc;
class TVarDefProc;
class IFunctionScopes;
class d_Database;

class TFunCompiler {
 public:
  // The text of message n (1 to 15); "" outside.
  static const std::string& MessageText(int n);
  // The message of a change the function's users refuse.
  static constexpr const char* kUsersRefused =
      "Changes in specification are not compatible with elements which used this function or procedure";
  // A first text line exactly this compiles without asking the users.
  static constexpr const char* kNoCheck = "~~NOCHECK";

  // The function (borrowed, kept loaded by the caller) of the class, or of the behaviour of the
  // class; cls nullptr for a project function. The owner window is only passed on.
  TFunCompiler(TActiveDynObjectClass* cls, TFunction* function, std::int64_t ownerWindow = 0,
               TBehav* behaviour = nullptr);
  TFunCompiler(const TFunCompiler&) = delete;
  TFunCompiler& operator=(const TFunCompiler&) = delete;
  virtual ~TFunCompiler();

  // Uses the scope (borrowed) from now on; true when one was given (nullptr: build one per
  // operation again).
  bool SetVarProc(TideVarProc* scope);
  // The factory of class and chart scopes (borrowed).
  void SetScopes(IFunctionScopes* scopes) { scopes_ = scopes; }

  // Compiles the lines into the function: -1 when it was compiled and stored (message empty); 0
  // when CheckUsers refused it (kUsersRefused); otherwise the 1-based position of the token at
  // which reading stopped, in the lines joined by CR LF (never below 1), with the message. A first
  // line kNoCheck is taken out of the lines and the users are not asked.
  std::int32_t Compile(TStrings& lines, std::string& message);
  // The first pass over one function of a longer text, the scanner at its first token: header,
  // parameters, result type and library clause stored, the body only read over; the scanner stops
  // after the final ";". Raises TideException on failure with the base as it was.
  void ReadDeclaration(TScaner& scanner);
  // The second pass, the scanner again at the function's first token: comment, local variables and
  // body stored; the scanner stops after the final ";". Raises as ReadDeclaration.
  void ReadBody(TScaner& scanner);

  // Whether the users of the changed function still accept it; true here.
  virtual bool CheckUsers() { return true; }

  // Raises TideException with message n; a text holding "=>" gets the current token in quotes.
  [[noreturn]] void RaiseError(int n) const;

  TFunction* Function() const { return function_; }
  TActiveDynObjectClass* Class() const { return class_; }
  TBehav* Behaviour() const { return behaviour_; }
  std::int64_t OwnerWindow() const { return ownerWindow_; }

 private:
  class Operation;
  struct Keywords {
    std::int32_t Procedure, Function, Return, Is, Begin, End, External, Private, Public;
  };

  bool IsKeyword(const TLexem& t, std::int32_t index) const { return t.kind == lkKeyword && t.keyIndex == index; }
  const TLexem& Current() const { return scanner_->GetLexem(); }
  const TLexem& Next() const { return scanner_->NextLexem(); }
  // Steps shared by the operations; each leaves the token after what it read current.
  void ReadHeader(Operation& op, bool hidingCheck);
  void ReadParams(Operation& op, TVarDefProc& parser);
  // The RETURN clause of a function (the parsed type, kept for the body); nothing for a procedure.
  TypeDefPtr ReadResult(TVarDefProc& parser);
  void DropResultTypeDef();
  // True for an external function (its library clause read, ";" current).
  bool ReadLibrary();
  void ReadCommentAfterIs();
  void ReadLocals(Operation& op, TVarDefProc& parser);
  void ReadBodyStatements(Operation& op, TypeDefPtr resultDef);
  void ReadEnd();
  void ExpectSemicolon();
  void StoreTextMemo();
  // The attribute word (with header: the external mark set or cleared) without the never-compiled
  // mark, and the function rewritten.
  void Finish(bool header);
  std::unique_ptr<TideVarProc> BuildScope() const;
  // The function in memory as the base holds it again.
  void Restore(bool wasNew) noexcept;

  TActiveDynObjectClass* class_;
  TFunction* function_;
  std::int64_t ownerWindow_;
  TBehav* behaviour_;
  TideVarProc* setScope_ = nullptr;
  IFunctionScopes* scopes_ = nullptr;
  TStringArrayScaner ownScanner_;
  mutable TScaner* scanner_ = nullptr;
  Keywords kw_;
  // Of the operation in progress.
  bool external_ = false;
  bool hasEntry_ = false;
  std::string library_, entry_;
};

}  // namespace tq
