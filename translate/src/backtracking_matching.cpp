// The backtracking search of the assignment, cell by cell as first specified: an incidence cell per
// (equation, unknown) is free, taken or blocked, with the equation whose tentative assignment set it.
// Walked with an explicit stack instead of recursion; exponential in the worst case, so only the
// tests and the benchmarks run it.
#include <tq/translate/unknowns_matching.h>

namespace tq {

namespace {

// Equations are matched to unknowns row by row. Run tries the cells of a row in turn; Assign takes
// one and blocks its rivals in the row and column, and Unassign undoes that when the choice fails
// or a later row runs out of cells. All of them work on one cell array, which the row and column
// tables address by index, and the owner of a cell tells whose changes to undo.
enum : std::uint8_t { kFree = 0, kTaken = 1, kBlocked = 2 };

struct Cell {
  std::int32_t equation;
  std::int32_t unknown;
  std::uint8_t state = kFree;
  // The equation whose Assign changed the cell, or -1 while it is free.
  std::int32_t owner = -1;
};

class Backtracker {
 public:
  Backtracker(TIncidenceView rows, std::int32_t unknowns) : n_(static_cast<std::int32_t>(rows.size())) {
    rowCells_.resize(rows.size());
    columns_.resize(static_cast<std::size_t>(unknowns));
    for (std::int32_t i = 0; i < n_; ++i) {
      for (std::int32_t j : rows[static_cast<std::size_t>(i)]) {
        // Unknowns out of range get no cell; an equation with no others has an empty row, and the
        // search fails.
        if (j < 0 || j >= unknowns) continue;
        std::size_t k = cells_.size();
        cells_.push_back(Cell{i, j});
        rowCells_[static_cast<std::size_t>(i)].push_back(k);
        columns_[static_cast<std::size_t>(j)].push_back(k);
      }
    }
  }

  bool Run(std::vector<std::int32_t>& assigned, std::uint64_t& steps) {
    assigned.assign(static_cast<std::size_t>(n_), -1);
    // One entry more than there are rows, because success in the last row also resets the entry
    // after it.
    std::vector<std::size_t> nextCell(static_cast<std::size_t>(n_) + 1, 0);
    std::int32_t i = 0;
    while (i < n_) {
      auto& row = rowCells_[static_cast<std::size_t>(i)];
      // A reference, so the position survives going down a row, and coming back resumes after the
      // cell last tried.
      std::size_t& k = nextCell[static_cast<std::size_t>(i)];
      bool descended = false;
      while (k < row.size()) {
        Cell& cell = cells_[row[k++]];
        assigned[static_cast<std::size_t>(i)] = -1;
        if (cell.state == kBlocked) continue;
        ++steps;
        if (Assign(i, cell.unknown)) {
          assigned[static_cast<std::size_t>(i)] = cell.unknown;
          nextCell[static_cast<std::size_t>(i) + 1] = 0;
          ++i;
          descended = true;
          break;
        }
        // A failed Assign has already changed cells, so it needs undoing as well.
        Unassign(i, cell.unknown);
      }
      if (descended) continue;
      // No cell left in this row: back to the row before, which tries its next cell.
      if (i == 0) {
        // Failure leaves the result empty, but so does success with no equations; only the return
        // value tells them apart.
        assigned.clear();
        return false;
      }
      --i;
      Unassign(i, assigned[static_cast<std::size_t>(i)]);
      assigned[static_cast<std::size_t>(i)] = -1;
    }
    return true;
  }

 private:
  // Takes (i, j) and fails as soon as blocking a cell leaves its unknown without a free or taken
  // one. With rows {0,1} and {0}, giving unknown 0 to equation 0 strands unknown 1 and fails;
  // giving it unknown 1 works, equation 1 then takes 0, and the result is [1, 0] after 3 steps.
  bool Assign(std::int32_t i, std::int32_t j) {
    for (std::size_t k : rowCells_[static_cast<std::size_t>(i)]) {
      Cell& c = cells_[k];
      if (c.state != kFree) continue;
      c.owner = i;
      if (c.unknown == j) {
        c.state = kTaken;
        continue;
      }
      c.state = kBlocked;
      bool coverable = false;
      for (std::size_t q : columns_[static_cast<std::size_t>(c.unknown)])
        if (cells_[q].state == kFree || cells_[q].state == kTaken) {
          coverable = true;
          break;
        }
      if (!coverable) return false;
    }
    // Other rows lose their cell for j here without a check; a row left with none is noticed when
    // Run reaches it.
    for (std::size_t q : columns_[static_cast<std::size_t>(j)]) {
      Cell& c = cells_[q];
      if (c.state != kFree) continue;
      c.state = kBlocked;
      c.owner = i;
    }
    return true;
  }

  // Assign touches only this row and column, so releasing the cells owned by i there restores the
  // state before it.
  void Unassign(std::int32_t i, std::int32_t j) {
    auto release = [&](std::size_t k) {
      Cell& c = cells_[k];
      if (c.owner != i) return;
      c.state = kFree;
      c.owner = -1;
    };
    for (std::size_t k : rowCells_[static_cast<std::size_t>(i)]) release(k);
    if (j >= 0)
      for (std::size_t k : columns_[static_cast<std::size_t>(j)]) release(k);
  }

  std::int32_t n_;
  std::vector<Cell> cells_;
  std::vector<std::vector<std::size_t>> rowCells_;
  std::vector<std::vector<std::size_t>> columns_;
};

}  // namespace

bool BacktrackingMatching(TIncidenceView rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment,
                          std::uint64_t* steps) {
  std::uint64_t count = 0;
  Backtracker b(rows, unknowns < 0 ? 0 : unknowns);
  bool ok = b.Run(assignment, count);
  if (steps != nullptr) *steps = count;
  return ok;
}

bool BacktrackingMatching(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment,
                          std::uint64_t* steps) {
  return BacktrackingMatching(TIncidenceView(IncidenceView(rows)), unknowns, assignment, steps);
}

}  // namespace tq
