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
// The searches visit rows at random, so what they read of a row is small and dense: the edges of a
// row are an array of the rows their unknowns are matched to (kept from the greedy start on, so that
// Hopcroft-Karp also steps from row to row by the edge alone), with the edge's mark in the sign bit;
// an unknown's edges likewise name their rows. The unknowns themselves and the positions of each edge
// in the other list, which only matching, marking and the decomposition need, lie apart. One word a
// row tells a search whether the row is fixed or which side of the current search reached it, and a
// search fetches the edges of the rows a few places ahead in its frontier while it expands the
// current one.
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

// An edge's word: the row at its other end (for a row's edge, the row its unknown is matched to, or
// kFree) and, in the sign bit, that the edge can lie in no perfect matching of the rows not fixed.
constexpr std::int32_t kExcluded = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kFree = std::numeric_limits<std::int32_t>::max();
bool Admissible(std::int32_t word) { return word >= 0; }
std::int32_t RowOf(std::int32_t word) { return word & ~kExcluded; }

// A row's mark: fixed, or reached by the forward or the backward side of a search (two stamps a
// search), or neither.
constexpr std::uint32_t kFixed = std::numeric_limits<std::uint32_t>::max();

class Matcher {
 public:
  Matcher(TIncidenceView rows, std::int32_t unknowns)
      : n_(static_cast<std::int32_t>(rows.size())),
        m_(unknowns),
        match_(Sz(n_), kNone),
        mark_(Sz(n_) + 1, 0),
        parent_(Sz(n_) + 1, kNone),
        fseen_(Sz(n_) + 1),
        bseen_(Sz(n_) + 1) {
    rowStart_.assign(Sz(n_) + 1, 0);
    std::vector<std::int32_t> colCount(Sz(m_) + 1, 0);
    for (std::int32_t i = 0; i < n_; ++i) {
      for (std::int32_t c : rows[Sz(i)]) {
        if (c < 0 || c >= m_) continue;
        rowCol_.push_back(c);
        ++colCount[Sz(c)];
      }
      rowStart_[Sz(i) + 1] = static_cast<std::int32_t>(rowCol_.size());
    }
    const std::size_t edges = rowCol_.size();
    rowOwner_.assign(edges, kFree);
    rowMirror_.resize(edges);
    colRow_.resize(edges);
    colMirror_.resize(edges);
    colStart_.assign(Sz(m_) + 1, 0);
    for (std::int32_t c = 0; c < m_; ++c) colStart_[Sz(c) + 1] = colStart_[Sz(c)] + colCount[Sz(c)];
    std::vector<std::int32_t> fill(colStart_.begin(), colStart_.end() - 1);
    for (std::int32_t i = 0; i < n_; ++i) {
      for (std::int32_t e = rowStart_[Sz(i)]; e < rowStart_[Sz(i) + 1]; ++e) {
        const std::int32_t at = fill[Sz(rowCol_[Sz(e)])]++;
        colRow_[Sz(at)] = i;
        colMirror_[Sz(at)] = e;
        rowMirror_[Sz(e)] = at;
      }
    }
  }

  // start: the greedy pass in row order (InOrder), kNone for a row it left without an unknown.
  bool Run(const std::vector<std::int32_t>& start, std::vector<std::int32_t>& assignment) {
    assignment.clear();
    Greedy(start);
    if (!Complete()) return false;
    MarkAdmissible();
    MakeLexFirst();
    assignment = match_;
    return true;
  }

 private:
  static std::size_t Sz(std::int32_t v) { return static_cast<std::size_t>(v); }

  // The edges of row i as positions in the row-side arrays, and those of unknown c in the
  // unknown-side ones.
  std::int32_t RowBegin(std::int32_t i) const { return rowStart_[Sz(i)]; }
  std::int32_t RowEnd(std::int32_t i) const { return rowStart_[Sz(i) + 1]; }
  std::int32_t ColBegin(std::int32_t c) const { return colStart_[Sz(c)]; }
  std::int32_t ColEnd(std::int32_t c) const { return colStart_[Sz(c) + 1]; }
  std::span<std::int32_t> Owners(std::int32_t i) {
    return {rowOwner_.data() + RowBegin(i), Sz(RowEnd(i) - RowBegin(i))};
  }

  // Every match also names its row on the unknown's row edges, which is all that the greedy start,
  // Hopcroft-Karp, the decomposition and the searches read of an unknown's state.
  void Match(std::int32_t row, std::int32_t col) {
    match_[Sz(row)] = col;
    for (std::int32_t e = ColBegin(col); e < ColEnd(col); ++e) {
      std::int32_t& word = rowOwner_[Sz(colMirror_[Sz(e)])];
      word = (word & kExcluded) | row;
    }
  }

