#pragma once
// The two record layouts of a stored list, little-endian whatever the host:
//   header (kind 7, 16 bytes): first node, last node, 16 bits 0, element class index, element kind, count;
//   node   (kind 8, 16 bytes): previous node, element, next node, mark byte, 3 bytes 0.
#include <array>
#include <cstdint>

#include <tq/base/oid.h>

namespace tq::listrec {

inline constexpr std::uint8_t HeaderKind = 7;
inline constexpr std::uint8_t NodeKind = 8;
inline constexpr std::uint32_t Size = 16;
using Bytes = std::array<std::uint8_t, Size>;

inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct Header {
  TOID first = NullOid;
  TOID last = NullOid;
  std::uint8_t elementClass = 0;
  std::uint8_t elementKind = 0;
  std::int32_t count = 0;
};

inline Bytes Pack(const Header& h) {
  Bytes b{};
  PutU32(&b[0], h.first);
  PutU32(&b[4], h.last);
  b[10] = h.elementClass;
  b[11] = h.elementKind;
  PutU32(&b[12], static_cast<std::uint32_t>(h.count));
  return b;
}
inline Header UnpackHeader(const Bytes& b) {
  Header h;
  h.first = GetU32(&b[0]);
  h.last = GetU32(&b[4]);
  h.elementClass = b[10];
  h.elementKind = b[11];
  h.count = static_cast<std::int32_t>(GetU32(&b[12]));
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
  PutU32(&b[0], n.prev);
  PutU32(&b[4], n.element);
  PutU32(&b[8], n.next);
  b[12] = n.mark;
  return b;
}
inline Node UnpackNode(const Bytes& b) {
  Node n;
  n.prev = GetU32(&b[0]);
  n.element = GetU32(&b[4]);
  n.next = GetU32(&b[8]);
  n.mark = b[12] != 0 ? 1 : 0;
  return n;
}

}  // namespace tq::listrec
