// The services of an equation section for the rest of the environment: the project check, the
// analysis set of the whole system (inherited equations and unknowns included), the solved listing,
// the person's choice of unknowns and the question whether a derivative is solved as an unknown.
// Each pushes the class's name context for its length and frees the set it builds before it returns.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/derivative.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/exptype.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/model/element_ids.h>
#include <tq/model/instances.h>
#include <tq/model/variables.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/equations_set.h>
#include <tq/translate/texts.h>
#include <tq/translate/user_prompts.h>
#include <tq/translate/win_templ.h>

#include "tree_walk.h"

namespace tq {

namespace {

// The class's name context, current while the holder lives.
struct PushedScope {
  explicit PushedScope(std::unique_ptr<TVarProcessor> s) : scope(std::move(s)), in(scope.get()) {}
  std::unique_ptr<TVarProcessor> scope;
  VarProcessorScope in;
};

// What the section's services read of an equation line: its id as loaded, its kind and its sides.
struct EquationLine {
  TOID id;
  char kind;
  TOID left;
  TOID right;
};

EquationLine LineOf(const TEquation& e) { return {e.Oid(), e.Kind(), e.LeftOid(), e.RightOid()}; }

// The lines that load, in the list's order; a record that does not load is passed over, as a fetch
// passes it over. The stored lines are all loaded into one object: a line is read for four fields,
// and making and freeing an object with its parts for each cost more than reading it. A fetch that
// is not a plain load (an in-memory id, an object space), a load that fails or one that went to
// another base (an external reference) leaves that object to the fetch's usual way.
std::vector<EquationLine> LoadEquations(d_Database* db, d_List& list) {
  // The ids in one walk along the chain: asked by position, each would seek its node again.
  const std::vector<TOID> ids = ElementIds(&list);
  std::vector<EquationLine> out;
  out.reserve(ids.size());
  Owned<TEquation> reused;
  for (const TOID id : ids) {
    if (OidIsVirtual(id) || db->Dependence()) {
      if (Owned<TEquation> e = db->FetchOwnedAs<TEquation>(id)) out.push_back(LineOf(*e));
      continue;
    }
    if (OidIsNull(id)) continue;
    try {
      if (!reused) reused = Owned<TEquation>(static_cast<TEquation*>(TEquation::StaticClass().New(db)));
      reused->SetOid(id);
      reused->Load();
    } catch (const Exception&) {
      reused.reset();
      continue;
    }
    out.push_back(LineOf(*reused));
    if (reused->Database() != db) reused.reset();
  }
  return out;
}

// A side of an equation; none for the null id or a tree that is not there (a broken child of a tree
// that is there raises under the load check).
Owned<TExpression> LoadSide(d_Database* db, TOID id) {
  return OidIsNull(id) ? nullptr : TExpression::LoadOwned(db, id);
}

std::int32_t CodeOf(const d_Object& o) { return static_cast<std::int32_t>(o.Oid()); }

std::string NameOf(d_Object* o) {
  auto* n = dynamic_cast<TNamedObject*>(o);
  return n != nullptr ? n->NameText() : std::string("?");
}

// The member of a qualified name is an input: a class's input, or an instance's port standing for one.
bool IsInputPort(d_Database* db, d_Object* member) {
  if (dynamic_cast<TInput*>(member) != nullptr) return true;
  auto* port = dynamic_cast<TItfInst*>(member);
  if (port == nullptr || OidIsNull(port->ClassPort()->GetTarget())) return false;
  try {
    Owned<d_Object> of = Own(db->LoadObject(port->ClassPort()->GetTarget()));
    return dynamic_cast<TInput*>(of.get()) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

[[noreturn]] void RaiseKind(std::int32_t position) {
  throw TEqException(translatetext::BadUnknownKind + std::to_string(position));
}
[[noreturn]] void RaiseRefused(const std::string& name) {
  throw TEqException(translatetext::VariableWord + name + translatetext::CannotBeUnknown);
}

}  // namespace

struct TideContinuous::LoadedSides {
  std::vector<std::pair<Owned<TExpression>, Owned<TExpression>>> sides;
  // The ids of the declared unknowns, by position, as the set read them.
  std::vector<TOID> unknownIds;
};

void TideContinuous::AddWarning(int n) {
  if (warnings_ == nullptr || !FullCheckModeSwitch::Get()) return;
  warnings_->push_back(std::make_unique<TWarningInfo>(CodeOf(Section()), std::string(SectionMessage(n))));
}

std::unique_ptr<TtqEquationsSet> TideContinuous::BuildEquationsSet() { return BuildEquationsSet(nullptr); }

std::unique_ptr<TtqEquationsSet> TideContinuous::BuildEquationsSet(LoadedSides* own) {
  auto set = std::make_unique<TtqEquationsSet>(db_);
  // The check's singular-system message always carries the hint to declare unknowns.
  set->SetUnknownsDeclared(false);
  std::vector<Owned<TEquation>> inherited;
  AddInheritedEquations(inherited);
  set->ReserveEquations(inherited.size() + (own != nullptr ? own->sides.size() : 0));
  for (Owned<TEquation>& e : inherited) TideEquation::AddToSet(*e, *set);
  // The variables the own equations' references loaded, by id: the unknowns among them need no load
  // of their own. Counted, since the analysis may release the references that hold them. A scope
  // that lends its variables to the trees has them all at hand already: the trees are walked for
  // them only when an unknown is not among its variables.
  std::vector<TExpression*> sides;
  if (own != nullptr) sides.reserve(2 * own->sides.size());
  std::unordered_map<TOID, d_Object*> inTrees;
  bool walked = false;
  auto inTree = [&](TOID id) -> d_Object* {
    if (!walked) {
      walked = true;
      for (TExpression* side : sides)
        eqwalk::VariableRefs(side, [&inTrees](TAnyVarRef* r) {
          if (r->NodeKind() == nkVarRef && OidIsAssigned(r->TargetOid()) && r->Target() != nullptr)
            inTrees.emplace(r->TargetOid(), r->Target());
        });
    }
    auto it = inTrees.find(id);
    return it != inTrees.end() ? it->second : nullptr;
  };
  auto add = [&](Owned<TExpression> left, Owned<TExpression> right) {
    if (left) sides.push_back(left.get());
    if (right) sides.push_back(right.get());
    set->AddEquation(std::move(left), std::move(right));
  };
  if (own != nullptr) {
    // Loaded and tested by the check a moment ago, under the same context: a second load would only
    // repeat it.
    for (auto& [left, right] : own->sides) add(std::move(left), std::move(right));
    own->sides.clear();
  }
  std::vector<EquationLine> equations;
  if (own == nullptr) {
    equations = LoadEquations(db_, *Section().EquationList());
    set->ReserveEquations(equations.size());
  }
  for (const EquationLine& e : equations) {
    if (e.kind == 'C') continue;
    Owned<TExpression> left = LoadSide(db_, e.left);
    const TExpType lt = left ? left->GetExpType() : errorET;
    if (lt == errorET) RaiseError(7);
    Owned<TExpression> right = LoadSide(db_, e.right);
    const TExpType rt = right ? right->GetExpType() : errorET;
    if (rt == errorET) RaiseError(3);
    if (!TideEquation::SidesTypeAllowed(lt, rt)) AddWarning(19);
    if (!TideEquation::DerivativeTypesAllowed(left.get(), right.get())) RaiseError(20);
    add(std::move(left), std::move(right));
  }
  std::vector<Shared<d_Object>> unknowns;
  std::vector<Shared<d_Object>> held;
  unknowns.reserve(static_cast<std::size_t>(std::max(Section().Unknowns()->Count(), 0)));
  {
    std::vector<Owned<d_Object>> theirs;
    AddInheritedUnknowns(theirs);
    for (Owned<d_Object>& u : theirs) unknowns.push_back(std::move(u));
  }
  d_List& ownList = *Section().Unknowns();
  TVarProcessor* scope = TExpression::CurrentVarProcessor();
  std::vector<TOID> ownIds = ElementIds(&ownList);
  for (std::int32_t p = 1; p <= static_cast<std::int32_t>(ownIds.size()); ++p) {
    Shared<d_Object> o;
    const TOID id = ownIds[static_cast<std::size_t>(p - 1)];
    d_Object* loaded = nullptr;
    if (OidIsAssigned(id) && scope != nullptr) loaded = scope->HeldObject(db_, id);
    if (loaded == nullptr && OidIsAssigned(id)) loaded = inTree(id);
    if (loaded != nullptr) {
      o = Shared<d_Object>::Also(loaded);
    } else {
      o = ownList.GetObjectAt(p);
    }
    if (!o) continue;
    // By class value (a climb to the class's depth), not by the language's casts: every declared
    // unknown of every class asks.
    if (ClassCast<TVariable>(o.get()) != nullptr || ClassCast<TQuaVar>(o.get()) != nullptr) {
      // A qualified name (an instance's input a.u) is an unknown to the compile as well: passing it
      // keeps the check from refusing a system that compiles.
      unknowns.push_back(std::move(o));
    } else if (auto* ref = ClassCast<TVarRef>(o.get()); ref != nullptr && ref->Target() != nullptr) {
      unknowns.push_back(Shared<d_Object>::Also(ref->Target()));
      held.push_back(std::move(o));
    }
  }
  if (own != nullptr) own->unknownIds = std::move(ownIds);
  // A stored object is declared once, where it first comes: the ids sorted with their places mark
  // the later ones.
  set->ReserveUnknowns(unknowns.size());
  std::vector<std::pair<TOID, std::size_t>> byId;
  byId.reserve(unknowns.size());
  for (std::size_t i = 0; i < unknowns.size(); ++i)
    if (OidIsAssigned(unknowns[i]->Oid())) byId.emplace_back(unknowns[i]->Oid(), i);
  std::sort(byId.begin(), byId.end());
  std::vector<bool> repeated(unknowns.size(), false);
  for (std::size_t k = 1; k < byId.size(); ++k)
    if (byId[k].first == byId[k - 1].first) repeated[byId[k].second] = true;
  for (std::size_t i = 0; i < unknowns.size(); ++i)
    if (!repeated[i]) set->AddUnknown(unknowns[i].get());
  // The set's references borrow the objects: they live as long as the set.
  for (Shared<d_Object>& u : unknowns) set->Keep(std::move(u));
  for (Shared<d_Object>& h : held) set->Keep(std::move(h));
  return set;
}

void TideContinuous::CheckUnknownKinds() {
  d_List& list = *Section().Unknowns();
  std::vector<TOID> ids;
  for (std::int32_t p = 1; p <= list.Count(); ++p) ids.push_back(list.GetOIDAt(p));
  CheckUnknownKinds(ids);
}

void TideContinuous::CheckUnknownKinds(const std::vector<TOID>& ids) {
  d_List& list = *Section().Unknowns();
  for (std::int32_t p = 1; p <= static_cast<std::int32_t>(ids.size()); ++p) {
    // A plain variable is judged by its stored class alone; it is loaded only to be named.
    const TOID id = ids[static_cast<std::size_t>(p - 1)];
    const ClassInfo* stored = OidIsNull(id) ? nullptr : db_->ClassOfOid(id);
    if (stored != nullptr && stored->InheritsFrom(&TVariable::StaticClass()) &&
        !stored->InheritsFrom(&TInput::StaticClass()) && !stored->InheritsFrom(&TParameter::StaticClass()) &&
        !stored->InheritsFrom(&TConstant::StaticClass()))
      continue;
    Owned<d_Object> o = list.GetObjectAt(p);
    d_Object* element = o.get();
    if (auto* q = dynamic_cast<TQuaVar*>(element)) {
      if (dynamic_cast<TDevInst*>(q->Owner()) == nullptr || !IsInputPort(db_, q->Member()))
        RaiseRefused(NameOf(q->Member()));
    } else if (auto* ref = dynamic_cast<TVarRef*>(element)) {
      d_Object* target = ref->Target();
      if (dynamic_cast<TVariable*>(target) == nullptr) RaiseKind(p);
      if (dynamic_cast<TState*>(target) == nullptr && dynamic_cast<TOutput*>(target) == nullptr)
        RaiseRefused(NameOf(target));
    } else if (dynamic_cast<TVariable*>(element) != nullptr) {
      if (dynamic_cast<TInput*>(element) != nullptr || dynamic_cast<TParameter*>(element) != nullptr ||
          dynamic_cast<TConstant*>(element) != nullptr)
        RaiseRefused(NameOf(element));
    } else {
      RaiseKind(p);
    }
  }
}

bool TideContinuous::CheckEquations(TErrorList& list) {
  Load();
  return CheckLoadedEquations(list);
}

bool TideContinuous::CheckLoadedEquations(TErrorList& list) {
  struct WarningsOf {
    TideContinuous& section;
    WarningsOf(TideContinuous& s, TErrorList& l) : section(s) { section.warnings_ = &l; }
    ~WarningsOf() { section.warnings_ = nullptr; }
  } collecting(*this, list);
  bool ok = true;
  LoadedSides loaded;
  // The derivatives of an equation's sides, collected into one list for every equation.
  TtqExpList derivatives;
  const std::vector<EquationLine> lines = LoadEquations(db_, *Section().EquationList());
  loaded.sides.reserve(lines.size());
  for (const EquationLine& e : lines) {
    if (e.kind == 'C') continue;
    try {
      Owned<TExpression> left = LoadSide(db_, e.left);
      if (!left) RaiseError(7);
      // Each side's type walks its whole tree: worked out once, it serves every test.
      const TExpType lt = left->GetExpType();
      if (lt == errorET) RaiseError(23);
      Owned<TExpression> right = LoadSide(db_, e.right);
      if (!right) RaiseError(3);
      const TExpType rt = right->GetExpType();
      if (rt == errorET) RaiseError(24);
      if (!TideEquation::SidesTypeAllowed(lt, rt)) AddWarning(19);
      if (!TideEquation::DerivativeTypesAllowed(left.get(), lt, right.get(), derivatives)) RaiseError(20);
      // Two numeric sides always match.
      const bool numeric = NumericTypes.Contains(lt) && NumericTypes.Contains(rt);
      if (!numeric && !TtqEquation::TypesMatch(left.get(), right.get())) RaiseError(2);
      if (ok) loaded.sides.emplace_back(std::move(left), std::move(right));
    } catch (const std::exception& x) {
      list.push_back(std::make_unique<TErrorInfo>(static_cast<std::int32_t>(e.id), MessageOf(x)));
      ok = false;
    }
  }
  if (!ok) return false;
  try {
    std::unique_ptr<TtqEquationsSet> set = BuildEquationsSet(&loaded);
    if (!set->Analyse()) throw TEqException(set->Message());
    CheckUnknownKinds(loaded.unknownIds);
  } catch (const std::exception& x) {
    list.push_back(std::make_unique<TErrorInfo>(CodeOf(Section()), MessageOf(x)));
    return false;
  }
  return true;
}

bool TideContinuous::Check(TErrorList& list) { return CheckIn(list, nullptr); }

bool TideContinuous::Check(TErrorList& list, TVarProcessor& scope) { return CheckIn(list, &scope); }

bool TideContinuous::CheckIn(TErrorList& list, TVarProcessor* given) {
  TErrorList items;
  std::string message;
  bool ok = false;
  std::int32_t code = 0;
  try {
    Load();
    code = CodeOf(Section());
    std::unique_ptr<TVarProcessor> made = given != nullptr ? nullptr : scopes_.MakeScope(Class());
    VarProcessorScope current(given != nullptr ? given : made.get());
    LoadCheckScope loadCheck(true);
    ok = CheckLoadedEquations(items);
  } catch (const std::exception& e) {
    message = MessageOf(e);
    ok = false;
  }
  if (!items.empty() || !message.empty()) {
    auto item = std::make_unique<TErrorInfo>(code, message);
    for (auto& i : items) item->AddItem(std::move(i));
    list.push_back(std::move(item));
  }
  return ok;
}

std::optional<TStrings> TideContinuous::GetSolvedText() {
  DerivAsPrimeScope braces(false);
  try {
    Load();
    PushedScope scope(scopes_.MakeScope(Class()));
    std::unique_ptr<TtqEquationsSet> set = BuildEquationsSet();
    if (!set->Analyse()) return std::nullopt;
    return set->GetSolvedText();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool TideContinuous::IsDerivativeUnknown(TDerivative* derivative) {
  try {
    Load();
    PushedScope scope(scopes_.MakeScope(Class()));
    std::unique_ptr<TtqEquationsSet> set = BuildEquationsSet();
    return set->Analyse() && set->IsDerivativeSolved(derivative);
  } catch (const std::exception&) {
    return false;
  }
}

bool TideContinuous::ChooseUnknowns() {
  Load();
  PushedScope scope(scopes_.MakeScope(Class()));
  std::unique_ptr<TtqEquationsSet> set;
  try {
    set = BuildEquationsSet();
    if (prompts_ != nullptr) set->SetChooser(PromptsChooser(*prompts_));
    if (!set->AskUnknowns()) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (auto* window = dynamic_cast<TideWinTempl*>(Section().GetController())) window->BeginUndoStep();
  // The variables the chosen references name are stored, never the references themselves: those are
  // nodes of the equations' own trees, which the next compile deletes.
  d_List& unknowns = *Section().Unknowns();
  unknowns.RemoveAllNodes();
  std::unordered_set<d_Object*> appended;
  for (d_Object* o : set->GetUnknownObjects())
    if (o != nullptr && appended.insert(o).second) unknowns.Append(o);
  Section().Update();
  if (OidIsAssigned(Class().Reference()->GetTarget())) {
    unknownsOverride_ = true;
    Class().SetAttribute(Class().Attribute() | UnknownsOverrideBit);
    Class().Update();
  }
  return true;
}

}  // namespace tq
