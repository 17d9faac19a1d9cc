// The class copy's behaviour chart: the nodes with their actions and activities, then the
// transitions with their ends, signals, conditions and actions.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/instances.h>
#include <tq/model/schema_database.h>
#include <tq/project/lib_dev_class.h>
#include <tq/project/texts.h>

#include "import_copy.h"
#include "lib_dev_run.h"

namespace tq {

namespace {

// Leaves the scope's current state however the parse in it ends.
class StateScope {
 public:
  // The constructor does not enter the state: EnterState or EnterStateRef must have succeeded just
  // before, since the destructor leaves unconditionally.
  explicit StateScope(TideBehavVarProc& scope) : scope_(scope) {}
  // A copy would leave the state a second time, so copying is ruled out.
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;
  ~StateScope() { scope_.LeaveState(); }

 private:
  TideBehavVarProc& scope_;
};

// Splits at each dot and keeps empty parts: "a.b.c" gives a, b, c, and "a." gives a and an empty
// part. A text without dots comes back as the single part.
std::vector<std::string> Parts(const std::string& dotted) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = dotted.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(dotted.substr(start, dot - start));
  parts.push_back(dotted.substr(start));
  return parts;
}

void CopyNodeLayout(TNodeEdInf& from, TNodeEdInf& to) {
  to.SetX(from.X());
  to.SetY(from.Y());
  to.SetHeight(from.Height());
  to.SetWidth(from.Width());
  to.SetNoteLeft(from.NoteLeft());
  to.SetNoteTop(from.NoteTop());
  to.SetNoteWidth(from.NoteWidth());
  to.SetNoteHeight(from.NoteHeight());
}

}  // namespace

// --- The look-up ----------------------------------------------------------------------------------

template <class T>
Owned<T> TLibBChart::Find(std::string_view name, d_List* (*listOf)(TBehavChart&)) const {
  // Searches one chart in list order and returns the first element of that name, loaded from the
  // chart's own base.
  auto findIn = [&](TBehavChart& chart) -> Owned<T> {
    d_Database& db = chart.Db();
    for (TOID id : ElementIds(listOf(chart))) {
      if (OidIsNull(id)) continue;
      Owned<T> element = FetchSchemaAs<T>(&db, id);
      if (element->NameText() == name) return element;
    }
    return nullptr;
  };
  // The class's own chart is searched before its superclasses, nearest first, so a redefined
  // element hides the inherited one.
  if (Owned<T> own = findIn(*class_.Chart())) return own;
  // Ids are unique only within a base, so the visited set pairs them with it. It starts with the
  // class itself, and a superclass chain that loops back ends the search instead of running
  // forever.
  std::set<std::pair<const d_Database*, TOID>> met{{class_.Database(), class_.Oid()}};
  for (Owned<TideADOClass> up = IdeSuperclass(class_); up && met.insert({up->Database(), up->Oid()}).second;
       up = IdeSuperclass(*up)) {
    if (Owned<T> inherited = findIn(*up->Chart())) return inherited;
  }
  return nullptr;
}

namespace {
d_List* NodesOf(TBehavChart& chart) { return chart.NL(); }
d_List* TransitionsOf(TBehavChart& chart) { return chart.Transitions(); }
}  // namespace

// Translates a source element's override reference by name. The match counts only when it lies in
// the class's own base, because the result is stored as a bare id there; otherwise the copy gets a
// null reference.
template <class T>
TOID TLibBChart::Overridden(d_Database& from, TOID reference, d_List* (*listOf)(TBehavChart&)) const {
  if (OidIsNull(reference)) return NullOid;
  Owned<T> inherited = Find<T>(import_copy::NameThrough(from, reference), listOf);
  return inherited && inherited->Database() == class_.Database() ? inherited->Oid() : NullOid;
}

Owned<TBChartNode> TLibBChart::FindNodeByName(std::string_view name) const { return Find<TBChartNode>(name, NodesOf); }

Owned<TTransition> TLibBChart::FindTransitionByName(std::string_view name) const {
  return Find<TTransition>(name, TransitionsOf);
}

TOID TLibBChart::OverriddenNode(d_Database& from, TOID reference) const {
  return Overridden<TBChartNode>(from, reference, NodesOf);
}

TOID TLibBChart::OverriddenTransition(d_Database& from, TOID reference) const {
  return Overridden<TTransition>(from, reference, TransitionsOf);
}

// --- The chart -------------------------------------------------------------------------------------

