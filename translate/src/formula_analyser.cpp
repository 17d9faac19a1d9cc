#include <tq/translate/formula_analyser.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <boost/container/small_vector.hpp>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/model/equations.h>
#include <tq/model/variables.h>

#include "loop_walk.h"

namespace tq {

namespace {

// The ids of the stored size expressions of a variable's type (rows, then columns); none for a
// type without sizes or a definition that does not read.
std::vector<TOID> SizeExpressionIds(d_Object* target) {
  std::vector<TOID> ids;
  auto* v = ClassCast<TVariable>(target);
  if (v == nullptr || OidIsNull(v->TypeDefOid()) || v->Database() == nullptr) return ids;
  d_Database* db = v->Database();
  if (db->GetKind(v->TypeDefOid()) == 0) return ids;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
  memo->SetOid(v->TypeDefOid());
  memo->Load();
  if (memo->Subtype != memo_subtype::TypeDef) return ids;
  TTypeDefRecord r;
  try {
    r = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
  } catch (const TDefException&) {
    return ids;  // enumerations' and other types' records, or a damaged one: no sizes
  }
  if (r.type != vectorET && r.type != matrixET) return ids;
  for (std::int32_t count : {r.rows, r.cols})
    if (count < 0 && count != std::numeric_limits<std::int32_t>::min()) ids.push_back(static_cast<TOID>(-count));
  return ids;
}

// What one walk met: variable ids (repeats included) and the functions called, by index.
struct Uses {
  std::vector<TOID> variables;
  std::vector<std::int32_t> callees;
};

// The user functions met while the dependencies are built: each body is walked once.
class FunctionTable {
 public:
  explicit FunctionTable(d_Database* db) : db_(db) {}

  std::int32_t IndexOf(TOID id, d_Object* loaded) {
    auto [it, added] = index_.try_emplace(id, static_cast<std::int32_t>(functions_.size()));
    if (added) {
      Function f;
      f.id = id;
      // A call node holds the function loaded: its body list is known at once.
      if (auto* fn = dynamic_cast<TFunction*>(loaded)) f.bodyId = fn->Body()->Oid(), f.bodyKnown = true;
      functions_.push_back(std::move(f));
    }
    return it->second;
  }

  // Walks the bodies of every function met so far and of those they call.
  void WalkBodies() {
    for (std::size_t i = 0; i < functions_.size(); ++i) {
      if (!functions_[i].bodyKnown) {
        functions_[i].bodyKnown = true;
        Owned<d_Object> loaded = Own(db_->LoadObject(functions_[i].id));
        // A called object that is no user function has no body.
        if (auto* fn = dynamic_cast<TFunction*>(loaded.get())) functions_[i].bodyId = fn->Body()->Oid();
      }
      Uses uses = Walk([&](TReferenceWalk& w) { w.StatementsId(functions_[i].bodyId); });
      functions_[i].uses = std::move(uses);
    }
  }

  // One walk that reports calls instead of following them.
  template <class Start>
  Uses Walk(Start start) {
    Uses uses;
    TReferenceWalk walk(db_, TReferenceWalk::Options{true, false});
    walk.onVariable = [&](TOID id) { uses.variables.push_back(id); };
    walk.onCall = [&](TOID id, d_Object* loaded) { uses.callees.push_back(IndexOf(id, loaded)); };
    start(walk);
    return uses;
  }

  // The same for a formula, appending to the lists given. One walk serves every formula of the
  // base: without following bodies it remembers nothing from one formula to the next (statements
  // and bodies, which it would, are never met), so a walk made and freed for each would only cost.
  template <class Start>
  void WalkFormula(Start start, std::vector<TOID>& variables, std::vector<std::int32_t>& callees) {
    if (!formulaWalk_) {
      formulaWalk_.emplace(db_, TReferenceWalk::Options{true, false});
      formulaWalk_->onVariable = [this](TOID id) { variablesOut_->push_back(id); };
      formulaWalk_->onCall = [this](TOID id, d_Object* loaded) { calleesOut_->push_back(IndexOf(id, loaded)); };
    }
    variablesOut_ = &variables;
    calleesOut_ = &callees;
    start(*formulaWalk_);
  }

