// What InstallLanguage plugs into the object base: every node kind loads, names and deletes
// through the database as its class; stored type definitions load as such; the parser is behind
// TExpression::ParseText. Installing again changes nothing.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <tq/base/kinds.h>
#include <tq/lang/install.h>
#include <tq/lang/typedef.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

using Install = ParserTest;

TEST_F(Install, EveryNodeKindLoadsItsClassThroughTheDatabase) {
  InstallLanguage();  // a second call is harmless
  ASSERT_EQ(db.ClassOfKind(kinds::Expression), &TExpression::StaticClass());
  // The parser is installed behind ParseText.
  std::string message;
  EXPECT_TRUE(Own(TExpression::ParseText("x + 1", &db, message, scope.get()))) << message;
  std::vector<Owned<TExpression>> trees;
  for (const char* text : {"[ for i in 1..2 | x*i ]", "x'' + max(n, 1)", "if c then 1 else m[1, 2]", "[1, 2]"}) {
    Parsed parsed = Parse(text, 0x30);
    ASSERT_TRUE(parsed.root) << text << ": " << parsed.message;
    parsed.root->Insert();
    trees.push_back(std::move(parsed.root));
  }
  // Every node record of the stored trees.
  std::set<int> seen;
  for (TOID id = 1; id < 200; ++id) {
    if (db.GetKind(id) != kinds::Expression) continue;
    const std::uint8_t nodeKind = db.GetClassIndex(id);
    seen.insert(nodeKind);
    SCOPED_TRACE(int(nodeKind));
    const ClassInfo* cls = db.ClassOfOid(id);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, TExpression::ClassOfKind(nodeKind));
    Owned<d_Object> loaded = db.LoadOwned(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Class(), cls);
    EXPECT_EQ(loaded->ObjKind(), kinds::Expression);
  }
  EXPECT_EQ(seen, (std::set<int>{nkOpResult, nkLiteral, nkVarRef, nkFunCall, nkMatrix, nkVarIndexed, nkIteration,
                                 nkIfExpression, nkDerivative}));
  // Deleting a root by identifier deletes its whole stored tree.
  for (auto& t : trees) db.DeleteObjectById(t->Oid());
  for (TOID id = 1; id < 200; ++id) EXPECT_NE(db.GetKind(id), kinds::Expression) << id;
}

TEST_F(Install, StoredTypeDefinitionsLoadAsSuch) {
  TypeDefPtr def = MakeTypeDef(&db, matrixET, 2, 3);
  def->Insert();
  Owned<d_Object> loaded = db.LoadOwned(def->Oid());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->Class(), &TTypeDef::StaticClass());
  EXPECT_EQ(static_cast<TTypeDef*>(loaded.get())->Rows(), 2);
  EXPECT_EQ(static_cast<TTypeDef*>(loaded.get())->Cols(), 3);
  Owned<d_Object> copy = Own(db.DuplicateObject(def->Oid()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Class(), &TTypeDef::StaticClass());
}

}  // namespace
}  // namespace tq::testing