  // A row edge that can lie in no perfect matching of the rows not fixed, on both of its sides.
  void Exclude(std::int32_t rowEdge) {
    rowOwner_[Sz(rowEdge)] |= kExcluded;
    colRow_[Sz(rowMirror_[Sz(rowEdge)])] |= kExcluded;
  }

  // Each row has taken its earliest unknown still free (start). Then a row left without one takes
  // the earliest of its unknowns whose row can move on to an unknown still free (that row's earliest
  // such): fewer rows are left for Hopcroft-Karp, whose paths move rows without regard to their
  // order. Unknowns are only taken from here on, so what a row's search passed stays taken, and a
  // cursor per row keeps every list read once.
  void Greedy(const std::vector<std::int32_t>& start) {
    for (std::int32_t i = 0; i < n_; ++i)
      if (start[Sz(i)] != kNone) Match(i, start[Sz(i)]);
    std::vector<std::int32_t> cursor(rowStart_.begin(), rowStart_.end() - 1);
    for (std::int32_t i = 0; i < n_; ++i) {
      if (match_[Sz(i)] != kNone) continue;
      for (std::int32_t e = RowBegin(i); e < RowEnd(i); ++e) {
        const std::int32_t o = rowOwner_[Sz(e)];
        std::int32_t& k = cursor[Sz(o)];
        while (k < RowEnd(o) && rowOwner_[Sz(k)] != kFree) ++k;
        if (k == RowEnd(o)) continue;
        Match(o, rowCol_[Sz(k)]);
        Match(i, rowCol_[Sz(e)]);
        break;
      }
    }
  }

