// Random SQL texts over a small base with a schema: two classes (one derived), a root list of their
// objects, a plain value and a nested list. Every text must end with a selection or a TSqlError (or
// the base's own error), never a crash, a hang or a read out of bounds, and afterwards the keyword
// set, the quote character and the name-context stack are as before. The first byte chooses the
// start object. The scratch base is removed when the run ends.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/values.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/sql_processor.h>

#include "query_base.h"
#include "start.h"

namespace {

struct Fixture {
  tq::TSysTQBase db;
  std::vector<tq::TOID> starts{tq::NullOid};
};

tq::TOID AddClass(tq::TSysTQBase& db, tq::TPRJ& prj, const std::string& name,
                  const std::vector<std::pair<std::string, std::uint8_t>>& fields, tq::TOID super) {
  tq::Owned<tq::TTDF> t = tq::MakeOwned<tq::TTDF>(&db);
  t->Name()->SetValue(name);
  t->Superclass = super;
  t->Insert();
  for (const auto& [fieldName, code] : fields) {
    tq::Owned<tq::TFDF> f = tq::MakeOwned<tq::TFDF>(&db);
    f->Name()->SetValue(fieldName);
    f->TypeCode = code;
    f->TypeArg = code == 11 ? 20 : 0;
    f->Selector = code == 19 ? 7 : 0;
    f->Insert();
    t->Fields()->Append(f.get());
  }
  prj.Classes()->Append(t.get());
  return t->Oid();
}

tq::TOID Object(tq::TSysTQBase& db, std::uint8_t cls, const std::string& name, std::int32_t n, tq::TOID items) {
  tq::TtqbClass* c = db.GetProject()->Class(cls);
  std::vector<std::uint8_t> rec(c->RecordSize, 0);
  c->Attr(1)->WriteValue(rec, tq::Variant(name));
  c->Attr(2)->WriteValue(rec, tq::Variant(n));
  tq::PutLE<std::uint32_t>(rec.data() + c->Attr(3)->Offset - 1, items);
  return db.CreateRecord(nullptr, tq::NullOid, rec.data(), tq::kinds::UserObject, cls,
                         static_cast<std::uint32_t>(rec.size()));
}

Fixture& Fix() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    tq::testing::OpenDetachedBase(f->db, "tq-fuzz-sql");
    {
      tq::Owned<tq::TPRJ> prj = tq::fuzz::AddProject(f->db);
      tq::TOID base = AddClass(f->db, *prj, "TBase", {{"Name", 11}, {"n", 4}, {"items", 19}, {"e", 29}}, tq::NullOid);
      AddClass(f->db, *prj, "TBChart", {{"w", 21}}, base);
    }
    tq::Owned<tq::d_ChStr> s = tq::MakeOwned<tq::d_ChStr>(&f->db);
    s->SetValue("plain");
    s->Insert();
    tq::TOID a = Object(f->db, 1, "A", 1, tq::NullOid);
    tq::TOID b = Object(f->db, 2, "B", 2, tq::NullOid);
    tq::TOID inner = tq::fuzz::List(f->db, {a, s->Oid(), b});
    tq::TOID c = Object(f->db, 2, "C", 3, inner);
    tq::TOID bc = tq::fuzz::List(f->db, {a, b, c, s->Oid(), inner});
    f->db.Roots().Add("BC", bc);
    f->db.Roots().Add("S", s->Oid());
    f->starts = {tq::NullOid, a, c, bc, s->Oid()};
    return f;
  }();
  return *fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  Fixture& f = Fix();
  const tq::TOID startId = f.starts[data[0] % f.starts.size()];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const tq::fuzz::LanguageState before;
  try {
    tq::Owned<tq::d_Object> start = tq::OidIsNull(startId) ? nullptr : f.db.LoadOwned(startId);
    tq::TtqbSQLprocessor p(&f.db);
    p.QuantifierDefault = (data[0] & 0x80) != 0 ? tq::TtqbSQLprocessor::Any : tq::TtqbSQLprocessor::All;
    std::vector<tq::Owned<tq::d_Object>> found = p.Execute(start.get(), text);
    for (const tq::Owned<tq::d_Object>& o : found)
      if (o == nullptr) std::abort();
  } catch (const tq::Exception&) {}
  if (tq::fuzz::LanguageState{} != before) std::abort();
  return 0;
}
