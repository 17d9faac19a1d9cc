// Random schema records: the input becomes project, class, field, variable and constant records,
// lists, list nodes and short strings whose identifier fields point at each other, inside a temporary
// level that is dropped afterwards. Loading them, building the schema model, walking its classes and
// the constants' context must end with a result or an error, never a crash, a hang or a read out of
// bounds. The scratch base is removed when the run ends.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/text_writer.h>
#include <tq/base/user_object.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/schema_records.h>
#include <tq/testing/fresh_base.h>

#include "start.h"

namespace {

// Open for the whole run, its files already gone.
tq::TSysTQBase& Db() {
  static tq::TSysTQBase* db = static_cast<tq::TSysTQBase*>(
      tq::testing::OpenDetachedBase("tq-fuzz-base-schema", std::make_unique<tq::TSysTQBase>()).release());
  return *db;
}

struct Rec {
  std::uint8_t kind;
  std::vector<std::uint8_t> bytes;
  tq::TOID id = 0;
};

// The offsets of the identifier fields of each kind.
std::vector<int> IdFields(std::uint8_t kind) {
  switch (kind) {
    case 10: return {0, 4, 8, 12, 16, 20, 24};
    case 11: return {0, 5, 9, 13};
    case 12: return {0, 5, 9, 15, 19};
    case 13: return {0, 5, 10, 14};
    case 16: return {0, 4, 9};
    case tq::kinds::List: return {0, 4};
    case tq::kinds::ListNode: return {0, 4, 8};
    default: return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kKinds[] = {
      10, 11, 12, 13, 16, tq::kinds::List, tq::kinds::ListNode, tq::kinds::ShortString};
  tq::TSysTQBase& db = Db();
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

  std::vector<Rec> recs;
  std::size_t n = next() % 24;
  for (std::size_t i = 0; i < n && at < size; ++i) {
    Rec r;
    r.kind = kKinds[next() % 8];
    std::size_t len = next() % 32;
    for (std::size_t j = 0; j < len; ++j) r.bytes.push_back(next());
    recs.push_back(std::move(r));
  }

  db.Levels().Open();
  for (Rec& r : recs) {
    std::uint8_t dummy = 0;
    r.id = db.CreateRecord(nullptr, 0, r.bytes.empty() ? &dummy : r.bytes.data(), r.kind, 0,
                           static_cast<std::uint32_t>(r.bytes.size()));
  }
  // Identifier fields name other records of the input (a byte value picks one, 0 = none).
  auto pick = [&](std::uint8_t v) -> tq::TOID { return v == 0 || recs.empty() ? 0 : recs[v % recs.size()].id; };
  tq::TOID project = 0;
  for (Rec& r : recs) {
    for (int f : IdFields(r.kind))
      if (r.bytes.size() >= std::size_t(f) + 4) tq::PutLE<std::uint32_t>(r.bytes.data() + f, pick(r.bytes[f]));
    std::uint8_t dummy = 0;
    db.WriteRecord(nullptr, r.id, r.kind, 0, static_cast<std::uint32_t>(r.bytes.size()),
                   r.bytes.empty() ? &dummy : r.bytes.data());
    if (r.kind == 10 && project == 0) project = r.id;
  }
  tq::kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), tq::kernel::RootIndex::Project, project);

  for (const Rec& r : recs) {
    try {
      tq::Owned<tq::d_Object> o = tq::Own(db.LoadObject(r.id));
    } catch (const tq::Exception&) {}
  }
  try {
    tq::TtqbProject model(&db);
    tq::TStringsTextWriter text;
    for (std::int32_t c = 1; c <= model.ClassCount(); ++c) {
      tq::TtqbClass* cls = model.Class(c);
      cls->WriteTagged(text);
      model.SubclassSet(static_cast<std::uint8_t>(c));
      std::vector<std::uint8_t> record(cls->RecordSize, 0xA5);
      for (std::int32_t p = 1; p <= cls->AttrCount(); ++p) {
        cls->Attr(p)->ReadValue(record);
        tq::Owned<tq::d_Object> built = tq::Own(cls->Attr(p)->BuildObject(record));
      }
    }
    tq::TtqbeVarProc constants(model.Record());
    for (const auto& k : model.Constants())
      if (k) constants.FindName(k->Name);
  } catch (const tq::Exception&) {}
  db.Levels().Drop();
  return 0;
}
