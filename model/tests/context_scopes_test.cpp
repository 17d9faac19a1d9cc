// The scope for an element's context (a class, a behaviour chart), and the stored parameters of
// declared signals as the scopes read them: the type definition and the identifier check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tq/base/memos.h>
#include <tq/lang/typedef.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/var_def_proc.h>

#include "class_varproc_fixture.h"

namespace tq::testing {
namespace {

// Checks which scope an element gets as its context and how scopes treat the parameters of a
// stored signal. CreateForContext turns an object into a class scope, a chart scope or nothing,
// and the test tells them apart by dynamic casts. LoadTypeDef and SignalHasParam work from the
// signal's stored type record, and CheckNewIdentifier must agree with them in a project scope as
// well as in a class scope. The last test rewrites such a record to see it rejected. The fixture
// adds nothing to its base but a suite name.
class ContextScopeTest : public ClassScopeTest {};

TEST_F(ContextScopeTest, EachContextGivesItsScope) {
  const TOID k = StoreClass("K", "HEGI");
  AddStateVar(k, "kx");
  Owned<TtqADOClass> cls = Class(k);
  Owned<TConstant> constant = MakeOwned<TConstant>(db.get());
  constant->SetNameText("c");
  constant->Insert();
  // Never inserted, so there is no record to read; the scope must be built from the object itself.
  Owned<TtqADOClass> unstored = MakeOwned<TtqADOClass>(db.get());
  unstored->SetNameText("U");
  Owned<TActiveDynObjectClass> gone = FetchSchemaAs<TActiveDynObjectClass>(db.get(), StoreClass("Gone", "CEGI"));
  // Fetched before the deletion, so a usable object remains in memory while its record is gone.
  // Unlike the class that was never stored, it must give no scope.
  Owned<TActiveDynObjectClass> goneCopy = FetchSchemaAs<TActiveDynObjectClass>(db.get(), gone->Oid());
  gone->Delete();
  Owned<TActiveDynObjectClass> plain = FetchSchemaAs<TActiveDynObjectClass>(db.get(), k);
  enum class Kind { None, Class, Chart };
  struct Row {
    const char* what;
    d_Object* context;
    Kind kind;
    const char* className;
  } rows[] = {
      {"a stored class", cls.get(), Kind::Class, "K"},
      {"a plain stored class record", plain.get(), Kind::Class, "K"},
      {"its behaviour chart", cls->Chart(), Kind::Chart, "K"},
      {"a model class not stored yet", unstored.get(), Kind::Class, "U"},
      {"a class deleted since", goneCopy.get(), Kind::None, nullptr},
      {"a constant", constant.get(), Kind::None, nullptr},
      {"nothing", nullptr, Kind::None, nullptr},
  };
  for (const Row& r : rows) {
    std::unique_ptr<TideVarProc> scope = TideVarProc::CreateForContext(r.context);
    auto* classScope = dynamic_cast<TideClassVarProc*>(scope.get());
    auto* chartScope = dynamic_cast<TideBehavVarProc*>(scope.get());
    switch (r.kind) {
      case Kind::None: EXPECT_EQ(scope, nullptr) << r.what; break;
      case Kind::Class:
        ASSERT_NE(classScope, nullptr) << r.what;
        // Also rules out a chart scope, which the cast to the class scope alone might let through.
        EXPECT_EQ(chartScope, nullptr) << r.what;
        EXPECT_EQ(classScope->Class().NameText(), r.className) << r.what;
        break;
      case Kind::Chart:
        ASSERT_NE(chartScope, nullptr) << r.what;
        EXPECT_EQ(chartScope->Behaviour(), cls->Chart()) << r.what;
        EXPECT_EQ(chartScope->Class().NameText(), r.className) << r.what;
        break;
    }
  }
  // The class's names are the scope's: a stored class is read from the base.
  std::unique_ptr<TideVarProc> scope = TideVarProc::CreateForContext(cls.get());
  EXPECT_NE(scope->FindName("kx"), nullptr);
}

// A declared signal stores its parameters as parameter objects; the type definition of such a
// signal is read with them, and a new parameter may not take a name one of them has.
TEST_F(ContextScopeTest, StoredSignalParametersAreReadAndRefuseTheirNames) {
  const TOID k = StoreClass("K", "CEGI");
  const TOID s = DeclareInput(k, "s : signal(p1: double; p2: vector[2]);");
  const TOID bare = DeclareInput(k, "t : signal;");
  Owned<TInput> signal = FetchSchemaAs<TInput>(db.get(), s);
  TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), signal->TypeDefOid());
  ASSERT_TRUE(def);
  EXPECT_EQ(def->GetExpType(), signalET);
  EXPECT_EQ(def->Oid(), signal->TypeDefOid());
  ASSERT_EQ(def->Members().size(), 2u);
  // Members keep the order of declaration, so index 1 is p2.
  EXPECT_EQ(dynamic_cast<TSParam*>(def->Members()[1])->NameText(), "p2");

