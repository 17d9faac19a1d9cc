#pragma once
// The scratch base of the query benchmarks: a project root with schema classes of the fields n
// (integer) and Name (text), and a root list "R" of 10^5 user objects with n = i % 100 and
// Name = "k<i % 37>". Each benchmark program lays out its own classes and list; the walks, the
// plain-loop baseline and the timing of one query are shared, so the rates compare per object.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

constexpr int kQueryObjects = 100000;

struct QueryBase {
  testing::TempDir dir{"tqbench"};
  TSysTQBase db;
  TOID list = NullOid;
  std::int32_t offsetN = 0;
  std::uint32_t size = 0;

  QueryBase() { testing::OpenFreshBase(db, dir / "q.tqb"); }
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
    for (int i = 0; i < kQueryObjects; ++i) {
      c->Attr(1)->WriteValue(rec, Variant(std::int32_t{i % 100}));
      c->Attr(2)->WriteValue(rec, Variant("k" + std::to_string(i % 37)));
      o->SetOid(db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, classOf(i), size));
      l.Append(o.get());
    }
  }
};

// Made on first use and closed, with its scratch folder removed, when the program ends.
template <class Base>
Base& SharedBase() {
  static Base* base = nullptr;
  if (base == nullptr) {
    base = new Base;
    std::atexit([] {
      delete base;
      base = nullptr;
    });
  }
  return *base;
}

// Times one query: run() answers the number of objects found.
template <class Run>
void TimeQuery(benchmark::State& state, Run run) {
  decltype(run()) found = 0;
  for (auto _ : state) {
    const auto n = run();
    benchmark::DoNotOptimize(n);
    found = n;
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kQueryObjects);
}

// The baseline: the walk of the list and the test n > 90 by hand (the selected identifiers kept,
// nothing loaded).
inline void PlainLoopWhereN(benchmark::State& state, QueryBase& b) {
  Owned<d_List> l = MakeOwned<d_List>(&b.db);
  l->SetOid(b.list);
  l->Load();
  std::vector<std::uint8_t> rec(b.size);
  TimeQuery(state, [&] {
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
