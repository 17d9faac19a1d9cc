#pragma once
// A schema database on a fresh base file in a private folder, with lists owning their elements as
// in the running environment, and helpers that fill every field of a schema object from its row of
// the class table and compare two objects field by field.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {

using Bytes = std::vector<std::uint8_t>;

template <class T>
Owned<T> Make(d_Database* db) {
  return MakeOwned<T>(db);
}

inline Owned<TSchemaObject> MakeOfCode(d_Database* db, unsigned code) {
  return Owned<TSchemaObject>(static_cast<TSchemaObject*>(SchemaClassOf(static_cast<std::uint8_t>(code))->New(db)));
}

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kernel::CreateTQBase(path));
    db = std::make_unique<TSchemaDatabase>();
    db->Open(path);
  }
  void TearDown() override {
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  // Saves, closes and opens the base again in a new database object.
  void Reopen() {
    db->CloseBase(true);
    db = std::make_unique<TSchemaDatabase>();
    db->Open(path);
  }

  std::vector<TOID> RecordIds() const { return kernel::testing::RecordIds(db->Handle1(), db->Handle2()); }
  std::size_t RecordCount() const { return RecordIds().size(); }
  bool Exists(TOID id) const { return OidIsAssigned(id) && db->GetKind(id) != 0; }

  // The stored record of id, whole.
  std::vector<std::uint8_t> Record(TOID id) const {
    std::vector<std::uint8_t> b(db->GetRecordLength(id));
    EXPECT_TRUE(db->ReadRecord(nullptr, id, db->GetKind(id), 0, b.data(), static_cast<std::uint32_t>(b.size())));
    return b;
  }
  static TOID IdIn(const std::vector<std::uint8_t>& rec, std::size_t at) {
    return static_cast<TOID>(rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16 |
                             static_cast<std::uint32_t>(rec[at + 3]) << 24);
  }

  // A stored literal tree.
  TOID Literal(const std::string& text) {
    Owned<TLiteral> lit = MakeOwned<TLiteral>(db.get());
    lit->SetLiteral(integerET, text);
    lit->Insert();
    return lit->Oid();
  }
  std::string TreeText(TOID id) {
    Owned<TExpression> e = TExpression::LoadOwned(db.get(), id);
    return e ? e->AsText() : std::string("<none>");
  }
  // A stored short string (a kind that deletion by id removes).
  TOID Text(const std::string& text) {
    Owned<d_ChStr> s = MakeOwned<d_ChStr>(db.get());
    s->SetValue(text);
    s->Insert();
    return s->Oid();
  }
  std::string TextOfString(TOID id) { return d_String::ReadText(db.get(), id); }
  std::string TextOf(TOID id) {
    Owned<d_Object> o = Own(db->LoadObject(id));
    auto* s = dynamic_cast<d_ChStr*>(o.get());
    return s != nullptr ? s->Value() : std::string("<none>");
  }

  // Fills every field of o (and of its schema parts) with values told apart by seed: scalars, the
  // kind code, one element in each list, reference targets and owned ids that are stored objects of
  // their own. The ids of what only the references and plain ids name go into kept.
  void Fill(TSchemaObject& o, int seed) {
    const schema::FlatClass& f = o.Fields();
    for (int i = 0; i < f.count; ++i) {
      const schema::FieldDef& fd = f[i];
      const std::string tag = std::to_string(seed) + "." + std::to_string(i);
      switch (fd.kind) {
        case schema::FieldKind::I16: o.SetNumAt(i, -1000 - seed - i); break;
        case schema::FieldKind::U16: o.SetNumAt(i, 40000 + seed + i); break;
        case schema::FieldKind::I32: o.SetNumAt(i, -2000000000 + seed * 100 + i); break;
        case schema::FieldKind::Byte: o.SetNumAt(i, 200 + (seed + i) % 50); break;
        case schema::FieldKind::Bool: o.SetNumAt(i, 1); break;
        case schema::FieldKind::Char: o.SetNumAt(i, 'C'); break;
        case schema::FieldKind::Real: o.SetRealAt(i, 0.25 + seed + i); break;
        case schema::FieldKind::KindCode:
          static_cast<TNamedObject&>(o).SetKindCode("AB" + std::to_string(seed % 10) + "DEFG");
          break;
        case schema::FieldKind::Part: FillPart(o.PartAt(i), fd, seed * 10 + i, tag); break;
        case schema::FieldKind::Ref: {
          TOID t = Text("ref " + tag);
          kept.insert(t);
          o.RefAt(i)->SetTarget(t);
          break;
        }
        case schema::FieldKind::Tree: o.SetIdAt(i, Literal(std::to_string(seed * 100 + i))); break;
        case schema::FieldKind::LeftSide: {
          // Deleting an equation leaves its left side.
          TOID t = Literal(std::to_string(seed * 100 + i));
          kept.insert(t);
          o.SetIdAt(i, t);
          break;
        }
        case schema::FieldKind::OwnedId: o.SetIdAt(i, Text("owned " + tag)); break;
        case schema::FieldKind::PlainId: {
          TOID t = Text("plain " + tag);
          kept.insert(t);
          o.SetIdAt(i, t);
          break;
        }
      }
    }
  }

  void FillPart(d_Object* part, const schema::FieldDef& fd, int seed, const std::string& tag) {
    switch (fd.part) {
      case schema::PartKind::String: static_cast<d_String*>(part)->SetValue("part " + tag); break;
      case schema::PartKind::SMemo: static_cast<d_SMemo*>(part)->Lines() = TtqStringList(TStrings{"memo", tag}); break;
      case schema::PartKind::AMemo: {
        const std::string b = "bin " + tag;
        static_cast<d_AMemo*>(part)->SetData(b.data(), static_cast<std::uint32_t>(b.size()));
        break;
      }
      case schema::PartKind::List:
      case schema::PartKind::SharedList: {
        const TOID e = Text("element " + tag);
        if (fd.part == schema::PartKind::SharedList) kept.insert(e);
        Owned<d_Object> element = Own(db->LoadObject(e));
        static_cast<d_List*>(part)->Append(element.get());
        break;
      }
      case schema::PartKind::Schema: Fill(*static_cast<TSchemaObject*>(part), seed); break;
      case schema::PartKind::None: break;
    }
  }

  // Every field of a equals b's; ids compare equal or, with copied true, as copies (owned parts and
  // owned ids in new records with the same contents).
  void ExpectSame(TSchemaObject& a, TSchemaObject& b, bool copied) {
    const schema::FlatClass& f = a.Fields();
    ASSERT_LE(f.count, b.Fields().count);
    for (int i = 0; i < f.count; ++i) {
      const schema::FieldDef& fd = f[i];
      SCOPED_TRACE(std::string(schema::Classes[a.SchemaCode()].name) + "." + std::string(fd.name));
      switch (fd.kind) {
        case schema::FieldKind::Real: EXPECT_EQ(a.RealAt(i), b.RealAt(i)); break;
        case schema::FieldKind::KindCode:
          EXPECT_EQ(static_cast<TNamedObject&>(a).KindCode(), static_cast<TNamedObject&>(b).KindCode());
          break;
        case schema::FieldKind::Part: ExpectSamePart(a.PartAt(i), b.PartAt(i), fd, copied); break;
        case schema::FieldKind::Ref: EXPECT_EQ(a.RefAt(i)->GetTarget(), b.RefAt(i)->GetTarget()); break;
        case schema::FieldKind::Tree:
        case schema::FieldKind::LeftSide:
          if (copied) {
            EXPECT_NE(a.IdAt(i), b.IdAt(i));
            EXPECT_EQ(TreeText(a.IdAt(i)), TreeText(b.IdAt(i)));
          } else {
            EXPECT_EQ(a.IdAt(i), b.IdAt(i));
          }
          break;
        case schema::FieldKind::OwnedId:
          if (copied) {
            EXPECT_NE(a.IdAt(i), b.IdAt(i));
            EXPECT_EQ(TextOf(a.IdAt(i)), TextOf(b.IdAt(i)));
          } else {
            EXPECT_EQ(a.IdAt(i), b.IdAt(i));
          }
          break;
        case schema::FieldKind::PlainId: EXPECT_EQ(a.IdAt(i), b.IdAt(i)); break;
        default: EXPECT_EQ(a.NumAt(i), b.NumAt(i)); break;
      }
    }
  }

  void ExpectSamePart(d_Object* a, d_Object* b, const schema::FieldDef& fd, bool copied) {
    if (copied && OidIsAssigned(a->Oid())) {
      EXPECT_NE(a->Oid(), b->Oid());
    }
    if (!copied) {
      EXPECT_EQ(a->Oid(), b->Oid());
    }
    switch (fd.part) {
      case schema::PartKind::String:
        EXPECT_EQ(static_cast<d_String*>(a)->Value(), static_cast<d_String*>(b)->Value());
        break;
      case schema::PartKind::SMemo:
        EXPECT_EQ(static_cast<d_SMemo*>(a)->Lines(), static_cast<d_SMemo*>(b)->Lines());
        break;
      case schema::PartKind::AMemo:
        EXPECT_EQ(static_cast<d_AMemo*>(a)->Data(), static_cast<d_AMemo*>(b)->Data());
        break;
      case schema::PartKind::List:
      case schema::PartKind::SharedList: {
        auto* la = static_cast<d_List*>(a);
        auto* lb = static_cast<d_List*>(b);
        ASSERT_EQ(la->Count(), lb->Count());
        for (std::int32_t p = 1; p <= la->Count(); ++p) {
          const TOID ea = la->GetOIDAt(p), eb = lb->GetOIDAt(p);
          // A copied list that owns its elements holds copies; one that never owns them, the same.
          if (copied && fd.part == schema::PartKind::List)
            EXPECT_NE(ea, eb);
          else
            EXPECT_EQ(ea, eb);
          EXPECT_EQ(TextOf(ea), TextOf(eb));
        }
        break;
      }
      case schema::PartKind::Schema:
        ExpectSame(*static_cast<TSchemaObject*>(a), *static_cast<TSchemaObject*>(b), copied);
        break;
      case schema::PartKind::None: break;
    }
  }

  TempDir dir{"tq-model"};
  std::string path = dir / "p.tqb";
  std::unique_ptr<TSchemaDatabase> db;
  OwnElementsScope ownElements{true};
  std::set<TOID> kept;  // objects only referenced by a filled object
};

inline std::vector<unsigned> AllCodes() {
  std::vector<unsigned> codes;
  for (unsigned c = schema::FirstCode; c <= schema::LastCode; ++c) codes.push_back(c);
  return codes;
}

inline std::string CodeName(const ::testing::TestParamInfo<unsigned>& info) {
  return std::string(schema::Classes[info.param].name);
}

}  // namespace tq::testing