void TLibDevClass::ImportChart(TideADOClass& source) {
  // Nodes are copied before anything that points at them: the initial node and the transition ends
  // are translated through the pairs CopyNode records in associations_. Position and reserved data
  // are written even when the source chart is empty.
  d_Database& db = Db();
  d_Database& from = source.Db();
  TBehavChart& theirs = *source.Chart();
  TBehavChart& chart = *Chart();
  chart.Position()->SetX(theirs.Position()->X());
  chart.Position()->SetY(theirs.Position()->Y());
  chart.SetReserved(theirs.Reserved());
  chart.Update();
  if (theirs.NL()->Count() == 0 && theirs.Transitions()->Count() == 0) return;

  // The target scope works on a separate object of this class fetched by id, so what has been set
  // here so far is written first.
  Update();
  TideBehavVarProc target(Owned<TtqADOClass>(FetchSchemaAs<TideADOClass>(&db, Oid())), &chart);
  TideBehavVarProc sourceScope(source, &theirs);
  TLibBChart lookup(*this);
  for (TOID id : ElementIds(theirs.NL())) {
    if (OidIsNull(id)) continue;
    Owned<TBChartNode> node = FetchSchemaAs<TBChartNode>(&from, id);
    Owned<TBChartNode> copy = CopyNode(*node, lookup, target, sourceScope);
    chart.NL()->Append(copy.get());
  }
  chart.Update();
  // The initial node may belong to an inherited chart; CopiedEnd handles that too and raises when
  // no counterpart exists.
  if (const TOID initial = theirs.InitialNode()->GetTarget(); OidIsAssigned(initial))
    chart.InitialNode()->SetTarget(CopiedEnd(initial, from, lookup));
  for (TOID id : ElementIds(theirs.Transitions())) {
    if (OidIsNull(id)) continue;
    Owned<TTransition> transition = FetchSchemaAs<TTransition>(&from, id);
    Owned<TTransition> copy = CopyTransition(*transition, lookup, target, sourceScope);
    chart.Transitions()->Append(copy.get());
  }
  chart.Update();
}

// Sets the plain fields and the activity, stores the node, and only then parses the actions, which
// need the finished activity. The caller appends the returned node to the chart.
Owned<TBChartNode> TLibDevClass::CopyNode(TBChartNode& source, TLibBChart& lookup, TideBehavVarProc& target,
                                          TideBehavVarProc& sourceScope) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  Owned<TBChartNode> node = MakeOwned<TBChartNode>(&db);
  import_copy::CopyNamedFields(source, *node);
  // Looked up while the copy is not yet in the chart's list. Once appended, a copy with the same
  // name as the node it overrides would be found first and refer to itself.
  node->Reference()->SetTarget(lookup.OverriddenNode(from, source.Reference()->GetTarget()));
  node->SetX(source.X());
  node->SetY(source.Y());
  CopyNodeLayout(*source.Layout(), *node->Layout());
  // The behaviour link is kept only when it points at the source's own chart, and then leads to
  // the new chart; for another target it stays unset.
  if (const TOID behaviour = source.Behavior()->GetTarget();
      OidIsAssigned(behaviour) && sourceScope.Behaviour() != nullptr && behaviour == sourceScope.Behaviour()->Oid())
    node->Behavior()->SetTarget(Chart()->Oid());

  if (const TOID activityId = source.Activity()->GetTarget(); OidIsAssigned(activityId)) {
    Owned<TActiveDynObject> activity = FetchSchemaAs<TActiveDynObject>(&from, activityId);
    // The source's class reference is an id of the other base, so the copy stores the id of the
    // resolved class instead.
    Owned<TideADOClass> cls = ResolveUsedClass(activity->ClassRef()->GetTarget(), sourceScope.Class());
    Owned<TActiveDynObject> copy = MakeOwned<TActiveDynObject>(&db);
    import_copy::CopyNamedFields(*activity, *copy);
    copy->SetX(activity->X());
    copy->SetY(activity->Y());
    copy->ClassRef()->SetTarget(cls->Oid());
    // Stored before its parameters are copied so that it already has an id; the Update after them
    // writes the completed record.
    copy->Insert();
    CopyActualParams(*activity, *copy, *cls, &sourceScope, &target);
    copy->Update();
    node->Activity()->SetTarget(copy->Oid());
  }
  node->Insert();

  // The actions may name the variables of the state's own activity.
  {
    // Entered only now that the node is stored and its activity set, as the scope reaches the
    // activity through the node.
    target.EnterState(node.get());
    StateScope leave(target);
    import_copy::CopyStatements(&sourceScope, *source.EntryActions(), &target, *node->EntryActions());
    import_copy::CopyStatements(&sourceScope, *source.ExitActions(), &target, *node->ExitActions());
  }
  node->Update();
  // Recorded for the transitions that follow: without this pair CopiedEnd would fall back to
  // searching by name.
  associations_.push_back({source.Oid(), node->Oid()});
  return node;
}

// Knows just the nodes copied from the source chart; unlike CopiedEnd it neither looks in
// inherited charts nor raises, but returns null.
Owned<TBChartNode> TLibDevClass::FindCopiedNode(TOID sourceNode) {
  for (const TStateAssociation& a : associations_)
    if (a.sourceNode == sourceNode) return FetchSchemaAs<TBChartNode>(&Db(), a.newNode);
  return nullptr;
}