  // Hopcroft-Karp from the greedy start; true when every row is matched.
  bool Complete() {
    const std::int32_t inf = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> dist(Sz(n_));
    std::vector<std::int32_t> next(Sz(n_));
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
        for (const std::int32_t r2 : Owners(r)) {
          if (r2 == kFree) {
            found = true;
          } else if (dist[Sz(r2)] == inf) {
            dist[Sz(r2)] = dist[Sz(r)] + 1;
            queue.push_back(r2);
          }
        }
      }
      if (!found) return false;
      std::copy(rowStart_.begin(), rowStart_.end() - 1, next.begin());
      for (std::int32_t s = 0; s < n_; ++s) {
        if (match_[Sz(s)] != kNone) continue;
        // Depth-first along the layers, with an explicit stack of rows; next[r] is the edge of r
        // being explored.
        stack.assign(1, s);
        while (!stack.empty()) {
          const std::int32_t r = stack.back();
          std::int32_t& e = next[Sz(r)];
          bool moved = false;
          for (; e < RowEnd(r); ++e) {
            const std::int32_t r2 = rowOwner_[Sz(e)];
            if (r2 == kFree) {
              // Augment: each row on the stack takes the column it went through.
              for (std::size_t k = stack.size(); k-- > 0;) {
                const std::int32_t row = stack[k];
                Match(row, rowCol_[Sz(next[Sz(row)])]);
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

  // The two stamps of a new search; when they would run into the fixed mark, every mark that is
  // not fixed is cleared and the stamps start again.
  void NewStamps() {
    if (stamp_ >= kFixed - 2) {
      for (std::uint32_t& m : mark_)
        if (m != kFixed) m = 0;
      stamp_ = 0;
    }
    fwd_ = ++stamp_;
    bwd_ = ++stamp_;
  }

  // Whether row s reaches row t (s != t) over the rows not fixed; on success path holds the rows
  // from s to t. Only edges still admissible are followed: a path from s to t closes a cycle with
  // the candidate edge, and every edge on a cycle lies in some perfect matching. When the search
  // fails, the side it exhausted is closed, and its border is marked (CloseForward, CloseBackward).
  //
  // Each side lists the rows it reached in order, so its frontier is the last layer of its list. A
  // row is reached by one side only, except where they meet, whose parent on the side that reached
  // it last is kept apart. Whether an edge leads to a new row is as good as random, so a row's edges
  // are taken without a branch: each edge writes its row's mark and parent, and a step that leads
  // nowhere writes them to a spare slot past the last row and does not lengthen the list.
  bool Reach(std::int32_t s, std::int32_t t, std::vector<std::int32_t>& path) {
    NewStamps();
    const std::uint32_t fwd = fwd_, bwd = bwd_;
    mark_[Sz(s)] = fwd;
    parent_[Sz(s)] = kNone;
    mark_[Sz(t)] = bwd;
    parent_[Sz(t)] = kNone;
    fseen_[0] = s;
    bseen_[0] = t;
    fCount_ = bCount_ = 1;
    std::size_t fFrom = 0, bFrom = 0;
    std::int32_t meet = kNone, meetFwd = kNone, meetBwd = kNone;
    const auto spare = Sz(n_);
    // One edge of a row that a side expands: from the row from, over the edge of word, for the side
    // of stamp own against the other's. True when it meets the other side (at RowOf(word)).
    auto step = [&](std::int32_t from, std::int32_t word, std::uint32_t own, std::uint32_t other,
                    std::vector<std::int32_t>& seen, std::size_t& count) {
      const std::int32_t to = RowOf(word);
      const std::uint32_t m = mark_[Sz(to)];
      const bool open = Admissible(word) && to != from && m != own && m != kFixed;
      if (open && m == other) [[unlikely]]
        return true;
      const std::size_t at = open ? Sz(to) : spare;
      mark_[at] = own;
      parent_[at] = from;
      seen[count] = to;
      count += open;
      return false;
    };
    while (meet == kNone && fFrom < fCount_ && bFrom < bCount_) {
      if (fCount_ - fFrom <= bCount_ - bFrom) {
        const std::size_t end = fCount_;
        for (std::size_t h = fFrom; h < end && meet == kNone; ++h) {
          if (h + kAhead < end) Prefetch(rowOwner_.data() + RowBegin(fseen_[h + kAhead]));
          const std::int32_t a = fseen_[h];
          for (const std::int32_t word : Owners(a)) {
            if (step(a, word, fwd, bwd, fseen_, fCount_)) [[unlikely]] {
              meet = RowOf(word);
              meetFwd = a;
              meetBwd = parent_[Sz(meet)];
              break;
            }
          }
        }
        fFrom = end;
      } else {
        const std::size_t end = bCount_;
        for (std::size_t h = bFrom; h < end && meet == kNone; ++h) {
          if (h + kAhead < end) Prefetch(colRow_.data() + ColBegin(match_[Sz(bseen_[h + kAhead])]));
          const std::int32_t b = bseen_[h];
          const std::int32_t mb = match_[Sz(b)];
          for (std::int32_t e = ColBegin(mb); e < ColEnd(mb); ++e) {
            const std::int32_t word = colRow_[Sz(e)];
            if (step(b, word, bwd, fwd, bseen_, bCount_)) [[unlikely]] {
              meet = RowOf(word);
              meetFwd = parent_[Sz(meet)];
              meetBwd = b;
              break;
            }
          }
        }
        bFrom = end;
      }
    }
    if (meet == kNone) {
      if (fFrom == fCount_)
        CloseForward();
      else
        CloseBackward();
      return false;
    }
    path.clear();
    path.push_back(meet);
    for (std::int32_t v = meetFwd; v != kNone; v = parent_[Sz(v)]) path.push_back(v);
    std::reverse(path.begin(), path.end());
    for (std::int32_t v = meetBwd; v != kNone; v = parent_[Sz(v)]) path.push_back(v);
    return true;
  }

  // The rows the forward search reached can reach no other: an edge from any other row into one of
  // their unknowns joins two blocks.
  void CloseForward() {
    for (std::size_t k = 0; k < fCount_; ++k) {
      const std::int32_t b = fseen_[k];
      const std::int32_t c = match_[Sz(b)];
      for (std::int32_t e = ColBegin(c); e < ColEnd(c); ++e)
        if (mark_[Sz(RowOf(colRow_[Sz(e)]))] != fwd_) Exclude(colMirror_[Sz(e)]);
    }
  }

  // The rows the backward search reached are reached by no other: an edge from one of them to any
  // other row's unknown joins two blocks.
  void CloseBackward() {
    for (std::size_t k = 0; k < bCount_; ++k) {
      const std::int32_t a = bseen_[k];
      const std::int32_t ma = match_[Sz(a)];
      for (std::int32_t e = RowBegin(a); e < RowEnd(a); ++e) {
        const std::int32_t owner = RowOf(rowOwner_[Sz(e)]);
        if (rowCol_[Sz(e)] == ma || mark_[Sz(owner)] == kFixed) continue;
        if (mark_[Sz(owner)] != bwd_) Exclude(e);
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
    std::vector<std::int32_t> edge(rowStart_.begin(), rowStart_.end() - 1);
    std::vector<std::uint8_t> onStack(n, 0);
    std::int32_t counter = 0, comps = 0;
    auto successor = [&](std::int32_t a, std::int32_t e) -> std::int32_t {
      return rowCol_[Sz(e)] == match_[Sz(a)] ? kNone : rowOwner_[Sz(e)];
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
        if (edge[ua] < RowEnd(a)) {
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
      for (std::int32_t e = RowBegin(i); e < RowEnd(i); ++e)
        if (rowCol_[Sz(e)] != match_[Sz(i)] && comp[Sz(rowOwner_[Sz(e)])] != comp[Sz(i)]) Exclude(e);
  }

  void MakeLexFirst() {
    std::vector<std::int32_t> path, cols;
    for (std::int32_t i = 0; i < n_; ++i) {
      const std::int32_t mi = match_[Sz(i)];
      for (std::int32_t e = RowBegin(i); e < RowEnd(i); ++e) {
        const std::int32_t c = rowCol_[Sz(e)];
        const std::int32_t word = rowOwner_[Sz(e)];
        if (mark_[Sz(RowOf(word))] == kFixed) continue;
        if (c == mi) break;
        if (!Admissible(word)) continue;
        if (!Reach(word, i, path)) continue;
        // Turn the matching along the cycle i -> c -> r -> ... -> i: each row of the path takes the
        // unknown of the row after it, and i takes c.
        cols.resize(path.size());
        for (std::size_t k = 0; k < path.size(); ++k) cols[k] = match_[Sz(path[k])];
        for (std::size_t k = 0; k + 1 < path.size(); ++k) Match(path[k], cols[k + 1]);
        Match(i, c);
        break;
      }
      // Row i keeps its unknown: no search enters the row or its unknown again.
      mark_[Sz(i)] = kFixed;
    }
  }

  std::int32_t n_, m_;
  // Each row's unknown, its mark and the row a search reached it from (past the last row, the spare
  // slot of steps that lead nowhere).
  std::vector<std::int32_t> match_;
  std::vector<std::uint32_t> mark_;
  std::vector<std::int32_t> parent_;
  // Row-side edges: the word (RowOf: the row the unknown is matched to), the unknown, the position
  // on the unknown's side; unknown-side edges: the word (the row), the position on the row's side.
  std::vector<std::int32_t> rowOwner_, rowCol_, rowMirror_;
  std::vector<std::int32_t> colRow_, colMirror_;
  std::vector<std::int32_t> rowStart_, colStart_;
  // The rows each side of a search reached, in order (room for every row and one step past).
  std::vector<std::int32_t> fseen_, bseen_;
  std::size_t fCount_ = 0, bCount_ = 0;
  std::uint32_t stamp_ = 0, fwd_ = 0, bwd_ = 0;
};

// Each row in order takes its earliest unknown still free (entries outside the unknowns passed
// over); a row that finds none keeps kNone. True when every row found one: that matching is then the
// first one, since an unknown a row lists before the one it took was taken by an earlier row, so no
// perfect matching with the earlier rows as they are gives it to this row, and the greedy matching
// itself shows that the one taken leaves a complete assignment possible. Most systems of a class are
// so made (each equation names the unknown it is solved for first): for them no matcher is built.
bool InOrder(TIncidenceView rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment) {
  std::vector<std::uint8_t> taken(static_cast<std::size_t>(unknowns), 0);
  assignment.assign(rows.size(), kNone);
  bool complete = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::int32_t c : rows[i]) {
      if (c < 0 || c >= unknowns || taken[static_cast<std::size_t>(c)] != 0) continue;
      taken[static_cast<std::size_t>(c)] = 1;
      assignment[i] = c;
      break;
    }
    complete = complete && assignment[i] != kNone;
  }
  return complete;
}

}  // namespace

bool LexFirstPerfectMatching(TIncidenceView rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment) {
  const std::int32_t m = std::max<std::int32_t>(unknowns, 0);
  if (rows.size() != static_cast<std::size_t>(m)) {
    assignment.clear();
    return false;
  }
  std::vector<std::int32_t> start;
  if (InOrder(rows, m, start)) {
    assignment = std::move(start);
    return true;
  }
  Matcher matcher(rows, m);
  return matcher.Run(start, assignment);
}

bool LexFirstPerfectMatching(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment) {
  return LexFirstPerfectMatching(TIncidenceView(IncidenceView(rows)), unknowns, assignment);
}

}  // namespace tq
