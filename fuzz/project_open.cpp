// Opening damaged project bases: a copy of the template base whose version record and root records
// are overwritten with the input, opened through the project database. The open either succeeds or
// raises one of the system's exceptions (81, "StartWork error", a database error); after an open the
// class list is walked and a temporary level opened and dropped. No crash, hang or read out of
// bounds. The scratch folder goes at exit.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>

#include "start.h"
#include "template_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A scratch folder for one input, removed when the input is done (libFuzzer may end the process
  // without running destructors, so nothing is kept between inputs).
  const tq::testing::TempDir dir("tqfuzz-project");
  const std::string work = dir.Write("work.tqb", tq::fuzz::TemplateBytes());
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  {
    tq::d_Database plain;
    plain.Open(work);
    for (int damage = 0; damage < 4 && at < size; ++damage) {
      const std::uint8_t which = next() % 9;
      std::size_t len = next();
      if (which == 0) len = 600 + len;  // the version record: near its 666 bytes
      std::vector<std::uint8_t> bytes;
      const std::uint8_t* signature = tq::ProjectSignatureBytes().data();
      for (std::size_t i = 0; i < len; ++i)
        bytes.push_back(which == 0 && i < tq::ProjectSignatureSize ? signature[i] : 0);
      // The input's bytes go over the start (or, for the version record, flip bits in it).
      for (std::size_t i = 0; i < len && at < size; ++i) {
        if (which == 0)
          bytes[i] ^= next() & 0x01 ? next() : 0;
        else
          bytes[i] = next();
      }
      tq::TOID id = tq::NullOid;
      if (which == 0) {
        id = tq::kernel::GetProjectVerIndex(plain.Handle1(), plain.Handle2());
      } else if (which <= tq::ProjectRootCount) {
        id = plain.Roots().Find(tq::ProjectRootNames[which - 1]);
      } else {
        plain.Roots().Remove(tq::ProjectRootNames[next() % tq::ProjectRootCount]);
        continue;
      }
      if (tq::OidIsNull(id)) continue;
      plain.WriteRecord(nullptr, id, plain.GetKind(id), plain.GetClassIndex(id),
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    plain.CloseBase(true);
  }

  tq::OwnElementsScope own(true);
  tq::TTQP db;
  try {
    db.Open(work);
    tq::d_List* classes = db.CL();
    classes->First();
    for (int n = 0; n < 64 && !classes->AtEnd(); ++n) {
      tq::Owned<tq::d_Object> o = tq::Own(db.LoadObject(classes->NextOID()));
      if (auto* cls = dynamic_cast<tq::TActiveDynObjectClass*>(o.get())) tq::ListChartNodes(cls->Chart(), 4);
    }
    db.Levels().Open();
    db.Levels().Drop();
  } catch (const tq::Exception&) {}
  if (db.IsOpen()) db.CloseBase(false);
  return 0;
}
