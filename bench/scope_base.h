#pragma once
// A fresh schema base in a scratch folder with a class's name scope over it, under the switches
// the statement language runs with (own elements, its keyword set and quote). The benchmark adds
// the names and elements it needs; the scope goes before the base is closed.
#include <cstdint>
#include <memory>

#include <tq/lang/ambient.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>

namespace tq::bench {

struct ScopeBase {
  testing::TempDir dir;
  std::unique_ptr<TSchemaDatabase> db;
  std::unique_ptr<TideVarProc> scope;
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};

  // prefix names the scratch folder, as "tqbench-stm".
  explicit ScopeBase(const char* prefix) : dir{prefix} {
    db = std::make_unique<TSchemaDatabase>();
    testing::OpenFreshBase(*db, dir / "b.tqb");
    scope = std::make_unique<TideVarProc>(db.get());
  }
  ~ScopeBase() {
    scope.reset();
    db->CloseBase(false);
  }
  ScopeBase(const ScopeBase&) = delete;
  ScopeBase& operator=(const ScopeBase&) = delete;

  // A stored local variable of the scope.
  template <class T>
  void Var(const char* name, std::uint16_t type) {
    auto v = MakeOwned<T>(db.get());
    v->SetNameText(name);
    v->SetTypeCode(type);
    v->Insert();
    scope->AddLocal(v.release());
  }
};

}  // namespace tq::bench
