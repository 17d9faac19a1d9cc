// Stored lists built from fuzzer bytes (a header and up to eight nodes whose links point anywhere),
// then walked, searched and changed in both modes. Every operation must work or raise an error of
// the object base: never crash, hang or touch memory it should not.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/testing/fresh_base.h>

namespace {

using namespace tq;

// One base for the whole run, its files already gone; each input works inside a temporary level
// that is dropped afterwards, so every input starts from the same empty base.
d_Database& Db() {
  static d_Database* db = testing::OpenDetachedBase("tqfuzz-list").release();
  return *db;
}

std::uint32_t U32(const std::uint8_t* p) { return GetLE<std::uint32_t>(p); }
void Put(std::uint8_t* p, std::uint32_t v) { PutLE<std::uint32_t>(p, v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  d_Database& db = Db();
  db.Levels().Open();
  const int h1 = db.Handle1(), h2 = db.Handle2();
  const std::size_t nodeCount = std::min<std::size_t>((size - 17) / 16, 8);
  std::uint8_t blank[16] = {};
  std::vector<TOID> ids;
  const TOID list = kernel::CreateTQBObj(h1, h2, blank, 7, 0, 16);
  for (std::size_t i = 0; i < nodeCount; ++i) ids.push_back(kernel::CreateTQBObj(h1, h2, blank, 8, 0, 16));
  // A link field's low byte chooses among null, the nodes, the header and a raw value.
  auto link = [&](std::uint32_t raw) -> TOID {
    const std::uint32_t pick = raw & 0xFF;
    if (pick < 0x40) return NullOid;
    if (pick < 0xC0 && !ids.empty()) return ids[pick % ids.size()];
    if (pick < 0xE0) return list;
    return raw;
  };
  std::uint8_t header[16];
  std::copy(data + 1, data + 17, header);
  Put(header, link(U32(header)));
  Put(header + 4, link(U32(header + 4)));
  header[12] = header[12] % 12;
  kernel::WriteTQBObj(h1, h2, list, 7, 0, 16, header);
  for (std::size_t i = 0; i < nodeCount; ++i) {
    std::uint8_t node[16];
    std::copy(data + 17 + 16 * i, data + 33 + 16 * i, node);
    Put(node, link(U32(node)));
    Put(node + 8, link(U32(node + 8)));
    kernel::WriteTQBObj(h1, h2, ids[i], 8, 0, 16, node);
  }
  const bool cached = data[0] & 1;
  if (cached) db.Roots().Add("F", list);
  try {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    if (cached) {
      l->LoadByName("F");
    } else {
      l->SetOid(list);
      l->Load();
    }
    for (int op = data[0] >> 1, round = 0; round < 4; ++round, op >>= 2) {
      switch (op & 3) {
        case 0:
          l->First();
          while (l->MoreElements()) l->NextOID();
          break;
        case 1:
          for (std::int32_t p = l->Count(); p >= 1; --p) l->GetOIDAt(p);
          break;
        case 2:
          l->Seek(l->Count() / 2 + 1);
          l->MarkCurrent();
          l->RemoveMarked();
          break;
        default:
          l->IndexOfOID(12345);
          l->RemoveAllNodes();
          break;
      }
    }
  } catch (const tq::Exception&) {}
  db.Levels().Drop();
  return 0;
}
