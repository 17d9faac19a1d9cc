// Assignments, EXIT and RETURN statements deleted by identifier go straight from their records: the
// base is left as deleting the loaded statement leaves it, and a record the load refuses, one that
// owns itself or a base with a delete trigger still goes the loaded way, with the same outcome.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/base/record_codec.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

class PlainStatementDelete : public SchemaTest {
 protected:
  // A statement of one kind; gone: what deleting it must remove, kept: what it must leave.
  struct Made {
    TOID stm = NullOid;
    std::vector<TOID> gone, kept;
  };
  using Maker = std::function<Made()>;

  Made Assign(bool nodeTarget, bool withExpr) {
    Made m;
    Owned<TAssignStm> a = Make<TAssignStm>(db.get());
    if (nodeTarget) {
      const TOID node = Literal("7");
      a->Target()->SetTarget(node);
      m.gone.push_back(node);
    } else {
      Owned<TState> v = Make<TState>(db.get());
      v->Insert();
      a->Target()->SetTarget(v->Oid());
      m.kept.push_back(v->Oid());
    }
    if (withExpr) {
      a->SetExprOid(Literal("42"));
      m.gone.push_back(a->ExprOid());
    }
    a->Insert();
    m.stm = a->Oid();
    return m;
  }
  template <class T>
  Made WithTree(bool withTree, void (T::*set)(TOID)) {
    Made m;
    Owned<T> s = Make<T>(db.get());
    if (withTree) {
      const TOID tree = Literal("1");
      (s.get()->*set)(tree);
      m.gone.push_back(tree);
    }
    s->Insert();
    m.stm = s->Oid();
    return m;
  }

  Made Comment(const std::string& text) {
    Made m;
    Owned<TComment> c = Make<TComment>(db.get());
    c->Text()->SetValue(text);
    c->Insert();
    m.stm = c->Oid();
    m.gone.push_back(c->Text()->Oid());
    return m;
  }
  Made Local(bool withInit) {
    Made m;
    Owned<TLVar> v = Make<TLVar>(db.get());
    v->SetNameText("l1");
    v->Comment()->Lines().push_back(" local");
    if (withInit) {
      v->SetInitOid(Literal("3"));
      m.gone.push_back(v->InitOid());
    }
    v->Insert();
    m.stm = v->Oid();
    m.gone.push_back(v->Name()->Oid());
    m.gone.push_back(v->Comment()->Oid());
    return m;
  }
  // Writes id at offset at of the stored record of m.stm, of class code.
  void PutId(const Made& m, std::uint8_t code, std::size_t at, TOID id) {
    std::vector<std::uint8_t> rec = Record(m.stm);
    ASSERT_GE(rec.size(), at + 4);
    PutLE<std::uint32_t>(rec.data() + at, id);
    ASSERT_TRUE(
        db->WriteRecord(nullptr, m.stm, kinds::UserObject, code, static_cast<std::uint32_t>(rec.size()), rec.data()));
  }

  // Deletes the statement as a loaded object does it.
  void DeleteLoaded(TOID id) {
    Owned<d_Object> o = Own(db->LoadObject(id));
    ASSERT_NE(o, nullptr);
    o->Delete();
  }

  void ExpectDeleted(const Made& m) {
    EXPECT_FALSE(Exists(m.stm));
    for (TOID id : m.gone) EXPECT_FALSE(Exists(id)) << id;
    for (TOID id : m.kept) EXPECT_TRUE(Exists(id)) << id;
  }
};

