#pragma once
// A schema base with the modeling language's scanner settings and a scope over stored variables:
// variables are declared from text as the class editor declares them, so their type definitions
// and values are stored the way the environment stores them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tq/lang/ambient.h>
#include <tq/lang/literal.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/testing/recording_notice.h>

#include "schema_fixture.h"

namespace tq::testing {

class IdeVarTest : public SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    scope = std::make_unique<TideVarProc>(db.get());
  }
  void TearDown() override {
    scope.reset();
    SchemaTest::TearDown();
  }

  // The variables of one or more declaration lines, stored; they join the scope (which owns them).
  std::vector<TVariable*> DeclareAll(const TStrings& lines, const ClassInfo& cls = TState::StaticClass()) {
    return TVarDefProc::ParseDeclarations(*scope, cls, lines);
  }
  TVariable* Declare(const std::string& line, const ClassInfo& cls = TState::StaticClass()) {
    std::vector<TVariable*> vars = DeclareAll({line}, cls);
    EXPECT_EQ(vars.size(), 1u) << line;
    return vars.empty() ? nullptr : vars.front();
  }
  // A stored variable of class T set up by hand, in the scope.
  template <class T>
  T* AddVar(const std::string& name, std::uint16_t typeCode) {
    Owned<T> v = MakeOwned<T>(db.get());
    v->SetNameText(name);
    v->SetTypeCode(typeCode);
    v->Insert();
    T* raw = v.release();
    scope->AddLocal(raw);
    return raw;
  }
  // Takes a declared variable out of the scope (its name is free again) and releases it.
  void Forget(TVariable* v) {
    scope->RemoveLocal(v);
    d_Object::Release(v);
  }
  void SetComment(TVariable* v, const TStrings& lines) {
    v->Comment()->Lines() = TtqStringList(lines);
    v->Update();
  }
  std::string TextOfVar(TVariable* v) { return TidePhaseVar::GetVarText(v); }
  // A stored expression tree parsed from text in the scope.
  TOID Tree(const std::string& text) {
    std::string message;
    Owned<TExpression> e = Own(TExpression::ParseText(text, db.get(), message, scope.get()));
    EXPECT_TRUE(e) << text << ": " << message;
    if (!e) return NullOid;
    if (OidIsNull(e->Oid())) e->Insert();
    return e->Oid();
  }

  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TideVarProc> scope;
};

}  // namespace tq::testing
