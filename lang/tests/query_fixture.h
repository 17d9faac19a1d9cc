#pragma once
// A system base with a small schema for the query tests: TBase (Name, n, x, items), TBChart derived
// from it, TBChart2 derived from TBChart, Other and C (a, b); helpers that store user objects and lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/base/user_object.h>
#include <tq/base/values.h>
#include <tq/lang/schema_model.h>

#include "schema_fixture.h"

namespace tq::testing {

class QueryTest : public SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    base_ = AddClass("TBase", {{"Name", 11, 20}, {"n", 4}, {"x", 7}, {"items", 19, 0, 7}});
    chart_ = AddClass("TBChart", {{"w", 4}}, base_);
    AddClass("TBChart2", {}, chart_);
    AddClass("Other", {{"Name", 11, 20}});
    AddClass("C", {{"a", 4}, {"b", 4}});
  }

  // A stored user object of class cls with the given attribute values (by position).
  TOID Obj(std::uint8_t cls, const std::vector<Variant>& values, TOID items = NullOid) {
    TtqbClass* c = db.GetProject()->Class(cls);
    std::vector<std::uint8_t> rec(c->RecordSize, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!values[i].IsEmpty()) c->Attr(static_cast<std::int32_t>(i + 1))->WriteValue(rec, values[i]);
    if (OidIsAssigned(items) && cls != 4) PutLE<std::uint32_t>(rec.data() + c->Attr(4)->Offset - 1, items);
    return db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, cls,
                           static_cast<std::uint32_t>(rec.size()));
  }

  // A stored list of the objects; with a root name when one is given.
  TOID List(const std::vector<TOID>& ids, const std::string& root = "") {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    for (TOID id : ids) {
      Owned<d_Object> o = MakeOwned<d_Object>(&db);
      o->SetOid(id);
      l->Append(o.get());
    }
    if (!root.empty()) {
      EXPECT_TRUE(db.Roots().Add(root, l->Oid()));
    }
    return l->Oid();
  }

  TOID ShortString(const std::string& text) {
    Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
    s->SetValue(text);
    s->Insert();
    return s->Oid();
  }

  TOID base_ = NullOid, chart_ = NullOid;
};

}  // namespace tq::testing
