#pragma once
// The equation section of a continuous class: the stored TEquationsSet of the class (equation list,
// unknown list, initial-value list) and its TEquation lines, compiled from the section's text.
//
// A compile replaces the stored equations by those of the text (kind 0 equations and 'C' comment
// lines), puts the superclass chain's equations first (unless the class overrides them), analyses the
// whole system (TtqEquationsSet), stores the chosen unknowns and keeps exactly one initial value per
// derivative the system needs. It runs inside a temporary level of the base: kept on success, dropped
// on the first error, so a failed compile leaves the base as it was.
//
// Names are resolved through the class's name context, which an IClassScopes implementation makes;
// questions, warnings and the choice of unknowns go through the prompts port.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/oid.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/switches.h>
#include <tq/lang/exptype.h>
#include <tq/lang/typeptr.h>
#include <tq/model/class_records.h>
#include <tq/model/diagnostics.h>
#include <tq/model/equations.h>

namespace tq {

class d_Database;
class IUserPrompts;
class TScaner;
class TStringArrayScaner;
class TDerivative;
class TideWinTempl;
class TExpression;
class TVarProcessor;
class TtqEquationsSet;

// An error in an equation of the section (parse, types, analysis).
class TEqException : public TideException {
 public:
  using TideException::TideException;
};
// An error of the section as a whole (the unknown list, the statement structure).
class TerrException : public TideException {
 public:
  using TideException::TideException;
};

// The texts of single equations (1..14) and of the section (1..24); "?" outside.
std::string_view EquationMessage(int n);
std::string_view SectionMessage(int n);

// Makes the name context of a class: the names of its variables (own and inherited) and of its
// instances' ports, each variable's kind through GetVarKind (2 parameter, constant or input; 3
// output; 1 any other), types and code names.
class IClassScopes {
 public:
  virtual ~IClassScopes() = default;
  virtual std::unique_ptr<TVarProcessor> MakeScope(TActiveDynObjectClass& cls) = 0;
};

// Class-wide: while on, compiles show no chooser and no differentiation warning.
struct SilentModeSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TideContinuous.SilentMode";
  static constexpr bool ScopeDefault = true;
  static bool Get();
  static void Set(bool on) noexcept;
};
using SilentModeScope = SwitchScope<SilentModeSwitch>;

// Class-wide: while on, section lines carry no indent (the class writer's form).
struct EquationWriterModeSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "TideContinuous.EquationWriterMode";
  static constexpr bool ScopeDefault = true;
  static bool Get();
  static void Set(bool on) noexcept;
};
using EquationWriterModeScope = SwitchScope<EquationWriterModeSwitch>;

// One stored equation of a section as the environment works with it: parsed from text and rendered
// under the name context of its class. The context is the scope the caller gives (SetVarProc, or at
// creation; the caller keeps it), else one the equation makes for itself when it needs one: the
// section is found through the equation's owner reference, its class through the section's, and the
// class's scope comes from the class scopes given (the environment's when none). So a caller other
// than the section compiles or shows an equation without pushing the class's scope itself. Where no
// scope can be made (an equation of no section, a class that does not load) the current context
// serves.
class TideEquation {
 public:
  // equation is borrowed and outlives this object.
  explicit TideEquation(TEquation& equation, IClassScopes* scopes = nullptr);
  TideEquation(TEquation& equation, TVarProcessor* scope);
  ~TideEquation();
  TideEquation(const TideEquation&) = delete;
  TideEquation& operator=(const TideEquation&) = delete;

  TEquation& Equation() const { return equation_; }
  // The scope to work in (nullptr: make one when needed again); not while a scope is entered.
  void SetVarProc(TVarProcessor* scope);
  // Makes the equation's scope the current context (made first when none was given); calls nest,
  // each balanced by LeaveScope.
  void EnsureScope();
  // Balances one EnsureScope: the last one takes the scope off, and frees a scope the equation made.
  void LeaveScope();

  // Reads one statement from the scanner into the equation (stored, or inserted and appended to the
  // section's list when it has no id yet) inside a nested temporary level. A comment token makes a
  // comment line and is turned into ";". Raises TEqException (or the parser's message) on error; the
  // level is then dropped. Returns the position of the token after the equation. Without a section
  // given, the one the equation's owner reference names.
  std::int32_t Compile(TScaner& scanner, TEquationsSet& section);
  std::int32_t Compile(TScaner& scanner);
  // The text of the equation; the statement text ends the right side with ";".
  std::string GetText();
  std::string GetStatementText();
  std::string AsText() { return GetText(); }

