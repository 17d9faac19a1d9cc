// The lexicographically first perfect matching of the equation analysis, without backtracking.
//
// A greedy pass in row order starts a matching, Hopcroft-Karp completes it to a maximum one (no
// perfect matching: the system is structurally singular). Then the rows are fixed in order: row i
// keeps the earliest unknown c of its row for which some perfect matching of the rows not yet fixed
// gives c to i. With M the current perfect matching of those rows, that holds for c = M(i), and for
// another c exactly when the row r that M gives c to reaches i in the digraph "a -> b when a may
// take the unknown M(b)"; M is then turned along that cycle. The reachability is searched from both
// ends at once, expanding the smaller frontier, so that a search in a large well-connected system
// meets in the middle and one that cannot succeed stops with the smaller closed side.
#include <tq/translate/unknowns_matching.h>

#include <algorithm>
#include <limits>
#include <span>

namespace tq {

namespace {

constexpr std::int32_t kNone = -1;

class Matcher {
 public:
  Matcher(const TIncidenceRows& rows, std::int32_t unknowns) : n_(static_cast<std::int32_t>(rows.size())), m_(unknowns) {
    // Rows and columns as flat arrays with offsets: the searches walk them at random.
    rowStart_.assign(static_cast<std::size_t>(n_) + 1, 0);
    std::vector<std::int32_t> colCount(static_cast<std::size_t>(m_) + 1, 0);
    for (std::int32_t i = 0; i < n_; ++i) {
      for (std::int32_t c : rows[static_cast<std::size_t>(i)]) {
        if (c < 0 || c >= m_) continue;
        adj_.push_back(c);
        ++colCount[static_cast<std::size_t>(c)];
      }
      rowStart_[static_cast<std::size_t>(i) + 1] = static_cast<std::int32_t>(adj_.size());
    }
    colStart_.assign(static_cast<std::size_t>(m_) + 1, 0);
    for (std::int32_t c = 0; c < m_; ++c)
      colStart_[static_cast<std::size_t>(c) + 1] = colStart_[static_cast<std::size_t>(c)] + colCount[static_cast<std::size_t>(c)];
    colRows_.resize(adj_.size());
    std::vector<std::int32_t> fill(colStart_.begin(), colStart_.end() - 1);
    for (std::int32_t i = 0; i < n_; ++i)
      for (std::int32_t c : Row(i)) colRows_[static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++)] = i;
    matchRow_.assign(static_cast<std::size_t>(n_), kNone);
    matchCol_.assign(static_cast<std::size_t>(m_), kNone);
  }

  bool Run(std::vector<std::int32_t>& assignment) {
    assignment.clear();
    if (n_ != m_) return false;
    Greedy();
    if (!Complete()) return false;
    MarkAdmissible();
    MakeLexFirst();
    assignment = matchRow_;
    return true;
  }

 private:
  std::span<const std::int32_t> Row(std::int32_t i) const {
    return {adj_.data() + rowStart_[static_cast<std::size_t>(i)],
            static_cast<std::size_t>(rowStart_[static_cast<std::size_t>(i) + 1] - rowStart_[static_cast<std::size_t>(i)])};
  }
  std::span<const std::int32_t> Column(std::int32_t c) const {
    return {colRows_.data() + colStart_[static_cast<std::size_t>(c)],
            static_cast<std::size_t>(colStart_[static_cast<std::size_t>(c) + 1] - colStart_[static_cast<std::size_t>(c)])};
  }

  void Match(std::int32_t row, std::int32_t col) {
    matchRow_[static_cast<std::size_t>(row)] = col;
    matchCol_[static_cast<std::size_t>(col)] = row;
  }

  void Greedy() {
    for (std::int32_t i = 0; i < n_; ++i)
      for (std::int32_t c : Row(i))
        if (matchCol_[static_cast<std::size_t>(c)] == kNone) {
          Match(i, c);
          break;
        }
  }

