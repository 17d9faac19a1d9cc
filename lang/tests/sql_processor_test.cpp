// The SQL processor: quantifiers, sources, conditions and functions, its errors, and the ambient
// state and collected objects after every call.
#include <tq/base/memos.h>
#include <tq/base/text.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/sql_processor.h>

#include "query_fixture.h"

namespace tq::testing {
namespace {

class SqlTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // BC: a TBase, two TBChart, a TBChart2, an Other and a plain short string, in that order.
    ids = {Obj(1, {"A", std::int32_t{1}}), Obj(2, {"B", std::int32_t{2}}), Obj(4, {"B"}),
           Obj(3, {"C", std::int32_t{3}}), Obj(2, {"D", std::int32_t{4}}), ShortString("s")};
    bc = List(ids, "BC");
  }

  // The identifiers the statement selects, with the ambient state checked to be as before.
  std::vector<TOID> Select(const std::string& text, d_Object* start = nullptr,
                           TtqbSQLprocessor::Quantifier q = TtqbSQLprocessor::All) {
    const std::string set = TScaner::CurrentKeywordSet();
    const char quote = TScaner::GetQuoteChar();
    const std::size_t depth = TExpression::ContextStackDepth();
    TVarProcessor* context = TExpression::CurrentVarProcessor();
    std::vector<TOID> found;
    auto check = [&] {
      EXPECT_EQ(TScaner::CurrentKeywordSet(), set) << text;
      EXPECT_EQ(TScaner::GetQuoteChar(), quote) << text;
      EXPECT_EQ(TExpression::ContextStackDepth(), depth) << text;
      EXPECT_EQ(TExpression::CurrentVarProcessor(), context) << text;
    };
    try {
      TtqbSQLprocessor p(&db);
      p.QuantifierDefault = q;
      for (const Owned<d_Object>& o : p.Execute(start, text)) found.push_back(o->Oid());
    } catch (...) {
      check();
      throw;
    }
    check();
    return found;
  }

  std::vector<TOID> ids;
  TOID bc = NullOid;
};

TEST_F(SqlTest, QuantifiersSelectAClassAndItsSubclassesInListOrder) {
  const std::vector<TOID> charts = {ids[1], ids[3], ids[4]};
  EXPECT_EQ(Select("select TBChart from BC;"), charts);
  EXPECT_EQ(Select("SELECT ALL TBChart FROM BC", nullptr, TtqbSQLprocessor::Any), charts);
  EXPECT_EQ(Select("select any TBChart from BC"), std::vector<TOID>{ids[1]});
  EXPECT_EQ(Select("select TBChart from BC;", nullptr, TtqbSQLprocessor::Any), std::vector<TOID>{ids[1]});
  EXPECT_EQ(Select("select TBChart2 from BC"), std::vector<TOID>{ids[3]});
  EXPECT_EQ(Select("select TBase from BC"), (std::vector<TOID>{ids[0], ids[1], ids[3], ids[4]}));
  EXPECT_EQ(Select("select Other from BC"), std::vector<TOID>{ids[2]});
  // Without a class the first element's class decides; a plain value in the list is passed over.
  List({ids[5], ids[2], ids[0], ids[2]}, "Mixed");
  EXPECT_EQ(Select("select from Mixed"), (std::vector<TOID>{ids[2], ids[2]}));
  // A condition that holds for none gives an empty result.
  EXPECT_TRUE(Select("select TBChart from BC where n > 100").empty());
}

TEST_F(SqlTest, ConditionsReadAttributesAndFunctions) {
  struct Case {
    std::string where;
    std::vector<int> expected;  // positions in ids
  };
  const Case cases[] = {
      {"Name = 'B'", {1}},
      {"n >= 3", {3, 4}},
      {"Name = 'B' or n = 4", {1, 4}},
      {"like(Name, '_')", {1, 3, 4}},
      {"LIKE(Name, 'Z%')", {}},
      {"d_addr(5, 2) = 131077", {1, 3, 4}},
      {"D_Addr(5, 2) = 131077", {1, 3, 4}},
      {"D_ADDR(65541, 2) = 131077", {1, 3, 4}},
      {"size(items) = 0", {}},
  };
  for (const Case& c : cases) {
    std::vector<TOID> expected;
    for (int i : c.expected) expected.push_back(ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Select("select TBChart from BC where " + c.where), expected) << c.where;
  }
  // SIZE counts the list an attribute names.
  TOID owner = Obj(1, {"O"}, List({ids[0], ids[1], ids[2]}));
  List({owner, ids[0]}, "Owners");
  EXPECT_EQ(Select("select TBase from Owners where size(items) = 3"), std::vector<TOID>{owner});
}

