// Node objects of the element trees: binding, following the element, and the removal of the node
// of a deleted element once the deletion notice is over.
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include <tq/base/kernel.h>
#include <tq/base/object_space.h>
#include <tq/translate/element_text.h>
#include <tq/translate/tree_obj.h>

#include "support/statement_fixture.h"

namespace tq::testing {
namespace {

// A tree view: its nodes own their node objects; removing a node removes its children with it.
class FakeTree {
 public:
  struct Node : TreeNodeRef {
    FakeTree* tree = nullptr;
    Node* parent = nullptr;
    std::unique_ptr<TideTreeObj> data;
    std::string text;
    void remove() override { tree->Remove(this); }
    void setText(const std::string& t) override { text = t; }
  };

  Node* Add(Node* parent = nullptr) {
    nodes_.push_back(std::make_unique<Node>());
    Node* n = nodes_.back().get();
    n->tree = this;
    n->parent = parent;
    return n;
  }
  void Remove(Node* node) {
    ++removals;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      Node* n = it->get();
      if (n != node && n->parent == node) {
        Remove(n);
        it = nodes_.begin();
      } else {
        ++it;
      }
    }
    nodes_.remove_if([node](const std::unique_ptr<Node>& n) { return n.get() == node; });
  }
  bool Holds(const Node* node) const {
    for (const auto& n : nodes_)
      if (n.get() == node) return true;
    return false;
  }
  std::size_t Size() const { return nodes_.size(); }
  void Clear() { nodes_.clear(); }

  int removals = 0;

 private:
  std::list<std::unique_ptr<Node>> nodes_;
};

// A node object that writes its element's line into its node when the element changes.
class TextNode : public TideTreeObj {
 public:
  explicit TextNode(TreeNodeRef* node) : TideTreeObj(node) {}
  void ObjectChanged(d_Object* object) override { Node()->setText(TTreeObj::GetElementText(object)); }
};

class TreeObj : public StatementFixture {
 public:
  void SetUp() override {
    StatementFixture::SetUp();
    db->SetDependence(true);
  }
  void TearDown() override {
    tree.Clear();
    TideTreeObj::RemoveDeletedNodes();
    db->SetDependence(false);
    StatementFixture::TearDown();
  }
  FakeTree::Node* Bound(TOID id, const ClassInfo& cls = TVariable::StaticClass(), FakeTree::Node* parent = nullptr) {
    FakeTree::Node* n = tree.Add(parent);
    n->data = TideTreeObj::Create<TextNode>(n, cls, id, db.get());
    EXPECT_NE(n->data, nullptr);
    return n;
  }
  TOID NewState(const std::string& name) {
    Owned<TState> s = MakeOwned<TState>(db.get());
    s->SetNameText(name);
    s->SetTypeCode(1);
    s->Insert();
    return s->Oid();
  }

  FakeTree tree;
};

TEST_F(TreeObj, CreationNeedsDependenceAndAnElementOfTheClass) {
  const TOID id = NewState("w");
  FakeTree::Node* n = tree.Add();
  std::unique_ptr<TideTreeObj> bound = TideTreeObj::Create(n, TVariable::StaticClass(), id, db.get());
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->Node(), n);
  EXPECT_EQ(bound->Inherited(), 0);
  ASSERT_NE(bound->GetObject(), nullptr);
  EXPECT_EQ(bound->GetObject()->Oid(), id);
  ASSERT_NE(bound->GetObject()->Viewers(), nullptr);
  EXPECT_EQ(bound->GetObject()->Viewers()->size(), 1u);
  const TOID gone = NewState("g");
  db->DeleteUserObject(gone);
  struct Row {
    const char* what;
    TOID id;
    const ClassInfo* cls;
  } rows[] = {{"null id", NullOid, &TVariable::StaticClass()},
              {"deleted element", gone, &TVariable::StaticClass()},
              {"another class", id, &TFunction::StaticClass()}};
  for (const Row& r : rows) EXPECT_EQ(TideTreeObj::Create(n, *r.cls, r.id, db.get()), nullptr) << r.what;
  EXPECT_EQ(TideTreeObj::Create(n, TVariable::StaticClass(), id, nullptr), nullptr);
  db->SetDependence(false);
  EXPECT_EQ(TideTreeObj::Create(n, TVariable::StaticClass(), id, db.get()), nullptr);
  db->SetDependence(true);
}

TEST_F(TreeObj, DeletingTheElementRemovesItsNodeAfterTheNotice) {
  const TOID id = NewState("w");
  FakeTree::Node* n = Bound(id);
  FakeTree::Node* other = Bound(NewState("z"));
  db->DeleteUserObject(id);
  // Told, but the node stays while the base is still at work.
  EXPECT_TRUE(tree.Holds(n));
  EXPECT_TRUE(n->data->RemovalPending());
  EXPECT_EQ(TideTreeObj::PendingRemovals(), 1u);
  EXPECT_EQ(TideTreeObj::RemoveDeletedNodes(), 1u);
  EXPECT_FALSE(tree.Holds(n));
  EXPECT_TRUE(tree.Holds(other));
  EXPECT_EQ(TideTreeObj::RemoveDeletedNodes(), 0u);
}

TEST_F(TreeObj, OneNoticeForSeveralNodesThatFreeEachOther) {
  // A node and its child both show the element: removing the parent frees the child's node object,
  // which was told as well.
  const TOID id = NewState("w");
  FakeTree::Node* parent = Bound(id);
  FakeTree::Node* child = Bound(id, TVariable::StaticClass(), parent);
  Bound(id, TState::StaticClass());
  db->DeleteUserObject(id);
  EXPECT_EQ(TideTreeObj::PendingRemovals(), 3u);
  EXPECT_EQ(TideTreeObj::RemoveDeletedNodes(), 2u);  // the child went with its parent
  EXPECT_FALSE(tree.Holds(child));
  EXPECT_EQ(tree.Size(), 0u);
}

TEST_F(TreeObj, ANodeClearedBeforeTheRemovalLeavesTheQueue) {
  const TOID id = NewState("w");
  Bound(id);
  db->DeleteUserObject(id);
  ASSERT_EQ(TideTreeObj::PendingRemovals(), 1u);
  tree.Clear();
  EXPECT_EQ(TideTreeObj::PendingRemovals(), 0u);
  EXPECT_EQ(TideTreeObj::RemoveDeletedNodes(), 0u);
}

TEST_F(TreeObj, FollowsChangesAndForgetsADetachedElement) {
  const TOID id = NewState("w");
  // Bound as the element's own class: an instance reloads only as a class the record fits.
  FakeTree::Node* n = Bound(id, TState::StaticClass());
  {
    Owned<d_Object> same = Own(db->FetchObjectAs(id, &TState::StaticClass()));
    auto* v = static_cast<TVariable*>(same.get());
    v->SetTypeCode(2);
    v->Update();
  }
  EXPECT_EQ(n->text, "w: integer;");

  // The stored class changes to one the instance no longer fits.
  ASSERT_TRUE(kernel::ChangeUserDescr(db->Handle1(), db->Handle2(), id, TFunction::kCode));
  db->ObjSpace()->ClassChanged(id);
  EXPECT_EQ(n->data->GetObject(), nullptr);
  EXPECT_FALSE(n->data->RemovalPending());
  TStrings lines{"old"};
  n->data->GetTextLines(lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(n->data->Edit());
}

}  // namespace
}  // namespace tq::testing
