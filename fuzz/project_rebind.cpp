// Re-binding objects of another base whose names are arbitrary bytes: a class and its parameter in
// a library base take the two halves of the input as names, and the project base re-binds the
// parameter. Every query the project base runs must hold exactly one name between apostrophes, and
// that name must be an identifier or identifiers joined by dots: no input may reach a query text
// that it could break or change. No crash or read out of bounds. The scratch folder goes at exit.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/base/external_query.h>
#include <tq/base/list.h>
#include <tq/lang/scanner.h>
#include <tq/model/model.h>
#include <tq/project/project_base.h>
#include <tq/testing/temp_dir.h>

#define TQ_FUZZ_OWN_START
#include "start.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Answers the class query with the library class and the parameter query with the parameter, after
// checking the text it is given.
struct CheckingQuery : tq::ExternalQuery {
  tq::TOID cls = tq::NullOid, param = tq::NullOid;
  std::vector<tq::TOID> Execute(tq::d_Database&, tq::d_Object*, const std::string& text) override {
    const std::size_t open = text.find('\'');
    Check(open != std::string::npos);
    const std::size_t close = text.find('\'', open + 1);
    Check(close != std::string::npos && text.find('\'', close + 1) == std::string::npos);
    Check(tq::IsQueryableName(text.substr(open + 1, close - open - 1)));
    if (text.rfind("select TActiveDynObjectClass ", 0) == 0) return {cls};
    return {param};
  }
};

struct World {
  tq::testing::TempDir dir{"tqfuzz-rebind"};
  tq::OwnElementsScope own{true};
  tq::TTQP lib;
  tq::TtqlBase project;
  tq::Owned<tq::TActiveDynObjectClass> cls;
  tq::Owned<tq::TParameter> param;
  CheckingQuery query;

  World() {
    tq::WriteProjectTemplate(dir / "lib.tqb");
    tq::WriteProjectTemplate(dir / "project.tqb");
    {
      tq::TTQP writer;
      writer.Open(dir / "lib.tqb");
      auto c = tq::MakeOwned<tq::TActiveDynObjectClass>(&writer);
      c->SetNameText("K");
      c->Insert();
      auto p = tq::MakeOwned<tq::TParameter>(&writer);
      p->SetNameText("p");
      p->Insert();
      c->PL()->Append(p.get());
      writer.CL()->Append(c.get());
      query.cls = c->Oid();
      query.param = p->Oid();
      writer.CloseBase(true);
    }
    lib.Open(dir / "lib.tqb");
    cls = tq::FetchSchemaAs<tq::TActiveDynObjectClass>(&lib, query.cls);
    param = tq::FetchSchemaAs<tq::TParameter>(&lib, query.param);
    project.SetSearchFolders(dir.path() + ";");
    project.Open(dir / "project.tqb");
    tq::SetExternalQuery(&query);
  }
};

World& TheWorld() {
  // Kept past the end of main (the kernel's state may go first); the scratch folder goes at exit.
  static World* world = new World;
  static const bool cleanup = [] {
    std::atexit([] {
      TheWorld().project.CloseBase(false);
      TheWorld().lib.CloseBase(false);
      TheWorld().dir.Remove();
    });
    return true;
  }();
  (void)cleanup;
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tq::fuzz::InstallLibraries();
  tq::TScaner::LoadKeywords("TQLKW");
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t half = size / 2;
  // Names in memory only: the library base's records stay as they are.
  w.cls->SetNameText(input.substr(0, half));
  w.param->SetNameText(input.substr(half));
  try {
    const tq::TOID id = w.project.RefOid(w.cls.get(), w.param.get());
    if (!tq::IsQueryableName(input.substr(half)) || !tq::IsQueryableName(input.substr(0, half)))
      Check(tq::OidIsNull(id));
  } catch (const tq::Exception&) {
    // A reference the base cannot store (its own limits) is refused by raising.
  }
  (void)tq::IdentifierProblem(input);
  return 0;
}