  Owned<TInput> other = FetchSchemaAs<TInput>(db.get(), bare);
  Owned<TState> notSignal = FetchSchemaAs<TState>(db.get(), AddStateVar(k, "x"));
  struct Row {
    const char* what;
    TVariable* signal;
    const char* name;
    bool refused;
  } rows[] = {
      {"the first parameter's name", signal.get(), "p1", true},
      {"the last parameter's name", signal.get(), "p2", true},
      {"a new name", signal.get(), "p3", false},
      {"the names compare exactly", signal.get(), "P1", false},
      {"a signal without parameters", other.get(), "p1", false},
      {"no signal", notSignal.get(), "p1", false},
  };
  Owned<TtqADOClass> cls = Class(k);
  // The same rows run through a project scope and a class scope, so the rule for signal parameters
  // cannot hold in just one of them.
  std::vector<std::unique_ptr<TideVarProc>> scopes;
  scopes.push_back(std::make_unique<TprjVarProc>(db.get()));
  scopes.push_back(std::make_unique<TideClassVarProc>(*cls));
  for (const Row& r : rows) {
    EXPECT_EQ(TideVarProc::SignalHasParam(r.signal, r.name), r.refused) << r.what;
    Owned<TSParam> p = MakeOwned<TSParam>(db.get());
    p->SetNameText(r.name);
    // Links the unsaved parameter to its signal in memory, which is how the check can tell whose
    // parameter names to compare with.
    p->Signal()->SetObject(r.signal);
    for (const std::unique_ptr<TideVarProc>& scope : scopes) {
      // A marker text: it must survive an accepted name and be replaced by a refusal.
      scope->SetMessage("before");
      EXPECT_EQ(scope->CheckNewIdentifier(p.get()), !r.refused) << r.what;
      EXPECT_EQ(scope->Message(), r.refused ? "Идентификатор уже используется: " + std::string(r.name) : "before")
          << r.what;
    }
  }
  // Reading wrote nothing: the parameters still name their signal.
  Owned<TSParam> first = FetchSchemaAs<TSParam>(db.get(), def->Members()[0]->Oid());
  EXPECT_EQ(first->Signal()->GetTarget(), s);
}

// A signal type whose member is neither a parameter nor a type is no type definition.
TEST_F(ContextScopeTest, SignalTypeWithAForeignMemberIsUnreadable) {
  const TOID k = StoreClass("K", "CEGI");
  const TOID s = DeclareInput(k, "s : signal(p1: double);");
  Owned<TInput> signal = FetchSchemaAs<TInput>(db.get(), s);
  TTypeDefRecord record;
  {
    Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db.get());
    memo->SetOid(signal->TypeDefOid());
    memo->Load();
    record = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
    // The id is valid and loadable but belongs to a class, so it is the kind of the member that
    // makes the definition unreadable, not a missing object.
    record.members.push_back(k);  // a class
    const std::vector<std::uint8_t> bytes = record.Encode();
    memo->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The record is rewritten under its old id, so the signal's type reference leads to the
    // altered members without being changed.
    memo->Update();
  }
  EXPECT_EQ(TideVarProc::LoadTypeDef(db.get(), signal->TypeDefOid()), nullptr);
  // p1 is still listed in the record, but a definition that cannot be read gives no names, so the
  // answer is false.
  EXPECT_FALSE(TideVarProc::SignalHasParam(signal.get(), "p1"));
}

}  // namespace
}  // namespace tq::testing
