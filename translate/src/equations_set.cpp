// The equation-system analysis: aliases for derivatives, the choice of unknowns, the square check,
// the assignment of unknowns and the count of differentiations. Every membership test goes through a
// hash map keyed by the identity of reference equality, so the analysis costs the size of the trees
// plus the matching.
#include <tq/translate/equations_set.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <tq/lang/experror.h>
#include <tq/translate/unknowns_matching.h>

#include "equation_messages.h"
#include "ref_key.h"
#include "tree_walk.h"

namespace tq {

namespace {

using eqkey::KeyOf;
using eqkey::RefKey;
using KeySet = std::unordered_set<RefKey, eqkey::RefKeyHash>;
template <class V>
using KeyMap = std::unordered_map<RefKey, V, eqkey::RefKeyHash>;

void ReleaseQuietly(d_Object* o) noexcept {
  try {
    d_Object::Release(o);
  } catch (...) {
  }
}

// One more owner of a node: shared nodes are destroyed by the last of their owners' releases.
void Hold(d_Object* o) {
  o->SetShared(true);
  o->AddRef();
}

// A node made by the set, owned by one holder for now.
template <class T>
T* MakeShared(d_Database* db) {
  T* p = MakeOwned<T>(db).release();
  p->SetShared(true);
  return p;
}

TAnyVarRef* AsRef(TExpression* e) { return dynamic_cast<TAnyVarRef*>(e); }

bool IsAliasRef(TExpression* e) {
  auto* r = AsRef(e);
  return r != nullptr && dynamic_cast<TDerivAliasVar*>(r->Target()) != nullptr;
}

[[noreturn]] void BadDerivative() { throw TExpError(std::string(ExpMessage(31))); }

}  // namespace

TtqEquationsSet::TtqEquationsSet(d_Database* db) : db_(db) {}

TtqEquationsSet::~TtqEquationsSet() {
  equations_.clear();
  for (d_Object* o : held_) ReleaseQuietly(o);
  held_.clear();
  aliasVars_.clear();
  unknownRefs_.clear();
}

std::int32_t TtqEquationsSet::AddEquation(Owned<TExpression> left, Owned<TExpression> right) {
  equations_.push_back(std::make_unique<TtqEquation>(std::move(left), std::move(right)));
  return static_cast<std::int32_t>(equations_.size()) - 1;
}

bool TtqEquationsSet::AddUnknown(d_Object* object) {
  if (object == nullptr) return false;
  Owned<TVarRef> ref = MakeOwned<TVarRef>(db_);
  ref->SetVar(object);
  const RefKey key = KeyOf(ref.get());
  for (TExpression* x : explicit_)
    if (auto* r = AsRef(x); r != nullptr && KeyOf(r) == key) return false;
  explicit_.push_back(ref.get());
  unknownRefs_.push_back(std::move(ref));
  return true;
}

// --- Derivatives and aliases ----------------------------------------------------------------------------

void TtqEquationsSet::ReplaceDerivatives() {
  // Chains in the order their variables are first met; each (variable, order) once.
  KeyMap<std::size_t> chainOf;
  KeySet met;
  std::vector<TDerivative*> found;
  for (const auto& eq : equations_) {
    for (TExpression* side : {eq->left_, eq->right_}) {
      found.clear();
      eqwalk::Derivatives(side, found);
      for (TDerivative* d : found) {
        if (d->VarRef() == nullptr || d->Order() < 1 || d->Order() > MaxDerivativeOrder) BadDerivative();
        const RefKey key = KeyOf(d);
        if (!met.insert(key).second) continue;
        RefKey varKey = key;
        varKey.order = 0;
        auto [it, added] = chainOf.try_emplace(varKey, chains_.size());
        if (added) chains_.push_back(TDerivN{d->VarRef(), {}, {}});
        TDerivN& chain = chains_[it->second];
        const auto order = static_cast<std::size_t>(d->Order());
        if (chain.derivatives.size() <= order) chain.derivatives.resize(order + 1, nullptr);
        chain.derivatives[order] = d;
        Hold(d);
        held_.push_back(d);
      }
    }
  }
  if (chains_.empty()) return;

  // Aliases, with a derivative made for each missing order below the highest.
  KeyMap<std::pair<TDerivative*, TVarRef*>> aliasOf;
  std::unordered_set<const TExpression*> aliasRefs;
  for (TDerivN& chain : chains_) {
    const std::int32_t k = chain.HighestOrder();
    chain.aliases.assign(chain.derivatives.size(), nullptr);
    for (std::int32_t i = 1; i <= k; ++i) {
      auto& d = chain.derivatives[static_cast<std::size_t>(i)];
      if (d == nullptr) {
        d = MakeShared<TDerivative>(db_);
        held_.push_back(d);
        d->SetVar(chain.variable, i);
        d->SetSharedRef(true);
      }
      Owned<TDerivAliasVar> alias = MakeOwned<TDerivAliasVar>(db_);
      alias->SetDerivative(d);
      auto* ref = MakeShared<TVarRef>(db_);
      held_.push_back(ref);
      ref->SetVar(alias.get());
      aliasVars_.push_back(std::move(alias));
      chain.aliases[static_cast<std::size_t>(i)] = ref;
      aliasOf.emplace(KeyOf(d), std::make_pair(d, ref));
      aliasRefs.insert(ref);
    }
  }

  // Each side gets the alias references in place of its derivatives; each place holds a count on
  // the one reference of its alias (also when a node operation fails half-way).
  for (const auto& eq : equations_) {
    for (TExpression** side : {&eq->left_, &eq->right_}) {
      if (*side == nullptr) continue;
      std::vector<std::pair<TDerivative*, TVarRef*>> present;
      KeySet seen;
      eqwalk::ForEachReplaceable(*side, [&](TExpression* e) {
        auto* d = dynamic_cast<TDerivative*>(e);
        if (d == nullptr || d->VarRef() == nullptr) return;
        const RefKey key = KeyOf(d);
        auto it = aliasOf.find(key);
        if (it != aliasOf.end() && seen.insert(key).second) present.push_back(it->second);
      });
      auto countPlaces = [&] {
        eqwalk::ForEachReplaceable(*side, [&](TExpression* e) {
          if (aliasRefs.count(e) != 0) e->AddRef();
        });
      };
      try {
        for (auto [d, ref] : present) {
          TExpression* r = (*side)->Replace(d, ref);
          if (r != *side) {
            TExpression* old = *side;
            *side = r;
            ReleaseQuietly(old);
          }
        }
      } catch (...) {
        countPlaces();
        throw;
      }
      countPlaces();
    }
  }

  // The auxiliary equations: x' = alias(x'), then d(alias(x^(i-1)))/dt = alias(x^(i)).
  std::vector<std::unique_ptr<TtqEquation>> aux;
  for (TDerivN& chain : chains_) {
    const std::int32_t k = chain.HighestOrder();
    for (std::int32_t i = 1; i <= k; ++i) {
      TVarRef* right = chain.aliases[static_cast<std::size_t>(i)];
      TDerivative* left = nullptr;
      TAnyVarRef* differentiated = nullptr;
      if (i == 1) {
        left = chain.derivatives[1];
        differentiated = left->VarRef();
        differentiated->SetRoleMark(5);
        Hold(left);
      } else {
        differentiated = chain.aliases[static_cast<std::size_t>(i) - 1];
        left = MakeShared<TDerivative>(db_);
        left->SetVar(differentiated, 1);
        left->SetSharedRef(true);
      }
      Hold(right);
      auto e = std::make_unique<TtqAuxEquation>(left, right);
      e->differentiatedVar_ = differentiated;
      aux.push_back(std::move(e));
    }
  }

  // Order: auxiliary equations, then those whose left side is a plain reference, then the rest.
  std::vector<std::unique_ptr<TtqEquation>> ordered = std::move(aux);
  std::vector<std::unique_ptr<TtqEquation>> rest;
  for (auto& eq : equations_) {
    if (dynamic_cast<TVarRef*>(eq->left_) != nullptr)
      ordered.push_back(std::move(eq));
    else
      rest.push_back(std::move(eq));
  }
  for (auto& eq : rest) ordered.push_back(std::move(eq));
  equations_ = std::move(ordered);
}

// --- Variables and the choice of unknowns -----------------------------------------------------------------

void TtqEquationsSet::CollectVariables() {
  if (variablesCollected_) return;
  variablesCollected_ = true;
  KeyMap<std::int32_t> indexOf;
  KeySet inEquation;
  for (const auto& eq : equations_) {
    inEquation.clear();
    auto visit = [&](TExpression* e) {
      TAnyVarRef* r = AsRef(e);
      if (r == nullptr || !inEquation.insert(KeyOf(r)).second) return;
      if (EquationVarKind(r) != 2) eq->refs_.push_back(r);
    };
    eqwalk::VariableRefs(eq->left_, visit);
    eqwalk::VariableRefs(eq->right_, visit);
    for (TAnyVarRef* r : eq->refs_) {
      auto [it, added] = indexOf.try_emplace(KeyOf(r), static_cast<std::int32_t>(variables_.size()));
      if (added) variables_.push_back(r);
      eq->incidence_.push_back(it->second);
    }
  }
}

void TtqEquationsSet::KeepOffered(TtqExpList& answer, const TtqExpList& a, const TtqExpList& b) {
  std::unordered_set<const TExpression*> offered(a.begin(), a.end());
  offered.insert(b.begin(), b.end());
  KeySet taken;
  TtqExpList kept;
  for (TExpression* e : answer) {
    TAnyVarRef* r = AsRef(e);
    if (r == nullptr || offered.count(e) == 0) continue;
    if (!taken.insert(KeyOf(r)).second) continue;
    kept.push_back(e);
  }
  answer = std::move(kept);
}

std::int32_t TtqEquationsSet::ChooseUnknowns() {
  const auto n = static_cast<std::int32_t>(equations_.size());
  const auto nv = static_cast<std::int32_t>(variables_.size());
  if (nv < n) return nv;

  KeySet inV;
  std::vector<int> kinds(variables_.size());
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    auto* r = static_cast<TAnyVarRef*>(variables_[i]);
    inV.insert(KeyOf(r));
    kinds[i] = EquationVarKind(r);
  }
  std::erase_if(explicit_, [&](TExpression* x) { return inV.count(KeyOf(static_cast<TAnyVarRef*>(x))) == 0; });
  KeySet inX;
  for (TExpression* x : explicit_) inX.insert(KeyOf(static_cast<TAnyVarRef*>(x)));

