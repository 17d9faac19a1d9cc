// The equation-system analysis: aliases for derivatives, the choice of unknowns, the square check,
// the assignment of unknowns and the count of differentiations. Every membership test goes through a
// hash map keyed by the identity of reference equality, so the analysis costs the size of the trees
// plus the matching.
#include <tq/translate/equations_set.h>

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <tq/lang/experror.h>
#include <tq/translate/unknowns_matching.h>

#include "equation_messages.h"
#include "ref_index.h"
#include "ref_key.h"
#include "tree_walk.h"

namespace tq {

namespace {

using eqkey::KeyOf;
using eqkey::RefKey;
using KeySet = std::unordered_set<RefKey, eqkey::RefKeyHash>;

// A node made by the set, owned by one holder for now.
template <class T>
T* MakeShared(d_Database* db) {
  T* p = MakeOwned<T>(db).release();
  p->SetShared(true);
  return p;
}

TAnyVarRef* AsRef(TExpression* e) { return ClassCast<TAnyVarRef>(e); }

bool IsAliasRef(TExpression* e) {
  auto* r = AsRef(e);
  return r != nullptr && ClassCast<TDerivAliasVar>(r->Target()) != nullptr;
}

[[noreturn]] void BadDerivative() { throw TExpError(std::string(ExpMessage(31))); }

}  // namespace

struct TtqEquationsSet::Collected {
  std::vector<int> kinds;  // per variable
  eqkey::RefIndex index;   // identity -> variable index, -1 for a known variable
};

TtqEquationsSet::TtqEquationsSet(d_Database* db) : db_(db) {}

TtqEquationsSet::~TtqEquationsSet() {
  equations_.clear();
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
  // The identities declared so far, hashed, so that declaring n unknowns costs O(n): made from the
  // list when first needed and dropped whenever the analysis may change the list.
  if (!declaredKeys_) {
    declaredKeys_ = std::make_unique<eqkey::RefIndex>(std::max(explicit_.size() + 1, explicit_.capacity()));
    for (TExpression* x : explicit_)
      if (auto* r = AsRef(x)) declaredKeys_->Insert(KeyOf(r), 0);
  }
  if (!declaredKeys_->Insert(key, 0).second) return false;
  explicit_.push_back(ref.get());
  unknownRefs_.push_back(std::move(ref));
  return true;
}

void TtqEquationsSet::ReserveEquations(std::size_t count) { equations_.reserve(equations_.size() + count); }

void TtqEquationsSet::ReserveUnknowns(std::size_t count) {
  explicit_.reserve(explicit_.size() + count);
  unknownRefs_.reserve(unknownRefs_.size() + count);
  kept_.reserve(kept_.size() + count);
}

// --- Derivatives and aliases ----------------------------------------------------------------------------

void TtqEquationsSet::ReplaceDerivatives() {
  // Chains in the order their variables are first met; each (variable, order) once. The derivatives
  // of each side are kept for the substitution.
  eqkey::RefIndex chainOf, met;
  // The derivatives of every side one after the other: a side's end is where the next one begins.
  std::vector<TDerivative*> found;
  std::vector<std::size_t> sideEnd(equations_.size() * 2);
  std::vector<TDerivative*> inIndexes;
  // Made once and sized for about one derivative an equation, so that a system of a few dozen
  // equations grows none of them while it is read.
  found.reserve(equations_.size());
  chains_.reserve(equations_.size());
  held_.reserve(held_.size() + 3 * equations_.size());
  for (std::size_t e = 0; e < equations_.size(); ++e) {
    for (int s = 0; s < 2; ++s) {
      const std::size_t begin = found.size();
      inIndexes.clear();
      eqwalk::Derivatives(s == 0 ? equations_[e]->left_ : equations_[e]->right_, found, &inIndexes);
      const std::size_t own = found.size();
      for (std::size_t k = begin; k < own; ++k) {
        TDerivative* d = found[k];
        if (d->VarRef() == nullptr || d->Order() < 1 || d->Order() > MaxDerivativeOrder) BadDerivative();
        const RefKey key = KeyOf(d);
        if (!met.Insert(key, 0).second) continue;
        RefKey varKey = key;
        varKey.order = 0;
        auto [c, added] = chainOf.Insert(varKey, static_cast<std::int32_t>(chains_.size()));
        if (added) chains_.push_back(TDerivN{d->VarRef(), {}, {}});
        TDerivN& chain = chains_[static_cast<std::size_t>(c)];
        const auto order = static_cast<std::size_t>(d->Order());
        if (chain.derivatives.size() <= order) chain.derivatives.resize(order + 1, nullptr);
        chain.derivatives[order] = d;
        held_.push_back(Shared<d_Object>::Also(d));
      }
      // Replace reaches into indexes too: a derivative there that equals one met elsewhere goes.
      for (TDerivative* d : inIndexes)
        if (d->VarRef() != nullptr) found.push_back(d);
      sideEnd[2 * e + static_cast<std::size_t>(s)] = found.size();
    }
  }
  if (chains_.empty()) return;

  // Aliases, with a derivative made for each missing order below the highest.
  std::size_t orders = 0;
  for (const TDerivN& chain : chains_) orders += static_cast<std::size_t>(chain.HighestOrder());
  eqkey::RefIndex aliasOf(orders);
  std::vector<std::pair<TDerivative*, TVarRef*>> aliases;
  std::vector<const TExpression*> aliasRefs;  // sorted once made
  aliases.reserve(orders);
  aliasRefs.reserve(orders);
  aliasVars_.reserve(aliasVars_.size() + orders);
  held_.reserve(held_.size() + 2 * orders);
  for (TDerivN& chain : chains_) {
    const std::int32_t k = chain.HighestOrder();
    chain.aliases.assign(chain.derivatives.size(), nullptr);
    for (std::int32_t i = 1; i <= k; ++i) {
      auto& d = chain.derivatives[static_cast<std::size_t>(i)];
      if (d == nullptr) {
        d = MakeShared<TDerivative>(db_);
        held_.push_back(Own<d_Object>(d));
        d->SetVar(chain.variable, i);
        d->SetSharedRef(true);
      }
      Owned<TDerivAliasVar> alias = MakeOwned<TDerivAliasVar>(db_);
      alias->SetDerivative(d);
      auto* ref = MakeShared<TVarRef>(db_);
      held_.push_back(Own<d_Object>(ref));
      ref->SetVar(alias.get());
      aliasVars_.push_back(std::move(alias));
      chain.aliases[static_cast<std::size_t>(i)] = ref;
      aliasOf.Insert(KeyOf(d), static_cast<std::int32_t>(aliases.size()));
      aliases.emplace_back(d, ref);
      aliasRefs.push_back(ref);
    }
  }
  std::sort(aliasRefs.begin(), aliasRefs.end());

  // Each side gets the alias references in place of its derivatives; each place holds a count on
  // the one reference of its alias (also when a node operation fails half-way).
  std::vector<std::int32_t> present;
  std::vector<std::size_t> listedFor(aliases.size(), SIZE_MAX);
  std::vector<std::pair<TDerivative*, TExpression*>> listed;
  const std::function<TExpression*(TDerivative*)> aliasFor = [&](TDerivative* d) -> TExpression* {
    if (d->VarRef() == nullptr) return nullptr;
    const std::int32_t a = aliasOf.Find(KeyOf(d));
    return a >= 0 ? aliases[static_cast<std::size_t>(a)].second : nullptr;
  };
  const std::function<void(TExpression*)> countPlace = [&](TExpression* n) {
    if (std::binary_search(aliasRefs.begin(), aliasRefs.end(), n)) n->AddRef();
  };
  for (std::size_t e = 0; e < equations_.size(); ++e) {
    for (int s = 0; s < 2; ++s) {
      const std::size_t at = 2 * e + static_cast<std::size_t>(s);
      const std::span<TDerivative* const> ofSide(found.data() + (at == 0 ? 0 : sideEnd[at - 1]),
                                                 found.data() + sideEnd[at]);
      if (ofSide.empty()) continue;
      TExpression*& side = s == 0 ? equations_[e]->left_ : equations_[e]->right_;
      present.clear();
      for (TDerivative* d : ofSide) {
        const std::int32_t a = aliasOf.Find(KeyOf(d));
        if (a < 0 || listedFor[static_cast<std::size_t>(a)] == 2 * e + static_cast<std::size_t>(s)) continue;
        listedFor[static_cast<std::size_t>(a)] = 2 * e + static_cast<std::size_t>(s);
        present.push_back(a);
      }
      auto countPlaces = [&] { eqwalk::ForEachReplaceable(side, countPlace); };
      listed.clear();
      for (std::int32_t a : present) listed.emplace_back(aliases[static_cast<std::size_t>(a)]);
      try {
        side = eqwalk::SubstituteDerivatives(side, aliasFor, listed);
      } catch (...) {
        countPlaces();
        throw;
      }
      countPlaces();
    }
  }

  // The auxiliary equations: x' = alias(x'), then d(alias(x^(i-1)))/dt = alias(x^(i)).
  std::vector<std::unique_ptr<TtqEquation>> aux;
  aux.reserve(orders + equations_.size());
  for (TDerivN& chain : chains_) {
    const std::int32_t k = chain.HighestOrder();
    for (std::int32_t i = 1; i <= k; ++i) {
      TVarRef* right = chain.aliases[static_cast<std::size_t>(i)];
      Shared<TDerivative> left;
      TAnyVarRef* differentiated = nullptr;
      if (i == 1) {
        left = Shared<TDerivative>::Also(chain.derivatives[1]);
        differentiated = left->VarRef();
        differentiated->SetRoleMark(5);
      } else {
        differentiated = chain.aliases[static_cast<std::size_t>(i) - 1];
        left = Own(MakeShared<TDerivative>(db_));
        left->SetVar(differentiated, 1);
        left->SetSharedRef(true);
      }
      auto eq = std::make_unique<TtqAuxEquation>(std::move(left), Shared<TVarRef>::Also(right));
      eq->differentiatedVar_ = differentiated;
      aux.push_back(std::move(eq));
    }
  }

  // Order: auxiliary equations, then those whose left side is a plain reference, then the rest.
  std::vector<std::unique_ptr<TtqEquation>> ordered = std::move(aux);
  for (auto& eq : equations_)
    if (ClassCast<TVarRef>(eq->left_) != nullptr) ordered.push_back(std::move(eq));
  for (auto& eq : equations_)
    if (eq) ordered.push_back(std::move(eq));
  equations_ = std::move(ordered);
}

// --- Variables and the choice of unknowns -----------------------------------------------------------------

void TtqEquationsSet::CollectVariables() {
  if (collected_) return;
  collected_ = std::make_unique<Collected>();
  Collected& c = *collected_;
  c.index.Reserve(equations_.size() * 2);
  // A variable's kind is the same at every occurrence as far as being known goes (2 stays 2 under a
  // derivative), so one table serves both: the variables' indexes, and -1 for known ones. Within one
  // equation each variable counts once: the equation that last listed it is remembered.
  std::vector<std::int32_t> lastEquation;
  // About as many variables as equations, and a few in each.
  variables_.reserve(equations_.size() * 2);
  c.kinds.reserve(equations_.size() * 2);
  lastEquation.reserve(equations_.size() * 2);
  for (std::size_t e = 0; e < equations_.size(); ++e) {
    TtqEquation& eq = *equations_[e];
    const auto stamp = static_cast<std::int32_t>(e);
    auto visit = [&](TAnyVarRef* r) {
      const RefKey key = KeyOf(r);
      std::int32_t at = c.index.Find(key, -2);
      if (at == -2) {
        const int kind = EquationVarKind(r);
        at = kind == 2 ? -1 : static_cast<std::int32_t>(variables_.size());
        c.index.Insert(key, at);
        if (at >= 0) {
          variables_.push_back(r);
          c.kinds.push_back(kind);
          lastEquation.push_back(-1);
        }
      }
      if (at < 0 || lastEquation[static_cast<std::size_t>(at)] == stamp) return;
      lastEquation[static_cast<std::size_t>(at)] = stamp;
      eq.incidence_.push_back(at);
    };
    eqwalk::VariableRefs(eq.left_, visit);
    eqwalk::VariableRefs(eq.right_, visit);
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

std::int32_t TtqEquationsSet::ChooseUnknowns(TtqExpList& before) {
  const auto n = static_cast<std::int32_t>(equations_.size());
  const auto nv = static_cast<std::int32_t>(variables_.size());
  if (nv < n) return nv;
  const Collected& c = *collected_;
  auto indexOf = [&](TExpression* x) { return c.index.Find(KeyOf(static_cast<TAnyVarRef*>(x))); };

  // One byte of marks a variable instead of a list and a table for each group: declared, a state
  // under a derivative not declared (s5), a plain left side of neither (l), kept by the choice.
  enum : std::uint8_t { kDeclared = 1, kS5 = 2, kL = 4, kKept = 8 };
  std::vector<std::uint8_t> marks(variables_.size(), 0);
  // Declared unknowns that are no variable of the system go.
  std::erase_if(explicit_, [&](TExpression* x) {
    const std::int32_t at = indexOf(x);
    if (at < 0) return true;
    marks[static_cast<std::size_t>(at)] |= kDeclared;
    return false;
  });

  std::int32_t k4 = 0, ns5 = 0;
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    if (c.kinds[i] == 4) {
      ++k4;
    } else if (c.kinds[i] == 5 && (marks[i] & kDeclared) == 0) {
      marks[i] |= kS5;
      ++ns5;
    }
  }
  // The plain left sides, in the order of the equations.
  std::vector<std::int32_t> l;
  for (const auto& eq : equations_) {
    auto* left = ClassCast<TVarRef>(eq->left_);
    if (left == nullptr) continue;
    const std::int32_t at = c.index.Find(KeyOf(left));
    if (at < 0) continue;
    const auto i = static_cast<std::size_t>(at);
    if (c.kinds[i] == 4 || (marks[i] & (kDeclared | kS5 | kL)) != 0) continue;
    marks[i] |= kL;
    l.push_back(at);
  }

  const auto nx = static_cast<std::int32_t>(explicit_.size());
  const auto nl = static_cast<std::int32_t>(l.size());
  // The groups of the variables the choice keeps (besides the aliases, which always stay).
  std::uint8_t kept = kDeclared;
  bool chose = true;
  TtqExpList chosen;
  auto appendMarked = [&](std::uint8_t mark) {
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if ((marks[i] & mark) != 0) chosen.push_back(variables_[i]);
  };
  if (n == nx + k4) {
    chosen = std::move(explicit_);
  } else if (n == nv) {
    chosen.reserve(static_cast<std::size_t>(nv - k4));
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if (c.kinds[i] != 4) chosen.push_back(variables_[i]);
    kept = kKept;
    for (std::uint8_t& m : marks) m |= kKept;
  } else if (n == nx + k4 + ns5) {
    chosen.reserve(static_cast<std::size_t>(nx + ns5));
    chosen = explicit_;
    appendMarked(kS5);
    kept = kDeclared | kS5;
  } else if (n == nx + k4 + ns5 + nl) {
    chosen.reserve(static_cast<std::size_t>(nx + ns5 + nl));
    chosen = explicit_;
    appendMarked(kS5);
    for (std::int32_t at : l) chosen.push_back(variables_[static_cast<std::size_t>(at)]);
    kept = kDeclared | kS5 | kL;
  } else if (chooser_) {
    // The declared unknowns are offered as chosen only, never a second time as free.
    TtqExpList free;
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if (c.kinds[i] != 4 && (marks[i] & kDeclared) == 0) free.push_back(variables_[i]);
    const TtqExpList offered = free;
    chosen = explicit_;
    chose = chooser_(free, chosen, n - k4);
    if (chose) {
      KeepOffered(chosen, offered, explicit_);
      for (TExpression* x : chosen) marks[static_cast<std::size_t>(indexOf(x))] |= kKept;
      kept = kKept;
    }
  } else {
    chose = false;
  }
  if (!chose) return nx + k4;

  explicit_ = std::move(chosen);
  // The variables that stay, and where each old index went (-1: no longer a variable); the list
  // before the choice goes to before.
  newIndex_.assign(variables_.size(), -1);
  TtqExpList pruned;
  pruned.reserve(variables_.size());
  for (std::size_t i = 0; i < variables_.size(); ++i)
    if (c.kinds[i] == 4 || (marks[i] & kept) != 0) {
      newIndex_[i] = static_cast<std::int32_t>(pruned.size());
      pruned.push_back(variables_[i]);
    }
  before = std::move(variables_);
  variables_ = std::move(pruned);
  return static_cast<std::int32_t>(explicit_.size()) + k4;
}

bool TtqEquationsSet::CheckSquare() {
  const auto n = static_cast<std::int32_t>(equations_.size());
  CollectVariables();
  // The message names the variables as they were before the choice; written only when it is needed
  // (the references belong to the equations, which the set holds until it goes).
  newIndex_.clear();
  TtqExpList before;
  const std::int32_t c = ChooseUnknowns(before);
  // A choice that pruned the variables hands back the list before it.
  const bool pruned = !before.empty();
  const TtqExpList& all = pruned ? before : variables_;
  if (c != n) {
    std::string names;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i > 0) names += ",";
      names += all[i]->AsText();
    }
    message_ = std::string(n > c ? eqmsg::Overdetermined : eqmsg::Underdetermined) + std::string(eqmsg::ForUnknowns) +
               names + "]";
    return false;
  }
  // Incidence as indexes into the pruned variables; variables that are not unknowns drop out.
  if (pruned) {
    for (const auto& eq : equations_) {
      std::size_t w = 0;
      for (std::int32_t old : eq->incidence_) {
        std::int32_t now = newIndex_[static_cast<std::size_t>(old)];
        if (now >= 0) eq->incidence_[w++] = now;
      }
      eq->incidence_.resize(w);
    }
  }
  return MatchUnknowns();
}

