// Arbitrary bytes as the record of a stored type definition: decoded directly, and stored as a binary
// memo of subtype 6 in a base and loaded back through the base's loader. A record that cannot be one
// gives an error or no definition, never a crash or a read outside the record.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/memos.h>
#include <tq/lang/typedef.h>
#include <tq/testing/fresh_base.h>

#include "start.h"

namespace {

tq::d_Database* Base() {
  // Open for the whole run, its files already gone.
  static tq::d_Database* db = [] {
    tq::d_Database* d = tq::testing::OpenDetachedBase("tq-fuzz-typedef").release();
    // A few objects for member and size ids to hit.
    for (int i = 0; i < 8; ++i) {
      auto s = tq::MakeOwned<tq::d_String>(d);
      s->SetValue(std::to_string(i));
      s->Insert();
    }
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tq::TTypeDefRecord r = tq::TTypeDefRecord::Decode(data, size, 1);
    if (r.Encode().size() > size + 4) std::abort();
  } catch (const tq::TDefException&) {}
  tq::d_Database* db = Base();
  auto memo = tq::MakeOwned<tq::d_AMemo>(db);
  memo->Subtype = tq::memo_subtype::TypeDef;
  memo->SetData(data, static_cast<std::uint32_t>(size));
  memo->Insert();
  {
    tq::Owned<tq::TTypeDef> t = tq::Own(tq::TTypeDef::CreateFromMemo(memo.get()));
    if (t) {
      t->GetMatrixSizeText();
      t->GetKnownRows();
    }
    tq::Owned<tq::d_Object> loaded = tq::Own(db->LoadObject(memo->Oid()));
  }
  memo->Delete();
  return 0;
}
