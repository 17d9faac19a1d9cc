// Converting a variable to another kind under the same id.
#include <gtest/gtest.h>

#include <map>

#include <tq/lang/typedef.h>
#include <tq/model/schema_database.h>

#include "ide_var_fixture.h"

namespace tq::testing {
namespace {

// Passes stored variables to TidePhaseVar::ChangeKind and compares the base before and after. Make
// sets the name, type, value, comment and place of the source, so that a field lost in the change
// shows up. Snapshot keeps the bytes of the records by id: after a refused change they must be
// identical, after an allowed one the ids must be the same. The result is a second object under
// the same id, so the source is released separately.
class ChangeKind : public IdeVarTest {
 protected:
  std::map<TOID, Bytes> Snapshot() const {
    std::map<TOID, Bytes> all;
    for (TOID id : RecordIds()) all[id] = Record(id);
    return all;
  }
  // A stored variable of the class with a type definition, a value, a comment and a place.
  TVariable* Make(const ClassInfo& cls, const std::string& name) {
    Owned<d_Object> made = Own(cls.New(db.get()));
    auto* v = static_cast<TVariable*>(made.get());
    v->SetNameText(name);
    // Type code 9 is vector, in line with the vectorET definition below.
    v->SetTypeCode(9);
    TypeDefPtr def = MakeTypeDef(db.get(), vectorET, 2, 1);
    def->Insert();
    v->SetTypeDefOid(def->Oid());
    v->SetInitOid(Tree("0"));
    v->SetAttribute(0x55);
    // Side 3 and disp 0.25 differ from every reset result in the table, so a kept place can be
    // told from a new one.
    v->SetSide(3);
    v->SetDisp(0.25);
    v->Comment()->Lines() = TtqStringList(TStrings{"note"});
    v->Insert();
    return static_cast<TVariable*>(made.release());
  }
};

TEST_F(ChangeKind, Table) {
  const ClassInfo* state = &TState::StaticClass();
  const ClassInfo* parameter = &TParameter::StaticClass();
  const ClassInfo* constant = &TConstant::StaticClass();
  const ClassInfo* input = &TInput::StaticClass();
  const ClassInfo* output = &TOutput::StaticClass();
  const ClassInfo* local = &TLVar::StaticClass();
  const ClassInfo* formal = &TFParam::StaticClass();
  struct Row {
    const ClassInfo* from;
    const ClassInfo* to;
    bool allowed;
    int side;     // of the result
    double disp;  // of the result
  };
  // A variable that was no port gets side 4 when it becomes an input and side 2 when it becomes an
  // output, both with disp 0. A port that becomes a state or parameter ends with 0 and 0.
  const Row rows[] = {
      {state, input, true, 4, 0},     {state, output, true, 2, 0},     {parameter, output, true, 2, 0},
      {parameter, input, true, 4, 0}, {input, output, true, 3, 0.25},  // a port keeps its place
      {output, input, true, 3, 0.25}, {input, state, true, 0, 0},      {constant, state, true, 0, 0},
      {local, parameter, true, 0, 0}, {formal, constant, true, 0, 0},  {output, parameter, true, 0, 0},
      {state, state, true, 3, 0.25},  // the same class changes nothing
      {input, input, true, 3, 0.25},  {constant, output, false, 0, 0}, {local, input, false, 0, 0},
      {formal, output, false, 0, 0},  {state, local, false, 0, 0},     {parameter, formal, false, 0, 0},
  };
  int serial = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.from->name) + " to " + r.to->name);
    TVariable* v = Make(*r.from, "v" + std::to_string(serial++));
    const TOID id = v->Oid(), nameId = v->Name()->Oid(), commentId = v->Comment()->Oid();
    const TOID typeDef = v->TypeDefOid(), value = v->InitOid();
    const std::string text = TextOfVar(v);
    // Taken after Make and before the change, so that the source's own records are part of it.
    const auto before = Snapshot();
    Owned<TVariable> changed = TidePhaseVar::ChangeKind(v, *r.to);
    if (!r.allowed) {
      EXPECT_EQ(changed, nullptr);
      EXPECT_EQ(Snapshot(), before);
      EXPECT_EQ(db->ClassOfOid(id), r.from);
      d_Object::Release(v);
      continue;
    }
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->Class(), r.to);
    EXPECT_EQ(changed->Oid(), id);
    // Nothing made, nothing deleted: the same records under the same ids.
    EXPECT_EQ(RecordIds(), std::vector<TOID>([&] {
                // The map yields ids in ascending order, so the comparison also expects that order
                // from RecordIds.
                std::vector<TOID> ids;
                for (const auto& [k, b] : before) ids.push_back(k);
                return ids;
              }()));
    EXPECT_EQ(db->ClassOfOid(id), r.to);
    // Loading by id checks what the record holds, and not the object ChangeKind returned.
    Owned<d_Object> asStored = Own(db->LoadObject(id));
    ASSERT_NE(asStored, nullptr);
    EXPECT_EQ(asStored->Class(), r.to);
    auto* reloaded = static_cast<TVariable*>(asStored.get());
    EXPECT_EQ(reloaded->NameText(), v->NameText());
    EXPECT_EQ(reloaded->Name()->Oid(), nameId);
    EXPECT_EQ(reloaded->Comment()->Oid(), commentId);
    EXPECT_EQ(reloaded->TypeCode(), 9);
    EXPECT_EQ(reloaded->TypeDefOid(), typeDef);
    EXPECT_EQ(reloaded->InitOid(), value);
    EXPECT_EQ(reloaded->Attribute(), 0x55);
    EXPECT_EQ(reloaded->Side(), r.side);
    EXPECT_EQ(reloaded->Disp(), r.disp);
    EXPECT_EQ(TextOfVar(reloaded), text);
    d_Object::Release(v);
  }
}

