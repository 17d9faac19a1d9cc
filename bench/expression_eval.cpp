// Evaluating a loaded expression tree of 10 nodes (references and literals): the matrix literal
// [x, n, 1.5, 7, v[2], m[2,1]] under a client context whose values are looked up by object id.
// Compared in the same run with building the same matrix value directly from the same lookups (the
// least any evaluator has to do), and with one reference and one literal alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/lang.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/trees.h>

namespace tq {
namespace {

// A client context holding variable values by the id of the stored object that names them.
class BenchScope : public TVarProcessor {
 public:
  std::unordered_map<TOID, std::unique_ptr<TtqValue>> values;
  std::unordered_map<TOID, TExpType> types;
  ValuePtr GetValue(d_Object* o) override {
    auto it = o != nullptr ? values.find(o->Oid()) : values.end();
    return it != values.end() ? it->second->Clone() : nullptr;
  }
  TExpType GetVarType(d_Object* o) override {
    auto it = o != nullptr ? types.find(o->Oid()) : types.end();
    return it != types.end() ? it->second : undefET;
  }
};

struct Fixture {
  testing::TempDir dir{"tq-bench"};
  d_Database db;
  BenchScope scope;
  std::vector<Owned<d_ChStr>> vars;
  Owned<TExpression> tree;
  TOID x = NullOid, n = NullOid;

  Fixture() {
    testing::OpenFreshBase(db, dir / "b.tqb");
    auto add = [&](const char* name, TExpType type, std::unique_ptr<TtqValue> value) {
      Owned<d_ChStr> o = MakeOwned<d_ChStr>(&db);
      o->SetValue(name);
      o->Insert();
      scope.values[o->Oid()] = std::move(value);
      scope.types[o->Oid()] = type;
      d_Object* raw = o.get();
      vars.push_back(std::move(o));
      return raw;
    };
    d_Object* vx = add("x", doubleET, std::make_unique<TtqValue>(TValueVariant(2.0)));
    d_Object* vn = add("n", integerET, std::make_unique<TtqValue>(TValueVariant(std::int32_t{3})));
    TMatrixData vd(3, 1);
    vd.At(1, 1) = 1, vd.At(2, 1) = 2, vd.At(3, 1) = 3;
    d_Object* vv = add("v", vectorET, std::make_unique<TtqMatrixValue>(vd));
    TMatrixData md(2, 2);
    md.At(1, 1) = 1, md.At(1, 2) = 2, md.At(2, 1) = 3, md.At(2, 2) = 4;
    d_Object* vm = add("m", matrixET, std::make_unique<TtqMatrixValue>(md));
    x = vx->Oid();
    n = vn->Oid();

    using namespace testing;
    auto lit = [&](TExpType t, const char* text) { return MakeLiteral(&db, t, text); };
    Owned<TMatrix> m = Own(MakeMatrix(&db, {{MakeRef(&db, vx), MakeRef(&db, vn), lit(doubleET, "1.5")},
                                            {lit(byteET, "7"), MakeIndexed(&db, vv, lit(byteET, "2")),
                                             MakeIndexed(&db, vm, lit(byteET, "2"), lit(byteET, "1"))}}));
    m->Insert();
    tree = TExpression::LoadOwned(&db, m->Oid());
  }
  ~Fixture() {
    tree.reset();
    vars.clear();
    db.CloseBase(false);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_LoadedTreeOf10Nodes(benchmark::State& state) {
  Fixture& f = F();
  VarProcessorScope in(&f.scope);
  for (auto _ : state) {
    ValuePtr v = f.tree->Evaluate();
    benchmark::DoNotOptimize(v);
  }
  state.counters["nodes"] = 10;
}
BENCHMARK(BM_LoadedTreeOf10Nodes)->Iterations(1000000);

// The same six values looked up and put into a matrix value by hand.
void BM_DirectValues(benchmark::State& state) {
  Fixture& f = F();
  BenchScope& s = f.scope;
  TOID ids[4];
  for (int k = 0; k < 4; ++k) ids[k] = f.vars[k]->Oid();
  for (auto _ : state) {
    TMatrixData data(2, 3);
    data.At(1, 1) = VariantToDouble(s.values[ids[0]]->Clone()->Value());
    data.At(1, 2) = VariantToDouble(s.values[ids[1]]->Clone()->Value());
    data.At(1, 3) = 1.5;
    data.At(2, 1) = 7;
    ValuePtr v = s.values[ids[2]]->Clone();
    data.At(2, 2) = static_cast<TtqMatrixValue*>(v.get())->Matrix().At(2, 1);
    ValuePtr m = s.values[ids[3]]->Clone();
    data.At(2, 3) = static_cast<TtqMatrixValue*>(m.get())->Matrix().At(2, 1);
    auto result = std::make_unique<TtqMatrixValue>(std::move(data));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DirectValues)->Iterations(1000000);

void BM_OneReference(benchmark::State& state) {
  Fixture& f = F();
  VarProcessorScope in(&f.scope);
  TExpression* e = static_cast<TMatrix*>(f.tree.get())->GetElement(1, 1);
  for (auto _ : state) {
    ValuePtr v = e->Evaluate();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_OneReference)->Iterations(1000000);

void BM_OneLiteral(benchmark::State& state) {
  Fixture& f = F();
  TExpression* e = static_cast<TMatrix*>(f.tree.get())->GetElement(1, 3);
  for (auto _ : state) {
    ValuePtr v = e->Evaluate();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_OneLiteral)->Iterations(1000000);

}  // namespace
}  // namespace tq

#include "language_main.h"