  // Hopcroft-Karp from the greedy start; true when every row is matched.
  bool Complete() {
    const std::int32_t inf = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> dist(static_cast<std::size_t>(n_));
    std::vector<std::size_t> next(static_cast<std::size_t>(n_));
    std::vector<std::int32_t> queue, stack;
    queue.reserve(static_cast<std::size_t>(n_));
    for (;;) {
      queue.clear();
      for (std::int32_t i = 0; i < n_; ++i) {
        bool free = matchRow_[static_cast<std::size_t>(i)] == kNone;
        dist[static_cast<std::size_t>(i)] = free ? 0 : inf;
        if (free) queue.push_back(i);
      }
      if (queue.empty()) return true;
      bool found = false;
      for (std::size_t h = 0; h < queue.size(); ++h) {
        std::int32_t r = queue[h];
        for (std::int32_t c : Row(r)) {
          std::int32_t r2 = matchCol_[static_cast<std::size_t>(c)];
          if (r2 == kNone) {
            found = true;
          } else if (dist[static_cast<std::size_t>(r2)] == inf) {
            dist[static_cast<std::size_t>(r2)] = dist[static_cast<std::size_t>(r)] + 1;
            queue.push_back(r2);
          }
        }
      }
      if (!found) return false;
      std::fill(next.begin(), next.end(), 0);
      for (std::int32_t s = 0; s < n_; ++s) {
        if (matchRow_[static_cast<std::size_t>(s)] != kNone) continue;
        // Depth-first along the layers, with an explicit stack of rows; next[r] is the edge of r
        // being explored.
        stack.assign(1, s);
        while (!stack.empty()) {
          std::int32_t r = stack.back();
          const auto edges = Row(r);
          std::size_t& e = next[static_cast<std::size_t>(r)];
          bool moved = false;
          for (; e < edges.size(); ++e) {
            std::int32_t c = edges[e];
            std::int32_t r2 = matchCol_[static_cast<std::size_t>(c)];
            if (r2 == kNone) {
              // Augment: each row on the stack takes the column it went through.
              for (std::size_t k = stack.size(); k-- > 0;) {
                std::int32_t row = stack[k];
                Match(row, Row(row)[next[static_cast<std::size_t>(row)]]);
              }
              stack.clear();
              moved = true;
              break;
            }
            if (dist[static_cast<std::size_t>(r2)] == dist[static_cast<std::size_t>(r)] + 1) {
              stack.push_back(r2);
              moved = true;
              break;
            }
          }
          if (!moved) {
            dist[static_cast<std::size_t>(r)] = inf;
            stack.pop_back();
            if (!stack.empty()) ++next[static_cast<std::size_t>(stack.back())];
          }
        }
      }
    }
  }

  // Whether row s reaches row t (s != t) over the rows not fixed; on success path holds the rows
  // from s to t.
  bool Reach(std::int32_t s, std::int32_t t, std::vector<std::int32_t>& path) {
    ++stamp_;
    auto sz = [](std::int32_t v) { return static_cast<std::size_t>(v); };
    fwd_[sz(s)] = stamp_;
    fpar_[sz(s)] = kNone;
    bwd_[sz(t)] = stamp_;
    bpar_[sz(t)] = kNone;
    std::vector<std::int32_t>& fq = fq_;
    std::vector<std::int32_t>& bq = bq_;
    fq.assign(1, s);
    bq.assign(1, t);
    std::int32_t meet = kNone;
    while (meet == kNone && !fq.empty() && !bq.empty()) {
      layer_.clear();
      if (fq.size() <= bq.size()) {
        for (std::int32_t a : fq) {
          for (std::int32_t c : Row(a)) {
            if (colFixed_[sz(c)] || c == matchRow_[sz(a)]) continue;
            std::int32_t b = matchCol_[sz(c)];
            if (fwd_[sz(b)] == stamp_) continue;
            fwd_[sz(b)] = stamp_;
            fpar_[sz(b)] = a;
            if (bwd_[sz(b)] == stamp_) {
              meet = b;
              break;
            }
            layer_.push_back(b);
          }
          if (meet != kNone) break;
        }
        fq.swap(layer_);
      } else {
        for (std::int32_t b : bq) {
          for (std::int32_t a : Column(matchRow_[sz(b)])) {
            if (rowFixed_[sz(a)] || a == b) continue;
            if (bwd_[sz(a)] == stamp_) continue;
            bwd_[sz(a)] = stamp_;
            bpar_[sz(a)] = b;
            if (fwd_[sz(a)] == stamp_) {
              meet = a;
              break;
            }
            layer_.push_back(a);
          }
          if (meet != kNone) break;
        }
        bq.swap(layer_);
      }
    }
    if (meet == kNone) return false;
    path.clear();
    for (std::int32_t v = meet; v != kNone; v = fpar_[sz(v)]) path.push_back(v);
    std::reverse(path.begin(), path.end());
    for (std::int32_t v = bpar_[sz(meet)]; v != kNone; v = bpar_[sz(v)]) path.push_back(v);
    return true;
  }

