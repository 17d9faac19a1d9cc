// A project of 1000 classes, each with 20 state variables, 10 equations and a chart of 10 nodes:
// inserted and saved, then reopened and loaded through the schema classes, beside the kernel's own
// create and read calls for the same records in the same run. The counters give the time per stored
// record; the schema's cost should stay within 3x of the kernel's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/lang/literal.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>

namespace tq {
namespace {

constexpr int kClasses = 1000;
constexpr int kVariables = 20;
constexpr int kEquations = 10;
constexpr int kNodes = 10;

struct Scratch {
  testing::TempDir dir{"tqbench-schema"};
  std::string Path(const std::string& name) const { return dir / name; }
};

Scratch& S() {
  static Scratch s;
  return s;
}

TOID Literal(d_Database* db, const char* text) {
  Owned<TLiteral> lit = MakeOwned<TLiteral>(db);
  lit->SetLiteral(integerET, text);
  lit->Insert();
  return lit->Oid();
}

// Inserts the project into db; the class ids go into the root list "CL".
void InsertProject(d_Database* db) {
  Owned<d_List> root = MakeOwned<d_List>(db);
  for (int c = 0; c < kClasses; ++c) {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(db);
    cls->SetNameText("Class_" + std::to_string(c));
    cls->SetKindCode("HEGI   ");
    for (int v = 0; v < kVariables; ++v) {
      Owned<TState> x = MakeOwned<TState>(db);
      x->SetNameText("x" + std::to_string(v));
      x->SetKindCode("AV    R");
      x->SetTypeCode(1);
      x->SetInitOid(Literal(db, "0"));
      x->Insert();
      cls->SL()->Append(x.get());
    }
    for (int e = 0; e < kEquations; ++e) {
      Owned<TEquation> eq = MakeOwned<TEquation>(db);
      eq->SetLeftOid(Literal(db, "1"));
      eq->SetRightOid(Literal(db, "2"));
      eq->Insert();
      cls->Equations()->EquationList()->Append(eq.get());
    }
    for (int n = 0; n < kNodes; ++n) {
      Owned<TBChartNode> node = MakeOwned<TBChartNode>(db);
      node->SetNameText("S" + std::to_string(n));
      node->SetKindCode(n == 0 ? "I" : "O");
      node->Insert();
      cls->Chart()->NL()->Append(node.get());
    }
    cls->Insert();
    root->Append(cls.get());
  }
  root->Insert();
  db->Roots().Add("CL", root->Oid());
}

// Loads every class of "CL" and every variable, equation and node of it; returns the objects loaded.
std::size_t LoadProject(TSchemaDatabase* db) {
  std::size_t objects = 0;
  Owned<d_List> root = MakeOwned<d_List>(db);
  root->SetOid(db->Roots().Find("CL"));
  root->Load();
  root->First();
  while (!root->AtEnd()) {
    Owned<d_Object> o = Own(db->LoadObject(root->NextOID()));
    auto* cls = static_cast<TActiveDynObjectClass*>(o.get());
    ++objects;
    for (d_List* list : {cls->SL(), cls->Equations()->EquationList(), cls->Chart()->NL()}) {
      list->First();
      while (!list->AtEnd()) {
        Owned<d_Object> e = Own(db->LoadObject(list->NextOID()));
        benchmark::DoNotOptimize(e.get());
        ++objects;
      }
    }
  }
  return objects;
}

struct StoredRec {
  std::uint8_t kind, cls;
  std::vector<std::uint8_t> bytes;
};

// The project's base, made once: its path, every record (for the kernel's replay) and the ids of the
// records that loading the project reads (all but the expression trees, which it never opens).
struct Project {
  std::string path = S().Path("project.tqb");
  std::vector<StoredRec> records;
  std::vector<std::pair<TOID, std::uint8_t>> loadedIds;  // with their kinds
  std::size_t objects = 0;
  Project() {
    kernel::CreateTQBase(path);
    TSchemaDatabase db;
    db.Open(path);
    OwnElementsScope own(true);
    InsertProject(&db);
    db.Save();
    for (TOID id : kernel::testing::RecordIds(db.Handle1(), db.Handle2())) {
      std::uint8_t kind = 0, cls = 0;
      kernel::GetTQBObjDescr(db.Handle1(), db.Handle2(), id, kind, cls);
      StoredRec r{kind, cls, std::vector<std::uint8_t>(db.GetRecordLength(id))};
      kernel::ReadTQBObj(db.Handle1(), db.Handle2(), id, kind, cls, r.bytes.data(),
                         static_cast<std::uint32_t>(r.bytes.size()));
      records.push_back(std::move(r));
      if ((kind & 0x7F) != kinds::Expression) loadedIds.emplace_back(id, kind);
    }
    objects = LoadProject(&db);
    // The records that loading one class reads: its own and those of its parts, nested parts
    // included, found through the class table.
    Owned<d_List> root = MakeOwned<d_List>(&db);
    root->SetOid(db.Roots().Find("CL"));
    root->Load();
    root->First();
    while (!root->AtEnd()) {
      const TOID cls = root->NextOID();
      classIds.push_back(cls);
      AddRecordsOf(db, cls, TActiveDynObjectClass::kCode);
    }
    db.CloseBase(false);
  }
  void AddRecordsOf(d_Database& db, TOID id, unsigned code) {
    classRecords.emplace_back(id, kinds::UserObject);
    std::vector<std::uint8_t> rec(db.GetRecordLength(id));
    db.ReadRecord(nullptr, id, kinds::UserObject, 0, rec.data(), static_cast<std::uint32_t>(rec.size()));
    const schema::FlatClass& f = schema::Flat[code];
    for (int i = 0; i < f.count; ++i) {
      if (f[i].kind != schema::FieldKind::Part) continue;
      const TOID part = GetLE<std::uint32_t>(rec.data() + f[i].offset);
      if (f[i].part == schema::PartKind::Schema)
        AddRecordsOf(db, part, f[i].partCode);
      else
        classRecords.emplace_back(part, db.GetKind(part));
    }
  }
  std::vector<TOID> classIds;
  std::vector<std::pair<TOID, std::uint8_t>> classRecords;
};

Project& P() {
  static Project p;
  return p;
}

void PerRecord(benchmark::State& state, std::size_t records) {
  state.counters["records"] = static_cast<double>(records);
  state.counters["ns/record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(records),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Insert and save through the schema classes (every record the project has).
void BM_Schema_InsertSave(benchmark::State& state) {
  const std::string path = S().Path("insert.tqb");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    kernel::CreateTQBase(path);
    TSchemaDatabase db;
    db.Open(path);
    state.ResumeTiming();
    {
      OwnElementsScope own(true);
      InsertProject(&db);
    }
    db.Save();
    state.PauseTiming();
    db.CloseBase(false);
    state.ResumeTiming();
  }
  PerRecord(state, P().records.size());
}
BENCHMARK(BM_Schema_InsertSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The kernel's own creation of the same records, and the save.
void BM_Kernel_CreateSave(benchmark::State& state) {
  const std::string path = S().Path("raw.tqb");
  const Project& p = P();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    kernel::CreateTQBase(path);
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(path, h1, h2);
    state.ResumeTiming();
    for (const StoredRec& r : p.records)
      benchmark::DoNotOptimize(
          kernel::CreateTQBObj(h1, h2, r.bytes.data(), r.kind, r.cls, static_cast<std::uint32_t>(r.bytes.size())));
    kernel::SaveTQBase(h1, h2);
    state.PauseTiming();
    kernel::CloseTQBase(h1, h2);
    state.ResumeTiming();
  }
  PerRecord(state, P().records.size());
}
BENCHMARK(BM_Kernel_CreateSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Reopen and load every class with its variables, equations and nodes.
void BM_Schema_ReopenLoad(benchmark::State& state) {
  const Project& p = P();
  for (auto _ : state) {
    TSchemaDatabase db;
    db.Open(p.path);
    benchmark::DoNotOptimize(LoadProject(&db));
    state.PauseTiming();
    db.CloseBase(false);
    state.ResumeTiming();
  }
  PerRecord(state, p.loadedIds.size());
  state.counters["objects"] = static_cast<double>(p.objects);
}
BENCHMARK(BM_Schema_ReopenLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The kernel's own opening and reading of the same records.
void BM_Kernel_ReopenRead(benchmark::State& state) {
  const Project& p = P();
  std::vector<std::uint8_t> buf(256);
  for (auto _ : state) {
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(p.path, h1, h2);
    for (const auto& [id, kind] : p.loadedIds)
      benchmark::DoNotOptimize(
          kernel::ReadTQBObj(h1, h2, id, kind, 0, buf.data(), static_cast<std::uint32_t>(buf.size())));
    state.PauseTiming();
    kernel::CloseTQBase(h1, h2);
    state.ResumeTiming();
  }
  PerRecord(state, p.loadedIds.size());
}
BENCHMARK(BM_Kernel_ReopenRead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The heaviest object: a class, whose load reads its record and those of its fifteen parts and
// of their own parts; the base is open already.
void BM_Schema_LoadClasses(benchmark::State& state) {
  const Project& p = P();
  TSchemaDatabase db;
  db.Open(p.path);
  for (auto _ : state) {
    for (TOID id : p.classIds) {
      Owned<d_Object> o = Own(db.LoadObject(id));
      benchmark::DoNotOptimize(o.get());
    }
  }
  db.CloseBase(false);
  PerRecord(state, p.classRecords.size());
  state.counters["ns/class"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(p.classIds.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Schema_LoadClasses)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The kernel's reads of the same records.
void BM_Kernel_ReadClassRecords(benchmark::State& state) {
  const Project& p = P();
  std::int32_t h1 = -1, h2 = -1;
  kernel::OpenTQBase(p.path, h1, h2);
  std::vector<std::uint8_t> buf(256);
  for (auto _ : state) {
    for (const auto& [id, kind] : p.classRecords)
      benchmark::DoNotOptimize(
          kernel::ReadTQBObj(h1, h2, id, kind, 0, buf.data(), static_cast<std::uint32_t>(buf.size())));
  }
  kernel::CloseTQBase(h1, h2);
  PerRecord(state, p.classRecords.size());
  state.counters["ns/class"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(p.classIds.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Kernel_ReadClassRecords)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Opening alone, to tell the reading apart from the opening that both loads include.
void BM_Kernel_OpenOnly(benchmark::State& state) {
  const Project& p = P();
  for (auto _ : state) {
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(p.path, h1, h2);
    state.PauseTiming();
    kernel::CloseTQBase(h1, h2);
    state.ResumeTiming();
  }
  PerRecord(state, p.loadedIds.size());
}
BENCHMARK(BM_Kernel_OpenOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tq

#include "language_main.h"
