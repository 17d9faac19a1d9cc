// The equation section's compile over arbitrary texts (the input's lines) for a class with states,
// a parameter and a superclass that has equations, an unknown and an initial value. Every compile
// either succeeds (-1) and its rendered text compiles back to the same text, or fails with a
// message at a position of at least 1 and leaves every record of the base exactly as it was. In
// silent mode nothing is asked. Nothing crashes or leaks; the scratch base is removed at exit.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/equation_section.h>

#include "start.h"

namespace {

using namespace tq;

// A class sees its own and its superclasses' states and parameters by name.
class Scope : public testing::HeldVariablesScope {
 public:
  Scope(d_Database* db, TActiveDynObjectClass& cls) {
    SetDatabase(db);
    TOID id = cls.Oid();
    for (int depth = 0; OidIsAssigned(id) && depth < 8; ++depth) {
      Owned<TActiveDynObjectClass> c = db->FetchOwnedAs<TActiveDynObjectClass>(id);
      if (!c) break;
      for (d_List* list : {c->PL(), c->SL()})
        for (std::int32_t p = 1; p <= list->Count(); ++p) Hold(Own(db->LoadObject(list->GetOIDAt(p))));
      id = c->Reference()->GetTarget();
    }
  }
  TExpType GetVarType(d_Object* o) override {
    if (auto* v = dynamic_cast<TVariable*>(o)) return v->TypeCode() == 2 ? integerET : doubleET;
    return TVarProcessor::GetVarType(o);
  }
  int GetVarKind(d_Object* o) override {
    if (dynamic_cast<TParameter*>(o) != nullptr) return 2;
    if (dynamic_cast<TVariable*>(o) != nullptr) return 1;
    return TVarProcessor::GetVarKind(o);
  }
};

using Scopes = testing::ScopesOf<Scope>;

struct World {
  World() {
    tq::testing::OpenDetachedBase(db, "tq-fuzz-sec");
    const TOID s = MakeClass("S", NullOid, {"a", "b"});
    k = MakeClass("K", s, {"x", "y", "z", "i"});
    std::string message;
    if (TideContinuous(&db, s, scopes).CompileText({"a'' = -a + b;", "unknown b;"}, message) != -1) std::abort();
  }
  TOID MakeClass(const std::string& name, TOID super, const std::vector<std::string>& states) {
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&db);
    c->SetNameText(name);
    c->Reference()->SetTarget(super);
    c->Insert();
    for (const std::string& n : states) {
      Owned<TState> v = MakeOwned<TState>(&db);
      v->SetNameText(n);
      v->SetTypeCode(n == "i" ? 2 : 1);
      v->Insert();
      c->SL()->Append(v.get());
    }
    Owned<TParameter> p = MakeOwned<TParameter>(&db);
    p->SetNameText("p" + name);
    p->SetTypeCode(1);
    p->Insert();
    c->PL()->Append(p.get());
    c->Update();
    return c->Oid();
  }
  std::map<TOID, std::vector<std::uint8_t>> Snapshot() {
    std::map<TOID, std::vector<std::uint8_t>> out;
    for (TOID id : kernel::testing::RecordIds(db.Handle1(), db.Handle2())) {
      std::vector<std::uint8_t> b(db.GetRecordLength(id));
      db.ReadRecord(nullptr, id, db.GetKind(id), 0, b.data(), static_cast<std::uint32_t>(b.size()));
      out[id] = std::move(b);
    }
    return out;
  }

  TSchemaDatabase db;
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  SilentModeScope silent;
  Scopes scopes{&db};
  TOID k = NullOid;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size > 2000) return 0;
  TStrings lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back().push_back(static_cast<char>(data[i]));
  }
  const auto before = world.Snapshot();
  std::string message;
  TideContinuous section(&world.db, world.k, world.scopes);
  const std::int32_t at = section.CompileText(lines, message);
  if (at != -1) {
    if (at < 1) std::abort();
    if (world.Snapshot() != before) std::abort();
    return 0;
  }
  const TStrings text = TideContinuous(&world.db, world.k, world.scopes).GetText();
  if (TideContinuous(&world.db, world.k, world.scopes).CompileText(text, message) != -1) std::abort();
  if (TideContinuous(&world.db, world.k, world.scopes).GetText() != text) std::abort();
  return 0;
}
