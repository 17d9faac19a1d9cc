// Small block diagrams drawn from the input through the code generator: instances of five small
// classes (and of the model class itself), links between any two ends (an instance's port or the
// model's own, delivering or not), and damage a base may carry (a class deleted under its instances,
// an equation lost from a compiled section). The generator must never crash, hang or fail inside:
// it writes the model's files, or it refuses with a message and writes none of them.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/list.h>
#include <tq/gen/generator.h>
#include <tq/lang/install.h>
#include <tq/model/model.h>
#include <tq/model/project_template.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/testing/model_builder.h>
#include <tq/translate/install.h>

namespace {

namespace fs = std::filesystem;
using Kind = tq::testing::ModelBuilder::Kind;

const std::string& Root() {
  static const std::string root = [] {
    tq::InstallLanguage();
    tq::InstallTranslation();
    std::string tmpl = tq::GetTempDir() + "/tq-fuzz-gen-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    static std::string made = tmpl;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(made, ec);
    });
    tq::WriteProjectTemplate(tmpl + "/template.tqb");
    return tmpl;
  }();
  return root;
}

struct Bytes {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  int Next(int n) { return at < size ? data[at++] % n : 0; }
};

struct ClassOf {
  tq::TOID id;
  std::vector<std::string> ports;  // inputs first
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = Root();
  if (size > 256) return 0;
  const std::string base = root + "/work.tqb", folder = root + "/Tmp";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  fs::copy_file(root + "/template.tqb", base, fs::copy_options::overwrite_existing);
  Bytes in{data, size};
  tq::TideBase db;
  db.Open(base);
  tq::gen::GenerateResult r;
  {
    tq::testing::ModelBuilder b(db);
    try {
      std::vector<ClassOf> classes;
      auto make = [&](const std::string& name, const std::vector<std::string>& inputs, const std::string& equation) {
        const tq::TOID c = b.Class(name);
        std::vector<std::string> decl, ports = inputs;
        for (const std::string& i : inputs) decl.push_back(i + ": double;");
        if (!decl.empty()) b.Declare(c, Kind::Input, decl);
        b.Declare(c, Kind::Output, {"y: double := 0;"});
        ports.push_back("y");
        b.Equations(c, {equation, "unknown y;"});
        classes.push_back({c, ports});
      };
      make("Src", {}, "y = 1;");
      make("Gain", {"u"}, "y = 2*u;");
      make("Sum", {"a", "b"}, "y = a + b;");
      make("Lag", {"u"}, "y' = u - y;");
      make("Cubic", {"u"}, "y + y*y*y = u;");
      const tq::TOID m = b.Class("Model", " CGI");
      b.Declare(m, Kind::Input, {"u: double;"});
      b.Declare(m, Kind::Output, {"y: double;"});
      const int count = 1 + in.Next(8);
      std::vector<int> kinds;
      for (int i = 0; i < count; ++i) {
        const int k = in.Next(static_cast<int>(classes.size()) + 1);
        kinds.push_back(k);
        // The last choice is the model class itself: a recursive structure.
        b.Instance(m, "i" + std::to_string(i), k < static_cast<int>(classes.size()) ? classes[k].id : m);
      }
      auto end = [&]() -> std::string {
        const int at = in.Next(count + 1);
        if (at == count) return in.Next(2) == 0 ? "u" : "y";
        const int k = kinds[at];
        if (k >= static_cast<int>(classes.size())) return "i" + std::to_string(at) + (in.Next(2) == 0 ? ".u" : ".y");
        const std::vector<std::string>& ports = classes[k].ports;
        return "i" + std::to_string(at) + "." + ports[in.Next(static_cast<int>(ports.size()))];
      };
      const int links = in.Next(12);
      for (int l = 0; l < links; ++l) b.Link(m, end(), end());
      b.Equations(m, {"unknown ;"});
      b.SetModel(m);
      switch (in.Next(6)) {
        case 0: {  // a class deleted under its instances
          const tq::TOID gone = classes[in.Next(static_cast<int>(classes.size()))].id;
          tq::Owned<tq::TideADOClass> cls = tq::FetchSchemaAs<tq::TideADOClass>(&db, gone);
          cls->DeleteContents();
          db.CL()->RemoveOID(gone);
          db.DeleteObjectById(gone);
          break;
        }
        case 1: {  // an equation lost from a compiled section
          tq::Owned<tq::TActiveDynObjectClass> c =
              tq::FetchSchemaAs<tq::TActiveDynObjectClass>(&db, classes[in.Next(static_cast<int>(classes.size()))].id);
          tq::d_List* eqs = c->Equations()->EquationList();
          if (eqs->Count() > 0) eqs->RemoveOID(eqs->GetOIDAt(1));
          c->Equations()->Update();
          break;
        }
        default: break;
      }
    } catch (const tq::Exception&) {
      // A diagram the model API itself refuses (a link between ports it cannot name): nothing to
      // generate.
      db.CloseBase(false);
      return 0;
    }
    r = tq::gen::GenerateFromBase(db, folder);
  }
  db.CloseBase(false);
  if (r.internal) std::abort();
  if (r.ok != r.errors.empty()) std::abort();
  if (r.ok != fs::exists(folder + "/model.dpr")) std::abort();
  if (!r.ok && fs::exists(folder + "/mdl_desc.pas")) std::abort();
  return 0;
}