  // For every function, the formulas its body reaches, directly or through the functions it
  // calls: one summary per group of mutually recursive functions, computed callees first.
  std::vector<std::vector<std::int32_t>> Summaries(
      const std::function<void(TOID, std::vector<std::int32_t>&)>& formulasOf) {
    const std::size_t n = functions_.size();
    std::vector<std::vector<std::int32_t>> perFunction(n);
    if (n == 0) return perFunction;
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    Graph g(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::int32_t c : functions_[i].uses.callees) boost::add_edge(i, static_cast<std::size_t>(c), g);
    std::vector<int> component(n);
    const int count = boost::strong_components(g, component.data());
    std::vector<std::vector<std::size_t>> members(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i) members[static_cast<std::size_t>(component[i])].push_back(i);
    // Tarjan's numbering completes a component after every component it reaches: callees have the
    // lower numbers.
    std::vector<std::vector<std::int32_t>> summary(static_cast<std::size_t>(count));
    for (std::size_t c = 0; c < members.size(); ++c) {
      std::vector<std::int32_t>& s = summary[c];
      for (std::size_t f : members[c]) {
        for (TOID v : functions_[f].uses.variables) formulasOf(v, s);
        for (std::int32_t callee : functions_[f].uses.callees) {
          const auto cc = static_cast<std::size_t>(component[static_cast<std::size_t>(callee)]);
          if (cc != c) s.insert(s.end(), summary[cc].begin(), summary[cc].end());
        }
      }
      std::sort(s.begin(), s.end());
      s.erase(std::unique(s.begin(), s.end()), s.end());
    }
    for (std::size_t i = 0; i < n; ++i) perFunction[i] = summary[static_cast<std::size_t>(component[i])];
    return perFunction;
  }

  std::size_t Count() const { return functions_.size(); }

 private:
  struct Function {
    TOID id = NullOid;
    TOID bodyId = NullOid;
    bool bodyKnown = false;
    Uses uses;
  };
  d_Database* db_;
  std::unordered_map<TOID, std::int32_t> index_;
  std::vector<Function> functions_;
  std::optional<TReferenceWalk> formulaWalk_;
  std::vector<TOID>* variablesOut_ = nullptr;
  std::vector<std::int32_t>* calleesOut_ = nullptr;
};

}  // namespace

TFormula::TFormula(d_Object* owner, TOID targetId, TOID expressionId)
    : owner_(owner), targetId_(targetId), expressionId_(expressionId) {
  if (owner != nullptr && owner->Database() != nullptr && OidIsAssigned(targetId)) {
    loadedTarget_ = Own(owner->Database()->LoadObject(targetId));
    target_ = loadedTarget_.get();
  }
}

TFormula::TFormula(d_Object* target, TOID expressionId, TExpression* expression)
    : owner_(target), targetId_(target->Oid()), expressionId_(expressionId), expression_(expression) {
  // As a target loaded by id would be: none for an object that is not stored.
  if (target->Database() != nullptr && OidIsAssigned(targetId_)) target_ = target;
}

void TFormulaAnalyser::AddFormula(d_Object* owner, TOID targetId, TOID expressionId) {
  formulas_.emplace_back(owner, targetId, expressionId);
}

void TFormulaAnalyser::Reserve(std::size_t count) { formulas_.reserve(formulas_.size() + count); }

void TFormulaAnalyser::AddOwnFormula(d_Object* target, TOID expressionId, TExpression* expression) {
  formulas_.emplace_back(target, expressionId, expression);
}

bool TFormulaAnalyser::Analyse(std::vector<d_Object*>& path) {
  path.clear();
  BuildDependencies();
  lastResult_ = true;
  for (std::int32_t i = 0; i < Count() && lastResult_; ++i) lastResult_ = FindCycle(i, path);
  return lastResult_;
}

void TFormulaAnalyser::BuildDependencies() {
  const auto n = static_cast<std::int32_t>(formulas_.size());
  std::vector<std::int32_t> pending;
  pending.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    if (!formulas_[static_cast<std::size_t>(i)].built_) pending.push_back(i);
  functionsWalked_ = 0;
  if (pending.empty()) return;

  // The formulas of each target (its owner's base and its id), in one sorted table: those of a
  // target lie together, in the order they were added.
  struct Target {
    d_Database* db;
    TOID id;
    std::int32_t formula;
  };
  auto before = [](const Target& a, const Target& b) {
    if (a.db != b.db) return std::less<d_Database*>{}(a.db, b.db);
    if (a.id != b.id) return a.id < b.id;
    return a.formula < b.formula;
  };
  auto baseOf = [](const TFormula& f) { return f.owner_ != nullptr ? f.owner_->Database() : nullptr; };
  std::vector<Target> targets;
  targets.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const TFormula& f = formulas_[static_cast<std::size_t>(i)];
    targets.push_back({baseOf(f), f.targetId_, i});
  }
  std::sort(targets.begin(), targets.end(), before);
  d_Database* walking = nullptr;  // the base of the walk whose ids are looked up
  auto formulasOf = [&](TOID id, std::vector<std::int32_t>& out) {
    for (auto it = std::lower_bound(targets.begin(), targets.end(),
                                    Target{walking, id, std::numeric_limits<std::int32_t>::min()}, before);
         it != targets.end() && it->db == walking && it->id == id; ++it)
      out.push_back(it->formula);
  };

