// The kernel's id-indexed record table against a plain map on random seeded operations: records of
// every length around the inline limit, rewrites of the same and other lengths, erasures, ids
// dense and far apart, and the walk in id order.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "record_table.h"

namespace tq::kernel::detail {
namespace {

struct Want {
  std::uint8_t kind, cls;
  std::string bytes;
};

std::string BytesOf(const Slot& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size); }

TEST(RecordTable, AgreesWithAMapOnRandomOperations) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    RecordTable table;
    std::map<std::uint32_t, Want> model;
    auto anyId = [&]() -> std::uint32_t {
      switch (rng() % 4) {
        case 0: return 0xFFFFFFFFu - rng() % 5;  // far from the rest: a page of its own
        case 1: return 1 + rng() % 70000;        // over several pages
        default: return 1 + rng() % 300;
      }
    };
    auto anyBytes = [&] {
      std::size_t n = rng() % 3 == 0 ? rng() % 3000 : rng() % 20;  // around the inline limit mostly
      std::string s(n, '\0');
      for (char& c : s) c = char(rng());
      return s;
    };
    for (int op = 0; op < 3000; ++op) {
      std::uint32_t id = anyId();
      auto it = model.find(id);
      switch (rng() % 5) {
        case 0:
        case 1: {  // make or replace, kind and class too
          std::string b = anyBytes();
          auto kind = std::uint8_t(rng()), cls = std::uint8_t(rng());
          table.Assign(id, table.At(id), kind, cls, reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
          model[id] = {kind, cls, b};
          break;
        }
        case 2:  // new bytes for an existing record, sometimes of the same length
          if (it != model.end()) {
            std::string b = rng() % 2 ? anyBytes() : std::string(it->second.bytes.size(), char(op));
            table.SetData(table.At(id), reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
            it->second.bytes = b;
          }
          break;
        case 3:  // its own bytes written back
          if (it != model.end()) {
            Slot& s = table.At(id);
            table.SetData(s, s.data(), s.size / 2);
            it->second.bytes.resize(it->second.bytes.size() / 2);
          }
          break;
        case 4:
          if (Slot* s = table.Find(id)) table.Erase(id, *s);
          model.erase(id);
          break;
      }
      const Slot* s = table.Find(id);
      auto now = model.find(id);
      ASSERT_EQ(s != nullptr && s->Exists(), now != model.end()) << "op " << op << " id " << id;
      if (now != model.end()) {
        ASSERT_EQ(BytesOf(*s), now->second.bytes) << "op " << op;
        ASSERT_EQ(s->kind, now->second.kind);
        ASSERT_EQ(s->cls, now->second.cls);
      }
    }
    EXPECT_EQ(table.Count(), model.size());
    auto m = model.begin();
    table.ForEach([&](std::uint32_t id, const Slot& s) {
      ASSERT_NE(m, model.end());
      EXPECT_EQ(id, m->first);
      EXPECT_EQ(BytesOf(s), m->second.bytes);
      ++m;
    });
    EXPECT_EQ(m, model.end());
  }
}

// Closed tables leave their pages for the next: a page taken again holds no record of before.
TEST(RecordTable, PagesOfAClosedTableComeBackEmpty) {
  const std::uint8_t bytes[100] = {1, 2, 3};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    RecordTable table;
    for (std::uint32_t id : {1u, 2u, 29000u, 40000u, 100000u}) {
      Slot& s = table.At(id);
      EXPECT_FALSE(s.Exists());
      EXPECT_EQ(s.size, 0u);
      EXPECT_EQ(s.state, 0);
      table.Assign(id, s, 3, 1, bytes, id % 2 ? 100 : 10);
    }
    EXPECT_EQ(table.Count(), 5u);
  }
  RecordTable::ReleaseCachedPages();
  RecordTable fresh;
  EXPECT_FALSE(fresh.At(1).Exists()) << "after the pages went back to the system";
}

}  // namespace
}  // namespace tq::kernel::detail