TEST_F(PlainStatementDelete, ByIdentifierLeavesWhatTheLoadedDeletionLeaves) {
  const std::vector<std::pair<const char*, Maker>> cases = {
      {"assignment to a variable", [&] { return Assign(false, true); }},
      {"assignment to a target node", [&] { return Assign(true, true); }},
      {"assignment without an expression", [&] { return Assign(true, false); }},
      {"return with a value", [&] { return WithTree<TReturnStm>(true, &TReturnStm::SetExprOid); }},
      {"return without a value", [&] { return WithTree<TReturnStm>(false, &TReturnStm::SetExprOid); }},
      {"exit when", [&] { return WithTree<TExitStm>(true, &TExitStm::SetCondOid); }},
      {"plain exit", [&] { return WithTree<TExitStm>(false, &TExitStm::SetCondOid); }},
      {"comment", [&] { return Comment(" step"); }},
      {"comment of no text", [&] { return Comment(""); }},
      {"local variable with an initial value", [&] { return Local(true); }},
      {"local variable", [&] { return Local(false); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    const Made byId = make();
    const Made loaded = make();
    const std::size_t before = RecordCount();
    kernel::testing::ResetCounters(db->Handle1(), db->Handle2());
    db->DeleteObjectById(byId.stm);
    const kernel::testing::Counters fast = kernel::testing::GetCounters(db->Handle1(), db->Handle2());
    const std::size_t afterById = RecordCount();
    kernel::testing::ResetCounters(db->Handle1(), db->Handle2());
    DeleteLoaded(loaded.stm);
    const kernel::testing::Counters slow = kernel::testing::GetCounters(db->Handle1(), db->Handle2());
    ExpectDeleted(byId);
    ExpectDeleted(loaded);
    EXPECT_EQ(before - afterById, afterById - RecordCount());
    EXPECT_EQ(fast.deletes, slow.deletes);
    EXPECT_EQ(fast.writes, slow.writes);
    EXPECT_LT(fast.calls, slow.calls);
  }
  // Inside a level that is dropped, everything deleted comes back.
  const Made m = Assign(true, true);
  const std::size_t before = RecordCount();
  db->Levels().Open();
  db->DeleteObjectById(m.stm);
  ExpectDeleted(m);
  db->Levels().Drop();
  EXPECT_EQ(RecordCount(), before);
  Owned<TAssignStm> back = Make<TAssignStm>(db.get());
  back->SetOid(m.stm);
  back->Load();
  EXPECT_EQ(TreeText(back->ExprOid()), "42");
  EXPECT_EQ(back->Target()->GetTarget(), m.gone.front());
}

TEST_F(PlainStatementDelete, RecordsTheLoadRefusesFailAsTheLoadedDeletionDoes) {
  struct Damage {
    const char* what;
    // Rewrites the stored record of the statement (its expression id at offset 4).
    std::function<void(TOID stm, std::vector<std::uint8_t>& rec)> spoil;
  };
  const Damage damages[] = {
      {"an in-memory id", [](TOID, std::vector<std::uint8_t>& rec) { PutLE<std::uint32_t>(rec.data() + 4, 1u << 24); }},
      {"the statement owning itself",
       [](TOID stm, std::vector<std::uint8_t>& rec) { PutLE<std::uint32_t>(rec.data() + 4, stm); }},
      {"a record shorter than the class's", [](TOID, std::vector<std::uint8_t>& rec) { rec.resize(4); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (bool byId : {true, false}) {
      const Made m = Assign(false, true);
      std::vector<std::uint8_t> rec = Record(m.stm);
      ASSERT_EQ(rec.size(), 8u);
      d.spoil(m.stm, rec);
      ASSERT_TRUE(db->WriteRecord(nullptr, m.stm, kinds::UserObject, TAssignStm::kCode,
                                  static_cast<std::uint32_t>(rec.size()), rec.data()));
      if (byId)
        EXPECT_THROW(db->DeleteObjectById(m.stm), tqb_Error);
      else
        EXPECT_THROW(DeleteLoaded(m.stm), tqb_Error);
      EXPECT_TRUE(Exists(m.stm));
      for (TOID id : m.kept) EXPECT_TRUE(Exists(id));
    }
  }
}

// Parts the load refuses (of another kind, held twice) raise as the loaded deletion does; a part
// without a record is not refused: the object is loaded and deleted, and leaves what that leaves.
TEST_F(PlainStatementDelete, PartsGoOrFailAsTheLoadedDeletionHasThem) {
  const std::uint16_t comment = 20;  // the offset of a named object's comment
  for (bool byId : {true, false}) {
    SCOPED_TRACE(byId ? "by identifier" : "loaded");
    auto remove = [&](const Made& m) {
      if (byId)
        db->DeleteObjectById(m.stm);
      else
        DeleteLoaded(m.stm);
    };
    Made other = Comment("x");
    PutId(other, TComment::kCode, 0, Literal("1"));
    EXPECT_THROW(remove(other), tqb_Error) << "a text that is an expression node";
    EXPECT_TRUE(Exists(other.stm));
    Made twice = Local(false);
    PutId(twice, TLVar::kCode, comment, twice.gone[0]);
    EXPECT_THROW(remove(twice), tqb_Error) << "the name held as the comment too";
    EXPECT_TRUE(Exists(twice.stm));
    Made textless = Comment("x");
    PutId(textless, TComment::kCode, 0, NullOid);
    const std::size_t before = RecordCount();
    remove(textless);
    EXPECT_FALSE(Exists(textless.stm));
    EXPECT_TRUE(Exists(textless.gone[0])) << "the text no longer named stays";
    EXPECT_EQ(RecordCount(), before - 1);
  }
}

// A base whose delete trigger refuses: the statement is loaded to be shown to it, and stays.
class RefusingBase : public TSchemaDatabase {
 public:
  bool refuse = true;
  bool HasDeleteTrigger() const override { return true; }
  bool FireDeleteTrigger(d_Object* object) override {
    shown = object != nullptr ? object->Oid() : NullOid;
    return !refuse;
  }
  TOID shown = NullOid;
};

TEST_F(PlainStatementDelete, ABaseWithADeleteTriggerIsShownTheStatement) {
  db->CloseBase(false);
  auto refusing = std::make_unique<RefusingBase>();
  RefusingBase* r = refusing.get();
  db = std::move(refusing);
  db->Open(path);
  const Made m = Assign(true, true);
  const std::size_t before = RecordCount();
  EXPECT_THROW(db->DeleteObjectById(m.stm), tqbTriggerException);
  EXPECT_EQ(r->shown, m.stm);
  EXPECT_EQ(RecordCount(), before);
  r->refuse = false;
  db->DeleteObjectById(m.stm);
  ExpectDeleted(m);
}

}  // namespace
}  // namespace tq::testing