  // Both sides numeric or vector or matrix, at least one of them real-valued, vector or matrix (a
  // missing side counts as double).
  static bool SidesTypeAllowed(TExpression* left, TExpression* right);
  // The same on the two sides' types, when the caller has them already.
  static bool SidesTypeAllowed(TExpType left, TExpType right);
  // Every derivative on either side is of a real, vector or matrix type.
  static bool DerivativeTypesAllowed(TExpression* left, TExpression* right);
  // The same when the caller has the left side's type already (a left side that is a derivative is
  // not asked again) and a list to collect into, which it may keep from one equation to the next.
  static bool DerivativeTypesAllowed(TExpression* left, TExpType leftType, TExpression* right, TtqExpList& found);
  // Adds a general equation to the set with its sides loaded afresh; comment lines add nothing.
  static void AddToSet(TEquation& equation, TtqEquationsSet& set);

 private:
  struct Entered;
  std::string Text(bool statementMode);

  TEquation& equation_;
  IClassScopes* scopes_ = nullptr;
  TVarProcessor* given_ = nullptr;
  std::unique_ptr<TVarProcessor> made_;
  std::unique_ptr<Entered> entered_;
  int depth_ = 0;
};

class TDerivative;

class TideContinuous {
 public:
  static constexpr std::int32_t EquationsOverrideBit = 0x200;
  static constexpr std::int32_t UnknownsOverrideBit = 0x400;
  static constexpr std::size_t MaxSuperclassDepth = 64;

  // The section of the class stored at classId; prompts may be null (nothing is shown, nothing
  // chosen).
  TideContinuous(d_Database* db, TOID classId, IClassScopes& scopes, IUserPrompts* prompts = nullptr);
  // The section of a class the caller has loaded already and keeps alive for this object's life (the
  // class check's own): Load then reads the override flags from it without loading it again.
  TideContinuous(TActiveDynObjectClass& cls, IClassScopes& scopes, IUserPrompts* prompts = nullptr);
  ~TideContinuous();
  TideContinuous(const TideContinuous&) = delete;
  TideContinuous& operator=(const TideContinuous&) = delete;

  // Loads the class, its section and both override flags.
  void Load();
  TActiveDynObjectClass& Class() { return *class_; }
  TEquationsSet& Section() { return *class_->Equations(); }
  bool EquationsOverride() const { return equationsOverride_; }
  void SetEquationsOverride(bool on) { equationsOverride_ = on; }
  bool UnknownsOverride() const { return unknownsOverride_; }

  // Compiles the text: -1 on success, else the position (at least 1) of the token current at the
  // error, with the error's text in message; the base is then as before.
  std::int32_t CompileText(const TStrings& lines, std::string& message);
  // The compile proper, on a loaded section (raises on error; the caller drops the level).
  void Compile(TStringArrayScaner& scanner);
  // Reads a list of declared unknowns (names, or compound names of instance ports, "," between them
  // and ";" after the last) into the section's unknown list: what the class copy reads again in
  // the copy. An unknown listed already adds nothing. Raises as the compile does.
  void ParseUnknownList(TStringArrayScaner& scanner);
  // Reads initial-value lines (a derivative, "=", an expression, ";") and appends each as a stored
  // equation to the section's initial list (raises on error; the caller keeps the level).
  void ParseInitialValues(TStringArrayScaner& scanner);
  // Deletes every equation of the section with its trees and empties its unknown list.
  void ClearEquations();
  // The same on a section held elsewhere (a class's own part), which is written afterwards.
  static void ClearEquations(TEquationsSet& section);
  // Deletes everything the section holds: its equations and its initial-value equations with both
  // sides' trees; the declared unknowns are only unlisted (they are the class's variables). The
  // section's record is a part of its class's and goes with it.
  void Delete();
  static void DeleteContents(TEquationsSet& section);
  // Reads an unknowns list (the scanner on the token after "unknown", up to and past ";") into the
  // section's unknown list, under a new scope of the class. Raises TunknIdException for a name not
  // found and TerrException for a parameter, constant or input and for a token that is neither ","
  // nor ";".
  void ParseUnknowns(TScaner& scanner);

  // The section's own lines, the superclass chain's, and both as the class sees them.
  TStrings GetText();
  TStrings GetInheritedText();
  TStrings GetFullText();
  // The names of the declared unknowns, ", " between them.
  std::string GetUnknownsText();
  std::string GetInheritedUnknownsText();
  // One line per initial-value equation: derivative, " = ", value ("?" when a side does not load).
  TStrings GetInitialText();
  // The line of one initial-value equation, under a new scope of the class.
  std::string GetInitialEquationText(TEquation& equation);

  // The initial-value equations that apply: the superclass chain's that no nearer class replaces
  // (deepest class first, marked inherited), then the section's own.
  struct InitialEquation {
    Owned<TEquation> equation;
    bool inherited = false;
  };
  std::vector<InitialEquation> GetInitialEquations();

  [[noreturn]] static void RaiseError(int n);
  [[noreturn]] static void RaiseNameError(int n, const std::string& name);
  [[noreturn]] static void RaiseUndefinedName(const std::string& name);
  // A warning of the section with text n, only during a check that collects warnings while the full
  // check runs.
  void AddWarning(int n);

