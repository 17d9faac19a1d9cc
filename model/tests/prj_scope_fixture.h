#pragma once
// A project base with global constants and functions, library-list entries and imported elements,
// and initial values written as text and parsed in the project scope.
#include <gtest/gtest.h>

#include <string>

#include <tq/base/values.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/equations.h>
#include <tq/model/prj_varproc.h>

#include "project_fixture.h"

namespace tq::testing {

class PrjScopeTest : public ProjectTest {
 protected:
  // A stored element of class T named name, appended to list.
  template <class T>
  TOID Store(d_List* list, const std::string& name) {
    Owned<T> e = MakeOwned<T>(db.get());
    e->SetNameText(name);
    if constexpr (std::is_base_of_v<TVariable, T>) e->SetTypeCode(1);
    if constexpr (std::is_same_v<T, TFunction>) e->SetResultType(1);
    e->Insert();
    list->Append(e.get());
    return e->Oid();
  }
  TOID Constant(const std::string& name, std::uint16_t type = 1) {
    const TOID id = Store<TConstant>(db->CNL(), name);
    Owned<TConstant> c = FetchSchemaAs<TConstant>(db.get(), id);
    c->SetTypeCode(type);
    c->Update();
    return id;
  }
  // The text parsed in a project scope of the base as it is now, stored as the initial value of the
  // variable at id.
  void SetInit(TOID id, const std::string& text) {
    TprjVarProc scope(db.get());
    std::string message;
    Owned<TExpression> root = Own(TExpression::ParseText(text, db.get(), message, &scope));
    ASSERT_TRUE(root) << text << ": " << message;
    if (OidIsNull(root->Oid())) root->Insert();
    Owned<TVariable> v = FetchSchemaAs<TVariable>(db.get(), id);
    v->SetInitOid(root->Oid());
    v->Update();
  }
  // A library-list entry of the given text.
  void LibraryEntry(const std::string& text) {
    Owned<d_ChStr> entry = MakeOwned<d_ChStr>(db.get());
    entry->SetValue(text);
    entry->Insert();
    db->LL()->Append(entry.get());
  }
  // The id of an expression tree that was stored and is deleted now.
  TOID DeletedTree() {
    std::string message;
    Owned<TExpression> root = Own(TExpression::ParseText("1", db.get(), message, nullptr));
    if (OidIsNull(root->Oid())) root->Insert();
    const TOID id = root->Oid();
    TExpression::DeleteStored(db.get(), id);
    return id;
  }
  void SetProjectName(const std::string& name) {
    db->PrjH()->Name()->SetValue(name);
    db->PrjH()->Update();
  }

  LanguageScope language{"TQLKW", '"'};
};

}  // namespace tq::testing
