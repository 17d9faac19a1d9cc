// The kind conversions of the environment class: continuous to hybrid and back, and a composite class
// to a block diagram. A conversion keeps or refuses, never drops, what the class owns.
#include <tq/project/ide_class.h>

#include <exception>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/temp_level.h>
#include <tq/base/text.h>
#include <tq/model/chart_services.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/ide_var.h>
#include <tq/model/instances.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>
#include <tq/project/lib_dev_class.h>
#include <tq/project/project_base.h>

#include "chart_nodes.h"
#include "stored_objects.h"

namespace tq {

namespace {

// The chart's nodes and transitions, loaded.
std::vector<Owned<TBChartNode>> Nodes(TBehavChart& chart) {
  std::vector<Owned<TBChartNode>> out;
  for (TOID id : ElementIds(chart.NL()))
    if (OidIsAssigned(id)) out.push_back(FetchSchemaAs<TBChartNode>(&chart.Db(), id));
  return out;
}

bool IsInitial(TBehavChart& chart, TBChartNode& node) {
  return node.Letter(1) == 'I' || (OidIsAssigned(node.Oid()) && chart.InitialNode()->GetTarget() == node.Oid());
}

// The activity a node refers to; none when it has none or it does not load.
Owned<TtqActiveDynObject> ActivityOf(TBChartNode& node) {
  const TOID id = node.Activity()->GetTarget();
  if (!IsStoredOf(node.Db(), id, TActiveDynObject::StaticClass())) return nullptr;
  return FetchSchemaAs<TtqActiveDynObject>(&node.Db(), id);
}

// The class an activity instantiates, as an environment class in this base; none when it names no
// stored class of this base.
Owned<TideADOClass> ActivityClass(TActiveDynObject& activity) {
  const TOID id = activity.ClassRef()->GetTarget();
  if (!IsStoredOf(activity.Db(), id, TActiveDynObjectClass::StaticClass())) return nullptr;
  return FetchSchemaAs<TideADOClass>(&activity.Db(), id);
}

bool Listed(d_List* list, TOID id) { return OidIsAssigned(id) && list->IndexOfOID(id) > 0; }

// The parameter of cls that an actual parameter sets: the very one, or (for a library copy, whose
// activity names the original's parameters) the one of the same name; none when neither.
Owned<TVariable> ParameterSet(TideADOClass& cls, TAParameter& actual) {
  d_Database& db = cls.Db();
  const TOID target = actual.Parameter()->GetTarget();
  if (!IsStoredOf(db, target, TParameter::StaticClass())) return nullptr;
  if (Listed(cls.PL(), target)) return FetchSchemaAs<TVariable>(&db, target);
  const std::string name = FetchSchemaAs<TVariable>(&db, target)->NameText();
  for (TOID id : ElementIds(cls.PL())) {
    if (OidIsNull(id)) continue;
    Owned<TVariable> p = FetchSchemaAs<TVariable>(&db, id);
    if (p->NameText() == name) return p;
  }
  return nullptr;
}

// Whether everything the activity's class holds can move into the converted class: a class that
// inherits nothing but from the root (what it inherits would stay behind), without inputs, outputs,
// local classes or extra items (which have no place in the converted class), and whose activity sets
// only its parameters (the values of anything else would be lost with the activity).
bool ContentCanMove(TideADOClass& cls, TActiveDynObject& activity) {
  if (!cls.DerivesFromRoot()) return false;
  for (d_List* list : {cls.IL(), cls.OL(), cls.LocalClasses(), cls.ExtraItems()})
    if (list->Count() > 0) return false;
  d_Database& db = activity.Db();
  for (TOID id : ElementIds(activity.ActualParams())) {
    if (OidIsNull(id)) continue;
    if (!ParameterSet(cls, *FetchSchemaAs<TAParameter>(&db, id))) return false;
  }
  return true;
}

// A name for an element moved in from source: its own, else the source's name, "_" and its own,
// else that followed by "_2", "_3" ... while taken says the name is in use.
template <class Taken>
std::string FreeName(const std::string& own, const std::string& source, Taken taken) {
  if (!taken(own)) return own;
  const std::string base = source + "_" + own;
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "_" + std::to_string(n);
  return name;
}

// Every equation line of from (equations, then initial values) gets to as its owner and joins its
// lists, with from's unknowns; from's three lists are emptied.
void MoveEquations(TEquationsSet& from, TEquationsSet& to) {
  d_Database& db = from.Db();
  const std::pair<d_List*, d_List*> lists[] = {{from.EquationList(), to.EquationList()},
                                               {from.Initials(), to.Initials()}};
  for (auto [source, target] : lists) {
    for (TOID id : ElementIds(source)) {
      if (OidIsNull(id)) continue;
      Owned<TEquation> e = FetchSchemaAs<TEquation>(&db, id);
      e->Owner()->SetTarget(to.Oid());
      e->Update();
      target->Append(e.get());
    }
    source->RemoveAllNodes();
  }
  MoveElements(from.Unknowns(), to.Unknowns());
}

// Runs a conversion of cls in one temporary level: kept when it completes (the class written), dropped
// on any exception, after which the object is read again as the base holds it.
template <class Convert>
bool InOneLevel(TideADOClass& cls, Convert convert) {
  TempLevel level(&cls.Db());
  try {
    convert();
    cls.Update();
    level.Keep();
    return true;
  } catch (const std::exception&) {}
  level.Drop();
  cls.Load();
  return false;
}

}  // namespace

// --- Tests --------------------------------------------------------------------------------------------

bool TideADOClass::DerivesFromRoot() {
  TOID super = Reference()->GetTarget();
  if (OidIsNull(super)) return true;
  d_Database* base = &Db();
  if ((base->GetKind(super) & 0x7F) == kinds::ExternalRef) {
    d_Database* target = nullptr;
    if (!base->Externals().Target(super, super, target)) return false;
    base = target;
  }
  if (AsciiUpper(base->BaseName()) != AsciiUpper(TtqlBase::RootLibrary)) return false;
  if (!IsStoredOf(*base, super, TActiveDynObjectClass::StaticClass())) return false;
  return FetchSchemaAs<TActiveDynObjectClass>(base, super)->NameText() == TtqlBase::RootClassName;
}

bool TideADOClass::CanConvertToContinuous() { return CanConvertToContinuousIn(nullptr); }

bool TideADOClass::CanConvertToContinuous(const std::set<TOID>& namedAsSuperclass) {
  return CanConvertToContinuousIn(&namedAsSuperclass);
}

bool TideADOClass::CanConvertToContinuousIn(const std::set<TOID>* namedAsSuperclass) {
  try {
    if (IsContinuous() || OidIsAssigned(Reference()->GetTarget())) return false;
    TBehavChart& chart = *Chart();
    if (chart.NL()->Count() > 2 || chart.Transitions()->Count() > 1 || LocalClasses()->Count() >= 2) return false;
    if (!IsHybrid()) return true;
    if (namedAsSuperclass != nullptr ? namedAsSuperclass->count(Oid()) != 0
                                     : IsSuperclassInProject(dynamic_cast<TTQP*>(&Db()), this))
      return false;

    std::vector<Owned<TBChartNode>> nodes = Nodes(chart);
    if (chart.Transitions()->Count() == 1) {
      Owned<TTransition> t = FetchSchemaAs<TTransition>(&Db(), chart.Transitions()->GetOIDAt(1));
      const TOID from = t->FromNode()->GetTarget();
      if (OidIsNull(from) || from != chart.InitialNode()->GetTarget()) return false;
      if (OidIsAssigned(t->WhenOid()) || OidIsAssigned(t->Signal()->GetTarget()) || OidIsAssigned(t->AfterOid()) ||
          OidIsAssigned(t->GuardOid()) || t->Actions()->Count() > 0)
        return false;
    }
    TBChartNode* state = nullptr;
    if (!nodes.empty())
      state = nodes[0]->Letter(1) != 'I' ? nodes[0].get() : nodes.size() > 1 ? nodes[1].get() : nullptr;
    if (state == nullptr) return true;
    if (state->EntryActions()->Count() > 0 || state->ExitActions()->Count() > 0) return false;
    if (OidIsNull(state->Activity()->GetTarget())) return true;
    Owned<TtqActiveDynObject> activity = ActivityOf(*state);
    if (!activity) return false;
    Owned<TideADOClass> cls = ActivityClass(*activity);
    if (!cls || !cls->IsContinuous() || !cls->IsElementary()) return false;
    return ContentCanMove(*cls, *activity);
  } catch (const std::exception&) {
    return false;
  }
}

bool TideADOClass::CanConvertToBlockDiagram() {
  try {
    if (!IsComposite()) return false;
    if (IsContinuous()) return Equations()->EquationList()->Count() == 0;
    return IsHybrid() && Chart()->NL()->Count() == 1;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Conversions ---------------------------------------------------------------------------------------

bool TideADOClass::ConvertToContinuous() { return ConvertToContinuousIn(nullptr); }

bool TideADOClass::ConvertToContinuous(const std::set<TOID>& namedAsSuperclass) {
  return ConvertToContinuousIn(&namedAsSuperclass);
}

bool TideADOClass::ConvertToContinuousIn(const std::set<TOID>* namedAsSuperclass) {
  if (IsContinuous() || !CanConvertToContinuousIn(namedAsSuperclass)) return false;
  return InOneLevel(*this, [this] {
    if (IsHybrid()) {
      TBehavChart& chart = *Chart();
      for (Owned<TBChartNode>& node : Nodes(chart)) {
        if (IsInitial(chart, *node) || OidIsNull(node->Activity()->GetTarget())) continue;
        Owned<TtqActiveDynObject> activity = ActivityOf(*node);
        Owned<TideADOClass> cls = activity ? ActivityClass(*activity) : nullptr;
        if (!cls) Db().RaiseErrorAt(tqberr::SchemaRecord, node->Activity()->GetTarget());
        if (Listed(LocalClasses(), cls->Oid()))
          MoveLocalClassContent(*cls, activity->ActualParams());
        else
          MoveGlobalClassContent(*cls, activity->ActualParams());
        activity->ActualParams()->DeleteAll();
        node->Activity()->SetTarget(NullOid);
        node->Update();
        activity->Delete();
        break;
      }
    }
    // A continuous class keeps no chart: also a state without activity goes.
    chartServices().DeleteContents(*Chart());
    SetContinuous(true);
    Reference()->SetTarget(NullOid);
  });
}

bool TideADOClass::ConvertToHybrid() {
  if (IsHybrid() || !DerivesFromRoot()) return false;
  return InOneLevel(*this, [this] {
    d_Database* db = &Db();
    Owned<TideADOClass> local;
    if (Equations()->EquationList()->Count() > 0) {
      local = NewClass(db);
      local->SetNameText(NewContinuousLocalClassName());
      local->Owner()->SetTarget(Oid());
      local->SetLocal(true);
      local->Update();
      {
        OwnElementsScope nodesOnly(false);
        MoveEquations(*Equations(), *local->Equations());
      }
      Equations()->Update();
      local->Equations()->Update();
      LocalClasses()->Append(local.get());
    }
    TBehavChart& chart = *Chart();
    Owned<TBChartNode> initial = AppendChartNode(chart, "", "I", {20, 80, 20, 20, 0, 0});
    chart.InitialNode()->SetTarget(initial->Oid());
    Owned<TBChartNode> state = AppendChartNode(chart, "S1", "O", {80, 80, 20, 40, 0, -15});
    if (local) {
      Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(local.get());
      state->Activity()->SetTarget(activity->Oid());
      state->Update();
    }
    chartServices().NewModelTransition(chart, *initial, *state);
    SetHybrid(true);
  });
}

bool TideADOClass::ConvertToBlockDiagram() {
  if (!CanConvertToBlockDiagram()) return false;
  return InOneLevel(*this, [this] {
    if (IsHybrid()) {
      TBehavChart& chart = *Chart();
      for (Owned<TBChartNode>& node : Nodes(chart)) {
        Owned<TtqActiveDynObject> activity = ActivityOf(*node);
        if (!activity) continue;
        node->Activity()->SetTarget(NullOid);
        node->Update();
        // The state's class goes with it only when it is this class's own and nothing else uses it.
        Owned<TideADOClass> cls = ActivityClass(*activity);
        activity->ActualParams()->DeleteAll();
        activity->Delete();
        if (cls && Listed(LocalClasses(), cls->Oid()) && !HasInstanceOf(cls.get())) {
          LocalClasses()->RemoveOID(cls->Oid());
          cls->Delete();
        }
      }
      chartServices().DeleteContents(chart);
    }
    SetBlockDiagram(true);
  });
}

// --- Moving a class's content in ----------------------------------------------------------------

void TideADOClass::MoveLocalClassContent(TideADOClass& source, d_List* actualParams) {
  d_Database& db = Db();
  LocalClasses()->RemoveOID(source.Oid());
  MoveEquations(*source.Equations(), *Equations());
  Equations()->Update();
  source.Equations()->Update();

  if (actualParams != nullptr) {
    for (TOID id : ElementIds(actualParams)) {
      if (OidIsNull(id)) continue;
      Owned<TAParameter> actual = FetchSchemaAs<TAParameter>(&db, id);
      Owned<TVariable> parameter = ParameterSet(source, *actual);
      if (!parameter) db.RaiseErrorAt(tqberr::SchemaRecord, id);
      if (OidIsAssigned(parameter->InitOid())) db.DeleteObjectById(parameter->InitOid());
      parameter->SetInitOid(actual->ValueOid());
      actual->SetValueOid(NullOid);
      parameter->Update();
      actual->Update();
    }
  }

  auto variableTaken = [this](const std::string& name) { return OidIsAssigned(FindVariableOid(name)); };
  auto functionTaken = [this](const std::string& name) { return OidIsAssigned(FindFunctionOid(name)); };
  auto moveIn = [&](d_List* from, d_List* to, auto taken) {
    for (TOID id : ElementIds(from)) {
      if (OidIsNull(id)) continue;
      Owned<TNamedObject> element = FetchSchemaAs<TNamedObject>(&db, id);
      const std::string name = FreeName(element->NameText(), source.NameText(), taken);
      if (name != element->NameText()) {
        element->SetNameText(name);
        element->Update();
      }
      to->Append(element.get());
    }
    from->RemoveAllNodes();
  };
  moveIn(source.PL(), PL(), variableTaken);
  moveIn(source.SL(), SL(), variableTaken);
  // Constants move too, renamed like parameters: the moved equations and values may use them.
  moveIn(source.CL(), CL(), variableTaken);
  moveIn(source.Functions(), Functions(), functionTaken);
  source.Delete();
}

void TideADOClass::MoveGlobalClassContent(TideADOClass& global, d_List* actualParams) {
  Owned<TLibDevClass> copy = global.MakeLibraryCopy();
  MoveLocalClassContent(*copy, actualParams);
}

}  // namespace tq
