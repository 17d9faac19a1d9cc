#pragma once
// The modeling-language writer of a class: a class of the project exported as text of the modeling
// language (its header, declarations, structure, functions and either its behaviour chart or its
// equation section), with optional layout pragmas that carry the diagram geometry. The package
// writer writes a whole project this way, one class after the other, into the file an outside
// compiler reads.
//
// Everything goes through two indenting text writers, two blanks a level: the text writer and the
// layout writer that receives the pragmas. With pragmas on the package writer passes the same
// writer for both; without a layout writer no pragma is written.
//
// An element whose text cannot be produced (a function, a link, a declaration, an instance) never
// goes missing silently: with a warning list in the context it is left out and named there by a
// warning item (coded with its id); without one the export of the class fails with a
// TClassWriterError naming it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tq/model/chart_lookup.h>
#include <tq/model/class_records.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_var.h>
#include <tq/model/instances.h>
#include <tq/model/model_class.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/writer_settings.h>

namespace tq {

class TTextWriter;
class TVarProcessor;
class IClassScopes;

// Makes the name context of a class's behaviour chart (the class's names with the chart's own).
class IChartScopes {
 public:
  virtual ~IChartScopes() = default;
  virtual std::unique_ptr<TVarProcessor> MakeChartScope(TActiveDynObjectClass& cls, TBehavChart& chart) = 0;
};

// The environment's chart scopes: the behaviour scope of the class (read again as a model class)
// and its chart.
class TideChartScopes : public IChartScopes {
 public:
  std::unique_ptr<TVarProcessor> MakeChartScope(TActiveDynObjectClass& cls, TBehavChart& chart) override;
};

// What the writer is given besides the class: the scopes that name things as a class sees them,
// the settings, and where left-out elements are reported.
struct ClassWriterContext {
  IClassScopes* scopes = nullptr;
  WriterSettings settings;
  // Null: an element that cannot be written fails the export. Set: it is left out with a warning.
  TErrorList* warnings = nullptr;
  // The chart's scope; none: the class's scope names the chart's states and actions too.
  IChartScopes* chartScopes = nullptr;
  // The scopes functions are written in; none: the environment's scopes of the function's context.
  IFunctionScopes* functionScopes = nullptr;
};

// The export of a class failed: an element of it could not be written. Element() is its id.
class TClassWriterError : public TideException {
 public:
  TClassWriterError(const std::string& message, TOID element) : TideException(message), element_(element) {}
  TOID Element() const { return element_; }

 private:
  TOID element_;
};

// Texts of left-out elements, followed by the element's name (or its id when it has none).
inline constexpr std::string_view kFunctionNotWritten = "Не удалось записать функцию ";
inline constexpr std::string_view kLinkNotWritten = "Не удалось записать связь ";
inline constexpr std::string_view kDeclarationNotWritten = "Не удалось записать объявление ";
inline constexpr std::string_view kInstanceNotWritten = "Не удалось записать объект ";

// --- The class ------------------------------------------------------------------------------------
class TtqlADOClass : public TtqADOClass {
  TQ_STORED_CLASS(TtqlADOClass)

 public:
  explicit TtqlADOClass(d_Database* db) : TtqADOClass(db) {}

  // Set on the one class whose superclass gets a new name in the written package: the header then
  // names it instead of the superclass's stored name.
  const std::string& ReplacementSuperName() const { return replacementSuper_; }
  void SetReplacementSuperName(std::string name) { replacementSuper_ = std::move(name); }

  // The writer's context; WriteText and the section writers need one with scopes.
  void SetWriterContext(const ClassWriterContext& context) { context_ = context; }
  const ClassWriterContext& WriterContext() const { return context_; }

  // The class at the text writer's current level, with the class scope as the current name context.
  // Raises TClassWriterError for an element that cannot be written (without a warning list), and
  // passes the base's errors on; the writers are then back at the level they had, on a new line.
  void WriteText(TTextWriter& text, TTextWriter* layout);

  // The sections, one level below the header.
  void WriteParameters(TTextWriter& text, TTextWriter* layout);
  void WritePorts(TTextWriter& text, TTextWriter* layout);
  void WriteVariables(TTextWriter& text, TTextWriter* layout);
  void WriteConstants(TTextWriter& text, TTextWriter* layout);
  void WriteFunctions(TTextWriter& text, TTextWriter* layout);
  void WriteEquations(TTextWriter& text, TTextWriter* layout);
  void WriteChart(TTextWriter& text, TTextWriter* layout);

