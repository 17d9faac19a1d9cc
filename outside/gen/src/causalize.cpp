#include "causalize.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>

#include "flatten.h"

namespace tq::gen {

namespace {

// The most modes tried when a loop is looked for in each mode of its own.
constexpr std::size_t kMaxModes = 256;

// True when the block's loop is in no single mode: for every choice of the states of the charts
// whose activities define its unknowns, the dependencies of the equations active then form no loop.
bool UnionOnly(const FlatModel& model, const Block& b) {
  if (b.unknowns.size() < 2) return false;
  std::map<int, std::set<int>> statesOf;  // chart -> the states whose activities define
  for (const auto& defs : b.definitions)
    for (int e : defs)
      for (int g = model.equations[e].guard; g >= 0; g = model.charts[model.activities[g].chart].holder) {
        statesOf[model.activities[g].chart].insert(model.activities[g].state);
      }
  if (statesOf.empty()) return false;
  std::vector<int> order;
  for (const auto& [c, states] : statesOf) order.push_back(c);
  std::size_t modes = 1;
  for (int c : order) {
    modes *= statesOf[c].size() + 1;  // the states that define, and any other
    if (modes > kMaxModes) return false;
  }
  std::map<int, int> index;
  for (std::size_t k = 0; k < b.unknowns.size(); ++k) index[b.unknowns[k]] = static_cast<int>(k);
  for (std::size_t mode = 0; mode < modes; ++mode) {
    std::map<int, int> state;  // chart -> state (-1: one that defines none)
    std::size_t rest = mode;
    for (int c : order) {
      const std::size_t n = statesOf[c].size() + 1;
      const std::size_t pick = rest % n;
      rest /= n;
      state[c] = pick == 0 ? -1 : *std::next(statesOf[c].begin(), static_cast<long>(pick - 1));
    }
    auto active = [&](int e) {
      for (int g = model.equations[e].guard; g >= 0; g = model.charts[model.activities[g].chart].holder)
        if (state[model.activities[g].chart] != model.activities[g].state) return false;
      return true;
    };
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    Graph g(b.unknowns.size());
    for (std::size_t k = 0; k < b.unknowns.size(); ++k)
      for (int e : b.definitions[k]) {
        if (!active(e)) continue;
        for (int r : model.equations[e].reads)
          if (auto it = index.find(r); it != index.end()) boost::add_edge(static_cast<std::size_t>(it->second), k, g);
      }
    std::vector<int> component(b.unknowns.size());
    const std::size_t count = boost::strong_components(g, component.data());
    if (count < b.unknowns.size()) return false;
  }
  return true;
}

}  // namespace

void Causalize(FlatModel& model, const Flattener& flat) {
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  // One vertex per defined variable, however many equations (of alternative modes) define it.
  std::vector<int> unknownOf;
  std::map<int, int> vertexOf;
  for (const FlatEquation& e : model.equations)
    if (vertexOf.emplace(e.unknown, static_cast<int>(unknownOf.size())).second) unknownOf.push_back(e.unknown);
  const int n = static_cast<int>(unknownOf.size());
  Graph g(static_cast<std::size_t>(n));
  for (int v = 0; v < n; ++v)
    for (int e : model.vars[unknownOf[v]].definitions)
      for (int r : model.equations[e].reads)
        if (model.vars[r].role == Role::Algebraic)
          if (auto it = vertexOf.find(r); it != vertexOf.end())
            boost::add_edge(static_cast<std::size_t>(it->second), v, g);
  std::vector<int> component(static_cast<std::size_t>(n));
  const int count = n == 0 ? 0 : static_cast<int>(boost::strong_components(g, component.data()));
  std::vector<std::vector<int>> members(static_cast<std::size_t>(count));
  for (int v = 0; v < n; ++v) members[component[v]].push_back(v);
  // The condensation in topological order, Kahn's way: of the components ready, the one whose first
  // definition comes first, so that the order follows the model's own where the dependencies allow.
  std::vector<std::vector<int>> next(static_cast<std::size_t>(count));
  std::vector<int> pending(static_cast<std::size_t>(count), 0);
  for (int v = 0; v < n; ++v)
    for (auto [e, end] = boost::out_edges(static_cast<std::size_t>(v), g); e != end; ++e) {
      const int from = component[v], to = component[boost::target(*e, g)];
      if (from == to) continue;
      next[from].push_back(to);
      ++pending[to];
    }
  std::set<std::pair<int, int>> ready;  // (first vertex, component)
  for (int c = 0; c < count; ++c)
    if (pending[c] == 0) ready.insert({members[c].front(), c});
  std::vector<int> order;
  while (!ready.empty()) {
    const int c = ready.begin()->second;
    ready.erase(ready.begin());
    order.push_back(c);
    for (int d : next[c])
      if (--pending[d] == 0) ready.insert({members[d].front(), d});
  }
  model.blocks.clear();
  for (int c : order) {
    Block b;
    for (int v : members[c]) {
      const int u = unknownOf[v];
      b.unknowns.push_back(u);
      b.definitions.push_back(model.vars[u].definitions);
      b.size += model.vars[u].Size();
    }
    b.form = BlockForm::Newton;
    if (b.unknowns.size() == 1) {
      bool explicitAll = true, solvable = true;
      for (int e : b.definitions[0]) {
        const FlatEquation& fe = model.equations[e];
        const EquationTemplate& t = flat.TemplateOf(fe);
        const bool isExplicit = !fe.readsItself && t.explicitSide != EquationTemplate::Explicit::No;
        explicitAll = explicitAll && isExplicit;
        solvable = solvable && (isExplicit || (!fe.readsItself && t.affine));
      }
      if (explicitAll)
        b.form = BlockForm::Explicit;
      else if (solvable)
        b.form = BlockForm::Affine;
    }
    if (b.form == BlockForm::Newton) b.unionOnly = UnionOnly(model, b);
    model.blocks.push_back(std::move(b));
  }
}

const char* BlockFormName(BlockForm f) {
  switch (f) {
    case BlockForm::Explicit: return "explicit";
    case BlockForm::Affine: return "affine";
    case BlockForm::Newton: return "newton";
  }
  return "?";
}

const char* RoleName(Role r) {
  switch (r) {
    case Role::Constant: return "constant";
    case Role::Parameter: return "parameter";
    case Role::State: return "state";
    case Role::Algebraic: return "algebraic";
    case Role::Input: return "input";
    case Role::Discrete: return "discrete";
  }
  return "?";
}

}  // namespace tq::gen
