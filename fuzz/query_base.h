#pragma once
// The pieces of the query fuzz targets' small bases (in the scratch base of the run): the project
// root, stored lists of given objects, and the language's global state that no query may leave
// changed.
#include <cstddef>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/schema_records.h>

#include <tq/testing/fresh_base.h>

namespace tq::fuzz {

// The base's project root, named "Fuzz".
inline Owned<TPRJ> AddProject(TSysTQBase& db) {
  Owned<TPRJ> prj = MakeOwned<TPRJ>(&db);
  prj->Name()->SetValue("Fuzz");
  prj->Insert();
  kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Project, prj->Oid());
  return prj;
}

// Appends the objects to the stored list l.
inline void AppendAll(TSysTQBase& db, d_List& l, const std::vector<TOID>& ids) {
  for (TOID id : ids) {
    Owned<d_Object> o = MakeOwned<d_Object>(&db);
    o->SetOid(id);
    l.Append(o.get());
  }
}

// A new stored list of the objects.
inline TOID List(TSysTQBase& db, const std::vector<TOID>& ids) {
  Owned<d_List> l = MakeOwned<d_List>(&db);
  l->Insert();
  AppendAll(db, *l, ids);
  return l->Oid();
}

// The keyword set and its stack, the quote character and the name-context stack.
struct LanguageState {
  std::string set = TScaner::CurrentKeywordSet();
  std::size_t sets = TScaner::KeywordStackDepth();
  char quote = TScaner::GetQuoteChar();
  std::size_t depth = TExpression::ContextStackDepth();

  bool operator==(const LanguageState&) const = default;
};

}  // namespace tq::fuzz
