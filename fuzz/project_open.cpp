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

namespace {

struct Scratch {
  std::string dir, templ, work;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqfuzz-project.XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
    templ = dir + "/new.tqb";
    work = dir + "/work.tqb";
    tq::WriteProjectTemplate(templ);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Scratch& S() {
  static Scratch s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = S();
  std::filesystem::copy_file(s.templ, s.work, std::filesystem::copy_options::overwrite_existing);
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  {
    tq::d_Database plain;
    plain.Open(s.work);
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
        id = plain.FindName(tq::ProjectRootNames[which - 1]);
      } else {
        plain.RemoveName(tq::ProjectRootNames[next() % tq::ProjectRootCount]);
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
    db.Open(s.work);
    tq::d_List* classes = db.CL();
    classes->First();
    for (int n = 0; n < 64 && !classes->AtEnd(); ++n) {
      tq::Owned<tq::d_Object> o = tq::Own(db.LoadObject(classes->NextOID()));
      if (auto* cls = dynamic_cast<tq::TActiveDynObjectClass*>(o.get())) tq::ListChartNodes(cls->Chart(), 4);
    }
    db.NextTempLevel();
    db.DelTempLevel();
  } catch (const tq::Exception&) {
  }
  if (db.IsOpen()) db.CloseBase(false);
  return 0;
}
