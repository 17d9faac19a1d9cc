// The class writer's behaviour chart: states with their activities and action blocks, transitions
// with their triggers, and their layout pragmas.
#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/ide_var.h>
#include <tq/model/schema_database.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_writer.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TtqlBChart, TBehavChart, TBehavChart::kCode)
TQ_DEFINE_STORED_CLASS(TtqlBChartNode, TBChartNode, TBChartNode::kCode)
TQ_DEFINE_STORED_CLASS(TtqlTransition, TTransition, TTransition::kCode)

namespace {

// The id is printed as a signed 32-bit number: one whose low 32 bits are all ones gives -1.
std::string SignedId(TOID id) { return std::to_string(static_cast<std::int32_t>(id)); }

std::string ExpressionText(d_Database* db, TOID id) {
  Owned<TExpression> e = TExpression::LoadOwned(db, id);
  // An expression that yields no object shows as "?" and the rest of the text goes on.
  return e ? e->AsText() : "?";
}

// The node at id, or none when the id is null or names no loadable state.
Owned<TBChartNode> TryNode(d_Database* db, TOID id) {
  if (OidIsNull(id)) return nullptr;
  try {
    return FetchSchemaAs<TBChartNode>(db, id);
  } catch (const Exception&) {
    return nullptr;
  }
}

// An action block: "name {" and a single line right after the brace, or several lines one level
// deeper; then the line "}". A single line that ends in a comment goes on a line of its own: right
// after the brace the comment would take in the closing brace, and the text would not read back.
void WriteActionBlock(TTextWriter& text, std::string_view head, const TStmStringList& lines) {
  text.Write(head);
  // One plain line gives "entry actions {x := 1;}"; an empty list takes the other branch and
  // leaves the braces on separate lines.
  if (lines.size() == 1 && lines[0].find("--") == std::string::npos) {
    text.Write(lines[0]);
  } else {
    text.NewLine();
    text.Indent();
    text.WriteLines(&lines);
    text.Unindent();
  }
  text.WriteLn("}");
}

std::string SignalText(d_Database* db, TOID id) {
  Owned<d_Object> signal = db->LoadOwned(id);
  // A qualified variable is tried first so that it is written in full through AsText; other named
  // objects give just their name.
  if (auto* q = dynamic_cast<TQuaVar*>(signal.get())) return q->AsText();
  if (auto* n = dynamic_cast<TNamedObject*>(signal.get())) return n->NameText();
  return "?";
}

}  // namespace

std::string DefaultStateName(TBChartNode& state) {
  // Final and initial states get fixed names, while the others carry their id to stay distinct: an
  // ordinary state with id 57 becomes "_State_57".
  switch (state.Letter(1)) {
    case 'F': return "_FinalState";
    case 'I': return "_InitState";
    case 'S': return "_Switchpoint_" + SignedId(state.Oid());
    default: return "_State_" + SignedId(state.Oid());
  }
}

std::string DefaultTransitionName(TTransition& transition) {
  if (transition.Letter(1) == 'I') return "_InitTran";
  return "_Tran_" + SignedId(transition.Oid());
}

std::string StateName(TBChartNode& state) {
  return state.NameText().empty() ? DefaultStateName(state) : state.NameText();
}

std::string TransitionName(TTransition& transition) {
  return transition.NameText().empty() ? DefaultTransitionName(transition) : transition.NameText();
}

// --- The chart ------------------------------------------------------------------------------------

std::unique_ptr<TVarProcessor> TideChartScopes::MakeChartScope(TActiveDynObjectClass& cls, TBehavChart& chart) {
  // The scope takes ownership of a freshly fetched class, but the chart goes in as a plain pointer
  // and remains the caller's.
  Owned<TtqADOClass> model = FetchSchemaAs<TtqADOClass>(cls.Database(), cls.Oid());
  if (!model) cls.Database()->RaiseErrorAt(tqberr::SchemaRecord, cls.Oid());
  return std::make_unique<TideBehavVarProc>(std::move(model), &chart);
}

void TtqlBChart::WriteText(TTextWriter& text, TTextWriter* layout, TtqlADOClass& cls) {
  // The chart's scope when there is one; else the class's, which the caller made current.
  std::unique_ptr<TVarProcessor> scope;
  if (IChartScopes* scopes = cls.WriterContext().chartScopes) scope = scopes->MakeChartScope(cls, *this);
  // Declared after the scope and therefore destroyed before it, so the scope stops being current
  // while it still exists.
  std::unique_ptr<VarProcessorScope> current;
  if (scope) current = std::make_unique<VarProcessorScope>(scope.get());
  d_List& states = *NL();
  for (std::int32_t p = 1; p <= states.Count(); ++p) {
    Owned<TtqlBChartNode> state = FetchSchemaAs<TtqlBChartNode>(Database(), states.GetOIDAt(p));
    state->WriteText(text, layout);
  }
  d_List& transitions = *Transitions();
  for (std::int32_t p = 1; p <= transitions.Count(); ++p) {
    Owned<TtqlTransition> t = FetchSchemaAs<TtqlTransition>(Database(), transitions.GetOIDAt(p));
    WriteTransition(*t, text, layout);
  }
}

