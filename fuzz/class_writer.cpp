// The class writer over classes built from the input: states and transitions of any kind letters
// with ends that may be missing or of the wrong class, instances, links between any ports or ids
// that name nothing, function entries that are no functions, local classes (one of them the class
// itself), the options and a superclass that may be missing or the class itself. Each input is
// built inside a temporary level that is dropped afterwards.
//
// The writer may refuse a damaged class with an error, never crash, hang or leak; and when it writes
// the class without a warning list, it writes the same text with one and reports no warning.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/lang/ambient.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/class_writer.h>

#include "start.h"

namespace {

using namespace tq;

// Loads the parameters and states of one class and hands each to Hold, which takes over its
// ownership. List positions start at 1, hence the loop bounds.
class Scope : public testing::HeldVariablesScope {
 public:
  Scope(d_Database* db, TActiveDynObjectClass& cls) {
    SetDatabase(db);
    for (d_List* list : {cls.PL(), cls.SL()})
      for (std::int32_t p = 1; p <= list->Count(); ++p) Hold(Own(db->LoadObject(list->GetOIDAt(p))));
  }
};

using Scopes = testing::ScopesOf<Scope>;

// Lives for the whole run. Its class and two ports are stored before any temporary level opens, so
// they outlast each input's drop. `db` is declared ahead of `scopes`, which takes its address, and
// is opened only in the constructor body, after all members exist.
struct World {
  World() {
    testing::OpenDetachedBase(db, "tq-fuzz-cw");
    block = NewClass("A", "CEGO");
    for (int i = 0; i < 2; ++i) {
      // The two branches make different types, so each is released into an Owned<TVariable> to
      // give the conditional one common type.
      Owned<TVariable> v = i == 0 ? Owned<TVariable>(MakeOwned<TInput>(&db).release())
                                  : Owned<TVariable>(MakeOwned<TOutput>(&db).release());
      v->SetNameText(i == 0 ? "u" : "y");
      v->SetTypeCode(1);
      v->Insert();
      Owned<TActiveDynObjectClass> c = db.FetchOwnedAs<TActiveDynObjectClass>(block);
      (i == 0 ? c->IL() : c->OL())->Append(v.get());
      c->Update();
      // The order matters to Build: ports[0] is the input u, ports[1] the output y.
      ports.push_back(v->Oid());
    }
  }
  // Returns only the id; the object is let go here, and callers fetch the class again when they
  // change it.
  TOID NewClass(const std::string& name, const std::string& options) {
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&db);
    c->SetNameText(name);
    c->SetKindCode(options);
    c->SetAttribute(0x1000);
    c->Insert();
    return c->Oid();
  }

  TSchemaDatabase db;
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  Scopes scopes{&db};
  TOID block = NullOid;
  std::vector<TOID> ports;
};

// Reads past the end give 0, so a short input acts as if padded with zeros and each choice stays
// defined.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  char Letter() {
    static const char kLetters[] = " FISNPTEUHCLGORx";
    return kLetters[Byte() % 16];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Without a warning list this is the strict form. When the writer refuses the class, `ok` turns
// false and the lines written up to then are still returned.
std::string Write(World& w, TOID cls, TErrorList* warnings, bool& ok) {
  TStringsTextWriter text;
  ok = true;
  try {
    WriteClassText(&w.db, cls, text, ClassWriterContext{&w.scopes, WriterSettings{true, true}, warnings});
  } catch (const Exception&) {
    ok = false;
  }
  std::string out;
  for (const std::string& l : text.Lines()) out += l + "\n";
  return out;
}

