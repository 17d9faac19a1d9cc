#pragma once
// A system base on a fresh file with an empty project record, and helpers that store classes,
// fields, variables and constants the way the environment's schema editor does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/schema_records.h>

#include "tree_helper.h"

namespace tq::testing {

struct FieldSpec {
  std::string name;
  std::uint8_t code = 4;
  std::uint32_t arg = 0;
  std::uint8_t selector = 0;
  std::string comment = {};
  bool secret = false;
};

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "s.tqb";
    OpenFreshBase(db, path_, codedStrings_);
    prj = MakeOwned<TPRJ>(&db);
    prj->Name()->SetValue("  Demo ");
    prj->Insert();
    ASSERT_TRUE(kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Project, prj->Oid()));
  }
  void TearDown() override {
    prj.reset();
    if (db.IsOpen()) db.CloseBase(false);
  }

  // A new field definition (stored); the caller releases it.
  Owned<TFDF> Field(const FieldSpec& f) {
    Owned<TFDF> d = MakeOwned<TFDF>(&db);
    d->Name()->SetValue(f.name);
    d->Comment()->SetValue(f.comment);
    d->TypeCode = f.code;
    d->TypeArg = f.arg;
    d->Selector = f.selector;
    d->Secret = f.secret ? 1 : 0;
    d->Insert();
    return d;
  }

  // A class appended to the project's class list; its TTDF identifier.
  TOID AddClass(const std::string& name, const std::vector<FieldSpec>& fields, TOID super = NullOid,
                const std::string& comment = "") {
    Owned<TTDF> t = MakeOwned<TTDF>(&db);
    t->Name()->SetValue(name);
    t->Comment()->SetValue(comment);
    t->Superclass = super;
    t->Insert();
    for (const FieldSpec& f : fields) t->Fields()->Append(Field(f).get());
    prj->Classes()->Append(t.get());
    return t->Oid();
  }

  // A stored list of short strings (an element-type list).
  TOID NameList(const std::vector<std::string>& names) {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    for (const std::string& n : names) {
      Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
      s->SetValue(n);
      s->Insert();
      l->Append(s.get());
    }
    return l->Oid();
  }

  // A constant whose value is the stored tree of text, parsed under the constants' context (the
  // constant itself already listed, so that it may name itself).
  TOID AddConst(const std::string& name, const std::string& text, std::uint8_t code = 4) {
    Owned<TCDF> c = MakeOwned<TCDF>(&db);
    c->Name()->SetValue(name);
    c->TypeCode = code;
    c->Insert();
    prj->Constants()->Append(c.get());
    {
      TtqbeVarProc context(prj.get());
      std::string message;
      Owned<TExpression> e = Own(TExpression::ParseText(text, &db, message, &context));
      EXPECT_TRUE(e != nullptr) << message;
      if (e && OidIsNull(e->Oid())) e->Insert();
      c->Expression = e ? e->Oid() : NullOid;
    }
    c->Update();
    return c->Oid();
  }

  std::size_t RecordCount() { return kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size(); }

  // A fresh model of the base as stored now.
  std::unique_ptr<TtqbProject> Model() { return std::make_unique<TtqbProject>(&db); }

  TempDir dir_{"tq-lang"};
  std::string path_;
  // Set before SetUp for a base whose texts are stored coded.
  bool codedStrings_ = false;
  TSysTQBase db;
  Owned<TPRJ> prj;
};

}  // namespace tq::testing
