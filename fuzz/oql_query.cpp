// Random OQL texts over a small base with a schema: Node (Name, n, x, Ref, Kids) and Chart (Name,
// NL, Nums), the schema variables CL (nodes, a plain value among them) and CH (charts), a node that
// refers to itself. The first byte chooses THIS (none, a node, a chart, a result collection) and
// whether the text runs as a statement or as the condition of the node list's own selection. Every
// text must end with a result or an error of the query layer (or the base's own), never a crash, a
// hang or a read out of bounds; afterwards the keyword set, the quote character and the name-context
// stack are as before. The scratch base is removed when the run ends.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/values.h>
#include <tq/lang/oql_processor.h>
#include <tq/lang/schema_model.h>

#include "query_base.h"
#include "start.h"

namespace {

struct Fixture {
  tq::TSysTQBase db;
  std::vector<tq::TOID> selves{tq::NullOid};
  tq::TOID nodes = tq::NullOid;
};

struct FieldSpec {
  const char* name;
  std::uint8_t code;
  std::uint32_t arg;
  std::uint8_t selector;
};

tq::Owned<tq::TTDF> AddClass(tq::TSysTQBase& db, tq::TPRJ& prj, const std::string& name) {
  tq::Owned<tq::TTDF> t = tq::MakeOwned<tq::TTDF>(&db);
  t->Name()->SetValue(name);
  t->Insert();
  prj.Classes()->Append(t.get());
  return t;
}

void AddField(tq::TSysTQBase& db, tq::TTDF& t, const FieldSpec& spec) {
  tq::Owned<tq::TFDF> f = tq::MakeOwned<tq::TFDF>(&db);
  f->Name()->SetValue(spec.name);
  f->TypeCode = spec.code;
  f->TypeArg = spec.arg;
  f->Selector = spec.selector;
  f->Insert();
  t.Fields()->Append(f.get());
}

void AddVariable(tq::TSysTQBase& db, tq::TPRJ& prj, const std::string& name, tq::TOID classDef) {
  tq::Owned<tq::TVDF> v = tq::MakeOwned<tq::TVDF>(&db);
  v->Name()->SetValue(name);
  v->Listing = 1;
  v->TypeCode = 19;
  v->Selector = 9;
  v->TypeArg = static_cast<std::uint32_t>(classDef);
  v->Insert();
  prj.Variables()->Append(v.get());
}

tq::TOID Record(tq::TSysTQBase& db, std::uint8_t cls, const std::vector<tq::Variant>& values,
                const std::vector<tq::TOID>& ids) {
  tq::TtqbClass* c = db.GetProject()->Class(cls);
  std::vector<std::uint8_t> rec(c->RecordSize, 0);
  for (std::size_t i = 0; i < values.size(); ++i) c->Attr(static_cast<std::int32_t>(i + 1))->WriteValue(rec, values[i]);
  for (std::size_t i = 0; i < ids.size(); ++i)
    tq::PutLE<std::uint32_t>(rec.data() + c->Attr(static_cast<std::int32_t>(values.size() + i + 1))->Offset - 1,
                             ids[i]);
  return db.CreateRecord(nullptr, tq::NullOid, rec.data(), tq::kinds::UserObject, cls,
                         static_cast<std::uint32_t>(rec.size()));
}

tq::TOID Ints(tq::TSysTQBase& db, const std::vector<std::int32_t>& values) {
  tq::Owned<tq::d_List> l = tq::MakeOwned<tq::d_List>(&db);
  l->Insert();
  for (std::int32_t v : values) {
    tq::Owned<tq::d_Integer> i = tq::MakeOwned<tq::d_Integer>(&db);
    i->Value = v;
    i->Insert();
    l->Append(i.get());
  }
  return l->Oid();
}

Fixture& Fix() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    tq::testing::OpenDetachedBase(f->db, "tq-fuzz-oql");
    tq::TOID cl = tq::fuzz::List(f->db, {}), ch = tq::fuzz::List(f->db, {});
    f->db.Roots().Add("CL", cl);
    f->db.Roots().Add("CH", ch);
    {
      tq::Owned<tq::TPRJ> prj = tq::fuzz::AddProject(f->db);
      tq::Owned<tq::TTDF> node = AddClass(f->db, *prj, "Node");
      const auto nodeDef = static_cast<std::uint32_t>(node->Oid());
      for (const FieldSpec& s : {FieldSpec{"Name", 11, 20, 0}, FieldSpec{"n", 4, 0, 0}, FieldSpec{"x", 7, 0, 0},
                                 FieldSpec{"Ref", 21, nodeDef, 9}, FieldSpec{"Kids", 19, nodeDef, 9}})
        AddField(f->db, *node, s);
      tq::Owned<tq::TTDF> chart = AddClass(f->db, *prj, "Chart");
      for (const FieldSpec& s :
           {FieldSpec{"Name", 11, 20, 0}, FieldSpec{"NL", 19, nodeDef, 9}, FieldSpec{"Nums", 19, 0, 24}})
        AddField(f->db, *chart, s);
      AddVariable(f->db, *prj, "CL", node->Oid());
      AddVariable(f->db, *prj, "CH", chart->Oid());
    }
    tq::Owned<tq::d_ChStr> s = tq::MakeOwned<tq::d_ChStr>(&f->db);
    s->SetValue("plain");
    s->Insert();
    tq::TOID a = Record(f->db, 1, {std::string("A"), std::int32_t{1}, 0.5}, {tq::NullOid, tq::NullOid});
    tq::TOID b = Record(f->db, 1, {std::string("Init"), std::int32_t{2}, 1.5}, {a, tq::NullOid});
    tq::TOID kids = tq::fuzz::List(f->db, {a, b, s->Oid()});
    tq::TOID c = Record(f->db, 1, {std::string("C"), std::int32_t{3}, 2.5}, {b, kids});
    tq::TOID chart =
        Record(f->db, 2, {std::string("Ch")}, {tq::fuzz::List(f->db, {a, b, b, c}), Ints(f->db, {4, -7, 12})});
    tq::TOID empty = Record(f->db, 2, {std::string("E")}, {tq::NullOid, Ints(f->db, {})});
    for (auto [list, ids] : {std::pair{cl, std::vector<tq::TOID>{a, b, c, s->Oid()}},
                             std::pair{ch, std::vector<tq::TOID>{chart, empty}}}) {
      tq::Owned<tq::d_List> l = tq::MakeOwned<tq::d_List>(&f->db);
      l->SetOid(list);
      l->Load();
      tq::fuzz::AppendAll(f->db, *l, ids);
    }
    f->selves = {tq::NullOid, c, chart, cl};
    f->nodes = cl;
    return f;
  }();
  return *fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  Fixture& f = Fix();
  const std::size_t choice = data[0] % f.selves.size();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const tq::fuzz::LanguageState before;
  try {
    if ((data[0] & 0x80) != 0) {
      // The condition of the node list's own selection.
      tq::Owned<tq::d_List> nodes = tq::MakeOwned<tq::d_List>(&f.db);
      nodes->SetOid(f.nodes);
      nodes->Load();
      nodes->SetElementType(tq::kinds::UserObject, 1);
      tq::Owned<tq::d_Collection> result;
      nodes->Query(text, result);
      if (!result) std::abort();
    } else {
      tq::Owned<tq::d_Object> self;
      tq::Owned<tq::v_d_Collection> some;
      tq::TtqbOQLprocessor p(&f.db);
      // Cross products of many ranges grow without bound: cut them short.
      p.StepLimit = 20000;
      if (choice == 3) {
        // A result collection as THIS.
        some = p.Execute(nullptr, "select x from x in CL where x.n > 1;");
        self = tq::Owned<tq::d_Object>(some.release());
      } else if (choice != 0) {
        tq::Owned<tq::s_user_d_Object> u = tq::MakeOwned<tq::s_user_d_Object>(&f.db);
        u->SetType(tq::kinds::UserObject, f.db.GetClassIndex(f.selves[choice]));
        u->LoadById(f.selves[choice]);
        self = tq::Owned<tq::d_Object>(u.release());
      }
      tq::Owned<tq::v_d_Collection> r = p.Execute(self.get(), text);
      if (!r) std::abort();
      for (tq::d_Object* o : r->Items())
        if (o == nullptr) std::abort();
    }
  } catch (const tq::Exception&) {}
  if (tq::fuzz::LanguageState{} != before) std::abort();
  return 0;
}