void Build(World& w, Input& in, TOID cls) {
  // What a reference can name at the start. A node, transition, link or instance adds its id only
  // after it is stored, so it can point to earlier records but not to itself.
  std::vector<TOID> ids = {NullOid, 0x7FFF0001u, cls, w.ports[0], w.ports[1]};
  auto pick = [&]() { return ids[in.Byte() % ids.size()]; };
  // Each step takes at least one byte, and the limit of 40 bounds the size of the class whatever
  // the input.
  for (int steps = 0; in.More() && steps < 40; ++steps) {
    Owned<TActiveDynObjectClass> c = w.db.FetchOwnedAs<TActiveDynObjectClass>(cls);
    switch (in.Byte() % 8) {
      case 0: {
        Owned<TBChartNode> n = MakeOwned<TBChartNode>(&w.db);
        n->SetKindCode(std::string{in.Letter(), in.Letter()});
        // `ids` grows with each state stored, so these names do not repeat: a state made first is
        // "s5", as five ids are there from the start.
        if (in.Byte() % 2) n->SetNameText("s" + std::to_string(ids.size()));
        n->SetAttribute(in.Byte() % 3 == 0 ? 1 : 0);
        n->Activity()->SetTarget(in.Byte() % 4 == 0 ? pick() : NullOid);
        n->Insert();
        c->Chart()->NL()->Append(n.get());
        ids.push_back(n->Oid());
        break;
      }
      case 1: {
        Owned<TTransition> t = MakeOwned<TTransition>(&w.db);
        t->SetKindCode(std::string{in.Letter(), in.Letter()});
        t->FromNode()->SetTarget(pick());
        t->ToNode()->SetTarget(pick());
        t->Signal()->SetTarget(in.Byte() % 4 == 0 ? pick() : NullOid);
        t->Insert();
        c->Chart()->Transitions()->Append(t.get());
        ids.push_back(t->Oid());
        break;
      }
      case 2: {
        Owned<TLink> l = MakeOwned<TLink>(&w.db);
        const std::uint8_t name = in.Byte();
        // One byte settles both the form and the number. Byte 4 gives "Link_0" and so does 16, so
        // these names can collide; byte 5 gives "L5"; byte 3 leaves the link unnamed.
        if (name % 3 == 1) l->SetNameText("Link_" + std::to_string(name % 4));
        if (name % 3 == 2) l->SetNameText("L" + std::to_string(name));
        l->InstanceA()->SetTarget(pick());
        l->PortA()->SetTarget(pick());
        l->InstanceB()->SetTarget(pick());
        l->PortB()->SetTarget(pick());
        l->Insert();
        c->Structure()->Links()->Append(l.get());
        ids.push_back(l->Oid());
        break;
      }
      case 3: {
        Owned<TDevInst> inst = MakeOwned<TDevInst>(&w.db);
        inst->SetNameText(in.Byte() % 4 == 0 ? "model" : "i" + std::to_string(ids.size()));
        // Two times in three the instance is of the block class, whose ports u and y the links can
        // then name.
        inst->ClassRef()->SetTarget(in.Byte() % 3 == 0 ? pick() : w.block);
        inst->Insert();
        c->Structure()->Instances()->Append(inst.get());
        ids.push_back(inst->Oid());
        break;
      }
      case 4: {
        const TOID id = pick();
        // The null id and the made-up one are skipped before loading; the rest name stored
        // records, such as a port, a state or the class itself.
        if (OidIsAssigned(id) && id != 0x7FFF0001u) {
          Owned<d_Object> o = w.db.LoadOwned(id);
          if (o) c->Functions()->Append(o.get());
        }
        break;
      }
      case 5: {
        const TOID local = in.Byte() % 2 ? cls : w.NewClass("Loc", std::string{in.Letter(), 'E', 'L', 'I'});
        Owned<TActiveDynObjectClass> l = w.db.FetchOwnedAs<TActiveDynObjectClass>(local);
        c->LocalClasses()->Append(l.get());
        break;
      }
      case 6:
        // Braced initializers are evaluated left to right, so the same input always gives the same
        // letters. Positions five and six stay blank.
        c->SetKindCode(std::string{in.Letter(), in.Letter(), in.Letter(), in.Letter(), ' ', ' ', in.Letter()});
        break;
      // `cls` is among the ids, so the class can become its own superclass.
      default: c->Reference()->SetTarget(in.Byte() % 2 ? pick() : NullOid); break;
    }
    c->Update();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size > 400) return 0;
  world.db.Levels().Open();
  {
    Input in(data, size);
    // Made after the level opens, so it goes with the drop, unlike the block class of World.
    const TOID cls = world.NewClass("C", "HCGO");
    try {
      // An error ends the building, not the run: the class is still written as far as it was
      // stored.
      Build(world, in, cls);
    } catch (const Exception&) {}
    bool strictOk = false, lenientOk = false;
    const std::string strict = Write(world, cls, nullptr, strictOk);
    TErrorList warnings;
    const std::string lenient = Write(world, cls, &warnings, lenientOk);
    // Only a strict success binds the second run, which must then succeed too, with no warnings
    // and the same text. After a strict refusal either outcome is accepted. The abort makes a
    // mismatch count as a crash for the fuzzer.
    if (strictOk && (!lenientOk || !warnings.empty() || lenient != strict)) std::abort();
  }
  world.db.Levels().Drop();
  return 0;
}
