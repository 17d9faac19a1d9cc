// Converting damaged version-3 bases: a small base of the old layout whose records are damaged by
// the input (bytes overwritten, records cut short or given another class), copied by the base
// copier into the empty base of the current version and, when the copier accepts it, converted and
// checked class by class. The copier refuses with its exit code, the conversion raises one of the
// system's exceptions and leaves the base as it was; no crash, hang, leak or read out of bounds.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/element_ids.h>
#include <tq/project/base_copier.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/project/v3_converter.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/v3_bases.h>

#include "start.h"
#include "template_bytes.h"

namespace {

// A version-3 base of two classes (charts naming continuous functions of the three equation kinds),
// written once.
const std::string& OldBytes() {
  static const std::string bytes = [] {
    tq::testing::TempDir dir("tqfuzz-v3");
    tq::testing::WriteV3ChainBase(dir / "old.tqb", "", 2);
    return tq::testing::TempDir::Read(dir / "old.tqb");
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tq::testing::TempDir dir("tqfuzz-v3");
  const std::string old = dir.Write("old.tqb", OldBytes());
  const std::string copy = dir.Write("new.tqb", tq::fuzz::TemplateBytes());
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  {
    std::int32_t h1 = -1, h2 = -1;
    tq::kernel::OpenTQBase(old, h1, h2);
    if (h1 < 0) return 0;
    const std::vector<tq::TOID> ids = tq::kernel::ListTQBObjIds(h1, h2);
    for (int damage = 0; damage < 6 && at < size && !ids.empty(); ++damage) {
      const tq::TOID id = ids[(next() | next() << 8) % ids.size()];
      std::uint8_t kind = 0, cls = 0;
      tq::kernel::GetTQBObjDescr(h1, h2, id, kind, cls);
      std::vector<std::uint8_t> bytes(tq::kernel::GetTQBObjLength(h1, h2, id));
      tq::kernel::ReadTQBObj(h1, h2, id, kind, cls, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      switch (next() % 3) {
        case 0:  // bytes overwritten from an offset on
          for (std::size_t i = bytes.empty() ? 0 : next() % bytes.size(); i < bytes.size() && at < size;
               i += 1 + next() % 4)
            bytes[i] = next();
          break;
        case 1:  // cut short
          bytes.resize(bytes.empty() ? 0 : next() % bytes.size());
          break;
        default:  // another class for a user object
          if (kind == tq::kinds::UserObject) tq::kernel::ChangeUserDescr(h1, h2, id, next() % 60);
          break;
      }
      tq::kernel::WriteTQBObj(h1, h2, id, kind, cls, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    tq::kernel::SaveTQBase(h1, h2);
    tq::kernel::CloseTQBase(h1, h2);
  }

  if (tq::CopyOldBase(old, copy).outcome != tq::CopyOutcome::Done) return 0;
  tq::OwnElementsScope own(true);
  tq::LanguageScope language{"TQLKW", '"'};
  tq::TtqlBase db;
  try {
    db.Open(copy);
    try {
      tq::ConvertProjectV3ToV4(db);
    } catch (const std::exception&) {
      // Refused: the base is as it was; the checks below read it all the same.
    }
    for (tq::TOID id : tq::ElementIds(db.CL())) {
      tq::Owned<tq::TideADOClass> cls = tq::FetchSchemaAs<tq::TideADOClass>(&db, id);
      tq::TErrorList items;
      if (cls) cls->Check(items);
    }
  } catch (const std::exception&) {}
  if (db.IsOpen()) db.CloseBase(false);
  return 0;
}
