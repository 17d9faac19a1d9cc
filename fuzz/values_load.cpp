// Arbitrary bytes as a stored record, read through every stored value class and through the
// database's LoadObject. The first byte picks the kind; the rest is the record.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/testing/fresh_base.h>

namespace {

// The database is opened by the first call and released from its owner, so every later input
// reuses the same one and nothing here closes it.
tq::d_Database* Base() {
  // Open for the whole run, its files already gone.
  static tq::d_Database* db = tq::testing::OpenDetachedBase("tq-fuzz-values").release();
  return db;
}

// One-byte elements, so sizeof gives the number of entries: a first byte of 13 gives 13 % 12 = 1,
// which picks kind 5.
const std::uint8_t kKinds[] = {3, 5, 6, 14, 15, 19, 21, 22, 24, 25, 26, 30};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tq::d_Database* db = Base();
  std::uint8_t kind = kKinds[data[0] % sizeof kKinds];
  // A one-byte input makes an empty record: the length is 0, and data is passed so that the
  // pointer still refers to a real byte.
  tq::TOID id = tq::kernel::CreateTQBObj(db->Handle1(), db->Handle2(), size > 1 ? data + 1 : data, kind, 0,
                                         static_cast<std::uint32_t>(size - 1));
  if (tq::OidIsNull(id)) return 0;
  const tq::ClassInfo* classes[] = {
      &tq::d_ChStr::StaticClass(),      &tq::d_Date::StaticClass(),   &tq::d_String::StaticClass(),
      &tq::d_SMemo::StaticClass(),      &tq::d_AMemo::StaticClass(),  &tq::TtqbIcon::StaticClass(),
      &tq::TtqbPolyline::StaticClass(), &tq::TGO::StaticClass(),      &tq::TtqbExtObj::StaticClass(),
      &tq::d_Integer::StaticClass(),    &tq::d_Double::StaticClass(), &tq::d_DateTime::StaticClass(),
      &tq::d_Boolean::StaticClass(),    &tq::d_Int64::StaticClass()};
  // Every class reads the same record whatever its kind. The try sits inside the loop, so a class
  // that raises tq::Exception does not keep the rest from their turn; any other exception escapes
  // and ends the run.
  for (const tq::ClassInfo* cls : classes) {
    tq::Owned<tq::d_Object> o = tq::Own(cls->New(db));
    o->SetOid(id);
    try {
      o->Load();
      (void)o->AsText();
      if (auto* v = dynamic_cast<tq::d_Value*>(o.get())) (void)v->GetVariant();
      if (auto* p = dynamic_cast<tq::TtqbPolyline*>(o.get())) (void)p->GetPoints();
    } catch (const tq::Exception&) {}
  }
  try {
    // Here the database is given only the id, not a class; a null result is accepted.
    tq::Owned<tq::d_Object> any = tq::Own(db->LoadObject(id));
    if (any) (void)any->AsText();
  } catch (const tq::Exception&) {}
  tq::kernel::DelTQBObj(db->Handle1(), db->Handle2(), id, kind == 22 ? 15 : kind, 0);
  return 0;
}
