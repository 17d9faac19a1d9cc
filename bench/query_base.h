#pragma once
// The scratch bases of the query benchmarks: a project root with schema classes of the fields n
// (integer) and Name (text), and a root list "R" of count user objects with n = i % 100 and
// Name = "k<i % 37>", one base per count. Each benchmark program lays out its own classes and list;
// the walks, the baselines and the timing of one query are shared, so the rates compare per object.
// The baselines: a plain loop over the same list and records, and SQLite running the same selection
// over a table of the same rows (in memory, the identifiers of the rows it selects collected).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/schema_records.h>
#include <tq/testing/fresh_base.h>

namespace tq::bench {

// The counts of objects the query benchmarks run over.
#define TQ_QUERY_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)

inline std::int32_t NOf(int i) { return i % 100; }
inline std::string NameOf(int i) { return "k" + std::to_string(i % 37); }

struct QueryBase {
  int count;
  testing::TempDir dir{"tqbench"};
  TSysTQBase db;
  TOID list = NullOid;
  std::int32_t offsetN = 0;
  std::uint32_t size = 0;

  explicit QueryBase(int objects) : count(objects) { testing::OpenFreshBase(db, dir / "q.tqb"); }
  ~QueryBase() { db.CloseBase(false); }
  QueryBase(const QueryBase&) = delete;
  QueryBase& operator=(const QueryBase&) = delete;

  Owned<TPRJ> AddProject() {
    Owned<TPRJ> prj = MakeOwned<TPRJ>(&db);
    prj->Insert();
    kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Project, prj->Oid());
    return prj;
  }

  // A schema class with the fields n and Name; one derived from another adds nothing.
  Owned<TTDF> AddNodeClass(TPRJ& prj, const char* name, TOID superclass = NullOid) {
    Owned<TTDF> t = MakeOwned<TTDF>(&db);
    t->Name()->SetValue(name);
    t->Superclass = superclass;
    t->Insert();
    for (auto [field, code] : {std::pair<const char*, std::uint8_t>{"n", 4}, {"Name", 11}}) {
      if (OidIsAssigned(superclass)) break;
      Owned<TFDF> d = MakeOwned<TFDF>(&db);
      d->Name()->SetValue(field);
      d->TypeCode = code;
      d->TypeArg = 16;
      d->Insert();
      t->Fields()->Append(d.get());
    }
    prj.Classes()->Append(t.get());
    return t;
  }

  // Appends the objects to l, each of the class that classOf(i) gives (the layout is the first
  // class's, which every class shares).
  template <class ClassOf>
  void Fill(d_List& l, ClassOf classOf) {
    TtqbClass* c = db.GetProject()->Class(1);
    offsetN = c->Attr(1)->Offset;
    size = c->RecordSize;
    Owned<d_Object> o = MakeOwned<d_Object>(&db);
    std::vector<std::uint8_t> rec(size, 0);
    for (int i = 0; i < count; ++i) {
      c->Attr(1)->WriteValue(rec, Variant(NOf(i)));
      c->Attr(2)->WriteValue(rec, Variant(NameOf(i)));
      o->SetOid(db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, classOf(i), size));
      l.Append(o.get());
    }
  }
};

// The same rows in an SQLite table R (id, cls, n, Name), in memory.
class SqliteRows {
 public:
  template <class ClassOf>
  SqliteRows(int count, ClassOf classOf) {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("CREATE TABLE R (id INTEGER PRIMARY KEY, cls INTEGER, n INTEGER, Name TEXT)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO R VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
      const std::string name = NameOf(i);
      sqlite3_bind_int(insert, 1, i + 1);
      sqlite3_bind_int(insert, 2, classOf(i));
      sqlite3_bind_int(insert, 3, NOf(i));
      sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
  ~SqliteRows() { sqlite3_close(db_); }
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;

  // Runs the selection (of ids) and answers how many rows it gave.
  std::size_t Select(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    ids_.clear();
    while (sqlite3_step(st) == SQLITE_ROW) ids_.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return ids_.size();
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  sqlite3* db_ = nullptr;
  std::vector<std::int32_t> ids_;
};

// Times SQLite's run of the selection over count rows whose classes classOf gives.
template <class ClassOf>
void TimeSqlite(benchmark::State& state, ClassOf classOf, const char* sql) {
  const int count = static_cast<int>(state.range(0));
  SqliteRows rows(count, classOf);
  TimeQuery(state, count, [&] { return rows.Select(sql); });
}

// Made on first use for each count and closed, with its scratch folder removed, when the program
// ends.
template <class Base>
Base& SharedBase(int count) {
  static std::map<int, Base*>* bases = nullptr;
  const bool first = bases == nullptr;
  if (first) bases = new std::map<int, Base*>;
  Base*& base = (*bases)[count];
  if (base == nullptr) base = new Base(count);
  // Registered once the first base stands, so that it runs before the kernel's own state goes.
  if (first)
    std::atexit([] {
      for (auto& [n, b] : *bases) delete b;
      delete bases;
      bases = nullptr;
    });
  return *base;
}

// Times one query over count objects: run() answers the number of objects found.
template <class Run>
void TimeQuery(benchmark::State& state, int count, Run run) {
  decltype(run()) found = 0;
  for (auto _ : state) {
    const auto n = run();
    benchmark::DoNotOptimize(n);
    found = n;
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * count);
}

// The baseline: the walk of the list and the test n > 90 by hand (the selected identifiers kept,
// nothing loaded).
inline void PlainLoopWhereN(benchmark::State& state, QueryBase& b) {
  Owned<d_List> l = MakeOwned<d_List>(&b.db);
  l->SetOid(b.list);
  l->Load();
  std::vector<std::uint8_t> rec(b.size);
  TimeQuery(state, b.count, [&] {
    std::vector<TOID> ids;
    l->First();
    while (!l->AtEnd()) {
      TOID id = l->NextOID();
      b.db.ReadRecord(nullptr, id, kinds::UserObject, b.db.GetClassIndex(id), rec.data(), b.size);
      if (GetLE<std::int32_t>(rec.data() + b.offsetN - 1) > 90) ids.push_back(id);
    }
    return ids.size();
  });
}

}  // namespace tq::bench