TEST_F(SqlTest, StartObjectsAttributePathsAndNestedSelects) {
  TOID inner = List({ids[0], ids[1], ids[4]});
  TOID owner = Obj(1, {"O"}, inner);
  Owned<d_Object> start = db.LoadOwned(owner);
  ASSERT_NE(start, nullptr);
  // Without FROM and without a condition the start object is the result.
  EXPECT_EQ(Select("select TBase", start.get()), std::vector<TOID>{owner});
  EXPECT_EQ(Select("select", start.get()), std::vector<TOID>{owner});
  // A path starts at the start object's attribute.
  EXPECT_EQ(Select("select TBChart from items", start.get()), (std::vector<TOID>{ids[1], ids[4]}));
  // A nested SELECT is the source of the outer one, which filters it by its class and condition.
  EXPECT_EQ(Select("select TBChart from (select TBase from BC) where n > 2"), (std::vector<TOID>{ids[3], ids[4]}));
  EXPECT_EQ(Select("select TBase from (select TBase from BC where n < 3)"), (std::vector<TOID>{ids[0], ids[1]}));
}

TEST_F(SqlTest, ErrorsCarryTheirTextsAndLeaveNothingBehind) {
  Owned<d_Object> user = db.LoadOwned(ids[0]);
  struct Case {
    std::string text;
    bool withStart;
    std::string message;
  };
  std::string deep = "select TBase from ";
  for (int i = 0; i < TtqbSQLprocessor::MaxNesting + 1; ++i) deep += "(select TBase from ";
  deep += "BC";
  const Case cases[] = {
      {"update TBase from BC", false, "Invalid SELECT statement"},
      {"", false, "Invalid SELECT statement"},
      {"select TBase where n = 1", true, "Invalid SELECT statement"},
      // A condition is never passed over: with a user-object source it is error 1.
      {"select TBase WHERE Name = 'X'", true, "Invalid SELECT statement"},
      {"select Nope from BC", false, "Invalid selecting class"},
      {"select TBase from NoRoot", false, "Invalid FROM item"},
      {"select TBase", false, "Invalid FROM item"},
      {"select TBase from BC.n", false, "Invalid FROM item"},
      {"select TBase from n", true, "Invalid FROM item"},
      {"select TBase from Name", true, "Invalid FROM item"},
      {"select TBase from 5", false, "Identifier expected"},
      {"select TBase from BC.5", false, "Identifier expected"},
      {"select TBase from (select TBase from BC", false, "Invalid nested SELECT"},
      {deep, false, "Invalid nested SELECT"},
  };
  for (const Case& c : cases) {
    try {
      Select(c.text, c.withStart ? user.get() : nullptr);
      ADD_FAILURE() << c.text;
    } catch (const TSqlError& e) {
      EXPECT_EQ(e.what(), c.message) << c.text;
    }
  }
  // A condition that does not parse raises the parser's message; objects collected by a nested
  // SELECT before the failure are released (the leak check of the test build sees any).
  for (const char* text : {"select TBase from (select TBase from BC) where n +",
                           "select TBase from (select TBase from BC) where nosuch = 1"}) {
    try {
      Select(text);
      ADD_FAILURE() << text;
    } catch (const TSqlError& e) {
      EXPECT_FALSE(std::string(e.what()).empty()) << text;
    }
  }
}

TEST_F(SqlTest, AListWithADamagedChainRaisesItsErrorAndNeverLoops) {
  // The third node's next link is bent back to the first node.
  std::vector<TOID> nodes;
  {
    std::uint8_t header[32] = {};
    ASSERT_TRUE(db.ReadRecord(nullptr, bc, kinds::List, 0, header, sizeof header));
    TOID node = GetLE<std::uint32_t>(header + 0);
    while (OidIsAssigned(node) && nodes.size() < 100) {
      nodes.push_back(node);
      std::uint8_t rec[16] = {};
      ASSERT_TRUE(db.ReadRecord(nullptr, node, 8, 0, rec, sizeof rec));
      node = GetLE<std::uint32_t>(rec + 8);
    }
  }
  ASSERT_EQ(nodes.size(), ids.size());
  std::uint8_t rec[16] = {};
  ASSERT_TRUE(db.ReadRecord(nullptr, nodes[2], 8, 0, rec, sizeof rec));
  PutLE<std::uint32_t>(rec + 8, nodes.front());
  ASSERT_TRUE(db.WriteRecord(nullptr, nodes[2], 8, 0, 16, rec));
  for (const char* text : {"select TBase from BC", "select from BC", "select TBase from BC where n > 100"}) {
    try {
      Select(text);
      ADD_FAILURE() << text;
    } catch (const TSqlError&) {
      ADD_FAILURE() << text << ": a query error instead of the list's";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), 73) << text;
    }
  }
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

