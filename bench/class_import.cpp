// The import of a library class into a project (TtqlBase::ImportClass) between two base files, the
// library reached from the project's search folder as the environment reaches it: a class with 100
// variables (40 parameters each valued by the one before, 60 states), a chart of 20 states each with
// an entry action and a guarded transition to the next, and 10 instances of a library class with an
// actual value each and 9 links between them; the instances' class comes in with it. Baseline in the
// same run: the same records (every record the library holds beyond the empty project's) copied with
// the kernel alone, each read and created again in the project. Both run inside a temporary level
// of the project dropped after each iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart_services.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/model/project_template.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "scratch_project.h"
#include "state_chain.h"

namespace {

using namespace tq;

// The switches the environment's translation runs under.
using Switches = bench::ChainSwitches;

Owned<TideADOClass> NewClass(TtqlBase& base, const std::string& name, const std::string& options) {
  Owned<TideADOClass> c = TideADOClass::NewClassWithChart(&base, options[0] == 'H');
  c->SetNameText(name);
  c->SetKindCode(options);
  c->Update();
  base.CL()->Append(c.get());
  return FetchSchemaAs<TideADOClass>(&base, c->Oid());
}

void Declare(TideVarProc& scope, const ClassInfo& kind, d_List* list, const TStrings& lines) {
  for (TVariable* v : TVarDefProc::ParseDeclarations(scope, kind, lines)) {
    list->Append(v);
    v->Update();
  }
}

struct Fixture {
  explicit Fixture(const bench::ScratchFolder& folder) {
    const std::string libPath = folder / "lib.tqb";
    WriteProjectTemplate(libPath);
    WriteProjectTemplate(folder / "project.tqb");
    {
      TtqlBase lib;
      lib.Open(libPath);
      const std::vector<TOID> empty = kernel::ListTQBObjIds(lib.Handle1(), lib.Handle2());
      BuildLibrary(lib);
      lib.CloseBase(true);
      // The records the library holds beyond an empty project.
      TtqlBase again;
      again.Open(libPath);
      for (TOID id : kernel::ListTQBObjIds(again.Handle1(), again.Handle2()))
        if (!std::binary_search(empty.begin(), empty.end(), id)) records.push_back(id);
      again.CloseBase(false);
    }
    db.SetSearchFolders(folder.path() + ";");
    db.Open(folder / "project.tqb");
    library = db.Externals().OpenBase("lib");
    if (library == nullptr) return;
    for (TOID id : ElementIds(static_cast<TTQP*>(library)->CL())) {
      Owned<TideADOClass> c = FetchSchemaAs<TideADOClass>(library, id);
      if (c->NameText() == "Big") source = std::move(c);
    }
  }
  ~Fixture() {
    source.reset();
    if (db.IsOpen()) db.CloseBase(false);
  }

