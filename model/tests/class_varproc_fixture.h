#pragma once
// Classes for the class and chart scopes: stored classes with variables, instances, chart states
// with activities, and variables declared from text (signals with parameters, enumerations).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/lang/ambient.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/model/var_def_proc.h>

#include "model_class_fixture.h"

namespace tq::testing {

class ClassScopeTest : public ModelClassTest {
 protected:
  // Variables of class V declared by text into the list of the class that list picks.
  template <class L>
  std::vector<TOID> Declare(TOID classId, const ClassInfo& kind, const std::string& text, L list) {
    TideVarProc scope(db.get());
    std::vector<TVariable*> vars = TVarDefProc::ParseDeclarations(scope, kind, {text});
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), classId);
    std::vector<TOID> ids;
    for (TVariable* v : vars) {
      list(*cls)->Append(v);
      ids.push_back(v->Oid());
    }
    return ids;
  }
  TOID DeclareInput(TOID c, const std::string& text) {
    return Declare(c, TInput::StaticClass(), text, [](auto& k) { return k.IL(); }).front();
  }
  TOID DeclareState(TOID c, const std::string& text) {
    return Declare(c, TState::StaticClass(), text, [](auto& k) { return k.SL(); }).front();
  }
  // A global constant of the project.
  TOID AddGlobal(const std::string& name) {
    Owned<TConstant> c = MakeOwned<TConstant>(db.get());
    c->SetNameText(name);
    c->SetTypeCode(1);
    c->Insert();
    db->CNL()->Append(c.get());
    return c->Oid();
  }
  // A state of the class's chart whose activity is an object of the class activityClass (none
  // when null).
  TOID AddStateWithActivity(TOID classId, const std::string& name, TOID activityClass) {
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), classId);
    const TOID node = AddState(*cls, name);
    if (OidIsNull(activityClass)) return node;
    Owned<TActiveDynObject> activity = MakeOwned<TActiveDynObject>(db.get());
    activity->SetNameText(name + "_act");
    activity->ClassRef()->SetTarget(activityClass);
    activity->Insert();
    Owned<TBChartNode> n = FetchSchemaAs<TBChartNode>(db.get(), node);
    n->Activity()->SetTarget(activity->Oid());
    n->Update();
    return node;
  }
  Owned<TtqADOClass> Class(TOID id) { return Load(id); }

  // The qualified variable a compound name gives: its owner's and member's ids (null when the name
  // does not resolve or the owner is no stored object).
  struct Qualified {
    TOID owner = NullOid;
    TOID member = NullOid;
    bool operator==(const Qualified&) const = default;
  };
  static Qualified Resolve(TVarProcessor& scope, const std::vector<std::string>& parts) {
    auto* q = dynamic_cast<TQuaVar*>(scope.FindCompoundName(parts));
    if (q == nullptr) return {};
    const TOID owner = q->Owner() != nullptr ? q->Owner()->Oid() : NullOid;
    return {owner, q->Member() != nullptr ? q->Member()->Oid() : NullOid};
  }

  LanguageScope language{"TQLKW", '"'};
};

}  // namespace tq::testing
