#pragma once
// The declaration parser: reads the declarations the modeler writes as text (variable declarations,
// a constant's declaration, the formal parameters of algorithmic functions and the types in them)
// into model objects: variables of a requested class with their type codes, stored type
// definitions and stored initial values.
//
// It works on a scanner its caller positions, with the modeling-language keyword set loaded, and
// asks the current name context (when it is a TideVarProc) whether every new name is acceptable.
// Every failure is a TideException; objects it created and did not hand out are freed, while what
// it already stored (a signal variable and its parameters, type definitions, values) goes only with
// the caller's temporary level, so callers parse inside one (ParseDeclarations does).
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typeptr.h>
#include <tq/model/variables.h>

namespace tq {

class TideVarProc;
class TExpression;

class TVarDefProc {
 public:
  // The texts of the numbered messages (1 to 15; "" for a number without a text).
  static const std::string& MessageText(int number);
  // The failure of a name given twice in one declaration is this text followed by the name.
  static constexpr const char* kRedeclared = "Identifier redeclared: ";

  // Looks the type keywords up in the scanner's current keyword set.
  TVarDefProc(d_Database* db, TScaner* scanner);
  TVarDefProc(const TVarDefProc&) = delete;
  TVarDefProc& operator=(const TVarDefProc&) = delete;

  // A type from the current token on; a new definition, not stored, whose value type is nullET
  // when the type was an identifier (the caller decides). The token after the type is current.
  TypeDefPtr ParseType();
  // One declaration "a, b : type [:= value];" into new variables of the class (a TVariable
  // descendant), not stored, with type code, stored type definition and stored initial value each
  // of their own. The ";" stays current.
  std::vector<Owned<TVariable>> ParseVariables(const ClassInfo& variableClass);
  // One declaration "c : type := value;" into an existing constant: its old stored type definition
  // and value are deleted and replaced, and the constant is written.
  void ParseConstant(TConstant* constant);
  // "[IN | OUT | IN OUT] a, b : type" into new formal parameters, not stored. The ")", ";" or end
  // after the type stays current.
  std::vector<Owned<TFParam>> ParseFormalParams();
  // "name : type" of one parameter of the signal variable (stored), into a new TSParam, not stored.
  Owned<TSParam> ParseSignalParam(TVariable* signal);

  [[noreturn]] static void Fail(int number);

  // The text-level entry: every declaration of the lines into new stored variables of the class,
  // inside a temporary level of the scope's base that is dropped on failure. The scope is the current name
  // context meanwhile, and each new variable joins its local names (later lines see earlier ones;
  // the scope owns those entries, the result borrows them). On failure the scope's message holds
  // the text, position (when given) the 1-based position of the token where reading stopped, and
  // the exception passes on with the base as it was.
  static std::vector<TVariable*> ParseDeclarations(TideVarProc& scope, const ClassInfo& variableClass,
                                                   const TStrings& lines, std::int32_t* position = nullptr);

 private:
  const TLexem& Current() { return scanner_->GetLexem(); }
  const TLexem& Advance() { return scanner_->NextLexem(); }
  bool IsKeyword(const TLexem& t, std::int32_t index) const {
    return t.kind == lkKeyword && t.keyIndex == index && index >= 0;
  }
  // The current context's verdict on a new name (its message on refusal).
  void CheckNewName(TNamedObject* object);
  // Reads one expression starting after the current token (which is consumed).
  Owned<TExpression> ParseExpression(std::uint32_t flags);
  void ParseSizes(TTypeDef* type, int count);
  void ParseEnumeration(TTypeDef* type);
  void ParseSignalParams(TTypeDef* type);
  // A stored copy of the parsed definition for one variable (the null id when none is needed).
  TOID StoreTypeDef(TTypeDef* parsed, bool first);
  bool IsLocalVariable() const;

  d_Database* db_;
  TScaner* scanner_;
  TVariable* declared_ = nullptr;  // the last name of the current declaration
  std::size_t declaredCount_ = 0;  // how many names the current declaration has
  bool paramList_ = false;
  std::int32_t kwDouble_, kwInteger_, kwShort_, kwByte_, kwBoolean_, kwString_, kwChar_, kwArray_, kwVector_, kwMatrix_,
      kwList_, kwSignal_, kwIn_, kwOut_;
};

}  // namespace tq
