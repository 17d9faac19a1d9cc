// The class and chart scopes over class structures the input describes: up to eight classes with
// arbitrary option letters, superclass and enclosing-class references (to other classes, to
// themselves, to objects of other kinds or to nothing stored), variables of every kind with
// arbitrary type codes and type-definition ids, instances of any of the classes and chart states
// whose activities are any of them. Every scope builds, resolves and checks names, enters and
// leaves every state and is freed without a crash, a hang or a leak; the structure is dropped with
// its temporary level after each input, and the scratch base is removed at exit.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>

#include "start.h"

namespace {

using namespace tq;

const char* const kNames[] = {"a", "b", "x", "i1", "S1", "sig", "C0", "C1", "p", "in1"};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool More() const { return at_ < size_; }
  const char* Name() { return kNames[Byte() % std::size(kNames)]; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct World {
  World() {
    tq::testing::OpenDetachedBase(db, "tq-fuzz-scope");
    // An object that is no class, and an id that names nothing.
    Owned<TState> other = MakeOwned<TState>(&db);
    other->SetNameText("other");
    other->Insert();
    notAClass = other->Oid();
    Owned<TState> gone = MakeOwned<TState>(&db);
    gone->Insert();
    nothing = gone->Oid();
    gone->Delete();
  }

  TSchemaDatabase db;
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  TOID notAClass = NullOid;
  TOID nothing = NullOid;
};

// A reference the input picks: one of the classes, none, an object of another kind or nothing.
TOID Pick(Input& in, World& w, const std::vector<TOID>& classes) {
  const std::uint8_t b = in.Byte();
  const std::size_t n = b % (classes.size() + 3);
  if (n < classes.size()) return classes[n];
  if (n == classes.size()) return NullOid;
  return n == classes.size() + 1 ? w.notAClass : w.nothing;
}

template <class T>
void AddVariable(World& w, d_List* list, Input& in) {
  Owned<T> v = MakeOwned<T>(&w.db);
  v->SetNameText(in.Name());
  v->SetTypeCode(in.Byte() % 15);
  if (in.Byte() % 4 == 0) v->SetTypeDefOid(in.Byte() % 2 ? w.notAClass : w.nothing);
  v->Insert();
  list->Append(v.get());
}

void Build(World& w, Input& in) {
  const char letters1[] = {'H', 'C', ' '};
  const char letters2[] = {'E', 'C'};
  std::vector<TOID> classes;
  const int count = 1 + in.Byte() % 8;
  for (int i = 0; i < count; ++i) {
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&w.db);
    c->SetNameText("C" + std::to_string(i));
    std::string options = "CEGI   ";
    options[0] = letters1[in.Byte() % 3];
    options[1] = letters2[in.Byte() % 2];
    c->SetKindCode(options);
    c->SetAttribute(in.Byte() % 2 ? 0x1000 : 0);
    c->Insert();
    c->Chart()->Owner()->SetTarget(c->Oid());
    c->Update();
    classes.push_back(c->Oid());
  }
  for (TOID id : classes) {
    Owned<TActiveDynObjectClass> c = w.db.FetchOwnedAs<TActiveDynObjectClass>(id);
    c->Reference()->SetTarget(Pick(in, w, classes));
    c->Owner()->SetTarget(Pick(in, w, classes));
    const int vars = in.Byte() % 6;
    for (int v = 0; v < vars; ++v) {
      switch (in.Byte() % 5) {
        case 0: AddVariable<TParameter>(w, c->PL(), in); break;
        case 1: AddVariable<TInput>(w, c->IL(), in); break;
        case 2: AddVariable<TOutput>(w, c->OL(), in); break;
        case 3: AddVariable<TConstant>(w, c->CL(), in); break;
        default: AddVariable<TState>(w, c->SL(), in); break;
      }
    }
    const int instances = in.Byte() % 4;
    for (int k = 0; k < instances; ++k) {
      Owned<TDevInst> inst = MakeOwned<TDevInst>(&w.db);
      inst->SetNameText(in.Name());
      inst->ClassRef()->SetTarget(Pick(in, w, classes));
      inst->Insert();
      c->Structure()->Instances()->Append(inst.get());
    }
    const int states = in.Byte() % 3;
    for (int k = 0; k < states; ++k) {
      Owned<TActiveDynObject> activity = MakeOwned<TActiveDynObject>(&w.db);
      activity->ClassRef()->SetTarget(Pick(in, w, classes));
      activity->Insert();
      Owned<TBChartNode> node = MakeOwned<TBChartNode>(&w.db);
      node->SetNameText(in.Name());
      node->SetKindCode("O");
      node->Activity()->SetTarget(in.Byte() % 4 ? activity->Oid() : w.nothing);
      node->Insert();
      c->Chart()->NL()->Append(node.get());
    }
    if (in.Byte() % 3 == 0) {
      const TOID local = Pick(in, w, classes);
      if (OidIsAssigned(local)) c->LocalClasses()->InsertElement(w.db.FetchOwnedAs<TActiveDynObjectClass>(local).get());
    }
    c->Update();
  }
  for (TOID id : classes) {
    Owned<TtqADOClass> cls = FetchSchemaAs<TtqADOClass>(&w.db, id);
    TideBehavVarProc scope(*cls, cls->Chart());
    VarProcessorScope current(&scope);
    for (const char* name : kNames) {
      if (d_Object* o = scope.FindName(name)) (void)scope.GetCodeName(o);
      for (const char* member : kNames) {
        if (d_Object* q = scope.FindCompoundName({name, member})) {
          (void)scope.GetCodeName(q);
          (void)scope.GetVarType(q);
          (void)scope.GetVarKind(q);
        }
        (void)scope.FindCompoundName({name, member, "p"});
      }
      Owned<TState> fresh = MakeOwned<TState>(&w.db);
      fresh->SetNameText(name);
      (void)scope.CheckNewIdentifier(fresh.get());
      (void)scope.FindVarsByName(name, false);
    }
    d_List* nodes = cls->Chart()->NL();
    for (std::int32_t p = 1; p <= nodes->Count(); ++p) {
      Owned<TBChartNode> node = w.db.FetchOwnedAs<TBChartNode>(nodes->GetOIDAt(p));
      if (!node) continue;
      scope.EnterState(node.get());
      for (TQuaVar* q : scope.GetStateVars()) (void)scope.GetCodeName(q);
      scope.LeaveState();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size > 512) return 0;
  Input in(data, size);
  world.db.Levels().Open();
  try {
    Build(world, in);
  } catch (const tq::Exception&) {
    // A refusal of the base (a damaged reference met while loading) is an answer, not a fault.
  }
  world.db.Levels().Drop();
  return 0;
}
