// The lexicographically first perfect matching of the equation analysis, without backtracking.
//
// A greedy pass in row order starts a matching (a row left without an unknown may move one row on
// to an unknown still free), Hopcroft-Karp completes it to a maximum one (no perfect matching: the
// system is structurally singular). Then the rows are fixed in order: row i keeps the earliest
// unknown c of its row for which some perfect matching of the rows not yet fixed gives c to i. With
// M the current perfect matching of those rows, that holds for c = M(i), and for another c exactly
// when the row r that M gives c to reaches i in the digraph "a -> b when a may take the unknown
// M(b)"; M is then turned along that cycle. The reachability is searched from both ends at once,
// expanding the smaller frontier, so that a search in a large well-connected system meets in the
// middle and one that cannot succeed stops with the smaller closed side.
//
// An edge lies in some perfect matching of the rows not fixed exactly when its two ends share a
// block (a strongly connected component of the digraph): the edges between blocks are marked once
// from the first matching, and fixing rows only splits blocks further. A search that fails has
// walked a closed side of such a split, and the edges across its border are marked too, so no later
// candidate or search crosses them: every split is paid for once, by its closed side.
//
// The searches visit rows at random, so what they read of a row is small and dense: each edge of a
// row carries its mark and the row its unknown is matched to (kept from the greedy start on, so that
// Hopcroft-Karp also steps from row to row by the edge alone), the stamps of the searches and the
// fixed flags are arrays of their own, and a search fetches the edges of the rows a few places ahead
// in its frontier while it expands the current one.
#include <tq/translate/unknowns_matching.h>

#include <algorithm>
#include <limits>
#include <span>

namespace tq {

namespace {

constexpr std::int32_t kNone = -1;

// A search expands its frontier in order, so the edges of a row a few places ahead are fetched
// while the current one is expanded: the lists lie at random in memory.
constexpr std::size_t kAhead = 4;
void Prefetch(const void* at) { __builtin_prefetch(at); }

// An edge as a row lists it (other: the unknown) or as an unknown lists it (other: the row), with the
// position of the same edge in the other list, kept complemented once the edge can lie in no perfect
// matching of the rows not fixed.
struct Edge {
  std::int32_t other;
  std::int32_t mirror;
  bool Admissible() const { return mirror >= 0; }
  std::int32_t Mirror() const { return mirror >= 0 ? mirror : ~mirror; }
  void Exclude() {
    if (mirror >= 0) mirror = ~mirror;
  }
};

// A row's edge also names the row the matching gives its unknown to, so that a search steps from a
// row to the next without reading the unknown's own state.
struct RowEdge : Edge {
  std::int32_t owner = kNone;
};

class Matcher {
 public:
  Matcher(const TIncidenceRows& rows, std::int32_t unknowns)
      : n_(static_cast<std::int32_t>(rows.size())),
        m_(unknowns),
        match_(Sz(n_), kNone),
        fwd_(Sz(n_), 0),
        bwd_(Sz(n_), 0),
        fpar_(Sz(n_), kNone),
        bpar_(Sz(n_), kNone),
        fixed_(Sz(n_), 0),
        colFixed_(Sz(m_), 0) {
    rowStart_.assign(Sz(n_) + 1, 0);
    std::vector<std::int32_t> colCount(Sz(m_) + 1, 0);
    for (std::int32_t i = 0; i < n_; ++i) {
      for (std::int32_t c : rows[Sz(i)]) {
        if (c < 0 || c >= m_) continue;
        rowEdges_.push_back({{c, 0}, kNone});
        ++colCount[Sz(c)];
      }
      rowStart_[Sz(i) + 1] = static_cast<std::int32_t>(rowEdges_.size());
    }
    colStart_.assign(Sz(m_) + 1, 0);
    for (std::int32_t c = 0; c < m_; ++c) colStart_[Sz(c) + 1] = colStart_[Sz(c)] + colCount[Sz(c)];
    colEdges_.resize(rowEdges_.size(), Edge{0, 0});
    std::vector<std::int32_t> fill(colStart_.begin(), colStart_.end() - 1);
    for (std::int32_t i = 0; i < n_; ++i) {
      for (std::int32_t e = rowStart_[Sz(i)]; e < rowStart_[Sz(i) + 1]; ++e) {
        const std::int32_t at = fill[Sz(rowEdges_[Sz(e)].other)]++;
        colEdges_[Sz(at)] = {i, e};
        rowEdges_[Sz(e)].mirror = at;
      }
    }
  }

  bool Run(std::vector<std::int32_t>& assignment) {
    assignment.clear();
    if (n_ != m_) return false;
    Greedy();
    if (!Complete()) return false;
    MarkAdmissible();
    MakeLexFirst();
    assignment = match_;
    return true;
  }