TEST_F(ChangeKind, NothingForWhatIsNotStored) {
  // Never inserted, so it has no id under which a record could change its class.
  Owned<TState> loose = MakeOwned<TState>(db.get());
  loose->SetNameText("x");
  EXPECT_EQ(TidePhaseVar::ChangeKind(loose.get(), TInput::StaticClass()), nullptr);
  EXPECT_EQ(TidePhaseVar::ChangeKind(nullptr, TInput::StaticClass()), nullptr);
  // A class that is no variable class.
  TVariable* v = Declare("y : double;");
  // The result is null and the record keeps its class, so a refused target leaves the variable as
  // it was.
  EXPECT_EQ(TidePhaseVar::ChangeKind(v, TActiveDynObjectClass::StaticClass()), nullptr);
  EXPECT_EQ(db->ClassOfOid(v->Oid()), &TState::StaticClass());
}

TEST_F(ChangeKind, ALoadedInstanceOfTheOldClassLeavesTheObjectSpace) {
  TVariable* v = Declare("y : double := 1;");
  const TOID id = v->Oid();
  db->SetDependence(true);
  {
    Owned<d_Object> shared = Own(db->FetchObjectAs(id, &TState::StaticClass()));
    ASSERT_NE(shared, nullptr);
    Owned<TVariable> changed = TidePhaseVar::ChangeKind(static_cast<TVariable*>(shared.get()), TOutput::StaticClass());
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(shared->Database(), nullptr);  // detached: it no longer fits the record
    // A new fetch must not return the detached object: it gives one of the new class, with the
    // side 2 of a fresh output.
    Owned<d_Object> now = Own(db->FetchObjectAs(id, &TOutput::StaticClass()));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(static_cast<TVariable*>(now.get())->Side(), 2);
  }
  // Turned off only after the block above has released the objects it fetched.
  db->SetDependence(false);
}

}  // namespace
}  // namespace tq::testing
