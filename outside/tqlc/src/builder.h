#pragma once
// The passes that build a project base from a package text's skeleton, each over every class before
// the next so that forward references work: the project's name (P1), imports (P2), package constants
// (P3) and functions (P4), classes (P5), superclasses and option letters (P6), declarations (P7),
// initial values (P8), structures (P9), class functions (P10), equation sections (P11), behaviour
// charts (P12), the model instance (P13) and the class checks (P14). The actual values of instances
// are read after the equation sections, whose initial values a derivative's actual value names.
// Every object is made through the project's own classes and parsers, so the base is what the
// environment would have made.
//
// A fault in a class is reported at its place and ends the work on that class (and on the classes
// that inherit from it or are nested in it); the other classes go on, so that one run reports
// several independent faults. Faults of the base itself raise.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/equations.h>
#include <tq/model/instances.h>
#include <tq/outside/diagnostics.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/tqlc/skeleton.h>
#include <tq/tqlc/source_text.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "part_scanner.h"

namespace tq {
class TExpression;
class TideBehavVarProc;
}  // namespace tq

namespace tq::tqlc {

struct BuildOptions {
  bool strict = false;    // a text the environment wrote: every problem is an error
  bool tolerant = false;  // a superclass change: an override without counterpart becomes own
};

// Diagnostics at byte offsets of the text.
class Reporter {
 public:
  Reporter(const SourceText& source, std::string file, outside::DiagnosticList& list)
      : source_(source), file_(std::move(file)), list_(list) {}
  void Error(std::size_t at, const std::string& message) { Add(at, outside::Severity::Error, message); }
  void Warning(std::size_t at, const std::string& message) { Add(at, outside::Severity::Warning, message); }
  bool HasErrors() const { return list_.HasErrors(); }
  // A diagnostic of this text at that place was given already.
  bool Reported(std::size_t at, const std::string& message) const;
  bool Full() const { return list_.Full(); }
  const SourceText& Source() const { return source_; }

 private:
  void Add(std::size_t at, outside::Severity severity, const std::string& message);
  const SourceText& source_;
  std::string file_;
  outside::DiagnosticList& list_;
};

class DeclarationScope;

// A port (of a class, or an instance's port record) where a position or name-point pragma puts
// it, written.
void PlacePort(TVariable& port, const Pragma& p);

// What a class name of the text names.
struct ClassTarget {
  enum Kind { None, Text, Root, Library } kind = None;
  int index = -1;     // of a class of the text
  TOID id = NullOid;  // of a library class: its copy in the project
};

class Builder {
 public:
  Builder(TtqlBase& db, const SourceText& source, const PackageText& package, const BuildOptions& options,
          Reporter& report);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Every pass; the faults found are in the reporter.
  void Run();

 private:
  // Ends the work on the construct (the class) that was reported.
  struct Fault {};

  // An instance of a structure, made before its actual values are read.
  struct MadeInstance {
    TOID id = NullOid;
    ClassTarget of;
    const Instance* text = nullptr;
  };

  struct ClassState {
    const ClassText* text = nullptr;
    Owned<TideADOClass> cls;
    bool failed = false;
    ClassTarget super;
    std::unique_ptr<DeclarationScope> scope;
    // The variables each member declaration made (borrowed from the scope).
    std::vector<std::vector<TVariable*>> declared;
    std::map<std::string, TOID> instances;    // own instances by name
    std::map<std::string, TOID> links;        // own links by name
    std::vector<MadeInstance> made;           // own instances in text order
    std::vector<Owned<TFunction>> functions;  // one per function text; none where its header failed
    // The chart's own states and transitions by the names the text gives them (default names
    // included, which are stored as empty names).
    std::map<std::string, TOID> states;
    std::map<std::string, TOID> transitions;
  };

  // --- builder.cpp --------------------------------------------------------------------------------
  [[noreturn]] void Fail(std::size_t at, const std::string& message);
  // Runs read, which reads a part of the text with the project's parsers over the scanner: what it
  // raises for a fault of the text is reported where the scanner stopped and ends the construct;
  // a failure of the base passes on.
  template <class F>
  void Reading(PartScanner& scanner, F&& read) {
    ReadingAt([&] { return scanner.StopOffset(); }, read);
  }
  // The same where the place of a fault is what where() gives.
  template <class W, class F>
  void ReadingAt(W&& where, F&& read);
  // One expression, the whole part, in the scope: a new tree (not stored yet).
  Owned<TExpression> ParseExpression(TVarProcessor& scope, Span part);
  // A problem with a pragma: an error when reading strictly, else a warning (the pragma is passed over).
  void PragmaProblem(std::size_t at);
  // Runs one class's part of a pass: skipped when the class (or one it depends on) failed; a Fault
  // marks it failed.
  template <class F>
  void ForClass(int index, F&& work);
  bool DependsOnFailed(int index);
  void ProjectName();
  // The project's test of a new class's, constant's or function's name; it walks every such
  // element of the project, so it is asked only when the name was given before.
  void ClaimProjectName(TNamedObject& element, std::size_t at);
  void Imports();
  void Classes();
  void Superclasses();
  // Superclasses before subclasses and enclosing classes before their local classes; a cycle is
  // reported and its classes fail.
  void Order();
  void OptionLetters(int index);
  void ClassPragmas(int index);