 private:
  static std::size_t Sz(std::int32_t v) { return static_cast<std::size_t>(v); }

  std::span<RowEdge> Row(std::int32_t i) {
    return {rowEdges_.data() + rowStart_[Sz(i)], Sz(rowStart_[Sz(i) + 1] - rowStart_[Sz(i)])};
  }
  std::span<Edge> Column(std::int32_t c) {
    return {colEdges_.data() + colStart_[Sz(c)], Sz(colStart_[Sz(c) + 1] - colStart_[Sz(c)])};
  }

  // Every match also names its row on the unknown's row edges, which is all that the greedy start,
  // Hopcroft-Karp, the decomposition and the searches read of an unknown's state.
  void Match(std::int32_t row, std::int32_t col) {
    match_[Sz(row)] = col;
    for (const Edge& e : Column(col)) rowEdges_[Sz(e.Mirror())].owner = row;
  }

  // An edge that can lie in no perfect matching of the rows not fixed, on both of its sides.
  void Exclude(Edge& rowSide) {
    colEdges_[Sz(rowSide.Mirror())].Exclude();
    rowSide.Exclude();
  }

  // Each row takes its earliest unknown still free. Then a row left without one takes the earliest
  // of its unknowns whose row can move on to an unknown still free (that row's earliest such): fewer
  // rows are left for Hopcroft-Karp, whose paths move rows without regard to their order. Unknowns
  // are only taken from here on, so what a row's search passed stays taken, and a cursor per row
  // keeps every list read once.
  void Greedy() {
    for (std::int32_t i = 0; i < n_; ++i)
      for (const RowEdge& e : Row(i))
        if (e.owner == kNone) {
          Match(i, e.other);
          break;
        }
    std::vector<std::size_t> cursor(Sz(n_), 0);
    for (std::int32_t i = 0; i < n_; ++i) {
      if (match_[Sz(i)] != kNone) continue;
      for (const RowEdge& e : Row(i)) {
        const std::int32_t o = e.owner;
        const auto edges = Row(o);
        std::size_t& k = cursor[Sz(o)];
        while (k < edges.size() && edges[k].owner != kNone) ++k;
        if (k == edges.size()) continue;
        Match(o, edges[k].other);
        Match(i, e.other);
        break;
      }
    }
  }

  // Hopcroft-Karp from the greedy start; true when every row is matched.
  bool Complete() {
    const std::int32_t inf = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> dist(Sz(n_));
    std::vector<std::size_t> next(Sz(n_));
    std::vector<std::int32_t> queue, stack;
    queue.reserve(Sz(n_));
    for (;;) {
      queue.clear();
      for (std::int32_t i = 0; i < n_; ++i) {
        const bool free = match_[Sz(i)] == kNone;
        dist[Sz(i)] = free ? 0 : inf;
        if (free) queue.push_back(i);
      }
      if (queue.empty()) return true;
      bool found = false;
      for (std::size_t h = 0; h < queue.size(); ++h) {
        const std::int32_t r = queue[h];
        for (const RowEdge& e : Row(r)) {
          const std::int32_t r2 = e.owner;
          if (r2 == kNone) {
            found = true;
          } else if (dist[Sz(r2)] == inf) {
            dist[Sz(r2)] = dist[Sz(r)] + 1;
            queue.push_back(r2);
          }
        }
      }
      if (!found) return false;
      std::fill(next.begin(), next.end(), 0);
      for (std::int32_t s = 0; s < n_; ++s) {
        if (match_[Sz(s)] != kNone) continue;
        // Depth-first along the layers, with an explicit stack of rows; next[r] is the edge of r
        // being explored.
        stack.assign(1, s);
        while (!stack.empty()) {
          const std::int32_t r = stack.back();
          const auto edges = Row(r);
          std::size_t& e = next[Sz(r)];
          bool moved = false;
          for (; e < edges.size(); ++e) {
            const std::int32_t r2 = edges[e].owner;
            if (r2 == kNone) {
              // Augment: each row on the stack takes the column it went through.
              for (std::size_t k = stack.size(); k-- > 0;) {
                const std::int32_t row = stack[k];
                Match(row, Row(row)[next[Sz(row)]].other);
              }
              stack.clear();
              moved = true;
              break;
            }
            if (dist[Sz(r2)] == dist[Sz(r)] + 1) {
              stack.push_back(r2);
              moved = true;
              break;
            }
          }
          if (!moved) {
            dist[Sz(r)] = inf;
            stack.pop_back();
            if (!stack.empty()) ++next[Sz(stack.back())];
          }
        }
      }
    }
  }

