#pragma once
// The continuous class of the equation-section benchmarks: a class K in a scratch base whose states
// x_1..x_n form the chain x_i' = -x_i + x_{i-1}, given as the text of one equation a line, and the
// same text with every state declared in one "unknown" line. The scope holds the class's
// variables, all of them real, and the switches are those the section runs under.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/equation_section.h>

namespace tq::bench {

class ChainScope : public testing::HeldVariablesScope {
 public:
  ChainScope(d_Database* db, TActiveDynObjectClass& cls) {
    SetDatabase(db);
    d_List* list = cls.SL();
    for (std::int32_t p = 1; p <= list->Count(); ++p) Hold(Own(db->LoadObject(list->GetOIDAt(p))));
  }
  TExpType GetVarType(d_Object* o) override {
    return dynamic_cast<TVariable*>(o) != nullptr ? doubleET : TVarProcessor::GetVarType(o);
  }
  int GetVarKind(d_Object* o) override {
    return dynamic_cast<TVariable*>(o) != nullptr ? 1 : TVarProcessor::GetVarKind(o);
  }
};

struct ChainBase {
  // prefix names the scratch folder, as "tq-bench-sec"; kind, when given, is the class's option string.
  ChainBase(std::size_t n, const std::string& prefix, const std::string& kind = "") : dir(prefix) {
    testing::OpenFreshBase(db, dir / "b.tqb");
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&db);
    c->SetNameText("K");
    if (!kind.empty()) c->SetKindCode(kind);
    c->Insert();
    std::string declared = "unknown ";
    for (std::size_t i = 1; i <= n; ++i) {
      const std::string x = "x" + std::to_string(i);
      Owned<TState> v = MakeOwned<TState>(&db);
      v->SetNameText(x);
      v->SetTypeCode(1);
      v->Insert();
      c->SL()->Append(v.get());
      lines.push_back(x + "' = -" + x + (i > 1 ? " + x" + std::to_string(i - 1) : "") + ";");
      declared += (i > 1 ? ", " : "") + x;
    }
    c->Update();
    cls = c->Oid();
    withUnknowns = lines;
    withUnknowns.push_back(declared + ";");
  }
  ~ChainBase() {
    if (db.IsOpen()) db.CloseBase(false);
  }
  ChainBase(const ChainBase&) = delete;
  ChainBase& operator=(const ChainBase&) = delete;

  testing::TempDir dir;
  TSchemaDatabase db;
  testing::ScopesOf<ChainScope> scopes{&db};
  TOID cls = NullOid;
  TStrings lines, withUnknowns;
};

struct ChainSwitches {
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  SilentModeScope silent;
};

}  // namespace tq::bench