 protected:
  ~TtqlADOClass() override = default;
  Owned<TtqADOClass> MakeModelClass(d_Database* db) const override;

 private:
  void WriteClass(TTextWriter& text, TTextWriter* layout);
  void WriteHeader(TTextWriter& text);
  void WriteClassPragmas(TTextWriter& text, TTextWriter* layout);
  void WriteDeclarations(TTextWriter& text, TTextWriter* layout, d_List* list, std::string_view prefix, bool ports);

  std::string replacementSuper_;
  ClassWriterContext context_;
  // The classes this local class is written inside, outermost first.
  std::vector<TOID> enclosing_;
};

// Writes the class stored at classId as its text with the context's settings: the text writer is
// the layout writer too when pragmas are on.
void WriteClassText(d_Database* db, TOID classId, TTextWriter& text, const ClassWriterContext& context);

// --- Declarations ---------------------------------------------------------------------------------
// A variable of any kind, fetched for its declaration line.
class TtqlPhaseVar : public TVariable {
  TQ_STORED_CLASS(TtqlPhaseVar)

 public:
  explicit TtqlPhaseVar(d_Database* db) : TVariable(db) {}

  // The declaration text, with the comment memo: no line ends the text; one line is appended after
  // " -- " unless the text already holds a comment; several lines follow one level deeper, the text
  // cut before its own comment. The prefix ("parameter " ...) is written before it. False when the
  // declaration was left out (its text could not be made).
  virtual bool WriteDecl(TTextWriter& text, TTextWriter* layout, std::string_view prefix,
                         const ClassWriterContext& context);

 protected:
  ~TtqlPhaseVar() override = default;
};

// An input or output of the class: its declaration, then its position pragmas.
class TtqlItfComp : public TtqlPhaseVar {
  TQ_STORED_CLASS(TtqlItfComp)

 public:
  explicit TtqlItfComp(d_Database* db) : TtqlPhaseVar(db) {}
  bool WriteDecl(TTextWriter& text, TTextWriter* layout, std::string_view prefix,
                 const ClassWriterContext& context) override;

 protected:
  ~TtqlItfComp() override = default;
};

// --- The chart ------------------------------------------------------------------------------------
class TtqlBChart : public TBehavChart {
  TQ_STORED_CLASS(TtqlBChart)

 public:
  explicit TtqlBChart(d_Database* db) : TBehavChart(db) {}
  // Every state, then every transition, with the class's scope current.
  virtual void WriteText(TTextWriter& text, TTextWriter* layout, TtqlADOClass& cls);

 protected:
  ~TtqlBChart() override = default;
};

// A state with its behaviour instance (the activity it refers to), loaded whenever the state is.
class TtqlBChartNode : public TBChartNode {
  TQ_STORED_CLASS(TtqlBChartNode)

 public:
  explicit TtqlBChartNode(d_Database* db) : TBChartNode(db) {}

  // The inherited load, then the behaviour instance.
  void Load() override;
  // Makes this object a view of the state and loads its behaviour instance: a stored state is read
  // by its id (its parts are its own, no stored copy is made); one not stored is copied sharing its
  // parts. The view is never inserted or deleted.
  void CopyFromNode(TBChartNode* state);
  // The effective state of an inherited chart (the class editor builds it from the inherited state
  // with CopyFromNode, then this with the overriding one): nothing for none; otherwise that state's
  // id, attribute word and reference; by the attribute's bits its name position and layout (4), its
  // behaviour (1), its entry actions (8), its exit actions (16) and its comment (2), each list and
  // the memo taking the other's id and read from it (no stored copy is made); always its footnote;
  // then the behaviour instance is loaded again.
  void ApplyOverrides(TBChartNode* state);
  // The behaviour instance; none when the state has no activity.
  TtqActiveDynObject* Instance() const { return instance_.get(); }

  void WriteText(TTextWriter& text, TTextWriter* layout);
  // The part after the name: " do " and the activity, the entry and exit action blocks. With the
  // indent flag off (the class editor's form) no leading blank and no extra level.
  void WriteBody(TTextWriter& text, bool indent);

 protected:
  ~TtqlBChartNode() override = default;

 private:
  void LoadInstance();
  Owned<TtqActiveDynObject> instance_;
};

class TtqlTransition : public TTransition {
  TQ_STORED_CLASS(TtqlTransition)