  std::int32_t k4 = 0;
  TtqExpList candidates, s5;
  KeySet inS5;
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    TExpression* v = variables_[i];
    if (kinds[i] == 4) {
      ++k4;
      continue;
    }
    candidates.push_back(v);
    const RefKey key = KeyOf(static_cast<TAnyVarRef*>(v));
    if (kinds[i] == 5 && inX.count(key) == 0) {
      s5.push_back(v);
      inS5.insert(key);
    }
  }
  KeyMap<std::int32_t> indexInV;
  for (std::size_t i = 0; i < variables_.size(); ++i)
    indexInV.emplace(KeyOf(static_cast<TAnyVarRef*>(variables_[i])), static_cast<std::int32_t>(i));
  TtqExpList l;
  KeySet inL;
  for (const auto& eq : equations_) {
    auto* left = dynamic_cast<TVarRef*>(eq->left_);
    if (left == nullptr || EquationVarKind(left) == 4) continue;
    const RefKey key = KeyOf(left);
    auto it = indexInV.find(key);
    if (it == indexInV.end() || inX.count(key) != 0 || inS5.count(key) != 0 || !inL.insert(key).second) continue;
    l.push_back(variables_[static_cast<std::size_t>(it->second)]);
  }

  const auto nx = static_cast<std::int32_t>(explicit_.size());
  const auto ns5 = static_cast<std::int32_t>(s5.size());
  const auto nl = static_cast<std::int32_t>(l.size());
  bool chose = true;
  TtqExpList chosen;
  if (n == nx + k4) {
    chosen = explicit_;
  } else if (n == nv) {
    chosen = candidates;
  } else if (n == nx + k4 + ns5) {
    chosen = explicit_;
    chosen.insert(chosen.end(), s5.begin(), s5.end());
  } else if (n == nx + k4 + ns5 + nl) {
    chosen = explicit_;
    chosen.insert(chosen.end(), s5.begin(), s5.end());
    chosen.insert(chosen.end(), l.begin(), l.end());
  } else if (chooser_) {
    // The declared unknowns are offered as chosen only, never a second time as free.
    TtqExpList free;
    for (TExpression* c : candidates)
      if (inX.count(KeyOf(static_cast<TAnyVarRef*>(c))) == 0) free.push_back(c);
    const TtqExpList offered = free;
    chosen = explicit_;
    chose = chooser_(free, chosen, n - k4);
    if (chose) KeepOffered(chosen, offered, explicit_);
  } else {
    chose = false;
  }
  if (!chose) return nx + k4;

  explicit_ = std::move(chosen);
  KeySet keep;
  for (TExpression* x : explicit_) keep.insert(KeyOf(static_cast<TAnyVarRef*>(x)));
  TtqExpList pruned;
  for (std::size_t i = 0; i < variables_.size(); ++i)
    if (kinds[i] == 4 || keep.count(KeyOf(static_cast<TAnyVarRef*>(variables_[i]))) != 0)
      pruned.push_back(variables_[i]);
  variables_ = std::move(pruned);
  return static_cast<std::int32_t>(explicit_.size()) + k4;
}

