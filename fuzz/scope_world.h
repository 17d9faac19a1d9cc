#pragma once
// The world of the fuzz targets over a class's name scope: a schema base open for the whole run (its
// files already gone), own elements on, the language's keyword set loaded, and the scope whose
// locals the target declares. Never closed: the run ends with it.
#include <cstdint>
#include <memory>

#include <tq/base/list.h>
#include <tq/lang/scanner.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>

namespace tq::fuzz {

struct ScopeWorld {
  TSchemaDatabase* db = nullptr;
  TideVarProc* scope = nullptr;
};

// prefix names the base's scratch folder, as "tq-fuzz-stm"; a quote other than 0 is set before the
// scope is made.
inline void OpenScopeWorld(ScopeWorld& w, const char* prefix, char quote = 0) {
  w.db =
      static_cast<TSchemaDatabase*>(testing::OpenDetachedBase(prefix, std::make_unique<TSchemaDatabase>()).release());
  d_List::PushOwnElementsMode(true);
  TScaner::LoadKeywords("TQLKW");
  if (quote != 0) TScaner::SetQuoteChar(quote);
  w.scope = new TideVarProc(w.db);
}

// A stored local of the scope, of the given type code.
template <class T>
T* Var(ScopeWorld& w, const char* name, std::uint16_t type) {
  auto v = MakeOwned<T>(w.db);
  v->SetNameText(name);
  v->SetTypeCode(type);
  v->Insert();
  T* raw = v.release();
  w.scope->AddLocal(raw);
  return raw;
}

}  // namespace tq::fuzz
