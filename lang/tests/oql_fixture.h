#pragma once
// The query base of the OQL tests: beside the classes of QueryTest, Node (Name, n, x, Ref to a
// Node, Kids: a list of Nodes) and Chart (Name, NL: a list of Nodes, Nums: a list of integers), and
// the schema variables CL (a list of Nodes) and CH (a list of Charts); helpers that store them, and
// the ambient state compared around every call.
#include <string>
#include <vector>

#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/oql_processor.h>
#include <tq/lang/scanner.h>

#include "query_fixture.h"

namespace tq::testing {

class OqlTest : public QueryTest {
 protected:
  static constexpr std::uint8_t kNode = 6, kChart = 7;

  void SetUp() override {
    QueryTest::SetUp();
    nodeDef_ = AddClass("Node", {{"Name", 11, 20}, {"n", 4}, {"x", 7}});
    // The self-references are added once the class has its identifier.
    Owned<TTDF> node = MakeOwned<TTDF>(&db);
    node->SetOid(nodeDef_);
    node->Load();
    node->Fields()->Append(Field({"Ref", 21, static_cast<std::uint32_t>(nodeDef_), 9}).get());
    node->Fields()->Append(Field({"Kids", 19, static_cast<std::uint32_t>(nodeDef_), 9}).get());
    chartDef_ =
        AddClass("Chart", {{"Name", 11, 20}, {"NL", 19, static_cast<std::uint32_t>(nodeDef_), 9}, {"Nums", 19, 0, 24}});
    cl_ = List({});
    ch_ = List({});
    ASSERT_TRUE(db.Roots().Add("CL", cl_));
    ASSERT_TRUE(db.Roots().Add("CH", ch_));
    Variable("CL", nodeDef_);
    Variable("CH", chartDef_);
  }

  void Variable(const std::string& name, TOID classDef) {
    Owned<TVDF> v = MakeOwned<TVDF>(&db);
    v->Name()->SetValue(name);
    v->Listing = 1;
    v->TypeCode = 19;
    v->Selector = 9;
    v->TypeArg = static_cast<std::uint32_t>(classDef);
    v->Insert();
    prj->Variables()->Append(v.get());
  }

  // A stored user object; identifiers stand in the record as 32-bit values.
  TOID Record(std::uint8_t cls, const std::vector<Variant>& values, const std::vector<TOID>& ids) {
    TtqbClass* c = db.GetProject()->Class(cls);
    std::vector<std::uint8_t> rec(c->RecordSize, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
      c->Attr(static_cast<std::int32_t>(i + 1))->WriteValue(rec, values[i]);
    for (std::size_t i = 0; i < ids.size(); ++i)
      PutLE<std::uint32_t>(rec.data() + c->Attr(static_cast<std::int32_t>(values.size() + i + 1))->Offset - 1, ids[i]);
    return db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, cls,
                           static_cast<std::uint32_t>(rec.size()));
  }
  TOID Node(const std::string& name, std::int32_t n, double x = 0, TOID ref = NullOid, TOID kids = NullOid) {
    return Record(kNode, {name, n, x}, {ref, kids});
  }
  TOID Chart(const std::string& name, TOID nodes, TOID nums = NullOid) { return Record(kChart, {name}, {nodes, nums}); }
  TOID Ints(const std::vector<std::int32_t>& values) {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    for (std::int32_t v : values) {
      Owned<d_Integer> i = MakeOwned<d_Integer>(&db);
      i->Value = v;
      i->Insert();
      l->Append(i.get());
    }
    return l->Oid();
  }
  // Appends to a stored list.
  void Add(TOID list, const std::vector<TOID>& ids) {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->SetOid(list);
    l->Load();
    for (TOID id : ids) {
      Owned<d_Object> o = MakeOwned<d_Object>(&db);
      o->SetOid(id);
      l->Append(o.get());
    }
  }

  // The result of the statement, with the ambient state checked to be as before however it ends.
  Owned<v_d_Collection> Run(const std::string& text, d_Object* self = nullptr) {
    const std::string set = TScaner::CurrentKeywordSet();
    const std::size_t sets = TScaner::KeywordStackDepth();
    const char quote = TScaner::GetQuoteChar();
    const std::size_t depth = TExpression::ContextStackDepth();
    TVarProcessor* context = TExpression::CurrentVarProcessor();
    auto check = [&] {
      EXPECT_EQ(TScaner::CurrentKeywordSet(), set) << text;
      EXPECT_EQ(TScaner::KeywordStackDepth(), sets) << text;
      EXPECT_EQ(TScaner::GetQuoteChar(), quote) << text;
      EXPECT_EQ(TExpression::ContextStackDepth(), depth) << text;
      EXPECT_EQ(TExpression::CurrentVarProcessor(), context) << text;
    };
    try {
      TtqbOQLprocessor p(&db);
      Owned<v_d_Collection> r = p.Execute(self, text);
      check();
      return r;
    } catch (...) {
      check();
      throw;
    }
  }
  // The message of the error the statement raises ("" when it raises none).
  std::string Error(const std::string& text, d_Object* self = nullptr) {
    try {
      Run(text, self);
    } catch (const ToqlError& e) {
      return e.what();
    }
    return "";
  }
  // The identifiers of the result's elements.
  static std::vector<TOID> Ids(v_d_Collection& c) {
    std::vector<TOID> ids;
    for (d_Object* o : c.Items()) ids.push_back(o->Oid());
    return ids;
  }
  // The texts of the result's elements.
  static std::vector<std::string> Texts(v_d_Collection& c) {
    std::vector<std::string> texts;
    for (d_Object* o : c.Items()) texts.push_back(o->AsText());
    return texts;
  }

  TOID nodeDef_ = NullOid, chartDef_ = NullOid, cl_ = NullOid, ch_ = NullOid;
};

}  // namespace tq::testing
