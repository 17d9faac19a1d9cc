#pragma once
// Assigning one unknown to each equation of a square system: equation i may take any unknown of its
// incidence row rows[i] (indexes of unknowns, each once, in the order the equation mentions them).
// The assignment the analysis reports is the lexicographically first perfect matching: equation 0
// gets the earliest unknown of its row that still leaves a complete assignment possible, then
// equation 1, and so on.
#include <cstdint>
#include <span>
#include <vector>

namespace tq {

using TIncidenceRows = std::vector<std::vector<std::int32_t>>;
// The same rows where their lists lie elsewhere (the analysis keeps each in its equation).
using TIncidenceView = std::span<const std::span<const std::int32_t>>;
// The row lists of rows, for a TIncidenceView (valid while rows are).
inline std::vector<std::span<const std::int32_t>> IncidenceView(const TIncidenceRows& rows) {
  return {rows.begin(), rows.end()};
}

// The lexicographically first perfect matching of rows over unknowns 0..unknowns-1, in polynomial
// time and without recursion: a greedy start in row order, completed to a maximum matching
// (Hopcroft-Karp), then turned into the first one row by row along alternating cycles. Returns false
// (assignment cleared) when no perfect matching exists; else assignment[i] is the unknown of row i.
// Entries outside 0..unknowns-1 are ignored.
bool LexFirstPerfectMatching(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment);
bool LexFirstPerfectMatching(TIncidenceView rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment);

// The backtracking search of one cell per row with forward checking, exactly as the analysis was
// first specified: exponential in the worst case. Kept as the reference that the fast matcher is
// checked against (tests, benchmarks); the analysis never calls it unless asked to. The same
// contract as LexFirstPerfectMatching; steps, when given, receives the number of tentative
// assignments made.
bool BacktrackingMatching(const TIncidenceRows& rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment,
                          std::uint64_t* steps = nullptr);
bool BacktrackingMatching(TIncidenceView rows, std::int32_t unknowns, std::vector<std::int32_t>& assignment,
                          std::uint64_t* steps = nullptr);

}  // namespace tq
