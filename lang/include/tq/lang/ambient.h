#pragma once
// The ambient state of the expression language: the process-wide settings that every scan, parse,
// check, evaluation and text of a tree reads without being handed them. Each is a class-wide switch
// (<tq/base/switches.h>): changed only through its scope, which puts the earlier setting back however
// the scope ends, and registered so that the test main fails a test that leaves it changed.
//
// | setting              | read by                                               | scope             |
// |----------------------|-------------------------------------------------------|-------------------|
// | keyword set          | the scanner's keyword tokens, the parser's keyword    | KeywordsScope     |
// |                      | indexes (a stack: each restore undoes one load)       |                   |
// | quote character      | string literals in scanning and in the text of trees  | QuoteCharScope    |
// | float format         | ToString of reals, TOSTRING, argument error texts     | FloatFormatScope  |
// | name-context stack   | every node's type, value and name (the current one)   | VarProcessorScope |
// | derivative notation  | reading x' and printing derivatives (DerivAsPrime)    | DerivAsPrimeScope |
// | math library         | INV, DET, the norms, the numerical methods, INTERPOL  | MathLibScope      |
// | ShareOnCopy          | CopyStored: the same id instead of a stored copy      | ShareOnCopyScope  |
// | LoadCheck            | loading: a child that does not load raises            | LoadCheckScope    |
// | StrictCheck          | the check of qualified names                          | StrictCheckScope  |
// | AliasText            | the text of derivative aliases                        | AliasTextScope    |
// LanguageScope sets a language's keyword set and quote character together.
//
// Thread rule: all of it is used from one thread only (the GUI thread, or a test's main thread). It is
// not locked; the context stack asserts the rule in debug builds. Work on another thread must not scan,
// parse, check, evaluate or print trees.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <tq/base/switches.h>

namespace tq {

class MathLib;
class TVarProcessor;

struct KeywordSetSwitch {
  using Type = std::string;  // the name of the set
  static constexpr std::string_view Name = "TScaner.Keywords";
  static void Push(const std::string& name);
  static void Pop(const std::string& pushed) noexcept;
  static std::size_t Depth();
  static void Unwind(std::size_t depth);
  static std::string Describe();
};
using KeywordsScope = SwitchScope<KeywordSetSwitch>;

struct QuoteCharSwitch {
  using Type = char;
  static constexpr std::string_view Name = "TScaner.QuoteChar";
  static char Get();
  static void Set(char c) noexcept;
};
using QuoteCharScope = SwitchScope<QuoteCharSwitch>;

// The format of reals in texts (TFloatFormatKind, significant digits, decimals).
struct TFloatFormat {
  int format = 0, precision = 0, digits = 0;
  bool operator==(const TFloatFormat&) const = default;
};
struct FloatFormatSwitch {
  using Type = TFloatFormat;
  static constexpr std::string_view Name = "TtqValue.FloatFormat";
  static TFloatFormat Get();
  static void Set(TFloatFormat f) noexcept;
  static std::string Text(const TFloatFormat& f);
};
// FloatFormatScope f(format, precision, digits);
using FloatFormatScope = SwitchScope<FloatFormatSwitch>;

// Pushing nullptr is allowed and leaves no context current; the scope takes off the context it pushed,
// wherever it lies by then.
struct ContextStackSwitch {
  using Type = TVarProcessor*;
  static constexpr std::string_view Name = "TExpression.ContextStack";
  static void Push(TVarProcessor* context);
  static void Pop(TVarProcessor* pushed) noexcept;
  static std::size_t Depth();
  static void Unwind(std::size_t depth);
  static std::string Describe();
};
using VarProcessorScope = SwitchScope<ContextStackSwitch>;

struct DerivAsPrimeSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TExpression.DerivAsPrime";
  static bool Get();
  static void Set(bool on) noexcept;
};
using DerivAsPrimeScope = SwitchScope<DerivAsPrimeSwitch>;

struct MathLibSwitch {
  using Type = std::reference_wrapper<MathLib>;
  static constexpr std::string_view Name = "MathLib";
  static std::reference_wrapper<MathLib> Get();
  static void Set(std::reference_wrapper<MathLib> lib) noexcept;
  static std::string Text(const std::reference_wrapper<MathLib>& lib);
};
using MathLibScope = SwitchScope<MathLibSwitch>;

// Scopes given no value switch these on.
struct ShareOnCopySwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TExpression.ShareOnCopy";
  static constexpr bool ScopeDefault = true;
  static bool Get();
  static void Set(bool on) noexcept;
};
using ShareOnCopyScope = SwitchScope<ShareOnCopySwitch>;

struct LoadCheckSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TExpression.LoadCheck";
  static constexpr bool ScopeDefault = true;
  static bool Get();
  static void Set(bool on) noexcept;
};
using LoadCheckScope = SwitchScope<LoadCheckSwitch>;

struct StrictCheckSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TQuaVar.StrictCheck";
  static bool Get();
  static void Set(bool on) noexcept;
};
using StrictCheckScope = SwitchScope<StrictCheckSwitch>;

struct AliasTextSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TDerivative.AliasText";
  static bool Get();
  static void Set(bool on) noexcept;
};
using AliasTextScope = SwitchScope<AliasTextSwitch>;

// A language's scanner setting: its keyword set and its quote character.
class LanguageScope {
 public:
  LanguageScope(std::string_view keywords, char quote) : keywords_(keywords), quote_(quote) {}

 private:
  KeywordsScope keywords_;
  QuoteCharScope quote_;
};

}  // namespace tq