  // --- The analysis for the rest of the environment ---------------------------------------------
  // The check callback of the equation editor: compiles the lines (own equations replacing the
  // inherited ones when equationsOverride is set), repairs undefined names with the user's help, and
  // on failure marks the error in the lines. Never raises; true on success.
  bool CompileInteractive(TStrings& lines, bool equationsOverride);
  // The project check of the section: findings go to list as one item of the section holding them;
  // true when nothing but warnings was found. Never raises.
  bool Check(TErrorList& list);
  // The same in a class scope the caller built already (the class check's own: one scope for the
  // whole check); it must answer what the scopes' scope answers (a TSectionClassVarProc).
  bool Check(TErrorList& list, TVarProcessor& scope);
  // The steps of the check: each equation by itself (an item per faulty equation), then, when all
  // passed, the whole system and the declared unknowns (an item of the section).
  bool CheckEquations(TErrorList& list);
  void CheckUnknownKinds();
  // A new analysis set of the inherited and own equations and unknowns, the unknowns never counting
  // as declared; the caller pushes the class's scope and owns the set.
  std::unique_ptr<TtqEquationsSet> BuildEquationsSet();
  // The solved listing of the whole system (derivatives written d(x)/dt); none when the analysis fails.
  std::optional<TStrings> GetSolvedText();
  // The person picks the unknowns of the whole system; the choice is stored (as the class's own
  // unknowns when it has a superclass). True when confirmed.
  bool ChooseUnknowns();
  // True when the system analyses and the derivative is solved as the unknown of an equation that is
  // not differentiated.
  bool IsDerivativeUnknown(TDerivative* derivative);

 private:
  // Check in the scope given, or in one made for it.
  bool CheckIn(TErrorList& list, TVarProcessor* given);
  // CheckEquations with the class loaded already.
  bool CheckLoadedEquations(TErrorList& list);
  // CheckUnknownKinds over the unknown list's ids read already (by position).
  void CheckUnknownKinds(const std::vector<TOID>& ids);
  struct Work;
  std::unique_ptr<TideContinuous> Superclass();
  void ParseUnknowns(TScaner& scanner, Work& work);
  // The line of an initial-value equation under the current context.
  std::string InitialLine(TEquation& equation);
  void AddInheritedEquations(std::vector<Owned<TEquation>>& list);
  void AddInheritedUnknowns(std::vector<Owned<d_Object>>& list);
  void AddInheritedInitials(std::vector<Owned<TEquation>>& list);
  void UpdateInitials(TtqEquationsSet& set, std::vector<Owned<TEquation>>& inherited);
  TStrings SectionLines();
  std::string UnknownsText();
  // The sides of the own equations as the check loaded and tested them, handed on to the set.
  struct LoadedSides;
  std::unique_ptr<TtqEquationsSet> BuildEquationsSet(LoadedSides* own);
  // One round of the interactive compile's repair of an undefined name; true when the text or the
  // class changed and the compile is to run again.
  bool RepairUndefinedName(TStrings& lines, const std::string& caption, const std::string& name,
                           TideWinTempl* classWindow);

  d_Database* db_;
  TOID classId_;
  IClassScopes& scopes_;
  IUserPrompts* prompts_;
  // The class: the one loaded here (owned_), or the caller's.
  Owned<TActiveDynObjectClass> owned_;
  TActiveDynObjectClass* class_ = nullptr;
  bool borrowed_ = false;
  bool equationsOverride_ = false;
  bool unknownsOverride_ = false;
  // The classes below this one on the superclass chain being followed: a class met again (a cycle
  // in a damaged base) ends the chain there, as does a chain deeper than MaxSuperclassDepth.
  std::vector<TOID> below_;
  // The list that receives warnings while CheckEquations runs.
  TErrorList* warnings_ = nullptr;
};

// The headless model of the dialog in which the person picks the unknowns: the free variables on
// the left, the chosen ones on the right; OK only with exactly the wanted number chosen.
class TdFindV {
 public:
  enum class Result { Ok, Cancel };
  void SetLists(TtqExpList* free, TtqExpList* chosen, std::int32_t count);
  std::string Caption() const;
  const std::vector<TExpression*>& Free() const { return left_; }
  const std::vector<TExpression*>& Chosen() const { return right_; }
  bool OkEnabled() const { return static_cast<std::int32_t>(right_.size()) == count_; }
  // ">" and "<": the item at index (from 0) to the end of the other list; nothing without one.
  void Add(std::int32_t index);
  void Remove(std::int32_t index);
  // OK writes both lists back when something moved (else it closes as Cancel); Cancel writes nothing.
  Result Ok();
  Result Cancel() { return Result::Cancel; }

 private:
  TtqExpList* free_ = nullptr;
  TtqExpList* chosen_ = nullptr;
  std::int32_t count_ = 0;
  bool changed_ = false;
  std::vector<TExpression*> left_, right_;
};

}  // namespace tq