  // Whether row s reaches row t (s != t) over the rows not fixed; on success path holds the rows
  // from s to t. Only edges still admissible are followed: a path from s to t closes a cycle with
  // the candidate edge, and every edge on a cycle lies in some perfect matching. When the search
  // fails, the side it exhausted is closed, and its border is marked (CloseForward, CloseBackward).
  bool Reach(std::int32_t s, std::int32_t t, std::vector<std::int32_t>& path) {
    const std::uint32_t stamp = ++stamp_;
    fwd_[Sz(s)] = stamp;
    fpar_[Sz(s)] = kNone;
    bwd_[Sz(t)] = stamp;
    bpar_[Sz(t)] = kNone;
    fq_.assign(1, s);
    bq_.assign(1, t);
    fseen_.assign(1, s);
    bseen_.assign(1, t);
    std::int32_t meet = kNone;
    while (meet == kNone && !fq_.empty() && !bq_.empty()) {
      layer_.clear();
      if (fq_.size() <= bq_.size()) {
        for (std::size_t h = 0; h < fq_.size(); ++h) {
          if (h + kAhead < fq_.size()) Prefetch(rowEdges_.data() + rowStart_[Sz(fq_[h + kAhead])]);
          const std::int32_t a = fq_[h];
          for (const RowEdge& e : Row(a)) {
            const std::int32_t b = e.owner;
            if (!e.Admissible() || b == a || fwd_[Sz(b)] == stamp || fixed_[Sz(b)]) continue;
            fwd_[Sz(b)] = stamp;
            fpar_[Sz(b)] = a;
            fseen_.push_back(b);
            if (bwd_[Sz(b)] == stamp) {
              meet = b;
              break;
            }
            layer_.push_back(b);
          }
          if (meet != kNone) break;
        }
        fq_.swap(layer_);
      } else {
        for (std::size_t h = 0; h < bq_.size(); ++h) {
          if (h + kAhead < bq_.size()) Prefetch(colEdges_.data() + colStart_[Sz(match_[Sz(bq_[h + kAhead])])]);
          const std::int32_t b = bq_[h];
          for (const Edge& e : Column(match_[Sz(b)])) {
            const std::int32_t a = e.other;
            if (!e.Admissible() || a == b || bwd_[Sz(a)] == stamp || fixed_[Sz(a)]) continue;
            bwd_[Sz(a)] = stamp;
            bpar_[Sz(a)] = b;
            bseen_.push_back(a);
            if (fwd_[Sz(a)] == stamp) {
              meet = a;
              break;
            }
            layer_.push_back(a);
          }
          if (meet != kNone) break;
        }
        bq_.swap(layer_);
      }
    }
    if (meet == kNone) {
      if (fq_.empty())
        CloseForward(stamp);
      else
        CloseBackward(stamp);
      return false;
    }
    path.clear();
    for (std::int32_t v = meet; v != kNone; v = fpar_[Sz(v)]) path.push_back(v);
    std::reverse(path.begin(), path.end());
    for (std::int32_t v = bpar_[Sz(meet)]; v != kNone; v = bpar_[Sz(v)]) path.push_back(v);
    return true;
  }

  // The rows the forward search reached can reach no other: an edge from any other row into one of
  // their unknowns joins two blocks.
  void CloseForward(std::uint32_t stamp) {
    for (std::int32_t b : fseen_)
      for (Edge& e : Column(match_[Sz(b)]))
        if (fwd_[Sz(e.other)] != stamp) Exclude(rowEdges_[Sz(e.Mirror())]);
  }

  // The rows the backward search reached are reached by no other: an edge from one of them to any
  // other row's unknown joins two blocks.
  void CloseBackward(std::uint32_t stamp) {
    for (std::int32_t a : bseen_) {
      const std::int32_t ma = match_[Sz(a)];
      for (RowEdge& e : Row(a)) {
        if (colFixed_[Sz(e.other)] || e.other == ma) continue;
        if (bwd_[Sz(e.owner)] != stamp) Exclude(e);
      }
    }
  }