TEST_F(SqlTest, AttributesReadTheirRecordFieldsByCode) {
  AddClass("V", {{"sh", 1},
                 {"b", 2},
                 {"u", 3},
                 {"flag", 5},
                 {"s", 15},
                 {"m", 17},
                 {"r", 21, 0, 9},
                 {"l", 19, 0, 7},
                 {"i", 28},
                 {"d", 25}});
  TtqbSQLprocessor p(&db);
  const std::uint8_t cls = p.Project()->FindClassIndex("V");
  TtqbClass* c = p.Project()->Class(cls);
  ASSERT_NE(c, nullptr);
  std::vector<std::uint8_t> rec(c->RecordSize, 0);
  auto at = [&](const char* name) { return rec.data() + c->FindAttr(name)->Offset - 1; };
  PutLE<std::int16_t>(at("sh"), -5);
  *at("b") = 200;
  PutLE<std::uint16_t>(at("u"), 60000);
  *at("flag") = 1;
  PutLE<std::uint32_t>(at("s"), ShortString("hello"));
  Owned<d_SMemo> memo = MakeOwned<d_SMemo>(&db);
  memo->Lines().push_back("l1");
  memo->Lines().push_back("l2");
  memo->Insert();
  PutLE<std::uint32_t>(at("m"), memo->Oid());
  PutLE<std::uint32_t>(at("r"), ids[0]);
  PutLE<std::uint32_t>(at("l"), bc);
  PutLE<std::int32_t>(at("i"), -7);
  TOID v =
      db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, cls, static_cast<std::uint32_t>(rec.size()));

  TsqlAttrProcessor ctx(&db, c);
  ctx.SetClassIndex(cls);
  Owned<d_Object> bound = MakeOwned<d_Object>(&db);
  bound->SetOid(v);
  ctx.SetBasicObject(bound.get());
  struct Case {
    const char* name;
    TExpType type;
    std::string text;
  };
  for (const Case& k : {Case{"sh", shortET, "-5"}, Case{"b", byteET, "200"}, Case{"u", integerET, "60000"},
                        Case{"flag", booleanET, "true"}, Case{"s", stringET, "hello"}, Case{"m", stringET, "l1?l2?"},
                        Case{"i", nullET, "-7"}}) {
    d_Object* name = ctx.FindName(k.name);
    ASSERT_NE(name, nullptr) << k.name;
    EXPECT_EQ(ctx.GetVarType(name), k.type) << k.name;
    EXPECT_EQ(ctx.GetCodeName(name), k.name);
    ValuePtr value = ctx.GetValue(name);
    ASSERT_TRUE(value != nullptr) << k.name;
    EXPECT_EQ(AsciiUpper(value->ToString()), AsciiUpper(k.text)) << k.name;
  }
  for (auto [name, target] : {std::pair{"r", ids[0]}, std::pair{"l", bc}}) {
    ValuePtr value = ctx.GetValue(ctx.FindName(name));
    auto* ref = dynamic_cast<TtqDRefValue*>(value.get());
    ASSERT_NE(ref, nullptr) << name;
    EXPECT_EQ(ref->Oid(), target) << name;
  }
  EXPECT_EQ(ctx.GetVarType(ctx.FindName("r")), drefET);
  EXPECT_EQ(ctx.GetVarType(ctx.FindName("l")), listET);
  // Codes 25 and 28 have no type here (28 still reads its value).
  EXPECT_EQ(ctx.GetVarType(ctx.FindName("d")), nullET);
  EXPECT_EQ(ctx.GetValue(ctx.FindName("d")), nullptr);
  EXPECT_EQ(ctx.FindName("nosuch"), nullptr);
  EXPECT_EQ(ctx.GetCodeName(nullptr), "?");
  EXPECT_EQ(ctx.GetCodeName(ctx.FindFunction("Size")), "SIZE");
  EXPECT_EQ(ctx.FindFunction("count"), nullptr);
  ctx.SetBasicObject(nullptr);
  EXPECT_EQ(ctx.GetValue(ctx.FindName("sh")), nullptr);
  // The class named in a statement gives the same answers through conditions.
  List({v}, "VL");
  EXPECT_EQ(Select("select V from VL where (sh = -5) and (b = 200) and (u = 60000) and flag and (s = 'hello') and "
                   "(m = 'l1?l2?') and (size(l) = 6)"),
            std::vector<TOID>{v});
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// LIKE in place (a short text read where the record holds it, nothing on the heap) against the value
// the boxed evaluation gives, in a base with plain texts and in one with coded texts.
class SqlLikeTest : public SqlTest, public ::testing::WithParamInterface<bool> {
 protected:
  SqlLikeTest() { codedStrings_ = GetParam(); }
};

