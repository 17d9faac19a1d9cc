// OQL selections against two independent answers on a few hundred random objects: a plain loop
// over their records, and SQLite selecting the same rows from a table.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <random>

#include "oql_fixture.h"

namespace tq::testing {
namespace {

// One object as the plain loop sees it. pos is its index in CL and gives SQLite the list order;
// kidIds may name the same kid more than once.
struct Row {
  std::int32_t pos = 0;
  TOID id = NullOid;
  std::string name;
  std::int32_t n = 0;
  double x = 0;
  std::int32_t kids = 0;
  std::vector<TOID> kidIds;
};

// Builds the same 300 objects three times: as stored records in CL, as rows in memory and as a
// SQLite table. The rows come from the records and the table from the rows, so SetUp has to keep
// that order.
class OqlOracleTest : public OqlTest {
 protected:
  void SetUp() override {
    OqlTest::SetUp();
    // The fixed seed gives the same objects on each run. The standard fixes the output of mt19937
    // but not that of the distributions, hence the plain remainders below.
    std::mt19937 rng(20261219);
    std::vector<TOID> ids;
    for (int i = 0; i < 300; ++i) {
      // 40 possible names for 300 objects force duplicates, which the DISTINCT check needs.
      const std::string name = "k" + std::to_string(rng() % 40);
      // n runs from -20 to 79, so "n < -100" can match nothing.
      const auto n = static_cast<std::int32_t>(rng() % 100) - 20;
      const double x = static_cast<double>(rng() % 1000) / 1000.0;
      // Some objects hold a few of the earlier ones as kids.
      std::vector<TOID> kids;
      // The first object has no earlier ones to pick from; testing for that also avoids a
      // remainder by zero below.
      const std::size_t k = ids.empty() ? 0 : rng() % 4;
      for (std::size_t j = 0; j < k; ++j) kids.push_back(ids[rng() % ids.size()]);
      // An object without kids stores NullOid rather than an empty list, so count and the
      // quantifiers also meet a missing list.
      ids.push_back(Node(name, n, x, NullOid, kids.empty() ? NullOid : List(kids)));
    }
    Add(cl_, ids);
    // The rows as the records hold them: read back through the model, not from the values above.
    TtqbClass* cls = db.GetProject()->Class(kNode);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      Row r;
      r.pos = static_cast<std::int32_t>(i);
      r.id = ids[i];
      std::vector<std::uint8_t> rec(cls->RecordSize, 0);
      ASSERT_TRUE(
          db.ReadRecord(nullptr, r.id, kinds::UserObject, kNode, rec.data(), static_cast<std::uint32_t>(rec.size())));
      r.name = cls->Attr(1)->ReadValue(rec).AsString();
      r.n = cls->Attr(2)->ReadValue(rec).AsInt32();
      r.x = cls->Attr(3)->ReadValue(rec).AsDouble();
      // Attribute 5 is Kids, since Ref is the fourth. The identifier stands in the record as a
      // 32-bit value.
      const TOID kids = static_cast<TOID>(cls->Attr(5)->ReadValue(rec).AsInt32());
      if (OidIsAssigned(kids)) {
        Owned<d_List> l = MakeOwned<d_List>(&db);
        l->SetOid(kids);
        l->Load();
        r.kids = l->Count();
        // NextOID both returns the identifier and advances, so the loop has no step of its own.
        for (l->First(); !l->AtEnd();) r.kidIds.push_back(l->NextOID());
      }
      rows.push_back(r);
    }
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lite, "CREATE TABLE t(pos INTEGER, id INTEGER, name TEXT, n INTEGER, x REAL, kids INTEGER)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(lite, "INSERT INTO t VALUES(?,?,?,?,?,?)", -1, &ins, nullptr), SQLITE_OK);
    for (const Row& r : rows) {
      sqlite3_bind_int(ins, 1, r.pos);
      sqlite3_bind_int64(ins, 2, r.id);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(ins, 3, r.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 4, r.n);
      sqlite3_bind_double(ins, 5, r.x);
      sqlite3_bind_int(ins, 6, r.kids);
      ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
  }
  void TearDown() override {
    // lite is still null when SetUp stopped before opening the database.
    if (lite != nullptr) sqlite3_close(lite);
    OqlTest::TearDown();
  }
  std::vector<TOID> Lite(const std::string& where) {
    std::vector<TOID> found;
    // SQL promises no row order by itself; ordering by pos makes the result comparable with the
    // list order.
    const std::string sql = "SELECT id FROM t WHERE " + where + " ORDER BY pos";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW) found.push_back(static_cast<TOID>(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    return found;
  }

  std::vector<Row> rows;
  sqlite3* lite = nullptr;
};

TEST_F(OqlOracleTest, SelectionsAgreeWithAPlainLoopAndWithSqlite) {
  struct Case {
    std::string oql, sqlite;
    std::function<bool(const Row&)> keep;
  };
  // Each case states one condition three ways. For the arithmetic one, n = -10 and x = 0.25 give
  // 20 <= 25 and are kept, while n = 0 gives 40 <= 25 and is not. "k1%" takes k1 and k10 to k19;
  // "k_" takes only k0 to k9.
  const Case cases[] = {
      {"o.n > 50", "n > 50", [](const Row& r) { return r.n > 50; }},
      {"(o.n > 10) and (o.x < 0.5)", "n > 10 AND x < 0.5", [](const Row& r) { return r.n > 10 && r.x < 0.5; }},
      {"o.Name = \"k7\"", "name = 'k7'", [](const Row& r) { return r.name == "k7"; }},
      {"(not (o.n = 3)) or (o.x >= 0.9)", "NOT (n = 3) OR x >= 0.9",
       [](const Row& r) { return r.n != 3 || r.x >= 0.9; }},
      {"like(o.Name, \"k1%\")", "name LIKE 'k1%'", [](const Row& r) { return r.name.rfind("k1", 0) == 0; }},
      {"like(o.Name, \"k_\")", "name LIKE 'k_'", [](const Row& r) { return r.name.size() == 2; }},
      {"(o.n + 20) * 2 <= o.x * 100", "(n + 20) * 2 <= x * 100",
       [](const Row& r) { return (r.n + 20) * 2 <= r.x * 100; }},
      {"count(o.Kids) >= 2", "kids >= 2", [](const Row& r) { return r.kids >= 2; }},
      {"o.n < -100", "n < -100", [](const Row&) { return false; }},
  };
  Owned<d_List> nodes = MakeOwned<d_List>(&db);
  nodes->SetOid(cl_);
  nodes->Load();
  nodes->SetElementType(kinds::UserObject, kNode);
  for (const Case& c : cases) {
    std::vector<TOID> loop;
    for (const Row& r : rows)
      if (c.keep(r)) loop.push_back(r.id);
    // Three empty answers would agree trivially, so just the one deliberately impossible condition
    // may select nothing.
    EXPECT_TRUE(!loop.empty() || c.oql == "o.n < -100") << "a selection that tests nothing: " << c.oql;
    EXPECT_EQ(Ids(*Run("select o from o in CL where " + c.oql + ";")), loop) << c.oql;
    EXPECT_EQ(Lite(c.sqlite), loop) << c.sqlite;
    // The collection's own selection names the attributes without the variable.
    std::string bare = c.oql;
    // Removes each "o." wherever it stands, so "(o.n > 10)" becomes "(n > 10)". A new case must
    // not contain that pair of characters in a literal or at the end of another name.
    for (std::size_t at; (at = bare.find("o.")) != std::string::npos;) bare.erase(at, 2);
    Owned<d_Collection> result;
    nodes->Query(bare, result);
    EXPECT_EQ(Ids(*dynamic_cast<v_d_Collection*>(result.get())), loop) << bare;
  }
  // DISTINCT names against SQLite's DISTINCT in first-seen order.
  std::vector<std::string> names;
  Owned<v_d_Collection> distinctNames = Run("select distinct o.Name from o in CL where o.n > 40;");
  for (d_Object* o : distinctNames->Items()) names.push_back(dynamic_cast<d_Value*>(o)->GetVariant().AsString());
  std::vector<std::string> distinct;
  sqlite3_stmt* st = nullptr;
  // Grouping by name and ordering by the smallest pos puts each name where it first occurs, which
  // is the order the OQL result must have.
  ASSERT_EQ(
      sqlite3_prepare_v2(lite, "SELECT name FROM t WHERE n > 40 GROUP BY name ORDER BY MIN(pos)", -1, &st, nullptr),
      SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW)
    distinct.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  EXPECT_FALSE(distinct.empty());
  EXPECT_EQ(names, distinct);
  // The quantifiers over each object's kids against loops over the rows.
  std::map<TOID, std::int32_t> nOf;
  for (const Row& r : rows) nOf[r.id] = r.n;
  std::vector<TOID> exists, forAll, pairs;
  for (const Row& r : rows) {
    // These starting values settle the empty case: an object without kids fails exists and
    // satisfies for all. The first object never has kids, so forAll is not empty.
    bool any = false, all = true;
    for (TOID k : r.kidIds) {
      any = any || nOf[k] > 50;
      all = all && nOf[k] < r.n;
    }
    if (any) exists.push_back(r.id);
    if (all) forAll.push_back(r.id);
    // The join yields one k per matching pair, so a kid listed twice, or held by two objects,
    // appears each time.
    for (TOID k : r.kidIds)
      if (nOf[k] == r.n) pairs.push_back(k);
  }
  EXPECT_FALSE(exists.empty());
  EXPECT_EQ(Ids(*Run("select o from o in CL where exists k in o.Kids: k.n > 50;")), exists);
  EXPECT_EQ(Ids(*Run("select o from o in CL where for all k in o.Kids: k.n < o.n;")), forAll);
  // The second variable ranges over the Kids of the current o, so the results follow the order of
  // CL first and of each kid list second.
  EXPECT_EQ(Ids(*Run("select k from o in CL, k in o.Kids where k.n = o.n;")), pairs);
}

}  // namespace
}  // namespace tq::testing