bool TtqEquationsSet::CheckSquare() {
  const auto n = static_cast<std::int32_t>(equations_.size());
  CollectVariables();
  std::string names;
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    if (i > 0) names += ",";
    names += variables_[i]->AsText();
  }
  const std::vector<TExpression*> before = variables_;
  const std::int32_t c = ChooseUnknowns();
  if (c != n) {
    message_ = std::string(n > c ? eqmsg::Overdetermined : eqmsg::Underdetermined) + std::string(eqmsg::ForUnknowns) +
               names + "]";
    return false;
  }
  // Incidence as indexes into the pruned variables; variables that are not unknowns drop out.
  std::unordered_map<const TExpression*, std::int32_t> newIndex;
  for (std::size_t i = 0; i < variables_.size(); ++i) newIndex.emplace(variables_[i], static_cast<std::int32_t>(i));
  for (const auto& eq : equations_) {
    std::vector<std::int32_t> kept;
    for (std::int32_t old : eq->incidence_) {
      auto it = newIndex.find(before[static_cast<std::size_t>(old)]);
      if (it != newIndex.end()) kept.push_back(it->second);
    }
    eq->incidence_ = std::move(kept);
  }
  return MatchUnknowns();
}

bool TtqEquationsSet::MatchUnknowns() {
  TIncidenceRows rows;
  rows.reserve(equations_.size());
  for (const auto& eq : equations_) rows.push_back(eq->incidence_);
  std::vector<std::int32_t> assignment;
  const auto unknowns = static_cast<std::int32_t>(variables_.size());
  const bool ok = matcher_ == Matcher::Backtracking ? BacktrackingMatching(rows, unknowns, assignment)
                                                    : LexFirstPerfectMatching(rows, unknowns, assignment);
  if (!ok) {
    for (const auto& eq : equations_) eq->assigned_ = -1;
    message_ = std::string(eqmsg::Singular);
    if (!unknownsDeclared_) message_ += eqmsg::DeclareHint;
    return false;
  }
  for (std::size_t i = 0; i < equations_.size(); ++i) equations_[i]->assigned_ = assignment[i];
  return true;
}