TEST_P(SqlLikeTest, InPlaceGivesWhatTheBoxedValueGives) {
  AddClass("T", {{"Name", 11, 6}, {"s", 15}, {"n", 4}, {"x", 7}, {"m", 17}});
  TtqbSQLprocessor p(&db);
  const std::uint8_t cls = p.Project()->FindClassIndex("T");
  TtqbClass* c = p.Project()->Class(cls);
  ASSERT_NE(c, nullptr);
  TtqbAttr* name = c->FindAttr("Name");
  std::vector<TOID> objects;
  auto add = [&](const std::string& text, TOID s, std::int32_t n, double x, bool overlong = false) {
    std::vector<std::uint8_t> rec(c->RecordSize, 0);
    name->WriteValue(rec, Variant(text));
    // A count byte past the field's maximum length is read only as far as the maximum.
    if (overlong) rec[name->Offset - 1] = 200;
    PutLE<std::uint32_t>(rec.data() + c->FindAttr("s")->Offset - 1, s);
    c->FindAttr("n")->WriteValue(rec, Variant(n));
    c->FindAttr("x")->WriteValue(rec, Variant(x));
    objects.push_back(
        db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, cls, static_cast<std::uint32_t>(rec.size())));
    // The text read in place is the text written, decoded in a coded base.
    std::string hold;
    std::string_view inPlace;
    ASSERT_TRUE(name->ReadShortText(rec, inPlace, hold));
    EXPECT_EQ(std::string(inPlace), text);
    EXPECT_EQ(name->ReadValue(rec).AsString(), text);
  };
  add("k1", ShortString("k1%"), 91, 2.5);
  add("k12", ShortString("_"), 12, 10);
  add("", NullOid, 0, -1);
  add("Ёж", ShortString("%ж"), 95, 0.25);
  add("a_b%", ShortString("a\\_%"), 1, 1e300);
  add("k1abcd", ShortString("k1%"), 100, 3, true);
  {
    // Neither a field outside a short record nor another code is read in place.
    std::vector<std::uint8_t> shortRecord(static_cast<std::size_t>(name->Offset), 0);
    std::string hold;
    std::string_view text;
    EXPECT_FALSE(name->ReadShortText(shortRecord, text, hold));
    std::vector<std::uint8_t> rec(c->RecordSize, 0);
    EXPECT_FALSE(c->FindAttr("s")->ReadShortText(rec, text, hold));
  }
  const char* conditions[] = {
      "like(Name, 'k1%')",
      "like(Name, '_%')",
      "like(Name, '%ж')",
      "like(Name, s)",
      "like(s, 'k%')",
      "like(Name, 'k1%') and (x > 2)",
      "like(Name, 'k1%') or (n > 90)",
      "like('k12', Name)",
      "like(Name, Name)",
      "not like(Name, '')",
      "like(m, '%')",
  };
  TsqlAttrProcessor ctx(&db, c);
  ctx.SetClassIndex(cls);
  VarProcessorScope current(&ctx);
  LanguageScope language("TQBSQL", '\'');
  Owned<d_Object> bound = MakeOwned<d_Object>(&db);
  List(objects, "TL");
  for (const char* text : conditions) {
    TStringScaner scanner(0);
    scanner.SetText(text);
    scanner.GetLexem();
    TExpProcessor parser(&db);
    Owned<TExpression> condition = parser.ParseOwned(scanner, 0);
    ASSERT_TRUE(condition) << text << ": " << parser.Message();
    std::vector<TOID> expected;
    for (TOID id : objects) {
      bound->SetOid(id);
      ctx.SetBasicObject(bound.get());
      ValuePtr boxed = condition->Evaluate();
      TEvalValue v;
      condition->EvaluateInto(v);
      ASSERT_EQ(v.kind == TEvalValue::Kind::None, boxed == nullptr) << text;
      if (boxed == nullptr) continue;
      ASSERT_EQ(v.kind, TEvalValue::Kind::Boxed) << text;
      EXPECT_EQ(v.value->ToString(), boxed->ToString()) << text;
      if (const bool* b = std::get_if<bool>(&boxed->Value()); b != nullptr && *b) expected.push_back(id);
    }
    ctx.SetBasicObject(nullptr);
    // The walk selects the same objects.
    EXPECT_EQ(Select(std::string("select T from TL where ") + text), expected) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SqlLikeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Coded" : "Plain"; });

}  // namespace
}  // namespace tq::testing
