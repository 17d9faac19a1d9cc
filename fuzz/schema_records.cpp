// Arbitrary bytes as the record of a project schema object under an arbitrary class code: stored,
// loaded by the schema database's factory and as another class, copied and deleted, all inside a
// temporary level that is dropped afterwards. A record that cannot be one gives a database error,
// never a crash, a leak or a read outside the record. The scratch base is removed once it is made.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/values.h>
#include <tq/lang/literal.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>

#include "start.h"

namespace {

tq::TSchemaDatabase* Base() {
  // Open for the whole run; the scratch folder goes as soon as the objects below are saved.
  static tq::testing::ScratchBase* scratch =
      new tq::testing::ScratchBase(std::make_unique<tq::TSchemaDatabase>(), "tq-fuzz-schema");
  static tq::TSchemaDatabase* db = [] {
    auto* d = static_cast<tq::TSchemaDatabase*>(&scratch->db());
    tq::d_List::PushOwnElementsMode(true);
    // Objects of every kind for the ids in the records to hit: strings, a literal tree, a list,
    // a class with all its parts, a variable and a chart node.
    for (int i = 0; i < 4; ++i) {
      auto s = tq::MakeOwned<tq::d_ChStr>(d);
      s->SetValue(std::to_string(i));
      s->Insert();
    }
    auto lit = tq::MakeOwned<tq::TLiteral>(d);
    lit->SetLiteral(tq::integerET, "1");
    lit->Insert();
    auto cls = tq::MakeOwned<tq::TActiveDynObjectClass>(d);
    auto v = tq::MakeOwned<tq::TState>(d);
    v->Insert();
    cls->SL()->Append(v.get());
    cls->Insert();
    auto node = tq::MakeOwned<tq::TBChartNode>(d);
    node->Insert();
    d->Save();
    scratch->RemoveFiles();
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  tq::TSchemaDatabase* db = Base();
  const std::uint8_t code = data[0] & 0x3F;  // 0 to 63: the schema's codes and some beyond
  const std::uint8_t asCode = static_cast<std::uint8_t>(data[1] % 54);
  data += 2;
  size -= 2;
  db->Levels().Open();
  try {
    const tq::TOID id =
        db->CreateRecord(nullptr, tq::NullOid, data, tq::kinds::UserObject, code, static_cast<std::uint32_t>(size));
    try {
      tq::Owned<tq::d_Object> o = tq::Own(db->LoadObject(id));
      if (o) {
        o->Update();
        tq::Owned<tq::d_Object> copy = tq::Own(db->DuplicateObject(id));
      }
    } catch (const tq::Exception&) {}
    if (const tq::ClassInfo* cls = tq::SchemaClassOf(asCode)) {
      try {
        tq::Owned<tq::d_Object> as = tq::Own(cls->New(db));
        as->SetOid(id);
        as->Load();
      } catch (const tq::Exception&) {}
    }
    try {
      db->DeleteObjectById(id);
    } catch (const tq::Exception&) {}
  } catch (const tq::Exception&) {}
  db->Levels().Drop();
  return 0;
}
