/*
 * Expands the model's root class into flat lists of nodes, variables, equations and initial
 * values. Run fixes the order of the steps: the tree, the variables, the links, the equations,
 * then representatives and roles, slots, and the order of initialization. Indices serve as
 * identities: the lists are appended to and not reordered, and varOf_, childOf_ and activityNodes_
 * run parallel to the nodes as reads_ does to the variables. Shapes and class systems are built
 * once per class and shared by its nodes. What cannot be flattened ends in a GenError.
 */
#include "flatten.h"

#include <algorithm>
#include <set>

#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/model/class_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/model_class.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>

#include "fetch.h"
#include "gen_error.h"

namespace tq::gen {

// Climbs from the class to its ancestors and turns the list round at the end, so inherited members
// are met before the class's own.
std::vector<Owned<TtqADOClass>> ClassChain(d_Database* db, TOID classId) {
  constexpr std::size_t kMaxChain = 64;
  std::vector<Owned<TtqADOClass>> chain;
  std::set<TOID> seen;
  Owned<TtqADOClass> c = FetchSchemaAs<TtqADOClass>(db, classId);
  while (c && chain.size() < kMaxChain && seen.insert(c->Oid()).second) {
    // Read before c is moved into the chain, since c is empty afterwards.
    Owned<TtqADOClass> up = c->GetSuperclass();
    chain.push_back(std::move(c));
    // The class just added stays in the chain; a superclass kept in another base is not followed.
    if (up && up->Database() != db) break;
    c = std::move(up);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

namespace {

struct TypeOfVar {
  SlotKind kind = SlotKind::Real;
  bool array = false;
  bool skip = false;  // signals: no slots (their routes come with the charts)
};

// Maps a stored type code to a slot kind. Codes 9 and 10 are arrays of reals, 11 is marked skip
// and handled as a signal by AddVariables, and a code outside 0 to 11 is refused with the
// variable's name.
TypeOfVar TypeOf(std::uint16_t typeCode, const std::string& name) {
  switch (typeCode) {
    case 0:
    case 1: return {SlotKind::Real, false, false};
    case 2:
    case 3:
    case 4:
    case 8: return {SlotKind::Int, false, false};
    case 5: return {SlotKind::Bool, false, false};
    case 6:
    case 7: return {SlotKind::Str, false, false};
    case 9:
    case 10: return {SlotKind::Real, true, false};
    case 11: return {SlotKind::Real, false, true};
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"тип массива или списка", name});
}

// The suffix of a derivative's name: order 2 of x gives x''.
std::string Primes(std::int32_t order) { return std::string(static_cast<std::size_t>(order), '\''); }

// The refs that name variables in a piece of code.
void CollectRefs(const Code& c, std::vector<Ref>& out) {
  for (const Ref& r : c.Refs())
    if (r.kind == Ref::Kind::Variable || r.kind == Ref::Kind::InstancePort) out.push_back(r);
}
void CollectRefs(const Side& s, std::vector<Ref>& out) {
  CollectRefs(s.pre, out);
  CollectRefs(s.value, out);
}

}  // namespace

Flattener::Flattener(TtqlBase& db) : db_(db) {}
Flattener::~Flattener() = default;

// The one place where variables are added, which keeps reads_ the same length as vars; -1 there
// means that no link delivers into the variable. The push may move the vector's storage, so a
// reference to a variable must not be held across a call.
int Flattener::NewVar(FlatVar v) {
  model_.vars.push_back(std::move(v));
  reads_.push_back(-1);
  return static_cast<int>(model_.vars.size()) - 1;
}

// Builds the system of a class at its first use and returns the stored one afterwards. The class
// is entered in systemOf_ after the build has succeeded, so a failed build leaves no entry behind.
ClassSystem& Flattener::System(TOID classId, const std::string& where) {
  if (auto it = systemOf_.find(classId); it != systemOf_.end()) return *systems_[it->second];
  try {
    systems_.push_back(BuildClassSystem(&db_, classId, scopes_));
  } catch (GenError& e) {
    e.SetWhereOnce(where);
    throw;
  } catch (const std::exception& e) {
    // Any other exception is turned into an internal GenError that keeps its text, so callers have
    // one error type to handle.
    GenError g(msg::Internal, Message(msg::Internal, {e.what()}));
    g.SetWhereOnce(where);
    throw g;
  }
  systemOf_[classId] = static_cast<int>(systems_.size()) - 1;
  return *systems_.back();
}

// Accepts a negative node, so the result of a failed lookup can be passed straight in. The order
// is part of the key: x and x' are separate variables.
int Flattener::FindVar(int node, TOID variable, std::int32_t order) const {
  if (node < 0) return -1;
  const auto& map = varOf_[node];
  auto it = map.find({variable, order});
  return it == map.end() ? -1 : it->second;
}

int Flattener::ActivityNode(int n, int state) const {
  if (n < 0) return -1;
  auto it = activityNodes_[n].find(state);
  return it == activityNodes_[n].end() ? -1 : it->second;
}

// The position of a chart node in the chart of node n, or -1 when n is negative, has no chart or
// its chart lacks that id.
int Flattener::StateOf(int n, TOID chartNode) const {
  if (n < 0 || model_.nodes[n].chart < 0) return -1;
  const ChartModel& m = ChartOf(model_.nodes[n].chart).model;
  auto it = m.nodeOf.find(chartNode);
  return it == m.nodeOf.end() ? -1 : it->second;
}

// Gives the direct targets of one variable's links; a longer route has to be followed by the
// caller. The shared empty vector lets callers iterate without a test.
const std::vector<int>& Flattener::SignalTargets(int var) const {
  static const std::vector<int> none;
  auto it = signalTargets_.find(var);
  return it == signalTargets_.end() ? none : it->second;
}

// Tells whether two activities belong to different states of one chart, directly or through the
// activities that hold their charts. If a is the activity of state 1 of chart 0, and b lies in a
// chart held by the activity of state 2 of chart 0, the chains meet in chart 0 with states 2 and
// 1, and the answer is true. A guard of -1 gives an empty chain, so what lies outside every
// activity is exclusive with nothing.
bool Flattener::Exclusive(int a, int b) const {
  // the activities each lies in, innermost first
  auto chainOf = [&](int g) {
    std::vector<int> out;
    // The bound ends the climb even if the holders form a ring.
    for (int k = 0; g >= 0 && k < 1000; ++k) {
      out.push_back(g);
      g = model_.charts[model_.activities[g].chart].holder;
    }
    return out;
  };
  for (int x : chainOf(a))
    for (int y : chainOf(b))
      if (model_.activities[x].chart == model_.activities[y].chart &&
          model_.activities[x].state != model_.activities[y].state)
        return true;
  return false;
}

// Finds the variable a reference means when it is read from the given node. It does not return -1:
// a reference that fits nothing, or is of a kind not handled here, raises an internal error, so
// callers use the result as an index unchecked.
int Flattener::Resolve(int node, const Ref& ref) const {
  if (ref.kind == Ref::Kind::StateVar) {
    // A variable of the activity of a state of the node's chart (or of an enclosing node's).
    for (int n = node; n >= 0; n = model_.nodes[n].enclosing) {
      const int state = StateOf(n, ref.instance);
      // The state may belong to the chart of an enclosing node, so a miss goes on outwards.
      if (state < 0) continue;
      if (int v = FindVar(ActivityNode(n, state), ref.variable, ref.order); v >= 0) return v;
    }
  } else if (ref.kind == Ref::Kind::InstancePort && node >= 0) {
    // Looks just among the node's own children. An overridden instance is found as well, because
    // BuildTree enters its id as an alias.
    auto it = childOf_[node].find(ref.instance);
    const int v = it == childOf_[node].end() ? -1 : FindVar(it->second, ref.variable, ref.order);
    if (v >= 0) return v;
  } else if (ref.kind == Ref::Kind::Variable) {
    // The node's own variable, else one of its enclosing classes', else a constant of the project.
    for (int n = node; n >= 0; n = model_.nodes[n].enclosing)
      if (int v = FindVar(n, ref.variable, ref.order); v >= 0) return v;
    // Project constants come last, so a variable of the node or of an enclosing one is taken
    // first. They are entered with order 0 alone, hence the test.
    if (ref.order == 0)
      if (auto it = globals_.find(ref.variable); it != globals_.end()) return it->second;
  }
  Refuse(msg::Internal, {"переменная " + OidToStr(ref.variable) + " не найдена в " +
                         (node >= 0 ? model_.nodes[node].Display() : std::string("проекте"))});
}

// Each pass finishes for all nodes before the next begins, since links and equations name
// variables of children and enclosing nodes. Resolve needs the links and equations, AssignSlots
// the representatives and roles, and OrderInits the representatives and roles too.
void Flattener::Run() {
  project_ = db_.GetProjectName();
  // The project's constants.
  {
    TprjVarProc scope(&db_);
    for (TOID id : ElementIds(db_.CNL())) {
      Owned<TVariable> v = FetchSchemaAs<TVariable>(&db_, id);
      if (!v) continue;
      const TypeOfVar t = TypeOf(v->TypeCode(), v->NameText());
      // Arrays and signals among the project's entries get no variable, so a reference to one
      // fails in Resolve.
      if (t.array || t.skip) continue;
      FlatVar fv;
      fv.name = v->NameText();
      fv.variable = id;
      fv.declared = 'G';
      fv.kind = t.kind;
      globals_[id] = NewVar(std::move(fv));
      if (OidIsAssigned(v->InitOid())) globalValues_[id] = TranslateStored(&db_, v->InitOid(), &scope, globalSystem_);
    }
  }
  // Creates the nodes, charts and activities, and builds the class systems that the later passes
  // read through SystemOf.
  BuildTree();
  ReadRootActuals();
  for (int n = 0; n < static_cast<int>(model_.nodes.size()); ++n) AddVariables(n);
  for (int n = 0; n < static_cast<int>(model_.nodes.size()); ++n) AddLinks(n);
  for (int n = 0; n < static_cast<int>(model_.nodes.size()); ++n) AddEquations(n);
  Resolve();
  AssignSlots();
  OrderInits();
}

// Walks the structure depth first with a stack of its own in place of recursion. Nodes are
// numbered as they are taken off, so a parent and an enclosing node have lower numbers than the
// nodes inside them; AddVariables relies on that.
void Flattener::BuildTree() {
  TProject& header = *db_.PrjH();
  TDevInst& root = *header.RootInstance();
  TOID modelClass = header.ModelClass()->GetTarget();
  // The class named by the project header goes first; the root instance's class is used when the
  // header names none.
  if (OidIsNull(modelClass)) modelClass = root.ClassRef()->GetTarget();
  // A node still to be created, with all it needs from its parent. chart and state stay -1 for an
  // ordinary component.
  struct Pending {
    int parent;
    std::string path;
    TOID classId, instance;
    std::vector<TOID> aliases;   // the overridden instances this one stands for
    int chart = -1, state = -1;  // the activity of a chart state: its chart instance and state
  };
  std::vector<Pending> work{{-1, "", modelClass, root.Oid(), {}}};
  while (!work.empty()) {
    Pending p = std::move(work.back());
    work.pop_back();
    const int n = static_cast<int>(model_.nodes.size());
    // Checked before the node is added, so the model holds at most MaxNodes nodes.
    if (model_.nodes.size() >= MaxNodes)
      Refuse(msg::UnsupportedConstruct, {"структура модели", "больше " + std::to_string(MaxNodes) + " экземпляров"});
    FlatNode node;
    node.path = p.path;
    node.parent = p.parent;
    node.classId = p.classId;
    node.instance = p.instance;
    // The guard is the innermost activity a node lies in: inherited from the parent, or -1 at the
    // root. An activity's own node replaces it with its own number just below.
    node.guard = p.parent >= 0 ? model_.nodes[p.parent].guard : -1;
    if (p.chart >= 0) {
      // The number is taken before the push, so it is the index of the entry added on the next
      // line.
      node.activity = node.guard = static_cast<int>(model_.activities.size());
      model_.activities.push_back({n, p.chart, p.state});
      activityNodes_[p.parent][p.state] = n;
    }
    model_.nodes.push_back(node);
    // The three per-node maps grow together with nodes; leaving one out would shift the entries of
    // later nodes.
    varOf_.emplace_back();
    childOf_.emplace_back();
    activityNodes_.emplace_back();
    if (p.parent >= 0) {
      model_.nodes[p.parent].children.push_back(n);
      childOf_[p.parent][p.instance] = n;
      // Links and references written in an ancestor class still name the overridden instance, so
      // its id leads to the same node.
      for (TOID a : p.aliases) childOf_[p.parent][a] = n;
    }
    const Shape* shape = ShapeOf(p.classId);
    if (shape == nullptr) {
      GenError e(msg::ClassNotFound, Message(msg::ClassNotFound, {OidToStr(p.classId)}));
      // The place is set by hand from the path alone, as the class name that Located would add is
      // not known yet.
      e.SetWhereOnce(model_.nodes[n].Display());
      throw e;
    }
    model_.nodes[n].className = shape->name;
    std::vector<Pending> children;
    AtNode(n, [&] {
      // A recursive structure: the class is met again on the way up.
      for (int up = p.parent; up >= 0; up = model_.nodes[up].parent)
        if (model_.nodes[up].classId == p.classId) {
          // Collected from this node up to the repeated class, then printed in reverse. If A holds
          // B and B holds A again, the text reads A => B => A.
          std::vector<std::string> names;
          for (int k = n; k >= 0; k = model_.nodes[k].parent) {
            names.push_back(model_.nodes[k].className);
            if (k == up) break;
          }
          std::string text;
          for (auto it = names.rbegin(); it != names.rend(); ++it) text += (text.empty() ? "" : " => ") + *it;
          Refuse(msg::RecursiveStructure, {text});
        }
      // A local class lives inside a node of its enclosing class (or of a class derived from it).
      if (OidIsAssigned(shape->enclosing)) {
        // The search starts at the parent and takes the nearest node that fits, so with nested
        // candidates the innermost one becomes the enclosing node.
        int found = -1;
        Owned<TtqADOClass> outer = FetchSchemaAs<TtqADOClass>(&db_, shape->enclosing);
        for (int up = p.parent; up >= 0 && found < 0; up = model_.nodes[up].parent) {
          if (model_.nodes[up].classId == shape->enclosing) {
            found = up;
            break;
          }
          Owned<TtqADOClass> c = FetchSchemaAs<TtqADOClass>(&db_, model_.nodes[up].classId);
          if (c && outer && c->InheritsFrom(outer.get())) found = up;
        }
        if (found < 0) Refuse(msg::LocalClassOutside, {shape->name});
        model_.nodes[n].enclosing = found;
      }
      // System has to run before the next line, because it is what enters the class in systemOf_.
      const ClassSystem& system = System(p.classId, Located(n));
      model_.nodes[n].system = systemOf_[p.classId];
      const std::string prefix = p.path.empty() ? "" : p.path + ".";
      // The children, the first instance first; then the activities of the chart's states.
      for (const Shape::Child& child : shape->children) {
        Pending c{n, prefix + child.name, child.cls, child.instance, {}};
        // Kept so that the overridden instance's id will also lead to this child.
        if (OidIsAssigned(child.overridden)) c.aliases.push_back(child.overridden);
        // Checked here, although the child would be refused when taken off the stack, so that the
        // message can name the instance.
        if (ShapeOf(c.classId) == nullptr) Refuse(msg::ClassNotFound, {"экземпляра " + child.name});
        children.push_back(std::move(c));
      }
      if (system.chart) {
        // The node's guard becomes the chart's holder: a chart inside an activity points to that
        // activity, and one outside has -1. The climb in Exclusive follows this link.
        const int chart = static_cast<int>(model_.charts.size());
        model_.charts.push_back({n, model_.nodes[n].guard, model_.nodes[n].system});
        model_.nodes[n].chart = chart;
        const ChartModel& m = system.chart->model;
        for (int k = 0; k < static_cast<int>(m.nodes.size()); ++k) {
          const ChartNodeModel& state = m.nodes[k];
          // A state without an activity, or whose activity names no class, adds no node.
          // ActivityNode gives -1 for such a state.
          if (OidIsNull(state.activity)) continue;
          Owned<TActiveDynObject> activity = Fetch<TActiveDynObject>(&db_, state.activity);
          const TOID cls = activity ? activity->ClassRef()->GetTarget() : NullOid;
          if (OidIsNull(cls)) continue;
          if (ShapeOf(cls) == nullptr) Refuse(msg::ClassNotFound, {"деятельности состояния " + state.name});
          // The activity becomes a child of the chart's node. Passing the chart and the state
          // index is what makes the loop register it as an activity.
          children.push_back({n, prefix + state.name, cls, state.activity, {}, chart, k});
        }
      }
    });
    // Pushed in reverse so that the first child is taken off first: for children A and B, A and
    // everything inside it are numbered before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) work.push_back(std::move(*it));
  }
}

// Reads from the base once per class what the nodes of that class share: children, variables and
// links. The map entry is made before the checks, so a class that cannot be read leaves a null
// there and later calls answer nullptr without reading again.
const Flattener::Shape* Flattener::ShapeOf(TOID classId) {
  if (auto it = shapes_.find(classId); it != shapes_.end()) return it->second.get();
  std::unique_ptr<Shape>& shape = shapes_[classId];
  if (!Fetch<TActiveDynObjectClass>(&db_, classId)) return nullptr;
  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(&db_, classId);
  shape = std::make_unique<Shape>();
  shape->name = cls->NameText();
  shape->enclosing = cls->Owner()->GetTarget();
  std::vector<Owned<TDevInst>> instances = cls->GetInstances(0);
  // An instance that another one refers to is replaced by it and does not become a child. If 9
  // refers to 5, the shape lists 9 alone, with 5 as its overridden id.
  std::set<TOID> overridden;
  for (Owned<TDevInst>& inst : instances)
    if (OidIsAssigned(inst->Reference()->GetTarget())) overridden.insert(inst->Reference()->GetTarget());
  for (Owned<TDevInst>& inst : instances)
    if (!overridden.count(inst->Oid()))
      shape->children.push_back(
          {inst->NameText(), inst->ClassRef()->GetTarget(), inst->Oid(), inst->Reference()->GetTarget()});
  // Shared by all the lists of the whole class chain, so a variable met twice is kept once, with
  // the letter of the list where it was met first.
  std::set<TOID> seen;
  // The end of a link names the port variable of the instance's class, or (in older bases) the
  // instance's port record standing for it.
  auto classPort = [&](TOID port) {
    if (Owned<TItfInst> p = Fetch<TItfInst>(&db_, port)) return p->ClassPort()->GetTarget();
    return port;
  };
  for (Owned<TtqADOClass>& c : ClassChain(&db_, classId)) {
    const std::pair<d_List*, char> lists[] = {
        {c->PL(), 'P'}, {c->CL(), 'C'}, {c->IL(), 'I'}, {c->OL(), 'O'}, {c->SL(), 'S'}};
    for (const auto& [list, letter] : lists)
      for (TOID id : ElementIds(list)) {
        if (!seen.insert(id).second) continue;
        if (Owned<TVariable> v = Fetch<TVariable>(&db_, id))
          shape->vars.push_back({id, letter, v->NameText(), v->TypeCode(), v->TypeDefOid()});
      }
    // A link without a name is shown by its id, so messages can still point to it.
    for (TOID id : ElementIds(c->Structure()->Links()))
      if (Owned<TLink> link = Fetch<TLink>(&db_, id))
        shape->links.push_back({link->NameText().empty() ? OidToStr(id) : link->NameText(),
                                link->InstanceA()->GetTarget(), classPort(link->PortA()->GetTarget()),
                                link->InstanceB()->GetTarget(), classPort(link->PortB()->GetTarget())});
  }
  return shape.get();
}

std::string Flattener::Located(int n) const {
  return model_.nodes[n].Display() + " (" + model_.nodes[n].className + ")";
}

// Translates the values that the project header's root instance gives to the model's parameters.
// It runs after BuildTree, because it works in the scope and the system of node 0. Parameters
// without a value or a target are passed over.
void Flattener::ReadRootActuals() {
  TDevInst& root = *db_.PrjH()->RootInstance();
  ClassSystem& system = *systems_[model_.nodes[0].system];
  Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(&db_, model_.nodes[0].classId);
  std::unique_ptr<TVarProcessor> scope = scopes_.MakeScope(*cls);
  d_List* params = root.ActualParams();
  try {
    // The list counts from 1, so the last index is Count itself.
    for (std::int32_t p = 1; p <= params->Count(); ++p) {
      Owned<TAParameter> ap = Fetch<TAParameter>(&db_, params->GetOIDAt(p));
      if (!ap || OidIsNull(ap->ValueOid())) continue;
      std::optional<Ref> target = ActualTarget(&db_, *ap);
      if (target)
        rootActuals_.push_back(ValueTemplate{*target, TranslateStored(&db_, ap->ValueOid(), scope.get(), system)});
    }
  } catch (GenError& e) {
    e.SetWhereOnce(Located(0));
    throw;
  }
}

// Creates the node's variables from its class's shape, then the derivatives its system uses. The
// nodes go in ascending order, so the variables of an enclosing node exist by the time an inner
// node looks for them.
void Flattener::AddVariables(int n) {
  FlatNode& node = model_.nodes[n];
  const std::string prefix = node.path.empty() ? "" : node.path + ".";
  std::unique_ptr<TideClassVarProc> scope;
  Owned<TDevInst> instance;
  auto sizeOf = [&](const Shape::Var& v, std::int32_t& rows, std::int32_t& cols) {
    // Works out rows and columns of an array. A negative size in the type definition means an
    // expression, which is evaluated for this node; two instances of one class may thus get
    // different sizes. Type code 9 has one column whatever the definition says.
    TypeDefPtr def = TideVarProc::LoadTypeDef(&db_, v.typeDef);
    if (!def) Refuse(msg::SizeNotComputable, {prefix + v.name, "нет определения типа"});
    rows = def->Rows();
    cols = v.typeCode == 9 ? 1 : def->Cols();
    if (rows < 0 || cols < 0) {
      // A size expression: worked out with the class's parameters as this node's instance sets them.
      if (!scope) {
        // Made at the first size expression and kept for the node's other arrays. The root's
        // instance is held by the project header; any other is fetched by its id.
        instance = n == 0 ? Owned<TDevInst>() : FetchSchemaAs<TDevInst>(&db_, node.instance);
        TDevInst* inst = n == 0 ? db_.PrjH()->RootInstance() : instance.get();
        if (inst != nullptr) scope = TideClassVarProc::CreateForInstance(*inst);
      }
      VarProcessorScope in(scope.get());
      rows = def->GetRows();
      if (v.typeCode != 9) cols = def->GetCols();
    }
    // A size of zero is refused as well, so an accepted array has at least one element.
    if (rows <= 0 || cols <= 0) Refuse(msg::SizeNotComputable, {prefix + v.name, def->GetMatrixSizeText()});
  };
  AtNode(n, [&] {
    for (const Shape::Var& v : ShapeOf(node.classId)->vars) {
      const TypeOfVar t = TypeOf(v.typeCode, prefix + v.name);
      FlatVar fv;
      fv.name = prefix + v.name;
      fv.node = n;
      fv.variable = v.id;
      fv.declared = v.letter;
      fv.kind = t.kind;
      fv.array = t.array;
      // A variable inside an activity remembers the innermost one, as the node's equations do.
      fv.act = node.guard;
      if (t.array) sizeOf(v, fv.rows, fv.cols);
      if (!t.skip) {
        varOf_[n][{v.id, 0}] = NewVar(std::move(fv));
        continue;
      }
      // A signal: no slots of its own (its presence is the runtime's); a variable per parameter.
      fv.signal = true;
      fv.rows = fv.cols = 0;
      // A signal's number is its position in model_.signals, taken before the push below. The
      // chart tables and the route numbers of SEND rely on the two agreeing.
      fv.signalIndex = static_cast<int>(model_.signals.size());
      // Passed as a copy and not moved, because fv.name is still needed for the names of the
      // parameters.
      const int signal = NewVar(fv);
      model_.signals.push_back(signal);
      varOf_[n][{v.id, 0}] = signal;
      TypeDefPtr def = TideVarProc::LoadTypeDef(&db_, v.typeDef);
      if (!def) continue;
      for (d_Object* member : def->Members()) {
        auto* param = dynamic_cast<TSParam*>(member);
        if (param == nullptr) continue;
        const TypeOfVar pt = TypeOf(param->TypeCode(), fv.name + "." + param->NameText());
        if (pt.array || pt.skip)
          Refuse(msg::UnsupportedConstruct, {"параметр сигнала", fv.name + "." + param->NameText()});
        // A parameter is an ordinary scalar variable, entered under the parameter's own id.
        // signalOf holds the signal's variable index, not its signal number.
        FlatVar pv;
        pv.name = fv.name + "." + param->NameText();
        pv.node = n;
        pv.variable = param->Oid();
        pv.kind = pt.kind;
        pv.act = node.guard;
        pv.signalOf = signal;
        varOf_[n][{param->Oid(), 0}] = NewVar(std::move(pv));
      }
    }
    // The derivatives the class's system uses: of its own variables here, of an enclosing class's in
    // that class's node.
    for (const auto& [variable, highest] : SystemOf(n).chains) {
      Ref base;
      base.variable = variable;
      const int b = Resolve(n, base);
      // A copy, since NewVar may move the storage while the derivatives are added.
      const FlatVar baseVar = model_.vars[b];
      for (std::int32_t k = 1; k <= highest; ++k) {
        // Several nodes may use derivatives of one enclosing variable; the first to need an order
        // creates it. If x' exists and the highest order is 2, just x'' is added.
        if (FindVar(baseVar.node, variable, k) >= 0) continue;
        // Starts as a copy of the variable, so the derivative has the same kind, size, node and
        // activity.
        FlatVar d = baseVar;
        d.name = baseVar.name + Primes(k);
        d.order = k;
        d.declared = 'D';
        varOf_[baseVar.node][{variable, k}] = NewVar(std::move(d));
      }
    }
  });
}

void Flattener::AddLinks(int n) {
  const FlatNode& node = model_.nodes[n];
  // The var at one end (-1: an end without slots, a signal; -2: a missing end) and whether it delivers.
  auto end = [&](TOID instance, TOID port, bool& delivers) -> int {
    // An end without an instance is the node's own port seen from inside: its input delivers
    // inwards, its other ports receive. For a child's port it is the other way round. A link
    // between two children thus runs from an output to an input, and one from the node's own input
    // to a child's input runs inwards.
    if (OidIsNull(instance)) {
      const int v = FindVar(n, port, 0);
      delivers = v >= 0 && model_.vars[v].declared == 'I';
      return v;
    }
    auto it = childOf_[n].find(instance);
    if (it == childOf_[n].end()) return -2;
    const int v = FindVar(it->second, port, 0);
    delivers = v >= 0 && model_.vars[v].declared != 'I';
    return v;
  };
  AtNode(n, [&] {
    for (const Shape::Link& link : ShapeOf(node.classId)->links) {
      bool da = false, db = false;
      const int a = end(link.instanceA, link.portA, da);
      const int b = end(link.instanceB, link.portB, db);
      // Tested before the refusal below, which would otherwise also catch -1: a port with no
      // variable drops the link, whereas an instance that is not there is an error.
      if (a == -1 || b == -1) continue;
      // A missing end, or two ends that both deliver or neither: a link the environment's check refuses.
      if (a < 0 || b < 0 || da == db) Refuse(msg::UnsupportedConstruct, {"связь " + link.name, "Неверная связь"});
      const int from = da ? a : b, to = da ? b : a;
      const FlatVar& fv = model_.vars[from];
      const FlatVar& tv = model_.vars[to];
      if (fv.signal || tv.signal) {
        // Signals travel along their links when they are sent; their parameters are their own.
        if (!fv.signal || !tv.signal)
          Refuse(msg::UnsupportedConstruct, {"связь " + link.name, "концы разных типов " + fv.name + " и " + tv.name});
        // reads_ is left alone, so linked signals and their parameters keep their own storage. One
        // signal may have many targets, and several may lead to the same one.
        signalTargets_[from].push_back(to);
        continue;
      }
      // The receiving variable will share the slots of the delivering one, so kind and both sizes
      // must agree exactly.
      if (fv.kind != tv.kind || fv.rows != tv.rows || fv.cols != tv.cols)
        Refuse(msg::UnsupportedConstruct, {"связь " + link.name, "концы разных типов " + fv.name + " и " + tv.name});
      const std::string text = "связь " + link.name + " (" + fv.name + " -> " + tv.name + ")";
      // A variable takes its value from one source. The stored text of the first link is used here
      // and again in Resolve to name both sides of the conflict.
      if (reads_[to] >= 0) Refuse(msg::DefinedTwice, {tv.name, linkedBy_[to], text});
      reads_[to] = from;
      linkedBy_[to] = text;
    }
  });
}

// Makes one FlatEquation per equation of the node's class, with the class's references turned into
// variable indices. The template itself stays in the class system and is named by its position k.
void Flattener::AddEquations(int n) {
  const ClassSystem& system = SystemOf(n);
  AtNode(n, [&] {
    for (std::size_t k = 0; k < system.equations.size(); ++k) {
      const EquationTemplate& t = system.equations[k];
      const int u = Resolve(n, t.unknown);
      // An auxiliary equation adds nothing to the equation list; it ties a variable to its
      // derivative, which later makes the variable a state. Naming the same derivative again is
      // accepted, a different one is refused.
      if (t.auxiliary) {
        const int d = Resolve(n, t.derivative);
        FlatVar& state = model_.vars[u];
        if (state.derivative >= 0 && state.derivative != d)
          Refuse(msg::DefinedTwice,
                 {state.name, "уравнение " + model_.vars[state.derivative].name, "уравнение " + model_.vars[d].name});
        state.derivative = d;
        continue;
      }
      FlatEquation fe;
      fe.node = n;
      fe.equation = static_cast<int>(k);
      fe.unknown = u;
      fe.text = t.text;
      fe.guard = model_.nodes[n].guard;
      std::vector<Ref> refs;
      CollectRefs(t.left, refs);
      CollectRefs(t.right, refs);
      for (const Ref& r : refs) {
        // A plain mention of the unknown is no dependency. One with an index stays in the list and
        // is turned into readsItself by Resolve.
        if (r.SameVariable(t.unknown) && r.row == 0) continue;
        fe.reads.push_back(Resolve(n, r));
      }
      model_.equations.push_back(std::move(fe));
    }
  });
}

void Flattener::Resolve() {
  std::vector<FlatVar>& vars = model_.vars;
  // Every variable shares the slots of what its links deliver, followed to the end; a ring of links
  // with nothing delivering into it keeps its first member's slots.
  for (int v = 0; v < static_cast<int>(vars.size()); ++v) {
    std::vector<int> path;
    std::set<int> seen;
    int r = v;
    // Follows the links back to the source. If c reads b, b reads a and nothing delivers into a,
    // then both b and c get a as representative.
    while (reads_[r] >= 0 && seen.insert(r).second) {
      path.push_back(r);
      r = reads_[r];
    }
    if (seen.count(r)) r = v;
    vars[v].representative = r;
  }
  auto rep = [&](int v) { return vars[v].representative; };
  auto describe = [&](int eq) {
    const FlatEquation& e = model_.equations[eq];
    return "уравнение " + Located(e.node) + ": " + e.text;
  };
  for (int k = 0; k < static_cast<int>(model_.equations.size()); ++k) {
    FlatEquation& e = model_.equations[k];
    // An unknown that is not its own representative already gets its value over a link, so an
    // equation for it is a second definition.
    const int u = rep(e.unknown);
    AtNode(e.node, [&] {
      if (u != e.unknown) Refuse(msg::DefinedTwice, {vars[e.unknown].name, linkedBy_[e.unknown], describe(k)});
      // Definitions of one variable by the activities of different states of one chart take turns.
      for (int other : vars[u].definitions)
        if (!Exclusive(model_.equations[other].guard, e.guard))
          Refuse(msg::DefinedTwice, {vars[u].name, describe(other), describe(k)});
      // A state gets its value from its derivative, so no other equation may define it.
      if (vars[u].derivative >= 0)
        Refuse(msg::DefinedTwice, {vars[u].name, "уравнение " + vars[vars[u].derivative].name, describe(k)});
    });
    // Added after the checks, so an equation is compared with the earlier ones and not with
    // itself.
    vars[u].definitions.push_back(k);
    e.unknown = u;
    std::vector<int> reads;
    std::set<int> seen;
    // Linked variables fall together here: two reads with one representative count once, and a
    // read that leads back to the unknown sets readsItself instead of staying in the list.
    for (int r : e.reads) {
      const int x = rep(r);
      if (x == u) {
        e.readsItself = true;
        continue;
      }
      if (seen.insert(x).second) reads.push_back(x);
    }
    e.reads = std::move(reads);
  }
  for (int v = 0; v < static_cast<int>(vars.size()); ++v) {
    FlatVar& fv = vars[v];
    if (fv.representative != v) continue;
    // The order of the tests matters: what a variable is declared as decides for signals,
    // parameters and constants, and a derivative decides before a definition does.
    if (fv.signal) {
      fv.role = Role::Discrete;
    } else if (fv.declared == 'P') {
      fv.role = Role::Parameter;
    } else if (fv.declared == 'C' || fv.declared == 'G') {
      fv.role = Role::Constant;
    } else if (fv.derivative >= 0) {
      fv.role = Role::State;
    } else if (!fv.definitions.empty()) {
      fv.role = Role::Algebraic;
    } else if (fv.declared == 'I') {
      fv.role = Role::Input;
      // A connected input has another representative and does not get here, so the warning
      // concerns inputs that neither a link nor an equation supplies.
      warnings_.push_back({Located(fv.node), Message(msg::InputNotConnected, {fv.name})});
    } else {
      fv.role = Role::Discrete;
    }
  }
  // A second pass, as a representative may stand after the variables that follow it. The pointer
  // difference is the variable's own index.
  for (FlatVar& fv : vars)
    if (fv.representative >= 0 && fv.representative != &fv - vars.data()) fv.role = vars[fv.representative].role;
}

// Gives every representative a run of slots in the array of its kind, in the order of the
// variables. With the count at 0, Real variables of sizes 1, 6 and 1 get slots 0, 1 and 7.
void Flattener::AssignSlots() {
  std::vector<FlatVar>& vars = model_.vars;
  for (int v = 0; v < static_cast<int>(vars.size()); ++v) {
    FlatVar& fv = vars[v];
    if (fv.representative != v) continue;
    const int k = static_cast<int>(fv.kind);
    fv.slot = model_.slotCount[k];
    model_.slotCount[k] += fv.Size();
  }
  // The others copy their slot once all the representatives have theirs. A state enters the list
  // through its representative, so linked names do not repeat it.
  for (FlatVar& fv : vars) {
    fv.slot = vars[fv.representative].slot;
    if (fv.role == Role::State && &fv - vars.data() == fv.representative)
      model_.states.push_back(static_cast<int>(&fv - vars.data()));
  }
}

// Picks the initial value of each representative and sorts the values so that one is set after
// those it reads. The InitValue entries point into the class systems, rootActuals_ and
// globalValues_, which must stay unchanged while the entries are in use.
void Flattener::OrderInits() {
  const std::vector<FlatVar>& vars = model_.vars;
  auto valueOf = [&](int v) -> InitValue {
    const FlatVar& fv = vars[v];
    // A variable without a node is a project constant; its value is filled outside any node, hence
    // -1.
    if (fv.node < 0) {
      auto it = globalValues_.find(fv.variable);
      return InitValue{v, -1, it == globalValues_.end() ? nullptr : &it->second};
    }
    const FlatNode& node = model_.nodes[fv.node];
    // The actual value the holder gives (the root's are the project header's; an activity's are
    // given when it starts).
    if (node.parent >= 0 && node.activity < 0) {
      // The value a holder gives goes before the class's own initial value. It is written in the
      // holder's terms, so it is filled in the parent node, where its names resolve.
      const ClassSystem& holder = SystemOf(node.parent);
      if (auto it = holder.actuals.find(node.instance); it != holder.actuals.end())
        for (const ValueTemplate& a : it->second)
          if (a.target.variable == fv.variable && a.target.order == fv.order)
            return InitValue{v, node.parent, &a.value};
    } else {
      for (const ValueTemplate& a : rootActuals_)
        if (a.target.variable == fv.variable && a.target.order == fv.order) return InitValue{v, fv.node, &a.value};
    }
    const ClassSystem& own = SystemOf(fv.node);
    if (fv.order == 0) {
      if (auto it = own.initValues.find(fv.variable); it != own.initValues.end())
        return InitValue{v, fv.node, &it->second};
    } else if (auto it = own.initialDerivatives.find({fv.variable, fv.order}); it != own.initialDerivatives.end()) {
      return InitValue{v, fv.node, &it->second};
    }
    // With no value found the entry is still returned, so the variable keeps its place in the
    // order.
    return InitValue{v, fv.node, nullptr};
  };
  auto order = [&](std::vector<InitValue> items, std::vector<InitValue>& out) {
    // Kahn's order over what each value reads among the values of the same group, earliest first.
    std::map<int, int> index;
    for (std::size_t k = 0; k < items.size(); ++k) index[items[k].var] = static_cast<int>(k);
    // users[j] lists the values that read value j, and pending[k] counts the distinct values that
    // k still waits for.
    std::vector<std::vector<int>> users(items.size());
    std::vector<int> pending(items.size(), 0);
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (items[k].value == nullptr) continue;
      std::vector<Ref> refs;
      CollectRefs(*items[k].value, refs);
      std::set<int> seen;
      for (const Ref& r : refs) {
        // Compared by representative, because a value may read a variable under the name of a
        // linked one.
        const int x = vars[Resolve(items[k].fillNode, r)].representative;
        auto it = index.find(x);
        // Three reads make no dependency: a variable outside this group, the value's own variable,
        // and a variable already counted, which would otherwise raise pending twice.
        if (it == index.end() || it->second == static_cast<int>(k) || !seen.insert(it->second).second) continue;
        users[it->second].push_back(static_cast<int>(k));
        ++pending[k];
      }
    }
    // An ordered set, so among the values that are ready the lowest index goes first and the
    // result is repeatable. If a reads c and b reads nothing, the items a, b, c come out as b, c,
    // a.
    std::set<int> ready;
    for (std::size_t k = 0; k < items.size(); ++k)
      if (pending[k] == 0) ready.insert(static_cast<int>(k));
    while (!ready.empty()) {
      const int k = *ready.begin();
      ready.erase(ready.begin());
      out.push_back(items[k]);
      for (int u : users[k])
        if (--pending[u] == 0) ready.insert(u);
    }
    // Values in a cycle do not reach a count of zero. Those that merely depend on the cycle are
    // stuck too, so the message names them as well.
    if (out.size() != items.size()) {
      std::string names;
      for (std::size_t k = 0; k < items.size(); ++k)
        if (pending[k] > 0) names += (names.empty() ? "" : ", ") + vars[items[k].var].name;
      Refuse(msg::InitialCycle, {names});
    }
  };
  // Parameters and constants are sorted apart from the rest, into a list of their own; what a
  // variable's value reads from them makes no dependency in its own group.
  std::vector<InitValue> params, others;
  for (int v = 0; v < static_cast<int>(vars.size()); ++v) {
    if (vars[v].representative != v) continue;
    (vars[v].role == Role::Parameter || vars[v].role == Role::Constant ? params : others).push_back(valueOf(v));
  }
  order(std::move(params), parameterInits_);
  order(std::move(others), variableInits_);
  // One list per activity, empty when the holder gives no values, so an activity's number can
  // index it directly.
  activityActuals_.resize(model_.activities.size());
  for (std::size_t a = 0; a < model_.activities.size(); ++a) {
    const FlatNode& node = model_.nodes[model_.activities[a].node];
    const ClassSystem& holder = SystemOf(node.parent);
    auto it = holder.actuals.find(node.instance);
    if (it == holder.actuals.end()) continue;
    for (const ValueTemplate& v : it->second) {
      Ref target = v.target;
      // The two sides belong to different nodes: the target is resolved in the activity's node,
      // the value is filled in the node that holds the chart. The values keep the order in which
      // the holder lists them.
      activityActuals_[a].push_back(
          InitValue{vars[Resolve(model_.activities[a].node, target)].representative, node.parent, &v.value});
    }
  }
}

}  // namespace tq::gen