// --- States ---------------------------------------------------------------------------------------

void TtqlBChartNode::Load() {
  TBChartNode::Load();
  // Comes after the base load, which supplies the activity id it follows.
  LoadInstance();
}

void TtqlBChartNode::CopyFromNode(TBChartNode* state) {
  if (state == nullptr) return;
  // A view of a stored state is the state read by its id: its parts are the state's own, and no
  // stored copy (nor a node of a copied list) is made. A state not stored is copied sharing its
  // parts.
  if (OidIsAssigned(state->Oid()) && state->Database() == Database()) {
    Clear();
    SetOid(state->Oid());
    Load();
    return;
  }
  {
    ShallowCopyScope shallow(true);
    OwnElementsScope shared(false);
    state->CopyTo(this);
  }
  // The stored branch gets its instance through Load; a copied state has to fetch it here.
  LoadInstance();
}

// The attribute bits of the given state choose which parts replace those held here; the id, the
// attribute, the reference and the note rectangle are taken regardless. Bits 12, that is 4 + 8,
// bring over the position and the entry actions and keep the behaviour, the exit actions and the
// comment.
void TtqlBChartNode::ApplyOverrides(TBChartNode* state) {
  if (state == nullptr) return;
  enum : std::int32_t { Behaviour = 1, CommentBit = 2, Position = 4, Entry = 8, Exit = 16 };
  const std::int32_t bits = state->Attribute();
  SetOid(state->Oid());
  SetAttribute(bits);
  Reference()->SetTarget(state->Reference()->GetTarget());
  TNodeEdInf& mine = *Layout();
  const TNodeEdInf& theirs = *state->Layout();
  if (bits & Position) {
    SetX(state->X());
    SetY(state->Y());
    mine.SetX(theirs.X());
    mine.SetY(theirs.Y());
    mine.SetHeight(theirs.Height());
    mine.SetWidth(theirs.Width());
  }
  mine.SetNoteLeft(theirs.NoteLeft());
  mine.SetNoteTop(theirs.NoteTop());
  mine.SetNoteWidth(theirs.NoteWidth());
  mine.SetNoteHeight(theirs.NoteHeight());
  if (bits & Behaviour) {
    Behavior()->SetTarget(state->Behavior()->GetTarget());
    Activity()->SetTarget(state->Activity()->GetTarget());
  }
  // The part becomes the overriding state's: the same id, read from it, with no stored copy made.
  auto take = [](d_Object* from, d_Object* to) {
    // Cleared before the id is checked, so an overriding part without an id leaves this one empty
    // and the old contents do not show through.
    to->Clear();
    to->SetOid(from->Oid());
    if (OidIsAssigned(from->Oid())) to->Load();
  };
  if (bits & Entry) take(state->EntryActions(), EntryActions());
  if (bits & Exit) take(state->ExitActions(), ExitActions());
  if (bits & CommentBit) take(state->Comment(), Comment());
  // The activity target may have just changed, so the instance is fetched again.
  LoadInstance();
}

void TtqlBChartNode::LoadInstance() {
  // Dropped first, so a state without an activity, or one whose fetch raises, does not keep the
  // previous instance.
  instance_.reset();
  const TOID id = Activity()->GetTarget();
  if (OidIsAssigned(id)) instance_ = FetchSchemaAs<TtqActiveDynObject>(Database(), id);
}

void TtqlBChartNode::WriteText(TTextWriter& text, TTextWriter* layout) {
  std::string head;
  if (Attribute() != 0) head = "override ";
  switch (Letter(1)) {
    case 'F': head += "final "; break;
    case 'I': head += "initial "; break;
    case 'S': head += "switch "; break;
    default: break;
  }
  const std::string name = StateName(*this);
  // This word follows the kind: letters 'S' and 'P' with the name s1 give "switch probabilistic
  // state s1".
  if (Letter(2) == 'P') head += "probabilistic ";
  head += "state " + name;
  text.Write(head);
  WriteBody(text, true);
  text.WriteLn(";");
  if (layout != nullptr) {
    layout->Indent();
    TNodeEdInf& l = *Layout();
    WriteRectPragma("state", name, "", layout, l.Y(), l.X(), l.Height(), l.Width());
    WritePointPragma("state", name, "name", layout, X(), Y());
    WriteRectPragma("state", name, "footnote", layout, l.NoteTop(), l.NoteLeft(), l.NoteHeight(), l.NoteWidth());
    layout->Unindent();
  }
}