// Maps a source node id to its counterpart here. With the pair 5 to 105 recorded, 5 gives 105
// without loading anything; an id with no pair is looked up by name, and null stays null.
TOID TLibDevClass::CopiedEnd(TOID sourceNode, d_Database& from, TLibBChart& lookup) {
  if (OidIsNull(sourceNode)) return NullOid;
  for (const TStateAssociation& a : associations_)
    if (a.sourceNode == sourceNode) return a.newNode;
  // A node of an inherited chart: the imported superclass holds it under its name.
  const std::string name = import_copy::NameThrough(from, sourceNode);
  // A match in another base is refused, since its bare id would mean a different object here.
  if (!name.empty())
    if (Owned<TBChartNode> node = lookup.FindNodeByName(name); node && node->Database() == Database())
      return node->Oid();
  // Raising keeps a transition from being stored with a missing end; the message falls back to the
  // id when the node has no name.
  throw TideException(std::string(projecttext::NodeNotCopied) + (name.empty() ? OidToStr(sourceNode) : name));
}

Owned<TTransition> TLibDevClass::CopyTransition(TTransition& source, TLibBChart& lookup, TideBehavVarProc& target,
                                                TideBehavVarProc& sourceScope) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  Owned<TTransition> t = MakeOwned<TTransition>(&db);
  import_copy::CopyNamedFields(source, *t);
  t->Reference()->SetTarget(lookup.OverriddenTransition(from, source.Reference()->GetTarget()));
  TTransEdInf& layout = *source.Layout();
  t->Layout()->SetNoteLeft(layout.NoteLeft());
  t->Layout()->SetNoteTop(layout.NoteTop());
  t->Layout()->SetNoteWidth(layout.NoteWidth());
  t->Layout()->SetNoteHeight(layout.NoteHeight());
  // The polyline is a separate memo known by its id in the source base, so the copy needs a memo
  // of its own.
  t->Layout()->SetPolylineOid(import_copy::CopyBinaryMemo(from, layout.PolylineOid(), db));
  // Both ends are settled before the transition is inserted, and the source end is needed again
  // below to enter its state.
  t->FromNode()->SetTarget(CopiedEnd(source.FromNode()->GetTarget(), from, lookup));
  t->ToNode()->SetTarget(CopiedEnd(source.ToNode()->GetTarget(), from, lookup));

  TOID signal = NullOid;
  if (const TOID theirs = source.Signal()->GetTarget(); OidIsAssigned(theirs)) {
    Owned<d_Object> loaded = import_copy::LoadThrough(from, theirs);
    std::string name;
    if (auto* qualified = dynamic_cast<TQuaVar*>(loaded.get())) {
      // A qualified name is turned into text by the scope it was written in, so the source scope
      // must be current here.
      VarProcessorScope current(&sourceScope);
      name = qualified->AsText();
    } else if (auto* named = dynamic_cast<TNamedObject*>(loaded.get())) {
      name = named->NameText();
    }
    // A dotted name such as "motor.done" is looked up as the path motor, done; a plain one goes
    // through the ordinary name search.
    d_Object* found =
        name.find('.') != std::string::npos ? target.FindCompoundName(Parts(name)) : target.FindName(name);
    // A signal found in another base counts as undeclared, because the transition and its
    // parameters store its id as one of this base.
    if (found == nullptr || found->Database() != &db) throw TideException("Undeclared variable " + name);
    // A qualified name is a node of its own for this one reference.
    if (OidIsNull(found->Oid())) found->Insert();
    signal = found->Oid();
    t->Signal()->SetTarget(signal);
    for (TOID id : ElementIds(source.SignalParams())) {
      if (OidIsNull(id)) continue;
      Owned<TVariable> param = FetchSchemaAs<TVariable>(&from, id);
      Owned<TVariable> copy = CopyVariable(*param);
      // The copied parameter must name the signal found in this base, not the source's, so its
      // link is set again and written.
      if (auto* p = dynamic_cast<TSParam*>(copy.get())) {
        p->Signal()->SetTarget(signal);
        p->Update();
      }
      t->SignalParams()->Append(copy.get());
    }
  }
  t->Insert();

  // The conditions are read with the transition's source state current (its activity's variables
  // are names there) and the signal's parameters known.
  {
    // Uses the end already translated above, so the state entered is the copy's node or an
    // inherited one in this base.
    target.EnterStateRef(t->FromNode());
    StateScope leave(target);
    if (OidIsAssigned(signal)) target.AddSignalParams(signal);
    // Guard, when and after are each optional: a null id is passed through as null and nothing is
    // parsed.
    t->SetGuardOid(import_copy::CopyExpression(&sourceScope, from, source.GuardOid(), &target, db));
    t->SetWhenOid(import_copy::CopyExpression(&sourceScope, from, source.WhenOid(), &target, db));
    t->SetAfterOid(import_copy::CopyExpression(&sourceScope, from, source.AfterOid(), &target, db));
  }
  // Parsed after the block has left the source state, so unlike the conditions the actions are not
  // read with that state current.
  import_copy::CopyStatements(&sourceScope, *source.Actions(), &target, *t->Actions());
  // The record was inserted before its conditions and actions existed; this writes them.
  t->Update();
  return t;
}

}  // namespace tq
