// Queries that step through an embedded object (attribute code 20) of every element of a range, and
// user-object records cut shorter than their class's record: OQL and SQL alike.
#include <tq/base/exceptions.h>
#include <tq/lang/sql_processor.h>

#include "oql_fixture.h"

namespace tq::testing {
namespace {

class EmbeddedQuery : public OqlTest {
 protected:
  static constexpr std::uint8_t kHolder = 8;

  void SetUp() override {
    OqlTest::SetUp();
    holderDef_ = AddClass("Holder", {{"w", 4}, {"inner", 20, static_cast<std::uint32_t>(nodeDef_), 0}});
    holders_ = List({}, "HOLDERS");
    Variable("HOLDERS", holderDef_);
    for (const auto& [w, name, n] : std::vector<std::tuple<std::int32_t, std::string, std::int32_t>>{
             {1, "a", 3}, {2, "b", 7}, {3, "c", 9}, {4, "d", 1}}) {
      const TOID inner = Node(name, n);
      const TOID holder = Record(kHolder, {w}, {inner});
      Add(holders_, {holder});
      ids_.push_back(holder);
    }
  }
  std::vector<TOID> Sql(const std::string& text) {
    TtqbSQLprocessor p(&db);
    std::vector<TOID> found;
    for (const Owned<d_Object>& o : p.Execute(nullptr, text)) found.push_back(o->Oid());
    return found;
  }
  // The record of id cut to length bytes.
  void Cut(TOID id, std::uint32_t length) {
    std::vector<std::uint8_t> rec(db.GetRecordLength(id));
    ASSERT_TRUE(db.ReadRecord(nullptr, id, kinds::UserObject, db.GetClassIndex(id), rec.data(),
                              static_cast<std::uint32_t>(rec.size())));
    rec.resize(length);
    ASSERT_TRUE(db.WriteRecord(nullptr, id, kinds::UserObject, db.GetClassIndex(id), length, rec.data()));
  }

  TOID holderDef_ = NullOid, holders_ = NullOid;
  std::vector<TOID> ids_;
};

TEST_F(EmbeddedQuery, EveryElementStepsThroughItsOwnEmbeddedObject) {
  EXPECT_EQ(Ids(*Run("select h from h in HOLDERS where h.inner.n > 5;")), (std::vector<TOID>{ids_[1], ids_[2]}));
  EXPECT_EQ(Texts(*Run("select (a: h.w, b: h.inner.n) from h in HOLDERS;")),
            (std::vector<std::string>{"struct (a: 1, b: 3)", "struct (a: 2, b: 7)", "struct (a: 3, b: 9)",
                                      "struct (a: 4, b: 1)"}));
  EXPECT_EQ(Texts(*Run("select h.inner.Name from h in HOLDERS where h.w > 2;")),
            (std::vector<std::string>{"\"c\"", "\"d\""}));
}

// A damaged element raises the schema-record error when the query reaches it and is never a match.
TEST_F(EmbeddedQuery, AnElementCutShorterThanItsClassRaisesTheSchemaRecordError) {
  TtqbProject* project = db.GetProject();
  ASSERT_NE(project->Class(kNode), nullptr);
  const std::uint32_t full = project->Class(kNode)->RecordSize;
  const TOID cut = Node("z", 0);
  Add(cl_, {Node("y", 50), cut});
  Cut(cut, full - 4);
  auto expectSchemaError = [](auto&& run, const char* what) {
    try {
      run();
      ADD_FAILURE() << what << ": no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), tqberr::SchemaRecord) << what << ": " << e.what();
    }
  };
  expectSchemaError([&] { Run("select x from x in CL where x.n = 0;"); }, "OQL where");
  expectSchemaError([&] { Run("select x.n from x in CL;"); }, "OQL select");
  expectSchemaError([&] { Sql("select Node from CL where n = 0"); }, "SQL");
  // The same through a holder's embedded object.
  Cut(ids_[3], project->Class(kHolder)->RecordSize - 2);
  expectSchemaError([&] { Run("select h from h in HOLDERS where h.inner.n < 2;"); }, "OQL holder");
  expectSchemaError([&] { Sql("select Holder from HOLDERS where w > 3"); }, "SQL holder");
}

// A condition reads the bound element's record in place, and the copies of a nested result through
// the copies: both give the same. An element of another class in the list (a holder, whose record
// is shorter) is passed over between nodes and never read as one.
TEST_F(EmbeddedQuery, ConditionsReadInPlaceAsThroughCopiesAndPassOverOtherClasses) {
  const TOID a = Node("ab", 3, 0.5), b = Node("b", 7, 2.5), c = Node("", -1, 1.5), d = Node("abc", 9, -2.0);
  Add(cl_, {a, ids_[0], b, c, ids_[1], d, ids_[2]});
  struct Case {
    const char* condition;
    std::vector<TOID> found;
  };
  const Case cases[] = {
      {"e.n > 5", {b, d}},
      {"e.x > 1.0", {b, c}},
      {"e.n > 2 and e.x < 1.0", {a, d}},
      {"like(e.Name, \"a%\")", {a, d}},
      {"like(e.Name, \"a%\") or e.n > 5", {a, b, d}},
      {"like(e.Name, e.Name)", {a, b, c, d}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.condition);
    EXPECT_EQ(Ids(*Run(std::string("select e from e in CL where ") + k.condition + ";")), k.found);
    EXPECT_EQ(Ids(*Run(std::string("select e from e in (select y from y in CL) where ") + k.condition + ";")), k.found);
  }
  EXPECT_EQ(Texts(*Run("select e.n from e in CL;")), (std::vector<std::string>{"3", "7", "-1", "9"}));
}

}  // namespace
}  // namespace tq::testing