  // --- class_names.cpp ------------------------------------------------------------------------------
  ClassTarget ResolveClass(const Word& name, int from, bool forExtends);
  int FindLocalClass(int cls, const std::string& name);
  // The class "base.X" of a library base in the search folders, imported into the project (once);
  // null when the base holds no such class; a failed import is reported and ends the construct.
  TOID ImportLibraryClass(const Word& name, const std::vector<std::string>& parts);
  int FindGlobalClass(const std::string& name) const;
  // The stored id under which a class of the text or the root class is referred to.
  TOID ClassOid(const ClassTarget& target);
  // A class of the text, or the classes above it, is composite (open): the letters it will get.
  bool IsComposite(int index);
  bool IsOpen(int index);

  // --- builder_globals.cpp --------------------------------------------------------------------------
  void Constants();
  void Functions();

  // --- builder_members.cpp ----------------------------------------------------------------------------
  void Declarations(int index);
  void Declare(ClassState& c, const Declaration& d, std::vector<TVariable*>& made);
  void PortPragmas(int index);
  void Values(int index);
  // The value's text parsed in the scope, checked against the variable and stored as its initial
  // value (each variable its own copy).
  void StoreValue(TVarProcessor& scope, const Declaration& d, const std::vector<TVariable*>& vars);

  // --- builder_structure.cpp ----------------------------------------------------------------------------
  void Structure(int index);
  TOID MakeInstance(int index, const Instance& inst);
  void Actuals(TActiveDynObject& target, TVarProcessor& holderScope, const ClassTarget& of,
               const std::vector<Actual>& actuals);
  void InstancePragmas(int index);
  void Links(int index);
  // The id of the instance (link) of that name in the nearest class above the class that has one.
  TOID InheritedInstance(int index, const std::string& name) { return Inherited(index, name, &ClassState::instances); }
  TOID InheritedLink(int index, const std::string& name) { return Inherited(index, name, &ClassState::links); }
  TOID Inherited(int index, const std::string& name, std::map<std::string, TOID> ClassState::*elements);
  void InstanceValues(int index);
  void ModelInstance();

  // --- builder_functions.cpp -----------------------------------------------------------------------
  void ClassFunctionHeaders(int index);
  void ClassFunctionBodies(int index);

  // --- builder_equations.cpp -----------------------------------------------------------------------
  void Equations(int index);
  // The initial-value equations of a class with its section's scope, loaded for the first
  // derivative actual of an instance and read for the rest.
  struct Derivatives {
    TideClassScopes scopes;
    std::unique_ptr<TideContinuous> section;
    std::vector<TideContinuous::InitialEquation> initials;
    std::unique_ptr<TVarProcessor> scope;
  };
  // A derivative's actual value sets the initial value of that derivative of the class: the
  // derivative (the left side of the class's initial-value equation), loaded; null when it has none.
  // The class's equations are loaded into known when it is empty.
  Owned<TExpression> DerivativeOf(TtqADOClass& cls, const Actual& actual, std::optional<Derivatives>& known);

  // --- builder_chart.cpp ------------------------------------------------------------------------------
  void ChartStates(int index);
  void ChartTransitions(int index);
  // The state (transition) of that text name in the nearest class above the class that has one.
  TOID InheritedState(int index, const std::string& name) { return Inherited(index, name, &ClassState::states); }
  TOID InheritedTransition(int index, const std::string& name) {
    return Inherited(index, name, &ClassState::transitions);
  }
  // A state named in a transition: the chart's own, else an inherited one; an unknown one is reported.
  TOID FindState(int index, const Word& name);
  // The state (transition) an override names: of a chart above in the text, else of a stored chart
  // above (by the names the writer gives them); null when there is none.
  TOID FindInheritedState(int index, const std::string& name);
  TOID FindInheritedTransition(int index, const std::string& name);
  // The statements of the part parsed into the list in the scope, RETURN not allowed.
  void ParseActions(TideBehavVarProc& scope, d_List* list, Span part);

  // --- builder_checks.cpp -----------------------------------------------------------------------------
  // Where in the text an element was written, for the findings of the class checks.
  void Remember(TOID id, std::size_t at) { places_.emplace(id, at); }
  void ClassChecks();

  TtqlBase& db_;
  const SourceText& source_;
  const PackageText& package_;
  BuildOptions options_;
  Reporter& report_;
  std::vector<ClassState> classes_;
  std::vector<int> order_;
  int modelClass_ = -1;
  std::set<std::string> projectNames_;
  std::vector<Owned<TFunction>> functions_;
  std::map<TOID, std::size_t> places_;
};

template <class W, class F>
void Builder::ReadingAt(W&& where, F&& read) {
  try {
    read();
  } catch (const Fault&) {
    throw;
  } catch (const std::exception& e) {
    if (IsBaseFailure(e)) throw;
    Fail(where(), e.what());
  }
}

}  // namespace tq::tqlc
