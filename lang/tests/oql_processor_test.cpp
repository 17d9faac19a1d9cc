// The OQL processor: name queries, ranges over schema variables, THIS and nested statements,
// DISTINCT, quantifiers, structures, the query functions, every error with its text, and the
// ambient state after every call, failing or not.
#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>

#include "oql_fixture.h"

namespace tq::testing {
namespace {

class OqlProcessorTest : public OqlTest {
 protected:
  void SetUp() override {
    OqlTest::SetUp();
    a = Node("A", 1, 0.5);
    b = Node("Init", 2, 1.5, a);
    c = Node("C", 3, 2.5, b);
    kids = List({a, b, c});
    parent = Node("Model", 10, 0, c, kids);
    Add(cl_, {a, b, c, parent});
    // A chart whose node list holds Init twice, and one with an empty node list and no numbers.
    chart = Chart("Ch", List({a, b, b, c}), Ints({4, -7, 12}));
    empty = Chart("Empty", List({}), Ints({}));
    Add(ch_, {chart, empty});
  }
  Owned<d_Object> Load(TOID id) {
    Owned<s_user_d_Object> u = MakeOwned<s_user_d_Object>(&db);
    u->SetType(kinds::UserObject, db.GetClassIndex(id));
    u->LoadById(id);
    return Owned<d_Object>(u.release());
  }
  TOID a = NullOid, b = NullOid, c = NullOid, kids = NullOid, parent = NullOid, chart = NullOid, empty = NullOid;
};

TEST_F(OqlProcessorTest, NameQueriesGiveOneShortStringOrNothing) {
  Owned<v_d_Collection> r = Run("select c.Name from CL.c where c.Name=\"Model\";");
  ASSERT_EQ(r->Cardinality(), 1);
  EXPECT_EQ(Texts(*r), std::vector<std::string>{"\"Model\""});
  EXPECT_NE(dynamic_cast<d_String*>(r->At(0)), nullptr);
  EXPECT_EQ(Run("select c.Name from CL.c where c.Name=\"Absent\";")->Cardinality(), 0);
  // Keywords in any letter case; the same through the database.
  Owned<d_Object> viaBase = Own(db.ExecOQL("SeLeCt c.Name FrOm CL.c WhErE c.Name=\"Model\""));
  auto* result = dynamic_cast<v_d_Collection*>(viaBase.get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Cardinality(), 1);
}

TEST_F(OqlProcessorTest, RangesFromItemsAndElementResults) {
  struct Case {
    std::string text;
    std::vector<TOID> expected;
  };
  const Case cases[] = {
      {"select x from x in CL;", {a, b, c, parent}},
      {"select x from CL as x where x.n >= 3;", {c, parent}},
      {"select x from CL.x where x.n < 2;", {a}},         // a dotted path whose last name is the variable
      {"select y from x in CL y in x.Kids;", {a, b, c}},  // two IN items without a comma
      {"select y from x in CL, y in x.Kids where y.n > x.n;", {}},
      {"select x from x in CL, y in CL where x.n = y.n + 1;", {b, c}},
      {"select x from x in CL where x.Ref.Name = \"Init\";", {c}},
      {"select x from x in CL where x.Ref.Ref.n = 1;", {c}},
      {"select x from x in (select y from y in CL where y.n > 1) where x.n < 5;", {b, c}},
      {"select x from (select y from y in CL where y.n > 2).x;", {c, parent}},
      {"select x from (select y from y in CL where y.n > 2) as x;", {c, parent}},
      {"select x from x in (select y from y in CL;);", {a, b, c, parent}},
      {"select x from x in (select y from y in CL) where x.n = 2;", {b}},
      // A nested range runs anew into a fresh result for each outer element, and may name them.
      {"select y from x in CL, y in (select z from z in CL where z.n = 1);", {a, a, a, a}},
      {"select y from x in CL, y in (select k from k in x.Kids where k.n > x.n - 9);", {b, c}},
      {"select y from x in CL, y in (select k from k in x.Kids;) where y.n <> 2;", {a, c}},
      {"select x from x in CL where x.Name = \"A\" or x.x > 2;", {a, c}},
      {"select x from x in CL where like(x.Name, \"%i%\");", {b}},
      {"select x from x in CL where count(x.Kids) = 3;", {parent}},
      {"select x from x in CL where D_ADDR(5, 2) = 131077 and x.n = 1;", {a}},
  };
  for (const Case& k : cases) {
    Owned<v_d_Collection> r;
    try {
      r = Run(k.text);
    } catch (const Exception& e) {
      ADD_FAILURE() << k.text << ": " << e.what();
      continue;
    }
    EXPECT_EQ(Ids(*r), k.expected) << k.text;
    // Stored user objects come back as copies of their own, never the walk's bound object.
    for (d_Object* o : r->Items()) EXPECT_NE(dynamic_cast<v_user_d_Object*>(o), nullptr) << k.text;
  }
  Owned<v_d_Collection> r = Run("select x from x in CL where x.n = 2;");
  ASSERT_EQ(r->Cardinality(), 1);
  EXPECT_EQ(r->ElementKind(), kinds::UserObject);
  EXPECT_EQ(r->ElementClassIndex(), kNode);
  EXPECT_EQ(r->At(0)->AsText().substr(r->At(0)->AsText().find(' ')),
            " Node (Name: \"Init\",n: 2,x: 1.5,Ref: -->" + OidToStr(a) + ",Kids: )");
}

TEST_F(OqlProcessorTest, ThisObjectsAndDistinct) {
  Owned<d_Object> self = Load(chart);
  // The node query of a chart: Init stands twice in its list.
  EXPECT_EQ(Ids(*Run("select N from N in NL where N.Name=\"Init\"", self.get())), (std::vector<TOID>{b, b}));
  Owned<v_d_Collection> once = Run("select distinct N from N in NL where N.Name=\"Init\"", self.get());
  EXPECT_EQ(Ids(*once), std::vector<TOID>{b});
  // Values without identifier are compared by value.
  EXPECT_EQ(Texts(*Run("select distinct N.Name from N in NL;", self.get())),
            (std::vector<std::string>{"\"A\"", "\"Init\"", "\"C\""}));
  EXPECT_EQ(Texts(*Run("select N.Name from N in NL;", self.get())),
            (std::vector<std::string>{"\"A\"", "\"Init\"", "\"Init\"", "\"C\""}));
  // The same with the object's own query.
  Owned<d_Object> viaObject = Own(self->ExecOQL("select distinct N from N in NL;"));
  EXPECT_EQ(Ids(*dynamic_cast<v_d_Collection*>(viaObject.get())), (std::vector<TOID>{a, b, c}));
  // A collection as THIS.
  Owned<v_d_Collection> some = Run("select x from x in CL where x.n > 1;");
  EXPECT_EQ(Ids(*Run("select y from y in THIS where y.n < 4", some.get())), (std::vector<TOID>{b, c}));
  EXPECT_EQ(Error("select y from y in Other", some.get()), "Undeclared identifier --> Other");
}

TEST_F(OqlProcessorTest, QuantifiersAndValueRanges) {
  struct Case {
    std::string text;
    std::vector<TOID> expected;
  };
  const Case cases[] = {
      {"select c from c in CH where exists n in c.NL: n.n = 3;", {chart}},
      {"select c from c in CH where exists n in c.NL: n.n = 30;", {}},
      {"select c from c in CH where for all n in c.NL: n.n < 4;", {chart, empty}},
      {"select c from c in CH where for all n in c.NL: n.n < 3;", {empty}},
      {"select c from c in CH where exists n in c.Nums: n > 10;", {chart}},
      {"select c from c in CH where for all n in c.Nums: n > -10;", {chart, empty}},
      // Functions over collections of numbers: the empty one gives the start values.
      {"select c from c in CH where max(c.Nums) = 12;", {chart}},
      {"select c from c in CH where min(c.Nums) = -7;", {chart}},
      {"select c from c in CH where sum(c.Nums) = 9;", {chart}},
      {"select c from c in CH where avg(c.Nums) = 3;", {chart}},
      {"select c from c in CH where MAX(c.Nums) = -2147483647;", {empty}},
      {"select c from c in CH where MIN(c.Nums) = 2147483647;", {empty}},
      {"select c from c in CH where count(c.Nums) = 0;", {empty}},
      // The average of nothing has no value, which counts as false.
      {"select c from c in CH where avg(c.Nums) = 0 or avg(c.Nums) <> 0;", {chart}},
  };
  for (const Case& k : cases) {
    try {
      EXPECT_EQ(Ids(*Run(k.text)), k.expected) << k.text;
    } catch (const Exception& e) {
      ADD_FAILURE() << k.text << ": " << e.what();
    }
  }
  // A range over plain values: the variable stands for the value.
  Owned<d_Object> self = Load(chart);
  EXPECT_EQ(Texts(*Run("select v from v in Nums where v > 0;", self.get())), (std::vector<std::string>{"4", "12"}));
}

TEST_F(OqlProcessorTest, StructureResults) {
  Owned<v_d_Collection> r = Run("select (name: x.Name, x.n, r: x.Ref.Name) from x in CL where x.n > 1;");
  EXPECT_EQ(Texts(*r), (std::vector<std::string>{"struct (name: \"Init\", n: 2, r: \"A\")",
                                                 "struct (name: \"C\", n: 3, r: \"Init\")",
                                                 "struct (name: \"Model\", n: 10, r: \"C\")"}));
  EXPECT_EQ(r->ElementKind(), 27);
  // DISTINCT compares structures attribute by attribute.
  Owned<d_Object> self = Load(chart);
  EXPECT_EQ(Run("select distinct (N.Name N.n) from N in NL;", self.get())->Cardinality(), 3);
  EXPECT_EQ(Run("select (N.Name N.n) from N in NL;", self.get())->Cardinality(), 4);
}

TEST_F(OqlProcessorTest, ErrorsCarryTheirTexts) {
  Owned<d_Object> self = Load(chart);
  struct Case {
    std::string text;
    std::string message;
    bool withThis = false;
  };
  const Case cases[] = {
      {"from x in CL", "Invalid SELECT statement"},
      {"", "Invalid SELECT statement"},
      {"select x: 5 from x in CL;", "Identifier expected --> 5"},
      {"select x from CL as 5;", "Identifier expected --> 5"},
      {"select x from x in CL, y.z in CL;", "Identifier expected --> y"},
      {"SELECT x FROM x IN CL", "Invalid FROM item --> "},
      {"select x from x in 5;", "Invalid FROM item --> 5"},
      {"select x from x;", "Invalid FROM item --> ;"},
      {"select x from 5;", "Invalid FROM item --> 5"},
      {"select 5 from x in CL;", "Invalid selected object"},
      {"select x where x in CL;", "The keyword FROM expected"},
      {"select (x.n from x in CL;", "\")\" expected --> FROM"},
      {"select x from x in (select y from y in CL; x;", "\")\" expected --> x"},
      {"select x from x in Nope;", "Undeclared identifier --> Nope"},
      {"select q from x in CL;", "Undeclared identifier --> q"},
      {"select x.Nope from x in CL;", "Undeclared identifier --> Nope"},
      {"select x from x in CL, y in x.Nope;", "Undeclared identifier --> Nope"},
      {"select x from x in CL, y in x.Name;", "Object of the class \"d_List\" expected --> Name"},
      {"select x from x in CL where x.n >;", "Invalid WHERE item --> "},
      {"select x from x in CL, x in CL;", "Variable redeclared --> x"},
      {"select y from (select x from x in CL;) y;", "\".\" expected --> y"},
      {"select x from x in CL where 1;", "Boolean expression expected in WHERE item"},
      {"select x from x in CL where x.Name;", "Boolean expression expected in WHERE item"},
      {"select v.n from v in Nums;", "Invalid result definition", true},
      {"select (n: x.n, n: x.x) from x in CL;", "Structure Attr redeclared --> n"},
      {"select x from x in CL where exists y in CL x.n = 1;", "\":\" expected --> x"},
      {"select x from x in CL where for x in CL: x.n = 1;", "\"FOR ALL\" expected --> x"},
      {"select x from x in CL where sum(x.Kids) > 0;",
       "this function is applicable only to a set of the numerical values --> SUM"},
      {"select x from x in CL where avg(x.Kids) > 0;",
       "this function is applicable only to a set of the numerical values --> AVG"},
  };
  for (const Case& k : cases) {
    const std::string m = Error(k.text, k.withThis ? self.get() : nullptr);
    if (k.message.back() == ' ' && k.message.find("WHERE") != std::string::npos) {
      // The parser's own message follows.
      EXPECT_EQ(m.rfind(k.message, 0), 0u) << k.text << ": " << m;
      EXPECT_GT(m.size(), k.message.size()) << k.text;
    } else {
      EXPECT_EQ(m, k.message) << k.text;
    }
  }
  // Nesting past the limit is refused rather than read by recursion without end.
  std::string deep = "select x from x in CL";
  for (int i = 0; i < TtqbOQLprocessor::MaxNesting + 1; ++i) deep = "select x from x in (" + deep + ")";
  EXPECT_EQ(Error(deep + ";"), "Invalid nested SELECT");
  // A cross product can be cut short.
  TtqbOQLprocessor limited(&db);
  limited.StepLimit = 20;
  EXPECT_EQ(limited.Execute(nullptr, "select x from x in CL, y in CL;")->Cardinality(), 16);
  try {
    limited.Execute(nullptr, "select x from x in CL, y in CL, z in CL;");
    ADD_FAILURE() << "no error";
  } catch (const ToqlError& e) {
    EXPECT_STREQ(e.what(), "The query walks more than 20 elements");
  }
}

TEST_F(OqlProcessorTest, AfterEveryCallTheAmbientStateIsAsBefore) {
  // The environment's setting: the modeling language's keywords and the double quote.
  LanguageScope environment("TQLKW", '"');
  ASSERT_EQ(TScaner::KeywordIndex("begin"), 5);
  const std::size_t virtuals = db.VirtualCount();
  const std::size_t live = LiveQueryObjects();
  for (const char* text : {"select x from x in CL;", "select x from x in CL where 1;", "SELECT x FROM x IN CL",
                           "select (n: x.n, n: x.x) from x in CL;", "select x from x in CL where sum(x.Kids) > 0;",
                           "select (x.Name, x.n) from x in CL where exists y in x.Kids: y.n > 1;",
                           "select (x.Name, x.Kids) from x in CL where x.n > 2;",
                           "select x from x in (select y from y in CL where y.n > 1) where x.n < 3;",
                           "select x from x in (select y from y in CL where y.n > 1) where x.Name;",
                           "select x from x in CL, y in (select z from z in CL;) where avg(y.Kids) > 0;",
                           // Three results are collected before the fourth element fails.
                           "select x from x in CL where x.n < 5 or sum(x.Kids) > 0;"}) {
    try {
      Run(text);
    } catch (const ToqlError&) {}
    EXPECT_EQ(TScaner::KeywordIndex("begin"), 5) << text;
    EXPECT_EQ(TScaner::GetQuoteChar(), '"') << text;
    EXPECT_EQ(db.VirtualCount(), virtuals) << text;
    // Nothing collected survives the call but what the caller holds (here: nothing).
    EXPECT_EQ(LiveQueryObjects(), live) << text;
  }
}

}  // namespace
}  // namespace tq::testing
