// The named-root walk over damaged root lists: the input becomes the records of the root list
// (header, nodes, entries, names) with their identifier fields pointing at each other, inside a
// temporary level that is dropped afterwards. Roots().Find, Remove and Add must end without a
// crash, a hang or a read out of bounds.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/testing/fresh_base.h>

namespace {

tq::d_Database& Db() {
  // Open for the whole run, its files already gone.
  static tq::d_Database* db = tq::testing::OpenDetachedBase("tqfuzz-roots").release();
  return *db;
}

void PutU32(std::uint8_t* p, std::uint32_t v) { tq::PutLE<std::uint32_t>(p, v); }

struct Rec {
  std::uint8_t kind;
  std::vector<std::uint8_t> bytes;
  tq::TOID id = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kKinds[] = {tq::kinds::ListNode, tq::kinds::RootEntry, tq::kinds::ShortString,
                                        tq::kinds::List};
  tq::d_Database& db = Db();
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

  std::vector<Rec> recs;
  std::size_t n = next() % 12;
  for (std::size_t i = 0; i < n && at < size; ++i) {
    Rec r;
    r.kind = kKinds[next() % 4];
    std::size_t len = next() % 33;
    for (std::size_t j = 0; j < len; ++j) r.bytes.push_back(next());
    recs.push_back(std::move(r));
  }
  std::uint8_t header[16] = {};
  for (std::uint8_t& b : header) b = next();
  std::string name(reinterpret_cast<const char*>(data + at), size - at);

  db.Levels().Open();
  for (Rec& r : recs)
    r.id = db.CreateRecord(nullptr, 0, r.bytes.data(), r.kind, 0, static_cast<std::uint32_t>(r.bytes.size()));
  // Identifier fields name other records of the input (a byte value picks one, 0 = none).
  auto pick = [&](std::uint8_t v) -> tq::TOID { return v == 0 || recs.empty() ? 0 : recs[v % recs.size()].id; };
  for (Rec& r : recs) {
    std::vector<int> fields;
    if (r.kind == tq::kinds::ListNode) fields = {0, 4, 8};
    if (r.kind == tq::kinds::RootEntry) fields = {0};
    if (r.kind == tq::kinds::List) fields = {0, 4};
    for (int f : fields)
      if (r.bytes.size() >= std::size_t(f) + 4) PutU32(r.bytes.data() + f, pick(r.bytes[f]));
    db.WriteRecord(nullptr, r.id, r.kind, 0, static_cast<std::uint32_t>(r.bytes.size()), r.bytes.data());
  }
  PutU32(header, pick(header[0]));
  PutU32(header + 4, pick(header[4]));
  tq::TOID gol = tq::kernel::GetGOLindex(db.Handle1(), db.Handle2());
  db.WriteRecord(nullptr, gol, tq::kinds::List, 0, sizeof header, header);

  db.Roots().Find(name);
  db.Roots().Remove(name);
  db.Roots().Add(name, 7);
  db.Roots().Find(name);
  db.Levels().Drop();
  return 0;
}