std::int32_t TtqEquationsSet::CountDifferentiations() {
  std::int32_t count = 0;
  for (const auto& eq : equations_) {
    if (!eq->IsAuxiliary()) continue;
    auto* aux = static_cast<TtqAuxEquation*>(eq.get());
    TExpression* unknown = variables_[static_cast<std::size_t>(aux->assigned_)];
    if (unknown->IsEqual(aux->differentiatedVar_)) continue;
    std::swap(aux->left_, aux->right_);
    aux->differentiated_ = true;
    ++count;
  }
  return count;
}

// --- The operations -------------------------------------------------------------------------------------

bool TtqEquationsSet::Analyse() {
  if (analysed_ != 0) return analysed_ > 0;
  bool ok = false;
  try {
    {
      // The aliases read as identifiers while the system is rewritten, as primes afterwards.
      AliasTextScope identifiers(true);
      ReplaceDerivatives();
      CollectVariables();
    }
    AliasTextScope primes(false);
    ok = CheckSquare();
    if (ok) differentiations_ = CountDifferentiations();
  } catch (const TunknIdException& e) {
    message_ = e.Message();
    ok = false;
  } catch (const std::exception& e) {
    message_ = e.what();
    ok = false;
  }
  analysed_ = ok ? 1 : -1;
  return ok;
}

