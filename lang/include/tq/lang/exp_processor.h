#pragma once
// The expression parser: an operator-precedence parser that turns the tokens of a scanner into a tree
// of expression nodes in a given base. One pass reads operands and operators into postfix order with
// an operator stack; a second pass builds the operator nodes from it and infers the type of each on
// the way. Names are resolved through the current name context while the text is read, so the tree
// refers to the very objects the context returns. Sub-expressions (arguments, indexes, matrix elements,
// bounds, the parts of a conditional) are read by fresh parsers over the same scanner.
//
// TExpression::ParseText reads through it once this unit is linked (it installs itself).
//
// Token state is part of the contract: on success the token that ended the expression is current and
// not consumed (a keyword that ended it has been put back and is the next token returned).
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/lang/exptype.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typeptr.h>

namespace tq {

class d_Database;
class TExpression;
class TFormalParam;
class TVarProcessor;

// Option flags of a parse.
namespace epf {
inline constexpr std::uint32_t RParenEnds = 0x01;  // a ")" without its "(" ends the expression
inline constexpr std::uint32_t AssignEnds = 0x02;  // ":=" ends the expression
inline constexpr std::uint32_t EqualEnds = 0x04;   // "=" ends the expression
inline constexpr std::uint32_t Nested = 0x08;      // nested in another: no iterative literal
inline constexpr std::uint32_t AllowIf = 0x10;     // a conditional may stand as the whole expression
inline constexpr std::uint32_t AllowFor = 0x20;    // an iterative literal may stand as the whole expression
}  // namespace epf

class TExpProcessor {
 public:
  // Constructs nested deeper than this (arguments in arguments, brackets in brackets) are refused
  // with message 0.
  static constexpr int MaxNesting = 256;

  explicit TExpProcessor(d_Database* db);
  ~TExpProcessor();
  TExpProcessor(const TExpProcessor&) = delete;
  TExpProcessor& operator=(const TExpProcessor&) = delete;

  void SetScaner(TScaner* scanner) { scanner_ = scanner; }
  // The root node (the caller releases it), or nullptr with Message() set. Only TExpError ends a
  // parse this way; exceptions of other classes pass on. The nodes made before a failure are released.
  TExpression* Parse(TScaner& scanner, std::uint32_t flags);
  Owned<TExpression> ParseOwned(TScaner& scanner, std::uint32_t flags) { return Own(Parse(scanner, flags)); }
  // The text of the error that stopped the last parse ("" after a success). For an undefined name it
  // is "Неопределенный идентификатор: " + name + a zero character + name + "|".
  const std::string& Message() const { return message_; }
  // The value type and definition of the last root (nullptr definition for scalars).
  TExpType ResultType() const { return resultType_; }

  // Reads a qualified name from the current token of the scanner given by SetScaner (or of the parse
  // under way): the parts, each an identifier (message 21 otherwise). The token after the last part is
  // current. Nothing without a scanner.
  std::vector<std::string> ReadCompoundName();

  // One element of the parser's stacks (public for the build helpers of the implementation).
  struct Elem;

 private:
  struct Result;
  friend struct ParseAccess;

  // The parse proper: raises TExpError.
  Result ParseRaw(TScaner& scanner, std::uint32_t flags);
  Result ParseNested(std::uint32_t flags);
  void LookUpKeywords();
  void ReadPostfix();
  Result Build();
  Elem ReadElement();
  Elem ReadIdentifier();
  Elem ReadNamedObject(d_Object* object, const std::string& name);
  Elem ReadIndexed();
  Elem ReadCompound();
  Elem ReadMatrix();
  Elem ReadIteration();
  Elem ReadConditional();
  Elem ReadFunctionCall(int predef, d_Object* function);
  Elem MakeReference(d_Object* object, int order);
  TExpression* ReadDForm();
  // Reads the arguments of a call against its formal parameters; the independent variables it
  // creates go to ivs (the caller takes them over).
  void ReadParams(const std::vector<const TFormalParam*>& formals, bool minMax, std::vector<Owned<TExpression>>& args,
                  std::vector<TExpType>& types, std::vector<d_Object*>& ivs);
  // Raises message n, completing a text that ends with ">" with the current token.
  [[noreturn]] void Error(int n);
  [[noreturn]] void ErrorText(const std::string& text);
  TVarProcessor* Context() const;

  d_Database* db_;
  TScaner* scanner_ = nullptr;
  // How deep this parser sits in nested constructs (a limit keeps the stack bounded).
  int depth_ = 0;
  std::uint32_t flags_ = 0;
  std::string message_;
  TExpType resultType_ = nullET;
  int level_ = 0;
  int sinceParen_ = 0;
  int read_ = 0;
  std::vector<Elem>* out_ = nullptr;
  std::vector<Elem>* ops_ = nullptr;
  // Keyword indexes of the current set (-1 when absent).
  std::int32_t kwAnd_ = -1, kwOr_ = -1, kwNot_ = -1, kwDiv_ = -1, kwMod_ = -1, kwTrue_ = -1, kwFalse_ = -1, kwIf_ = -1,
               kwThen_ = -1, kwElse_ = -1, kwFor_ = -1, kwIn_ = -1;
};

}  // namespace tq
