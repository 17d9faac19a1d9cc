#pragma once
// An independent judge of structural regularity: Boost.Graph's maximum cardinality matching.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include <tq/translate/unknowns_matching.h>

namespace tq::testing {

// Whether the bipartite graph of rows over unknowns has a perfect matching.
inline bool BoostPerfect(const TIncidenceRows& rows, std::int32_t unknowns) {
  const auto n = static_cast<std::int32_t>(rows.size());
  if (n != unknowns) return false;
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
  Graph g(static_cast<std::size_t>(2 * n));
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j : rows[static_cast<std::size_t>(i)]) boost::add_edge(i, n + j, g);
  std::vector<boost::graph_traits<Graph>::vertex_descriptor> mate(static_cast<std::size_t>(2 * n));
  boost::edmonds_maximum_cardinality_matching(g, &mate[0]);
  return static_cast<std::int32_t>(boost::matching_size(g, &mate[0])) == n;
}

}  // namespace tq::testing