bool TtqEquationsSet::AskUnknowns() {
  try {
    CollectVariables();
    KeySet inV, inX;
    for (TExpression* v : variables_) inV.insert(KeyOf(static_cast<TAnyVarRef*>(v)));
    TtqExpList chosen, free;
    for (TExpression* x : explicit_) {
      const RefKey key = KeyOf(static_cast<TAnyVarRef*>(x));
      if (inV.count(key) != 0 && inX.insert(key).second) chosen.push_back(x);
    }
    for (TExpression* v : variables_)
      if (EquationVarKind(static_cast<TAnyVarRef*>(v)) != 4 && inX.count(KeyOf(static_cast<TAnyVarRef*>(v))) == 0)
        free.push_back(v);
    if (!chooser_) return false;
    const TtqExpList offered = free, preselected = chosen;
    if (!chooser_(free, chosen, static_cast<std::int32_t>(equations_.size()))) return false;
    KeepOffered(chosen, offered, preselected);
    explicit_ = std::move(chosen);
    return true;
  } catch (const TunknIdException& e) {
    message_ = e.Message();
  } catch (const std::exception& e) {
    message_ = e.what();
  }
  return false;
}

std::vector<std::string> TtqEquationsSet::GetText() const {
  std::vector<std::string> lines;
  lines.reserve(equations_.size());
  for (const auto& eq : equations_) lines.push_back(eq->GetText());
  return lines;
}

std::vector<std::string> TtqEquationsSet::GetSolvedText() const {
  std::vector<std::string> lines;
  lines.reserve(equations_.size());
  for (const auto& eq : equations_) {
    const std::int32_t a = eq->assigned_;
    std::string unknown = a >= 0 && static_cast<std::size_t>(a) < variables_.size()
                              ? variables_[static_cast<std::size_t>(a)]->AsText()
                              : std::string("?");
    lines.push_back(unknown + ": " + eq->GetText());
  }
  return lines;
}

std::vector<d_Object*> TtqEquationsSet::GetUnknownObjects() const {
  std::vector<d_Object*> objects;
  for (TExpression* x : explicit_) {
    if (IsAliasRef(x)) continue;
    if (auto* r = AsRef(x)) objects.push_back(r->Target());
  }
  return objects;
}

std::vector<TDerivative*> TtqEquationsSet::GetIntermediateDerivatives() const {
  std::vector<TDerivative*> list;
  for (const TDerivN& chain : chains_)
    for (std::int32_t i = 1; i < chain.HighestOrder(); ++i) list.push_back(chain.derivatives[static_cast<std::size_t>(i)]);
  return list;
}

bool TtqEquationsSet::IsDerivativeSolved(TDerivative* derivative) const {
  if (derivative == nullptr || derivative->VarRef() == nullptr) return false;
  const RefKey key = KeyOf(derivative);
  for (const auto& eq : equations_) {
    const std::int32_t a = eq->assigned_;
    if (a < 0 || static_cast<std::size_t>(a) >= variables_.size()) continue;
    auto* ref = AsRef(variables_[static_cast<std::size_t>(a)]);
    auto* alias = ref != nullptr ? dynamic_cast<TDerivAliasVar*>(ref->Target()) : nullptr;
    if (alias == nullptr || alias->Derivative() == nullptr || alias->Derivative()->VarRef() == nullptr) continue;
    if (!(KeyOf(alias->Derivative()) == key)) continue;
    return !(eq->IsAuxiliary() && static_cast<const TtqAuxEquation*>(eq.get())->Differentiated());
  }
  return false;
}

}  // namespace tq
