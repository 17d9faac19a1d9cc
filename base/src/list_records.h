#pragma once
// The two record layouts of a stored list, little-endian whatever the host:
//   header (kind 7, 16 bytes): first node, last node, 16 bits 0, element class index, element kind, count;
//   node   (kind 8, 16 bytes): previous node, element, next node, mark byte, 3 bytes 0.
#include <array>
#include <cstdint>

#include <tq/base/oid.h>
#include <tq/base/record_codec.h>

namespace tq::listrec {

inline constexpr std::uint8_t HeaderKind = 7;
inline constexpr std::uint8_t NodeKind = 8;
inline constexpr std::uint32_t Size = 16;
using Bytes = std::array<std::uint8_t, Size>;

struct Header {
  TOID first = NullOid;
  TOID last = NullOid;
  std::uint8_t elementClass = 0;
  std::uint8_t elementKind = 0;
  std::int32_t count = 0;
};

inline Bytes Pack(const Header& h) {
  Bytes b{};
  PutLE<std::uint32_t>(&b[0], h.first);
  PutLE<std::uint32_t>(&b[4], h.last);
  b[10] = h.elementClass;
  b[11] = h.elementKind;
  PutLE<std::int32_t>(&b[12], h.count);
  return b;
}
inline Header UnpackHeader(const Bytes& b) {
  Header h;
  h.first = GetLE<std::uint32_t>(&b[0]);
  h.last = GetLE<std::uint32_t>(&b[4]);
  h.elementClass = b[10];
  h.elementKind = b[11];
  h.count = GetLE<std::int32_t>(&b[12]);
  return h;
}

struct Node {
  TOID prev = NullOid;
  TOID element = NullOid;
  TOID next = NullOid;
  std::uint8_t mark = 0;
};

inline Bytes Pack(const Node& n) {
  Bytes b{};
  PutLE<std::uint32_t>(&b[0], n.prev);
  PutLE<std::uint32_t>(&b[4], n.element);
  PutLE<std::uint32_t>(&b[8], n.next);
  b[12] = n.mark;
  return b;
}
inline Node UnpackNode(const Bytes& b) {
  Node n;
  n.prev = GetLE<std::uint32_t>(&b[0]);
  n.element = GetLE<std::uint32_t>(&b[4]);
  n.next = GetLE<std::uint32_t>(&b[8]);
  n.mark = b[12] != 0 ? 1 : 0;
  return n;
}

}  // namespace tq::listrec
