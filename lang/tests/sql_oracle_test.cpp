// The SQL processor's selections against two independent answers on a few hundred random objects:
// a plain loop over their records, and SQLite itself selecting the same rows from a table.
#include <sqlite3.h>

#include <functional>
#include <random>

#include <tq/lang/sql_processor.h>

#include "query_fixture.h"

namespace tq::testing {
namespace {

// One object as its stored record holds it. SetUp fills these rows from the database and copies
// them into SQLite, so the loop, SQLite and the SQL processor all judge the same values. pos is
// the place in list R; n and x stay 0 for class 4, whose objects are created with a name only.
struct Row {
  std::int32_t pos = 0;
  TOID id = NullOid;
  std::uint8_t cls = 0;
  std::string name;
  std::int32_t n = 0;
  double x = 0;
};

class SqlOracleTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // The seed is fixed and the standard defines mt19937's sequence, so a failing run repeats with
    // the same values.
    std::mt19937 rng(20261219);
    std::vector<TOID> ids;
    for (int i = 0; i < 300; ++i) {
      const auto cls = static_cast<std::uint8_t>(1 + rng() % 4);
      const std::string name = "k" + std::to_string(rng() % 40);
      // n runs from -20 to 79 and x from 0 to 0.999, so no row can meet the case n < -100.
      const auto n = static_cast<std::int32_t>(rng() % 100) - 20;
      const double x = static_cast<double>(rng() % 1000) / 1000.0;
      ids.push_back(cls == 4 ? Obj(cls, {name}) : Obj(cls, {name, n, x}));
    }
    List(ids, "R");
    // The rows as the records hold them: read back through the model, not from the values above.
    TtqbProject* m = db.GetProject();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      Row r;
      r.pos = static_cast<std::int32_t>(i);
      r.id = ids[i];
      r.cls = db.GetClassIndex(ids[i]);
      TtqbClass* c = m->Class(r.cls);
      std::vector<std::uint8_t> rec(c->RecordSize, 0);
      ASSERT_TRUE(
          db.ReadRecord(nullptr, r.id, kinds::UserObject, r.cls, rec.data(), static_cast<std::uint32_t>(rec.size())));
      r.name = c->Attr(1)->ReadValue(rec).AsString();
      if (r.cls != 4) {
        r.n = c->Attr(2)->ReadValue(rec).AsInt32();
        r.x = c->Attr(3)->ReadValue(rec).AsDouble();
      }
      rows.push_back(r);
    }
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    Exec("CREATE TABLE t(pos INTEGER, id INTEGER, cls INTEGER, name TEXT, n INTEGER, x REAL)");
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(lite, "INSERT INTO t VALUES(?,?,?,?,?,?)", -1, &ins, nullptr), SQLITE_OK);
    for (const Row& r : rows) {
      sqlite3_bind_int(ins, 1, r.pos);
      sqlite3_bind_int64(ins, 2, r.id);
      sqlite3_bind_int(ins, 3, r.cls);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(ins, 4, r.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 5, r.n);
      sqlite3_bind_double(ins, 6, r.x);
      ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
      // A stepped statement must be reset before it can be bound again; the next row then
      // overwrites all six parameters.
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
  }
  void TearDown() override {
    // lite is still null when an assertion ended SetUp before the database was opened.
    if (lite != nullptr) sqlite3_close(lite);
    QueryTest::TearDown();
  }
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(lite, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  std::vector<TOID> Lite(const std::string& where, const std::string& classes) {
    std::vector<TOID> found;
    // The brackets around where keep an OR inside it from escaping the class filter: without them
    // NOT (n = 3) OR x >= 0.9 would let a class 1 row with x = 0.95 into a selection of classes 2
    // and 3. Ordering by pos gives the list order, which the comparison of vectors needs.
    const std::string sql = "SELECT id FROM t WHERE cls IN (" + classes + ") AND (" + where + ") ORDER BY pos";
    sqlite3_stmt* st = nullptr;
    // ASSERT needs a function returning void, hence EXPECT. After a failed prepare st is null, the
    // step yields no row and the result is empty.
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW) found.push_back(static_cast<TOID>(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    return found;
  }
  std::vector<TOID> Ours(const std::string& text) {
    TtqbSQLprocessor p(&db);
    std::vector<TOID> found;
    for (const Owned<d_Object>& o : p.Execute(nullptr, text)) found.push_back(o->Oid());
    return found;
  }

  std::vector<Row> rows;
  sqlite3* lite = nullptr;
};

TEST_F(SqlOracleTest, SelectionsAgreeWithAPlainLoopAndWithSqlite) {
  struct Case {
    std::string ours, sqlite;
    std::function<bool(const Row&)> keep;
  };
  const Case cases[] = {
      {"n > 50", "n > 50", [](const Row& r) { return r.n > 50; }},
      {"(n > 10) and (x < 0.5)", "n > 10 AND x < 0.5", [](const Row& r) { return r.n > 10 && r.x < 0.5; }},
      {"Name = 'k7'", "name = 'k7'", [](const Row& r) { return r.name == "k7"; }},
      {"(not (n = 3)) or (x >= 0.9)", "NOT (n = 3) OR x >= 0.9", [](const Row& r) { return r.n != 3 || r.x >= 0.9; }},
      {"n <> 10", "n <> 10", [](const Row& r) { return r.n != 10; }},
      {"like(Name, 'k1%')", "name LIKE 'k1%'", [](const Row& r) { return r.name.rfind("k1", 0) == 0; }},
      {"like(Name, 'k_')", "name LIKE 'k_'", [](const Row& r) { return r.name.size() == 2; }},
      {"(n + 20) * 2 <= x * 100", "(n + 20) * 2 <= x * 100", [](const Row& r) { return (r.n + 20) * 2 <= r.x * 100; }},
      {"n < -100", "n < -100", [](const Row&) { return false; }},
  };
  struct Selection {
    std::string cls, lite;
    // Class indexes the selection lets through, the same set that lite spells out for IN.
    std::vector<std::uint8_t> admitted;
  };
  // Class 4 is in neither selection, yet its rows hold n = 0 and so meet n <> 10; they would show
  // up if the processor ignored the class.
  for (const Selection& s : {Selection{"TBChart", "2, 3", {2, 3}}, Selection{"TBase", "1, 2, 3", {1, 2, 3}}}) {
    for (const Case& c : cases) {
      std::vector<TOID> loop;
      for (const Row& r : rows)
        if (std::find(s.admitted.begin(), s.admitted.end(), r.cls) != s.admitted.end() && c.keep(r))
          loop.push_back(r.id);
      const std::vector<TOID> ours = Ours("select " + s.cls + " from R where " + c.ours);
      EXPECT_EQ(ours, loop) << s.cls << ": " << c.ours;
      // Empty results would agree without proving anything, so each case except the deliberate n <
      // -100 must keep at least one row.
      EXPECT_TRUE(!loop.empty() || c.ours == "n < -100") << "a selection that tests nothing: " << c.ours;
      EXPECT_EQ(Lite(c.sqlite, s.lite), loop) << s.cls << ": " << c.sqlite;
    }
  }
  // ANY is the first of ALL's selection; Other's rows are selected by their own class only.
  TtqbSQLprocessor any(&db);
  // The default decides here because the statement itself names neither ALL nor ANY.
  any.QuantifierDefault = TtqbSQLprocessor::Any;
  std::vector<Owned<d_Object>> one = any.Execute(nullptr, "select TBChart from R where n > 50");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->Oid(), Ours("select TBChart from R where n > 50").front());
  EXPECT_EQ(Ours("select Other from R where Name = 'k7'"), Lite("name = 'k7'", "4"));
}

}  // namespace
}  // namespace tq::testing
