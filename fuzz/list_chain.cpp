// Stored lists built from fuzzer bytes (a header and up to eight nodes whose links point anywhere),
// then walked, searched and changed in both modes. Every operation must work or raise an error of
// the object base: never crash, hang or touch memory it should not.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>

namespace {

using namespace tq;

struct Base {
  std::string path;
  Base() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqfuzz.XXXXXX").string();
    path = std::string(mkdtemp(tmpl.data())) + "/f.tqb";
    kernel::CreateTQBase(path);
  }
};

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
void Put(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Base base;
  if (size < 17) return 0;
  d_Database db;
  db.Open(base.path);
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
  if (cached) db.AddName("F", list);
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
  } catch (const tq::Exception&) {
  }
  db.CloseFile(false);
  return 0;
}