  void BuildLibrary(TtqlBase& lib) {
    Owned<TideADOClass> part = NewClass(lib, "Part", "CEGI");
    {
      TideVarProc scope(&lib);
      Declare(scope, TInput::StaticClass(), part->IL(), {"u : double;"});
      Declare(scope, TOutput::StaticClass(), part->OL(), {"y : double;"});
      Declare(scope, TParameter::StaticClass(), part->PL(), {"g : double := 1;"});
      TideClassScopes scopes;
      TideContinuous section(&lib, part->Oid(), scopes);
      std::string message;
      built = section.CompileText({"y = g*u;", "unknown y;"}, message) == -1;
      part = FetchSchemaAs<TideADOClass>(&lib, part->Oid());
    }
    Owned<TideADOClass> big = NewClass(lib, "Big", "HCGI");
    {
      TideVarProc scope(&lib);
      TStrings params{"p1 : double := 1;"}, states;
      for (int i = 2; i <= 40; ++i)
        params.push_back("p" + std::to_string(i) + " : double := p" + std::to_string(i - 1) + " + 1;");
      for (int i = 1; i <= 60; ++i) states.push_back("s" + std::to_string(i) + " : double := p1*2;");
      Declare(scope, TParameter::StaticClass(), big->PL(), params);
      Declare(scope, TState::StaticClass(), big->SL(), states);
    }
    big = FetchSchemaAs<TideADOClass>(&lib, big->Oid());
    // The chart: the initial node and S1 as a new hybrid class has them, then S2 .. S20.
    TideBehavVarProc chartScope(*big, big->Chart());
    std::vector<Owned<TBChartNode>> nodes;
    for (TOID id : ElementIds(big->Chart()->NL())) nodes.push_back(FetchSchemaAs<TBChartNode>(&lib, id));
    for (int i = 2; i <= 20; ++i) {
      Owned<TBChartNode> n = MakeOwned<TBChartNode>(&lib);
      n->SetNameText("S" + std::to_string(i));
      n->SetKindCode("O");
      n->Insert();
      big->Chart()->NL()->Append(n.get());
      nodes.push_back(std::move(n));
    }
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      TAlgStmProc actions(&chartScope);
      built = actions.ParseText(nodes[i]->EntryActions(), "s1 := s1 + " + std::to_string(i) + ";") && built;
      nodes[i]->Update();
      if (i + 1 == nodes.size()) break;
      Owned<TTransition> t = chartServices().NewModelTransition(*big->Chart(), *nodes[i], *nodes[i + 1]);
      std::string message;
      Owned<TExpression> guard = Own(TExpression::ParseText("s2 > " + std::to_string(i), &lib, message, &chartScope));
      built = guard != nullptr && built;
      if (!guard) continue;
      guard->Insert();
      t->SetGuardOid(guard->Oid());
      t->Update();
    }
    // The structure: 10 instances of Part, each with g := p1 and its two port records, in a chain.
    TideClassVarProc scope(*big);
    const TOID u = part->IL()->GetOIDAt(1), y = part->OL()->GetOIDAt(1), g = part->PL()->GetOIDAt(1);
    std::vector<TOID> instances;
    for (int i = 1; i <= 10; ++i) {
      Owned<TDevInst> inst = MakeOwned<TDevInst>(&lib);
      inst->SetNameText("i" + std::to_string(i));
      inst->ClassRef()->SetTarget(part->Oid());
      inst->Insert();
      for (TOID port : {u, y}) {
        Owned<TVariable> classPort = FetchSchemaAs<TVariable>(&lib, port);
        Owned<TItfInst> record = MakeOwned<TItfInst>(&lib);
        record->SetNameText(classPort->NameText());
        record->SetTypeCode(classPort->TypeCode());
        record->ClassPort()->SetTarget(port);
        record->Insert();
        inst->Ports()->Append(record.get());
      }
      std::string message;
      Owned<TExpression> value = Own(TExpression::ParseText("p1", &lib, message, &scope));
      built = value != nullptr && built;
      if (value) {
        value->Insert();
        Owned<TAParameter> a = MakeOwned<TAParameter>(&lib);
        a->Parameter()->SetTarget(g);
        a->SetValueOid(value->Oid());
        a->Insert();
        inst->ActualParams()->Append(a.get());
      }
      big->Structure()->Instances()->Append(inst.get());
      instances.push_back(inst->Oid());
    }
    for (std::size_t i = 0; i + 1 < instances.size(); ++i) {
      Owned<TLink> link = MakeOwned<TLink>(&lib);
      link->SetNameText("L" + std::to_string(i + 1));
      link->InstanceA()->SetTarget(instances[i]);
      link->PortA()->SetTarget(y);
      link->InstanceB()->SetTarget(instances[i + 1]);
      link->PortB()->SetTarget(u);
      link->Insert();
      big->Structure()->Links()->Append(link.get());
    }
    big->Update();
  }

  TtqlBase db;
  d_Database* library = nullptr;
  Owned<TideADOClass> source;
  std::vector<TOID> records;
  bool built = true;
};

Fixture& Shared() {
  // Kept past main's end, as the kernel's state may be gone when statics are destroyed; the scratch
  // folder (made first, so removed last) takes the files with it.
  static bench::ScratchFolder folder("tqbench-import");
  static Fixture* fixture = [] {
    Switches switches;
    return new Fixture(folder);
  }();
  return *fixture;
}

void BM_ImportClass(benchmark::State& state) {
  Switches switches;
  Fixture& f = Shared();
  if (!f.built || !f.source) {
    state.SkipWithError("the library could not be built");
    return;
  }
  // One import outside the timing: that it works, and how many records it makes.
  f.db.Levels().Open();
  const std::size_t before = kernel::ListTQBObjIds(f.db.Handle1(), f.db.Handle2()).size();
  const bool imported = static_cast<bool>(f.db.ImportClass(f.source.get(), nullptr));
  const std::size_t made = kernel::ListTQBObjIds(f.db.Handle1(), f.db.Handle2()).size() - before;
  f.db.Levels().Drop();
  if (!imported) {
    state.SkipWithError("the import failed");
    return;
  }
  for (auto _ : state) {
    f.db.Levels().Open();
    benchmark::DoNotOptimize(f.db.ImportClass(f.source.get(), nullptr));
    f.db.Levels().Drop();
  }
  state.counters["records"] = static_cast<double>(made);
}

// Baseline: the library's records read and created again in the project, nothing read as a text.
void BM_Baseline_CopyRecords(benchmark::State& state) {
  Switches switches;
  Fixture& f = Shared();
  if (!f.library) {
    state.SkipWithError("the library could not be opened");
    return;
  }
  std::vector<std::uint8_t> buffer;
  for (auto _ : state) {
    f.db.Levels().Open();
    for (TOID id : f.records) {
      const std::uint32_t length = f.library->GetRecordLength(id);
      const std::uint8_t kind = f.library->GetKind(id);
      const std::uint8_t cls = f.library->GetClassIndex(id);
      buffer.resize(length + 1);
      f.library->ReadRecord(nullptr, id, kind, cls, buffer.data(), length);
      benchmark::DoNotOptimize(f.db.CreateRecord(nullptr, NullOid, buffer.data(), kind, cls, length));
    }
    f.db.Levels().Drop();
  }
  state.counters["records"] = static_cast<double>(f.records.size());
}

#define TQ_RUNS ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_CopyRecords) TQ_RUNS;
BENCHMARK(BM_ImportClass) TQ_RUNS;

}  // namespace

#include "language_main.h"