void TtqlBChartNode::WriteBody(TTextWriter& text, bool indent) {
  if (instance_) {
    std::string activity = instance_->AsText();
    // Everything up to the first ": " is cut, so "a: Tank(1)" is written as "Tank(1)"; text
    // without that mark is kept whole.
    const std::size_t colon = activity.find(": ");
    if (colon != std::string::npos) activity.erase(0, colon + 2);
    text.Write((indent ? " do " : "do ") + activity);
  }
  if (indent) text.Indent();
  // Created without a scope, so it renders in the one current at this moment.
  TAlgStmProc proc;
  bool entry = false;
  if (EntryActions()->Count() > 0) {
    const TStmStringList lines = proc.RenderList(EntryActions(), 0);
    text.NewLine();
    WriteActionBlock(text, "entry actions {", lines);
    entry = true;
  }
  if (ExitActions()->Count() > 0) {
    const TStmStringList lines = proc.RenderList(ExitActions(), 0);
    // An entry block has already ended its line, so a break is needed only when the exit block
    // comes first.
    if (!entry) text.NewLine();
    WriteActionBlock(text, "exit  actions {", lines);
  }
  if (indent) text.Unindent();
}

// --- Transitions ----------------------------------------------------------------------------------

void WriteTransition(TTransition& t, TTextWriter& text, TTextWriter* layout) {
  d_Database* db = t.Database();
  const std::string name = TransitionName(t);
  const bool inner = t.Letter(1) == 'N';
  std::string head;
  if (t.Attribute() != 0) head = "override ";
  // "inner" is left out of an override, though the letter still decides how the target is written.
  if (inner && t.Attribute() == 0) head += "inner ";
  head += "transition " + name;
  // A source or target that cannot be loaded only drops its clause; the transition is still
  // written.
  Owned<TBChartNode> from = TryNode(db, t.FromNode()->GetTarget());
  if (from) head += " from " + StateName(*from);
  // An inner transition ends where it starts, so its own target node is not consulted.
  if (inner) {
    if (from) head += " to " + StateName(*from);
  } else if (Owned<TBChartNode> to = TryNode(db, t.ToNode()->GetTarget())) {
    head += " to " + StateName(*to);
  }
  text.Write(head);
  WriteTransitionDetails(t, text, true);
  text.WriteLn(";");
  if (layout != nullptr) {
    layout->Indent();
    TTransEdInf& l = *t.Layout();
    WriteLinePragma("transition", name, db, l.PolylineOid(), layout);
    WriteRectPragma("transition", name, "footnote", layout, l.NoteTop(), l.NoteLeft(), l.NoteHeight(), l.NoteWidth());
    layout->Unindent();
  }
}

void WriteTransitionDetails(TTransition& t, TTextWriter& text, bool indent) {
  d_Database* db = t.Database();
  std::string details;
  // The second letter picks the form. 'T' joins whichever clauses are present in a fixed order,
  // for example " after 5 guard x > 0", with a signal also introduced by "when"; 'U' puts its
  // guard in brackets; 'E' writes "[else]" even if a guard is stored; any other letter gives no
  // clause.
  switch (t.Letter(2)) {
    case 'E': details = " [else]"; break;
    case 'T':
      if (OidIsAssigned(t.WhenOid())) details += " when " + ExpressionText(db, t.WhenOid());
      if (OidIsAssigned(t.AfterOid())) details += " after " + ExpressionText(db, t.AfterOid());
      if (OidIsAssigned(t.Signal()->GetTarget())) details += " when " + SignalText(db, t.Signal()->GetTarget());
      if (OidIsAssigned(t.GuardOid())) details += " guard " + ExpressionText(db, t.GuardOid());
      break;
    case 'U':
      if (OidIsAssigned(t.GuardOid())) details = " [" + ExpressionText(db, t.GuardOid()) + "]";
      break;
    default: break;
  }
  text.Write(details);
  if (t.Actions()->Count() > 0) {
    TAlgStmProc proc;
    const TStmStringList lines = proc.RenderList(t.Actions(), 0);
    // Indented before the line break, so that the block starts one level below the header when the
    // caller asks for it.
    if (indent) text.Indent();
    text.NewLine();
    WriteActionBlock(text, "actions {", lines);
    if (indent) text.Unindent();
  }
}

}  // namespace tq