  // The strongly connected components of the digraph for the first perfect matching M0: an edge
  // (i, c) lies in some perfect matching exactly when c = M0(i) or i and the row M0 gives c to share
  // a component. Fixing rows only removes perfect matchings, so an edge found in none here is never
  // tried (no search), which makes block-triangular systems cost a lookup per candidate.
  void MarkAdmissible() {
    const std::size_t n = static_cast<std::size_t>(n_);
    std::vector<std::int32_t> index(n, -1), low(n, 0), comp(n, -1), stack, path;
    std::vector<std::size_t> edge(n, 0);
    std::vector<std::uint8_t> onStack(n, 0);
    std::int32_t counter = 0, comps = 0;
    auto successor = [&](std::int32_t a, std::size_t e) -> std::int32_t {
      std::int32_t c = Row(a)[e];
      return c == matchRow_[static_cast<std::size_t>(a)] ? kNone : matchCol_[static_cast<std::size_t>(c)];
    };
    for (std::int32_t root = 0; root < n_; ++root) {
      if (index[static_cast<std::size_t>(root)] >= 0) continue;
      path.assign(1, root);
      index[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = counter++;
      stack.push_back(root);
      onStack[static_cast<std::size_t>(root)] = 1;
      while (!path.empty()) {
        const std::int32_t a = path.back();
        const auto ua = static_cast<std::size_t>(a);
        if (edge[ua] < Row(a).size()) {
          const std::int32_t b = successor(a, edge[ua]++);
          if (b == kNone) continue;
          const auto ub = static_cast<std::size_t>(b);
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
          const auto up = static_cast<std::size_t>(path.back());
          low[up] = std::min(low[up], low[ua]);
        }
        if (low[ua] == index[ua]) {
          for (;;) {
            const std::int32_t v = stack.back();
            stack.pop_back();
            onStack[static_cast<std::size_t>(v)] = 0;
            comp[static_cast<std::size_t>(v)] = comps;
            if (v == a) break;
          }
          ++comps;
        }
      }
    }
    admissible_.assign(adj_.size(), 0);
    for (std::int32_t i = 0; i < n_; ++i) {
      const auto row = Row(i);
      for (std::size_t e = 0; e < row.size(); ++e) {
        const std::int32_t c = row[e];
        admissible_[static_cast<std::size_t>(rowStart_[static_cast<std::size_t>(i)]) + e] =
            c == matchRow_[static_cast<std::size_t>(i)] ||
            comp[static_cast<std::size_t>(matchCol_[static_cast<std::size_t>(c)])] == comp[static_cast<std::size_t>(i)];
      }
    }
  }

  void MakeLexFirst() {
    rowFixed_.assign(static_cast<std::size_t>(n_), 0);
    colFixed_.assign(static_cast<std::size_t>(m_), 0);
    fwd_.assign(static_cast<std::size_t>(n_), 0);
    bwd_.assign(static_cast<std::size_t>(n_), 0);
    fpar_.assign(static_cast<std::size_t>(n_), kNone);
    bpar_.assign(static_cast<std::size_t>(n_), kNone);
    std::vector<std::int32_t> path, cols;
    for (std::int32_t i = 0; i < n_; ++i) {
      const std::int32_t mi = matchRow_[static_cast<std::size_t>(i)];
      const auto row = Row(i);
      for (std::size_t e = 0; e < row.size(); ++e) {
        const std::int32_t c = row[e];
        if (colFixed_[static_cast<std::size_t>(c)]) continue;
        if (c == mi) break;
        if (!admissible_[static_cast<std::size_t>(rowStart_[static_cast<std::size_t>(i)]) + e]) continue;
        std::int32_t r = matchCol_[static_cast<std::size_t>(c)];
        if (!Reach(r, i, path)) continue;
        // Turn the matching along the cycle i -> c -> r -> ... -> i: each row of the path takes the
        // unknown of the row after it, and i takes c.
        cols.resize(path.size());
        for (std::size_t k = 0; k < path.size(); ++k) cols[k] = matchRow_[static_cast<std::size_t>(path[k])];
        for (std::size_t k = 0; k + 1 < path.size(); ++k) Match(path[k], cols[k + 1]);
        Match(i, c);
        break;
      }
      rowFixed_[static_cast<std::size_t>(i)] = 1;
      colFixed_[static_cast<std::size_t>(matchRow_[static_cast<std::size_t>(i)])] = 1;
    }
  }

  std::int32_t n_, m_;
  std::vector<std::int32_t> adj_, rowStart_, colRows_, colStart_;
  std::vector<std::int32_t> matchRow_, matchCol_;
  std::vector<std::uint8_t> rowFixed_, colFixed_;
  std::vector<std::uint8_t> admissible_;
  std::vector<std::uint32_t> fwd_, bwd_;
  std::vector<std::int32_t> fpar_, bpar_, fq_, bq_, layer_;
  std::uint32_t stamp_ = 0;
};

}  // namespace

bool LexFirstPerfectMatching(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment) {
  Matcher m(rows, unknowns < 0 ? 0 : unknowns);
  return m.Run(assignment);
}

}  // namespace tq
