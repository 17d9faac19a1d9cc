#pragma once
// A project base whose classes get their variables from declaration lines, read through one scope per
// class so that later lines see the earlier ones (the parameters a size or a value names).
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/testing/trees.h>

#include "project_fixture.h"

namespace tq::testing {

class DeclaringTest : public ProjectBaseTest {
 protected:
  // Variables of the kind declared into cls (of any base), appended to the class's list of that kind.
  std::vector<TOID> Declare(TideADOClass& cls, const ClassInfo& kind, const TStrings& lines) {
    std::unique_ptr<TideVarProc>& scope = scopes[{cls.Database(), cls.Oid()}];
    if (!scope) scope = std::make_unique<TideVarProc>(cls.Database());
    std::vector<TOID> ids;
    for (TVariable* v : TVarDefProc::ParseDeclarations(*scope, kind, lines)) {
      if (&kind == &TParameter::StaticClass()) cls.PL()->Append(v);
      if (&kind == &TInput::StaticClass()) cls.IL()->Append(v);
      if (&kind == &TOutput::StaticClass()) cls.OL()->Append(v);
      if (&kind == &TState::StaticClass()) cls.SL()->Append(v);
      if (&kind == &TConstant::StaticClass()) cls.CL()->Append(v);
      // A signal with parameters is stored before its type is complete: write what was read.
      v->Update();
      ids.push_back(v->Oid());
    }
    return ids;
  }
  // The initial value of the variable at target becomes a reference to the one at to.
  void SetValue(TOID target, TOID to) {
    Owned<TVariable> v = FetchSchemaAs<TVariable>(db.get(), target);
    Owned<TVariable> other = FetchSchemaAs<TVariable>(db.get(), to);
    Owned<TExpression> ref = Own(MakeRef(db.get(), other.get()));
    ref->Insert();
    v->SetInitOid(ref->Oid());
    v->Update();
  }

  LanguageScope language{"TQLKW", '"'};
  // The scope of each class's declarations, by its base and id.
  std::map<std::pair<const d_Database*, TOID>, std::unique_ptr<TideVarProc>> scopes;
};

}  // namespace tq::testing
