#include "causalize.h"

#include <algorithm>
#include <set>
#include <utility>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>

#include "flatten.h"

namespace tq::gen {

void Causalize(FlatModel& model, const Flattener& flat) {
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  const int n = static_cast<int>(model.equations.size());
  Graph g(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    for (int r : model.equations[k].reads) {
      const int def = model.vars[r].definedBy;
      if (def >= 0 && model.vars[r].role == Role::Algebraic) boost::add_edge(static_cast<std::size_t>(def), k, g);
    }
  std::vector<int> component(static_cast<std::size_t>(n));
  const int count = n == 0 ? 0 : static_cast<int>(boost::strong_components(g, component.data()));
  std::vector<std::vector<int>> members(static_cast<std::size_t>(count));
  for (int k = 0; k < n; ++k) members[component[k]].push_back(k);
  // The condensation in topological order, Kahn's way: of the components ready, the one whose first
  // equation comes first, so that the order follows the model's own where the dependencies allow.
  std::vector<std::vector<int>> next(static_cast<std::size_t>(count));
  std::vector<int> pending(static_cast<std::size_t>(count), 0);
  for (int k = 0; k < n; ++k)
    for (auto [e, end] = boost::out_edges(static_cast<std::size_t>(k), g); e != end; ++e) {
      const int from = component[k], to = component[boost::target(*e, g)];
      if (from == to) continue;
      next[from].push_back(to);
      ++pending[to];
    }
  std::set<std::pair<int, int>> ready;  // (first equation, component)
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
    b.equations = members[c];
    for (int e : b.equations) {
      b.unknowns.push_back(model.equations[e].unknown);
      b.size += model.vars[model.equations[e].unknown].Size();
    }
    b.form = BlockForm::Newton;
    if (b.equations.size() == 1) {
      const FlatEquation& e = model.equations[b.equations[0]];
      const EquationTemplate& t = flat.TemplateOf(e);
      if (!e.readsItself && t.explicitSide != EquationTemplate::Explicit::No)
        b.form = BlockForm::Explicit;
      else if (!e.readsItself && t.affine)
        b.form = BlockForm::Affine;
    }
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