  // The strongly connected components of the digraph for the first perfect matching M0: an edge
  // (i, c) lies in some perfect matching exactly when c = M0(i) or i and the row M0 gives c to share
  // a component. Fixing rows only removes perfect matchings, so an edge found in none here is never
  // tried (no search), which makes block-triangular systems cost a lookup per candidate.
  void MarkAdmissible() {
    const std::size_t n = Sz(n_);
    std::vector<std::int32_t> index(n, -1), low(n, 0), comp(n, -1), stack, path;
    std::vector<std::size_t> edge(n, 0);
    std::vector<std::uint8_t> onStack(n, 0);
    std::int32_t counter = 0, comps = 0;
    auto successor = [&](std::int32_t a, std::size_t e) -> std::int32_t {
      const RowEdge& edge = Row(a)[e];
      return edge.other == match_[Sz(a)] ? kNone : edge.owner;
    };
    for (std::int32_t root = 0; root < n_; ++root) {
      if (index[Sz(root)] >= 0) continue;
      path.assign(1, root);
      index[Sz(root)] = low[Sz(root)] = counter++;
      stack.push_back(root);
      onStack[Sz(root)] = 1;
      while (!path.empty()) {
        const std::int32_t a = path.back();
        const auto ua = Sz(a);
        if (edge[ua] < Row(a).size()) {
          const std::int32_t b = successor(a, edge[ua]++);
          if (b == kNone) continue;
          const auto ub = Sz(b);
          if (index[ub] < 0) {
            index[ub] = low[ub] = counter++;
            stack.push_back(b);
            onStack[ub] = 1;
            path.push_back(b);
          } else if (onStack[ub]) {
            low[ua] = std::min(low[ua], index[ub]);
          }
          continue;
        }
        path.pop_back();
        if (!path.empty()) {
          const auto up = Sz(path.back());
          low[up] = std::min(low[up], low[ua]);
        }
        if (low[ua] == index[ua]) {
          for (;;) {
            const std::int32_t v = stack.back();
            stack.pop_back();
            onStack[Sz(v)] = 0;
            comp[Sz(v)] = comps;
            if (v == a) break;
          }
          ++comps;
        }
      }
    }
    for (std::int32_t i = 0; i < n_; ++i)
      for (RowEdge& e : Row(i))
        if (e.other != match_[Sz(i)] && comp[Sz(e.owner)] != comp[Sz(i)]) Exclude(e);
  }

  void MakeLexFirst() {
    std::vector<std::int32_t> path, cols;
    for (std::int32_t i = 0; i < n_; ++i) {
      const std::int32_t mi = match_[Sz(i)];
      for (const RowEdge& e : Row(i)) {
        const std::int32_t c = e.other;
        if (colFixed_[Sz(c)]) continue;
        if (c == mi) break;
        if (!e.Admissible()) continue;
        if (!Reach(e.owner, i, path)) continue;
        // Turn the matching along the cycle i -> c -> r -> ... -> i: each row of the path takes the
        // unknown of the row after it, and i takes c.
        cols.resize(path.size());
        for (std::size_t k = 0; k < path.size(); ++k) cols[k] = match_[Sz(path[k])];
        for (std::size_t k = 0; k + 1 < path.size(); ++k) Match(path[k], cols[k + 1]);
        Match(i, c);
        break;
      }
      Fix(i);
    }
  }

  // Row i keeps its unknown: no search enters the row or its unknown again.
  void Fix(std::int32_t i) {
    fixed_[Sz(i)] = 1;
    colFixed_[Sz(match_[Sz(i)])] = 1;
  }

  std::int32_t n_, m_;
  // Each row's unknown (an unknown's row is on its row edges), and per row the marks of the searches (their stamps and the rows they came
  // from), in arrays of their own: the searches read the stamps of rows at random, and these arrays
  // stay in the cache far longer than whole records would.
  std::vector<std::int32_t> match_;
  std::vector<std::uint32_t> fwd_, bwd_;
  std::vector<std::int32_t> fpar_, bpar_;
  std::vector<std::uint8_t> fixed_, colFixed_;
  std::vector<RowEdge> rowEdges_;
  std::vector<Edge> colEdges_;
  std::vector<std::int32_t> rowStart_, colStart_;
  std::vector<std::int32_t> fq_, bq_, layer_, fseen_, bseen_;
  std::uint32_t stamp_ = 0;
};

// When every row in order finds an unknown of its own still free, that greedy matching is the first
// one: an unknown a row lists before the one it took was taken by an earlier row, so no perfect
// matching with the earlier rows as they are gives it to this row, and the greedy matching itself
// shows that the one taken leaves a complete assignment possible. Most systems of a class are so
// made (each equation names the unknown it is solved for first); for them no matcher is built.
bool GreedyIsComplete(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment) {
  if (unknowns < 0 || rows.size() != static_cast<std::size_t>(unknowns)) return false;
  std::vector<std::uint8_t> taken(rows.size(), 0);
  assignment.assign(rows.size(), kNone);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::int32_t c : rows[i]) {
      if (c < 0 || c >= unknowns || taken[static_cast<std::size_t>(c)] != 0) continue;
      taken[static_cast<std::size_t>(c)] = 1;
      assignment[i] = c;
      break;
    }
    if (assignment[i] == kNone) return false;
  }
  return true;
}

}  // namespace

bool LexFirstPerfectMatching(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment) {
  if (GreedyIsComplete(rows, unknowns, assignment)) return true;
  Matcher m(rows, unknowns < 0 ? 0 : unknowns);
  return m.Run(assignment);
}

}  // namespace tq