 public:
  explicit TtqlTransition(d_Database* db) : TTransition(db) {}

 protected:
  ~TtqlTransition() override = default;
};

void WriteTransition(TTransition& transition, TTextWriter& text, TTextWriter* layout);
// " [else]", the trigger (" when ", " after ", the signal, " guard "), " [guard]", and the action
// block. With the indent flag off (the class editor's label) the block gets no extra level.
void WriteTransitionDetails(TTransition& transition, TTextWriter& text, bool indent);

// Names of elements without one (in memory only; nothing is stored). Ids are written signed.
std::string DefaultStateName(TBChartNode& state);
std::string DefaultTransitionName(TTransition& transition);
// The name, or the default one when it has none.
std::string StateName(TBChartNode& state);
std::string TransitionName(TTransition& transition);

// --- The structure --------------------------------------------------------------------------------
class TtqlDevStr : public TDevStr {
  TQ_STORED_CLASS(TtqlDevStr)

 public:
  explicit TtqlDevStr(d_Database* db) : TDevStr(db) {}

 protected:
  ~TtqlDevStr() override = default;
};

class TtqlDevInst : public TDevInst {
  TQ_STORED_CLASS(TtqlDevInst)

 public:
  explicit TtqlDevInst(d_Database* db) : TDevInst(db) {}

 protected:
  ~TtqlDevInst() override = default;
};

class TtqlLink : public TLink {
  TQ_STORED_CLASS(TtqlLink)

 public:
  explicit TtqlLink(d_Database* db) : TLink(db) {}

 protected:
  ~TtqlLink() override = default;
};

// A link of a structure as collected for naming: its id and its (possibly new) name.
struct CollectedLink {
  TOID oid = NullOid;
  std::string name;
};

// Instances, then links (named where they need it); nothing when the structure has neither.
void WriteStructure(TDevStr& structure, TTextWriter& text, TTextWriter* layout, TtqlADOClass& owner);
void WriteInstance(TDevInst& instance, TTextWriter& text, TTextWriter* layout, const ClassWriterContext& context);
void WriteLink(TLink& link, TTextWriter& text, TTextWriter* layout);

// The links of the structures of the class and of all its ancestors, an ancestor's before its
// subclass's; the root class "CDevice" and its ancestors contribute none.
std::vector<CollectedLink> CollectStructureLinks(TtqADOClass& owner);
// "Link_" followed by at least one decimal digit and nothing else.
bool IsDefaultLinkName(std::string_view name);
// No collected link with another id has this name (compared exactly).
bool IsLinkNameUnique(std::string_view name, TOID oid, const std::vector<CollectedLink>& links);
// The first of Link_1, Link_2 ... that is unique becomes the link's name (in memory) and the name of
// its collected entry.
void AssignLinkName(TLink& link, std::vector<CollectedLink>& links);

// --- Pragmas (each writes nothing without a layout writer) ------------------------------------------
// Nothing when height and width are both 0.
void WriteRectPragma(std::string_view kind, std::string_view name, std::string_view part, TTextWriter* writer, int top,
                     int left, int height, int width);
void WritePointPragma(std::string_view kind, std::string_view name, std::string_view part, TTextWriter* writer, int x,
                      int y);
// The icon's bytes as decimal numbers at a margin of 80; nothing with a null id or with icons as
// text off.
void WriteIconPragma(std::string_view kind, std::string_view name, d_Database* db, TTextWriter* writer, TOID icon,
                     bool iconsAsText);
void WriteIconPointPragma(std::string_view kind, std::string_view name, int x, TTextWriter* writer, int y);
// Nothing without a polyline or when it has no point.
void WriteLinePragma(std::string_view kind, std::string_view name, d_Database* db, TOID polyline, TTextWriter* writer);
// The position and name-point pragmas of a port of the class (instance null) or of an instance.
void WritePortPragmas(TDevInst* instance, TVariable& port, TTextWriter* writer);
// "-- " and each line of the memo.
void WriteCommentLines(const d_SMemo* comment, TTextWriter& writer);

// The texts of a port's side byte 1 to 4 ("Top", "Right", "Bottom", "Left"), empty otherwise; and
// of a displacement (shortest round-trip form, "." as separator).
std::string PortSideText(int side);
std::string DispText(double disp);

}  // namespace tq