  // Each formula is read in its owner's base, and so are the functions it calls: one table of
  // functions per base. A formula without a base (no owner) depends on nothing. What the walks met
  // lies in two lists, each formula's part ending where the next one's begins.
  std::map<d_Database*, std::unique_ptr<FunctionTable>> tables;
  std::vector<TOID> usedVariables;
  std::vector<std::int32_t> usedCallees;
  std::vector<std::pair<std::size_t, std::size_t>> usesEnd(pending.size());
  std::vector<FunctionTable*> tableOf(pending.size(), nullptr);
  usedVariables.reserve(pending.size());
  for (std::size_t k = 0; k < pending.size(); ++k) {
    TFormula& f = formulas_[static_cast<std::size_t>(pending[k])];
    d_Database* db = f.owner_ != nullptr ? f.owner_->Database() : nullptr;
    if (db != nullptr) {
      std::unique_ptr<FunctionTable>& table = tables[db];
      if (!table) table = std::make_unique<FunctionTable>(db);
      tableOf[k] = table.get();
      table->WalkFormula(
          [&](TReferenceWalk& w) {
            if (f.expression_ != nullptr)
              w.Expression(f.expression_);
            else
              w.ExpressionId(f.expressionId_);
            for (TOID size : SizeExpressionIds(f.target_)) w.ExpressionId(size);
          },
          usedVariables, usedCallees);
    }
    usesEnd[k] = {usedVariables.size(), usedCallees.size()};
  }
  std::map<const FunctionTable*, std::vector<std::vector<std::int32_t>>> summaries;
  for (auto& [db, table] : tables) {
    walking = db;
    table->WalkBodies();
    functionsWalked_ += table->Count();
    summaries[table.get()] = table->Summaries(formulasOf);
  }

  std::vector<std::int32_t> deps;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    TFormula& f = formulas_[static_cast<std::size_t>(pending[k])];
    deps.clear();
    walking = baseOf(f);
    const std::size_t variablesBegin = k == 0 ? 0 : usesEnd[k - 1].first;
    const std::size_t calleesBegin = k == 0 ? 0 : usesEnd[k - 1].second;
    for (std::size_t v = variablesBegin; v < usesEnd[k].first; ++v) formulasOf(usedVariables[v], deps);
    for (std::size_t c = calleesBegin; c < usesEnd[k].second; ++c) {
      const auto& s = summaries[tableOf[k]][static_cast<std::size_t>(usedCallees[c])];
      deps.insert(deps.end(), s.begin(), s.end());
    }
    std::sort(deps.begin(), deps.end());
    deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
    // Kept at its size: the lists of every formula live as long as the analyser.
    f.dependencies_.assign(deps.begin(), deps.end());
    f.built_ = true;
  }
}

bool TFormulaAnalyser::FindCycle(std::int32_t start, std::vector<d_Object*>& path) {
  TFormula& root = formulas_[static_cast<std::size_t>(start)];
  if (root.state_ == TFormula::Done) return true;
  struct Frame {
    std::int32_t formula;
    std::size_t next;
  };
  // Initial values rarely lead through more than a few others: the search path is kept in place and
  // spills to the heap only when it is long.
  boost::container::small_vector<Frame, 16> stack;
  root.state_ = TFormula::OnPath;
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    TFormula& f = formulas_[static_cast<std::size_t>(top.formula)];
    if (top.next == f.dependencies_.size()) {
      f.state_ = TFormula::Done;
      stack.pop_back();
      continue;
    }
    const std::int32_t w = f.dependencies_[top.next++];
    TFormula& g = formulas_[static_cast<std::size_t>(w)];
    if (w == top.formula || g.state_ == TFormula::OnPath) {
      // The cycle closes at w (a formula that depends on itself is reported once), then the path
      // unwinds to where the search began; every formula on it may be searched again.
      if (w != top.formula) path.push_back(g.owner_);
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        TFormula& on = formulas_[static_cast<std::size_t>(it->formula)];
        path.push_back(on.owner_);
        on.state_ = TFormula::NotVisited;
      }
      return false;
    }
    if (g.state_ == TFormula::Done) continue;
    g.state_ = TFormula::OnPath;
    stack.push_back({w, 0});
  }
  return true;
}

}  // namespace tq
