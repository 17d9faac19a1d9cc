#pragma once
// Object identifiers: a 32-bit value naming one stored object in one base.
// 0 is the null identifier. A kernel identifier has a non-zero low half; an identifier whose low
// half is 0 and whose high half is not 0 names an in-memory object that was never stored.
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

using TOID = std::uint32_t;
inline constexpr TOID NullOid = 0;

using ArrayOfTOID = std::vector<TOID>;
using TDIntArray = std::vector<std::int32_t>;

constexpr bool OidEqual(TOID a, TOID b) { return a == b; }
constexpr bool OidsEqual(TOID a, TOID b) { return a == b; }
constexpr bool OidNotEqual(TOID a, TOID b) { return a != b; }
constexpr bool OidsDiffer(TOID a, TOID b) { return a != b; }
constexpr bool OidIsNull(TOID id) { return id == NullOid; }
constexpr bool OidIsAssigned(TOID id) { return id != NullOid; }
constexpr TOID IntToOid(std::int32_t v) { return static_cast<TOID>(v); }
constexpr std::int32_t OidToInt(TOID id) { return static_cast<std::int32_t>(id); }

constexpr std::uint16_t OidLow(TOID id) { return static_cast<std::uint16_t>(id & 0xFFFFu); }
constexpr std::uint16_t OidHigh(TOID id) { return static_cast<std::uint16_t>(id >> 16); }
// An in-memory identifier: low half 0, high half not 0.
constexpr bool OidIsVirtual(TOID id) { return OidLow(id) == 0 && OidHigh(id) != 0; }

// "(" low "," high ")", no blanks; the null identifier gives "(0,0)".
std::string OidToStr(TOID id);

}  // namespace tq