bool TtqEquationsSet::MatchUnknowns() {
  // The rows are the equations' incidence lists, read where they lie.
  std::vector<std::span<const std::int32_t>> rows;
  rows.reserve(equations_.size());
  for (const auto& eq : equations_) rows.emplace_back(eq->incidence_.data(), eq->incidence_.size());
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
  declaredKeys_.reset();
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
  declaredKeys_.reset();
  try {
    CollectVariables();
    const Collected& c = *collected_;
    std::vector<std::uint8_t> inX(variables_.size(), 0);
    TtqExpList chosen, free;
    for (TExpression* x : explicit_) {
      const std::int32_t at = c.index.Find(KeyOf(static_cast<TAnyVarRef*>(x)));
      if (at < 0 || inX[static_cast<std::size_t>(at)]) continue;
      inX[static_cast<std::size_t>(at)] = 1;
      chosen.push_back(x);
    }
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if (c.kinds[i] != 4 && !inX[i]) free.push_back(variables_[i]);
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
    for (std::int32_t i = 1; i < chain.HighestOrder(); ++i)
      list.push_back(chain.derivatives[static_cast<std::size_t>(i)]);
  return list;
}

bool TtqEquationsSet::IsDerivativeSolved(TDerivative* derivative) const {
  // Only a successful analysis assigns unknowns.
  if (analysed_ != 1 || derivative == nullptr || derivative->VarRef() == nullptr) return false;
  if (!solvedDerivatives_) {
    // The answer for every derivative at once, the first equation per alias deciding; asked for
    // each derivative of a class, it costs one pass over the equations in all.
    auto table = std::make_unique<eqkey::RefIndex>();
    for (const auto& eq : equations_) {
      const std::int32_t a = eq->assigned_;
      if (a < 0 || static_cast<std::size_t>(a) >= variables_.size()) continue;
      auto* ref = AsRef(variables_[static_cast<std::size_t>(a)]);
      auto* alias = ref != nullptr ? ClassCast<TDerivAliasVar>(ref->Target()) : nullptr;
      if (alias == nullptr || alias->Derivative() == nullptr || alias->Derivative()->VarRef() == nullptr) continue;
      const bool differentiated = eq->IsAuxiliary() && static_cast<const TtqAuxEquation*>(eq.get())->Differentiated();
      table->Insert(KeyOf(alias->Derivative()), differentiated ? 0 : 1);
    }
    solvedDerivatives_ = std::move(table);
  }
  return solvedDerivatives_->Find(KeyOf(derivative), 0) == 1;
}

}  // namespace tq
