/*
 * Turns a version-3 project base into version-4 form in place. ConvertProjectV3ToV4 opens a
 * temporary level, runs Convert and keeps the level only if that returns. Convert stamps the
 * header, converts the model class and then the listed classes, and afterwards joins the library
 * lists, drops the replaced references to the root class and may promote the class of a sole
 * instance to be the model. ConvertClass notes in made_ which local class replaces which
 * behaviour, and the chart steps look it up there, so the local classes must exist before chart
 * nodes get their activities.
 */
#include <tq/project/v3_converter.h>

#include <limits>

#include <tq/base/collection.h>
#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/temp_level.h>
#include <tq/lang/derivative.h>
#include <tq/lang/literal.h>
#include <tq/lang/varref.h>
#include <tq/model/chart_services.h>
#include <tq/model/class_records.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/ide_var.h>
#include <tq/model/project.h>
#include <tq/model/schema_database.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>

#include "chart_nodes.h"
#include "stored_class.h"
#include "stored_objects.h"

namespace tq {

namespace {

// The conversion's own messages.
const char* const kNoSuperclass = "Суперкласс класса не найден: ";
const char* const kCoordinates = "Координаты начального состояния вне допустимого диапазона: ";

// The query for the node "Init" of a chart (the chart is THIS).
const char* const kInitQuery = "select distinct N from N in NL where N.Name=\"Init\"";

bool IsExternalRef(d_Database& db, TOID id) {
  return OidIsAssigned(id) && !OidIsVirtual(id) && (db.GetKind(id) & 0x7F) == kinds::ExternalRef;
}

// The node named "Init" of the chart, found by the query in the chart's base; none when it has none.
Owned<TBChartNode> FindInitNode(d_Database& db, d_Object* chart) {
  Owned<d_Object> result = Own(db.ExecObjectOQL(chart, kInitQuery));
  auto* found = dynamic_cast<d_Collection*>(result.get());
  if (found == nullptr) return nullptr;
  // The collection is positioned on its first element before it is asked whether there is one;
  // further matches are ignored.
  found->First();
  if (!found->MoreElements()) return nullptr;
  ElementRef node = found->NextElement();
  if (!node || !IsStoredOf(db, node->Oid(), TBChartNode::StaticClass())) return nullptr;
  return FetchSchemaAs<TBChartNode>(&db, node->Oid());
}

// Layout values are stored in 16 bits, so 32767 passes and 32768 throws, with the name of the
// state in the message, rather than wrapping to a negative position.
std::int16_t Coordinate(int value, const std::string& where) {
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
    throw TideException(kCoordinates + where);
  return static_cast<std::int16_t>(value);
}

}  // namespace

v3v4Convertor::v3v4Convertor(TtqlBase& base) : base_(base) {}

// A null result tells MakeActivityInstances that the behaviour was not turned into a class and
// that its node is to be left alone.
TOID v3v4Convertor::ClassMadeFor(TOID behaviour) const {
  for (const auto& [from, made] : made_)
    if (from == behaviour) return made;
  return NullOid;
}

// --- The base --------------------------------------------------------------------------------------

void v3v4Convertor::Convert() {
  TProject* header = base_.PrjH();
  header->SetVersionMajor(4);
  header->SetVersionMinor(0);
  header->Update();
  // Asked of every class that may become continuous: read once (the conversion clears only
  // references to the root class, which lives in another base).
  for (TOID id : ElementIds(base_.CL()))
    if (IsStoredClassAt(base_, id))
      superclasses_.insert(FetchSchemaAs<TNamedObject>(&base_, id)->Reference()->GetTarget());

  // The model goes first; if it also stands in one of the lists below, converted_ keeps it from
  // being converted twice.
  const TOID model = header->ModelClass()->GetTarget();
  if (IsStoredClassAt(base_, model)) {
    {
      Owned<TActiveDynObjectClass> m = FetchSchemaAs<TActiveDynObjectClass>(&base_, model);
      m->SetNameText("Model");
      m->Update();
    }
    ConvertClass(model);
    const std::string title = header->Name()->Value();
    if (!title.empty()) {
      // The model is fetched afresh because ConvertClass may have changed its stored class. The
      // project title then becomes the first line of its comment.
      Owned<TideADOClass> m = FetchSchemaAs<TideADOClass>(&base_, model);
      TtqStringList& lines = m->Comment()->Lines();
      lines.insert(lines.begin(), title);
      m->Update();
    }
    header->RootInstance()->SetNameText("model");
    header->RootInstance()->ClassRef()->SetTarget(model);
    header->Update();
  }

  // The project's classes, the library classes, and the version-3 library classes that join them:
  // those are classes of the old form as much as the others.
  for (d_List* list : {base_.CL(), base_.CCL(), base_.TL()})
    for (TOID id : ElementIds(list))
      if (IsStoredClassAt(base_, id)) ConvertClass(id);

  base_.SetRootElementClass("CCL", "TNamedObject");
  // The version-3 library classes join the others only after their own conversion above, which
  // walks this list while it is still filled.
  MoveElements(base_.TL(), base_.CCL());
  // This waits until all classes are converted: several may share one reference to the root, and
  // ReplaceRootInit must still be able to resolve it for the later ones.
  DropRootReferences();
  PromoteModel();
}

void v3v4Convertor::DropRootReferences() {
  // Only the references this conversion replaced go: another external reference may still be what
  // a class refers to.
  for (TOID id : rootReferences_) {
    if (!IsExternalRef(base_, id)) continue;
    const TOID list = base_.Roots().Find("__EXOL");
    if (OidIsAssigned(list)) {
      Owned<d_List> refs = MakeOwned<d_List>(&base_);
      refs->SetOid(list);
      refs->Load();
      // The id leaves the list of external references before its object is deleted, so the list
      // does not go on naming a deleted object.
      refs->RemoveOID(id);
    }
    base_.DeleteObjectById(id);
  }
}

// When the model class holds exactly one instance, and that instance's class is an isolated class
// of the project, the wrapper is dropped and the inner class becomes the model. It runs last
// because ConvertClass is what sets the isolated flag.
void v3v4Convertor::PromoteModel() {
  TProject* header = base_.PrjH();
  const TOID model = header->ModelClass()->GetTarget();
  if (!IsStoredClassAt(base_, model)) return;
  Owned<TideADOClass> old = FetchSchemaAs<TideADOClass>(&base_, model);
  d_List* instances = old->Structure()->Instances();
  if (instances->Count() != 1) return;
  Owned<TDevInst> instance = FetchSchemaAs<TDevInst>(&base_, instances->GetOIDAt(1));
  const TOID cls = instance->ClassRef()->GetTarget();
  // List positions count from 1, so 0 or less means the class is not in the project's own list; a
  // library class is therefore not promoted.
  if (!IsStoredClassAt(base_, cls) || base_.CL()->IndexOfOID(cls) <= 0) return;
  Owned<TideADOClass> promoted = FetchSchemaAs<TideADOClass>(&base_, cls);
  if (!promoted->IsIsolated()) return;

  base_.CL()->RemoveOID(cls);
  header->ModelClass()->SetTarget(cls);
  header->RootInstance()->ClassRef()->SetTarget(cls);
  // The actual parameters move to the root instance before the old model, which holds this
  // instance, is deleted.
  MoveElements(instance->ActualParams(), header->RootInstance()->ActualParams());
  header->Update();
  promoted->SetNameText(old->NameText());
  promoted->Update();
  // The instance's name disappears with the old model, so it is kept here as the result that
  // ConvertProjectV3ToV4 returns.
  result_ = instance->NameText();
  old->Delete();
}

// --- A class ---------------------------------------------------------------------------------------

void v3v4Convertor::ConvertClass(TOID classId) {
  // The insert doubles as the visited test, so a class reached a second time is left as it is.
  if (OidIsNull(classId) || !converted_.insert(classId).second) return;
  d_Database& db = base_;
  // Read before any change, since the branch for the old form ends by changing the stored class of
  // this very object.
  const bool oldForm = db.GetClassIndex(classId) == TDevClass::kCode;
  {
    Owned<TActiveDynObjectClass> plain = FetchSchemaAs<TActiveDynObjectClass>(&db, classId);
    plain->Equations()->Owner()->SetTarget(classId);
    plain->Chart()->Owner()->SetTarget(classId);
    plain->Structure()->Owner()->SetTarget(classId);
    plain->Update();
    // The root class gets its owner links and nothing more.
    if (plain->NameText() == TtqlBase::RootClassName) return;
  }

  if (oldForm) {
    Owned<TDevClass> cls = FetchSchemaAs<TDevClass>(&db, classId);
    std::vector<TOID> made;
    // Builds the local class for one behaviour: owned by the class being converted, carrying the
    // behaviour's name, and taking over its parameters, variables and functions. The caller adds
    // the equations or chart and saves it.
    auto newLocal = [&](TBehavior& behaviour, const char* options) {
      Owned<TideADOClass> local = TideADOClass::NewClass(&db);
      local->SetKindCode(options);
      local->Owner()->SetTarget(classId);
      MoveBehaviorLists(behaviour, *local);
      return local;
    };
    // Each equation behaviour becomes a local class of its own. The pair put in made_ lets chart
    // nodes that name the old behaviour find the new class.
    for (TOID id : ElementIds(cls->LCF())) {
      if (!IsStoredOf(db, id, TCFunction::StaticClass())) continue;
      Owned<TCFunction> function = FetchSchemaAs<TCFunction>(&db, id);
      Owned<TideADOClass> local = newLocal(*function, "CELI");
      MoveEquations(*function, *local->Equations());
      local->Update();
      cls->LocalClasses()->Append(local.get());
      made_.push_back({id, local->Oid()});
      made.push_back(local->Oid());
    }
    for (TOID id : ElementIds(cls->LBC())) {
      if (!IsStoredOf(db, id, TBChart::StaticClass())) continue;
      Owned<TBChart> chart = FetchSchemaAs<TBChart>(&db, id);
      Owned<TideADOClass> local = newLocal(*chart, "HELI");
      MoveChart(*chart, *local->Chart());
      local->Update();
      cls->LocalClasses()->Append(local.get());
      made_.push_back({id, local->Oid()});
      made.push_back(local->Oid());
    }
    // A second pass, because a chart may use a behaviour that comes later in the lists; made_ must
    // be complete before the nodes are resolved.
    for (TOID id : made) {
      Owned<TideADOClass> local = FetchSchemaAs<TideADOClass>(&db, id);
      if (local->Letter(1) == 'H') MakeActivityInstances(*local->Chart());
      // The behaviour's variables are elements of the model like the class's own.
      SetElementKinds(*local);
    }
    // The main chart does not become a local class: its contents go straight into the class's own
    // chart.
    if (IsStoredOf(db, cls->BC(), TBChart::StaticClass())) {
      Owned<TBChart> main = FetchSchemaAs<TBChart>(&db, cls->BC());
      MoveChart(*main, *cls->Chart());
      // What the main chart itself declared belongs to the class now: it would go with the chart.
      MoveElements(main->Params(), cls->PL());
      MoveElements(main->Variables(), cls->SL());
      MoveElements(main->Functions(), cls->Functions());
      MakeActivityInstances(*cls->Chart());
      main->Delete();
    }
    // The main chart has been deleted by now, so the record must not keep its id.
    cls->SetBC(NullOid);
    cls->Update();
    // The version-3 lists go with their (now empty) behaviours; the record keeps no id of them.
    for (d_List* list : {cls->LBC(), cls->LCF()}) {
      list->DeleteAll();
      list->DeleteLocal(cls.get());
      list->SetOid(NullOid);
    }
    cls->Update();
    // From here on the object is stored in the new form, and it is fetched again below as such.
    base_.ChangeObjectClass(classId, TActiveDynObjectClass::kCode);
  }

  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(&db, classId);
  const TOID super = cls->Reference()->GetTarget();
  if (OidIsAssigned(super)) {
    TOID target = NullOid;
    d_Database* targetBase = nullptr;
    // An external superclass has to resolve to a class in its own base; if it does not, the whole
    // conversion stops with the name of this class.
    if (IsExternalRef(db, super) && !db.Externals().Target(super, target, targetBase))
      throw TideException(kNoSuperclass + cls->NameText());
    if (cls->DerivesFromRoot()) ReplaceRootInit(*cls);
  }
  // The superclass is read again because ReplaceRootInit may just have cleared it. Classes that
  // still have one get no initial node of their own here.
  if (OidIsNull(cls->Reference()->GetTarget())) AddInitialNode(*cls->Chart());
  for (TOID id : ElementIds(cls->LocalClasses())) {
    if (!IsStoredClassAt(db, id)) continue;
    Owned<TideADOClass> local = FetchSchemaAs<TideADOClass>(&db, id);
    if (local->IsHybrid()) AddInitialNode(*local->Chart());
  }

  cls->SetHybrid(true);
  cls->SetGlobal(true);
  // Either an instance or a link is enough to make the class composite: no instances and one link
  // still gives composite.
  if (cls->Structure()->Instances()->Count() == 0 && cls->Structure()->Links()->Count() == 0)
    cls->SetElementary(true);
  else
    cls->SetComposite(true);
  if (cls->IL()->Count() == 0 && cls->OL()->Count() == 0)
    cls->SetIsolated(true);
  else
    cls->SetOpen(true);
  cls->Update();
  SetElementKinds(*cls);
  // The set of superclasses was gathered by Convert before any class changed, so the outcome does
  // not depend on the order of conversion.
  cls->ConvertToContinuous(superclasses_);
}

// Cuts the class loose from the root class. The "Init" state it used to inherit from there is
// replaced by one in its own chart, and transitions are redirected to that state.
void v3v4Convertor::ReplaceRootInit(TideADOClass& cls) {
  d_Database& db = base_;
  const TOID super = cls.Reference()->GetTarget();
  TOID rootId = super;
  d_Database* rootBase = &db;
  if (IsExternalRef(db, super)) {
    rootReferences_.insert(super);
    // The result is not tested here because ConvertClass has already checked that this reference
    // resolves.
    db.Externals().Target(super, rootId, rootBase);
  }
  // The root's chart: its version-3 main chart when it has one.
  Owned<TActiveDynObjectClass> root = FetchSchemaAs<TActiveDynObjectClass>(rootBase, rootId);
  Owned<TBChartNode> rootInit;
  // The root may itself still be in the old form, where the node sits in the main chart; the chart
  // of the new form is tried next.
  if (rootBase->GetClassIndex(rootId) == TDevClass::kCode) {
    Owned<TDevClass> old = FetchSchemaAs<TDevClass>(rootBase, rootId);
    if (IsStoredOf(*rootBase, old->BC(), TBChart::StaticClass())) {
      Owned<TBChart> main = FetchSchemaAs<TBChart>(rootBase, old->BC());
      rootInit = FindInitNode(*rootBase, main.get());
    }
  }
  if (!rootInit) rootInit = FindInitNode(*rootBase, root->Chart());

  cls.Reference()->SetTarget(NullOid);
  TBehavChart& chart = *cls.Chart();
  TOID init = NullOid;
  // An "Init" state of the class's own is kept and its attribute cleared. Otherwise a new one is
  // added with the layout of the root's node, or with an empty box when the root has none.
  if (Owned<TBChartNode> own = FindInitNode(db, &chart)) {
    own->SetAttribute(0);
    own->Update();
    init = own->Oid();
  } else {
    NodeBox box;
    if (rootInit) {
      box = {rootInit->Layout()->X(),     rootInit->Layout()->Y(), rootInit->Layout()->Height(),
             rootInit->Layout()->Width(), rootInit->X(),           rootInit->Y()};
    }
    Owned<TBChartNode> node = AppendChartNode(chart, "Init", "O", box);
    if (rootInit) {
      node->Layout()->SetNoteLeft(rootInit->Layout()->NoteLeft());
      node->Layout()->SetNoteTop(rootInit->Layout()->NoteTop());
      node->Layout()->SetNoteWidth(rootInit->Layout()->NoteWidth());
      node->Layout()->SetNoteHeight(rootInit->Layout()->NoteHeight());
      node->Update();
    }
    init = node->Oid();
  }
  chart.InitialNode()->SetTarget(init);

  // A transition from or to the root's node (held as an external reference) leaves or reaches the
  // class's own node now.
  const TOID rootInitHere = rootInit && rootBase == &db ? rootInit->Oid() : NullOid;
  for (TOID id : ElementIds(chart.Transitions())) {
    if (!IsStoredOf(db, id, TTransition::StaticClass())) continue;
    Owned<TTransition> t = FetchSchemaAs<TTransition>(&db, id);
    bool changed = false;
    for (d_Ref* end : {t->FromNode(), t->ToNode()}) {
      const TOID at = end->GetTarget();
      // Null ends are skipped first, because rootInitHere is itself null when the root lives in
      // another base, where its number could mean a different object here.
      if (OidIsNull(at) || (at != rootInitHere && !IsExternalRef(db, at))) continue;
      if (IsExternalRef(db, at)) rootReferences_.insert(at);
      end->SetTarget(init);
      changed = true;
    }
    if (changed) t->Update();
  }
  chart.Update();
  cls.Update();
  // This must come before ConvertClass adds the initial node, which would raise the node count to
  // two and prevent the merge.
  MergeSingleStateChart(cls);
}

// --- Behaviours ----------------------------------------------------------------------------------

void v3v4Convertor::MoveBehaviorLists(TBehavior& behaviour, TActiveDynObjectClass& cls) {
  cls.SetNameText(behaviour.NameText());
  // The objects themselves change lists, so what the class now holds does not go when the emptied
  // behaviour is deleted.
  MoveElements(behaviour.Params(), cls.PL());
  MoveElements(behaviour.Variables(), cls.SL());
  MoveElements(behaviour.Functions(), cls.Functions());
  cls.Update();
}

void v3v4Convertor::MoveEquations(TCFunction& function, TEquationsSet& system) {
  d_Database& db = base_;
  d_List* unknowns = system.Unknowns();
  auto addUnknown = [&](TOID id) {
    // Positions count from 1, so a positive index means the variable is already listed; it is
    // added once however many equations name it.
    if (OidIsNull(id) || unknowns->IndexOfOID(id) > 0) return;
    Owned<d_Object> variable = db.LoadOwned(id);
    if (!variable) db.RaiseErrorAt(tqberr::SchemaRecord, id);
    unknowns->Append(variable.get());
  };
  for (TOID id : ElementIds(function.EquationList())) {
    if (!IsStoredOf(db, id, TEquation::StaticClass())) continue;
    Owned<TEquation> e = FetchSchemaAs<TEquation>(&db, id);
    const char kind = e->Kind();
    // An 'A' equation may have a right side alone; a literal 0 is put on the left, so that an
    // expression e reads 0 = e.
    if (kind == 'A' && OidIsNull(e->LeftOid())) {
      Owned<TLiteral> zero = MakeOwned<TLiteral>(&db);
      zero->SetLiteral(doubleET, "0");
      zero->Insert();
      e->SetLeftOid(zero->Oid());
    } else if (kind == 'D' || kind == 'F') {
      // The left side names the variable itself: it becomes a reference to it (under a derivative).
      const TOID variableId = e->LeftOid();
      // The error names the equation, the record holding the bad reference, not the variable.
      if (!IsStoredOf(db, variableId, TVariable::StaticClass())) db.RaiseErrorAt(tqberr::SchemaRecord, id);
      Owned<TVariable> variable = FetchSchemaAs<TVariable>(&db, variableId);
      Owned<TVarRef> ref = MakeOwned<TVarRef>(&db);
      ref->SetVar(variable.get());
      Owned<TExpression> left;
      // For a variable x, kind 'D' puts the first derivative of x on the left and kind 'F' puts x
      // itself. The derivative takes over the reference, which is why it is released.
      if (kind == 'D') {
        Owned<TDerivative> derivative = MakeOwned<TDerivative>(&db);
        derivative->SetVar(ref.release(), 1);
        left = std::move(derivative);
      } else {
        left = std::move(ref);
      }
      left->Insert();
      e->SetLeftOid(left->Oid());
      addUnknown(variableId);
    }
    e->SetKind(0);
    e->Owner()->SetTarget(system.Oid());
    e->Update();
    system.EquationList()->Append(e.get());
  }
  function.EquationList()->RemoveAllNodes();
  // The declared unknowns follow those found in the equations: if the equations give x and the
  // list holds x and y, the result is x, y.
  for (TOID id : ElementIds(function.Unknowns())) addUnknown(id);
  function.Unknowns()->RemoveAllNodes();
  system.Update();
}

// --- Charts ------------------------------------------------------------------------------------------

void v3v4Convertor::MoveChart(TBChart& from, TBehavChart& to) {
  d_Database& db = base_;
  for (TOID id : ElementIds(from.NL())) {
    if (!IsStoredOf(db, id, TBChartNode::StaticClass())) continue;
    Owned<TBChartNode> node = FetchSchemaAs<TBChartNode>(&db, id);
    node->SetKindCode("O ");
    node->Update();
    to.NL()->Append(node.get());
  }
  for (TOID id : ElementIds(from.Transitions())) {
    if (!IsStoredOf(db, id, TTransition::StaticClass())) continue;
    Owned<TTransition> t = FetchSchemaAs<TTransition>(&db, id);
    // A condition, a delay or a signal each makes the transition triggered, "OT"; with none of the
    // three it is "OU".
    const bool triggered =
        OidIsAssigned(t->WhenOid()) || OidIsAssigned(t->AfterOid()) || OidIsAssigned(t->Signal()->GetTarget());
    t->SetKindCode(triggered ? "OT" : "OU");
    t->Update();
    to.Transitions()->Append(t.get());
  }
  // The old chart lets go of its nodes and transitions so that its later deletion does not take
  // them along. Their ids do not change, so the initial node can be carried over as it is.
  from.NL()->RemoveAllNodes();
  from.Transitions()->RemoveAllNodes();
  to.InitialNode()->SetTarget(from.InitialNodeOid());
  to.Position()->SetX(from.Position()->X());
  to.Position()->SetY(from.Position()->Y());
  to.Update();
}

void v3v4Convertor::MakeActivityInstances(TBehavChart& chart) {
  d_Database& db = base_;
  for (TOID id : ElementIds(chart.NL())) {
    if (!IsStoredOf(db, id, TBChartNode::StaticClass())) continue;
    Owned<TBChartNode> node = FetchSchemaAs<TBChartNode>(&db, id);
    const TOID cls = ClassMadeFor(node->Behavior()->GetTarget());
    if (OidIsNull(cls)) continue;
    Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClassOID(&db, cls);
    node->Activity()->SetTarget(activity->Oid());
    // The behaviour is about to be deleted by ConvertClass, so the node must stop referring to it
    // once it has its activity.
    node->Behavior()->SetTarget(NullOid);
    node->Update();
  }
}

// Replaces a chart of one state and no transitions by the chart that runs inside that state,
// removing a level that adds nothing.
void v3v4Convertor::MergeSingleStateChart(TideADOClass& cls) {
  d_Database& db = base_;
  TBehavChart& chart = *cls.Chart();
  if (chart.NL()->Count() != 1 || chart.Transitions()->Count() != 0) return;
  const TOID nodeId = chart.NL()->GetOIDAt(1);
  if (!IsStoredOf(db, nodeId, TBChartNode::StaticClass())) return;
  Owned<TBChartNode> node = FetchSchemaAs<TBChartNode>(&db, nodeId);
  const TOID activityId = node->Activity()->GetTarget();
  if (!IsStoredOf(db, activityId, TActiveDynObject::StaticClass())) return;
  Owned<TtqActiveDynObject> activity = FetchSchemaAs<TtqActiveDynObject>(&db, activityId);
  // Actual parameters, and below it variables, parameters or functions of the inner class, would
  // be lost in the merge, so any of them leaves the chart as it is.
  if (activity->ActualParams()->Count() > 0) return;
  const TOID inner = activity->ClassRef()->GetTarget();
  if (!IsStoredClassAt(db, inner)) return;
  Owned<TideADOClass> sub = FetchSchemaAs<TideADOClass>(&db, inner);
  if (!sub->IsHybrid() || !sub->IsElementary() || !sub->IsIsolated()) return;
  if (sub->SL()->Count() > 0 || sub->PL()->Count() > 0 || sub->Functions()->Count() > 0) return;

  // The state goes with what it holds; the activity's chart takes its place, its nodes and
  // transitions moving over before the activity's class goes.
  chart.NL()->RemoveOID(nodeId);
  node->Delete();
  activity->Delete();
  TBehavChart& inside = *sub->Chart();
  MoveElements(inside.NL(), chart.NL());
  MoveElements(inside.Transitions(), chart.Transitions());
  chart.InitialNode()->SetTarget(inside.InitialNode()->GetTarget());
  chart.Position()->SetX(inside.Position()->X());
  chart.Position()->SetY(inside.Position()->Y());
  // The initial node now belongs to the outer chart; the inner one drops its reference before its
  // class is deleted.
  inside.InitialNode()->SetTarget(NullOid);
  inside.Update();
  cls.LocalClasses()->RemoveOID(inner);
  sub->Delete();
  chart.Update();
}

void v3v4Convertor::AddInitialNode(TBehavChart& chart) {
  d_Database& db = base_;
  const TOID initial = chart.InitialNode()->GetTarget();
  Owned<TBChartNode> old;
  if (IsStoredOf(db, initial, TBChartNode::StaticClass())) old = FetchSchemaAs<TBChartNode>(&db, initial);
  // A chart that already starts at a node of kind 'I' is left alone, so a repeated call adds
  // nothing.
  if (old && old->Letter(1) == 'I') return;
  const int x = chart.Position()->X(), y = chart.Position()->Y();
  // With the chart position at 0,0 a state at 100,50 gets its initial node at 60,53. With the
  // position at 30,20 the offsets are 22 and 12, which gives 122,62. Without an old state the node
  // goes to 40,20.
  const int dx = x == 0 && y == 0 ? -40 : x - 8;
  const int dy = x == 0 && y == 0 ? 3 : y - 8;
  const std::string where = old ? old->NameText() : std::string();
  const int left = old ? Coordinate(old->Layout()->X() + dx, where) : 40;
  const int top = old ? Coordinate(old->Layout()->Y() + dy, where) : 20;
  Owned<TBChartNode> node = AppendChartNode(chart, "", "I", {left, top, 16, 16, 0, 0});
  chart.InitialNode()->SetTarget(node->Oid());
  // The former initial state is still entered first, now through a transition from the new node.
  if (old) chartServices().NewModelTransition(chart, *node, *old);
  chart.SetReserved(0);
  chart.Update();
}

void v3v4Convertor::SetElementKinds(TActiveDynObjectClass& cls) {
  d_Database& db = base_;
  const std::pair<d_List*, const char*> kinds[] = {
      {cls.PL(), " P"}, {cls.IL(), "EI"}, {cls.OL(), "EO"}, {cls.SL(), "IV"}, {cls.CL(), "IN"}};
  for (auto [list, kind] : kinds) {
    for (TOID id : ElementIds(list)) {
      // List entries that are not stored variables keep whatever kind they have.
      if (!IsStoredOf(db, id, TVariable::StaticClass())) continue;
      Owned<TVariable> v = FetchSchemaAs<TVariable>(&db, id);
      v->SetKindCode(kind);
      v->Update();
    }
  }
}

std::string ConvertProjectV3ToV4(TtqlBase& base) {
  TempLevel level(&base);
  v3v4Convertor convertor(base);
  convertor.Convert();
  // Not reached when Convert throws, so a failed conversion does not keep its level.
  level.Keep();
  return convertor.Result();
}

}  // namespace tq
