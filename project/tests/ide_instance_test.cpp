// The instance and link checks: the link table (ends, types, signals, sizes set by the instance),
// the instance check in both check modes, and overriding instances.
#include <map>

#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/check_mode.h>
#include <tq/project/ide_instance.h>
#include <tq/testing/trees.h>

#include "declaring_fixture.h"

namespace tq::testing {
namespace {

// Each test builds classes, declared variables, instances and links in the fixture's base db, then
// fetches a stored object again by id as its checking type and runs Check on it. What counts is
// the result together with the item list: the message, the id an item carries as its code, and for
// instances the nested items. Broken references are made by storing an object first, taking its
// id, and deleting it afterwards. In the overriding test there is no Check call; the fetched
// instance itself shows the merged values.
class StructureTest : public DeclaringTest {
 protected:
  // The check's item message for the link, or "passes".
  std::string CheckLink(TOID id) {
    Owned<TideLink> link = FetchSchemaAs<TideLink>(db.get(), id);
    TErrorList items;
    const bool ok = link->Check(items);
    // A true result that still left items gets a text of its own, so a table row expecting
    // "passes" fails on it.
    if (ok) return items.empty() ? "passes" : "passes with items";
    // A refusal must explain itself with exactly one item. No item at all gives "items: 0", which
    // matches no expected message.
    if (items.size() != 1) return "items: " + std::to_string(items.size());
    EXPECT_EQ(items[0]->Code(), id);
    return items[0]->Message();
  }
  // Gives the instance its own value for a class parameter. The value expression is inserted
  // before its id is put into the setting, and the setting before it is appended. The returned id
  // is the setting's, not the value's.
  TOID AddActual(TDevInst& inst, TOID parameter, int value) {
    Owned<TAParameter> actual = MakeOwned<TAParameter>(db.get());
    actual->Parameter()->SetTarget(parameter);
    Owned<TExpression> v = Own(MakeInt(db.get(), value));
    v->Insert();
    actual->SetValueOid(v->Oid());
    actual->Insert();
    inst.ActualParams()->Append(actual.get());
    return actual->Oid();
  }
};

TEST_F(StructureTest, LinksJoinOneDeliveringEndToOneReceivingEndOfFittingTypes) {
  Owned<TideADOClass> a = AddClass("A");
  // The ids come back in the order of the declaration lines; the short names taken from in and out
  // further down depend on that order.
  const auto in = Declare(*a, TInput::StaticClass(),
                          {"x : double;", "b : boolean;", "s2 : signal(p: double; q: integer);",
                           "sb : signal(p: boolean);", "s1 : signal(p: double);"});
  const auto out = Declare(*a, TOutput::StaticClass(), {"y : double;", "t1 : signal(p: double);"});
  Owned<TideADOClass> v = AddClass("V");
  const auto n = Declare(*v, TParameter::StaticClass(), {"n : integer := 1;"});
  // "v : vector[n]" sized by the class parameter: the size is a stored reference to n.
  const auto vec = Declare(*v, TOutput::StaticClass(), {"v : vector;"});
  {
    Owned<TParameter> param = FetchSchemaAs<TParameter>(db.get(), n[0]);
    TypeDefPtr def = MakeTypeDef(db.get(), vectorET, 0, 1);
    // The row count is an expression naming n, not a number, so the size can differ from one
    // instance of V to another.
    def->SetRowsExpr(MakeRef(db.get(), param.get()));
    def->Insert();
    Owned<TOutput> port = FetchSchemaAs<TOutput>(db.get(), vec[0]);
    // The plain "vector" declaration may already have given the port a type definition. It is
    // deleted before the port is pointed at the new one, or it would stay in the base with nothing
    // using it.
    if (OidIsAssigned(port->TypeDefOid())) db->DeleteObjectById(port->TypeDefOid());
    port->SetTypeDefOid(def->Oid());
    port->Update();
  }
  // The same built through the declarations: a parameter without a value leaves the size to the
  // instance.
  Owned<TideADOClass> vd = AddClass("VD");
  const auto m = Declare(*vd, TParameter::StaticClass(), {"m : integer;"});
  const auto vm = Declare(*vd, TOutput::StaticClass(), {"vm : vector[m];"});
  Owned<TideADOClass> w = AddClass("W");
  const auto w3 = Declare(*w, TInput::StaticClass(), {"w : vector[3];"});

  Owned<TideADOClass> c = AddClass("C");
  c->SetComposite(true);
  c->Update();
  const auto own = Declare(*c, TInput::StaticClass(), {"cin : double;"});
  const TOID i1 = AddInstance(*c, "i1", a->Oid());
  const TOID i2 = AddInstance(*c, "i2", a->Oid());
  const TOID iv3 = AddInstance(*c, "iv3", v->Oid());
  Owned<TDevInst> sized = FetchSchemaAs<TDevInst>(db.get(), iv3);
  // iv3 sets n to 3, while iv1 below has no setting and falls back on the initial value 1. The
  // same port is therefore vector[3] in one instance and vector[1] in the other.
  AddActual(*sized, n[0], 3);
  const TOID iv1 = AddInstance(*c, "iv1", v->Oid());
  const TOID iw = AddInstance(*c, "iw", w->Oid());
  const TOID ivd3 = AddInstance(*c, "ivd3", vd->Oid());
  Owned<TDevInst> declared = FetchSchemaAs<TDevInst>(db.get(), ivd3);
  AddActual(*declared, m[0], 3);
  const TOID ivd2 = AddInstance(*c, "ivd2", vd->Oid());
  Owned<TDevInst> declared2 = FetchSchemaAs<TDevInst>(db.get(), ivd2);
  AddActual(*declared2, m[0], 2);
  // A port that was stored and is gone.
  const TOID gone = Declare(*a, TOutput::StaticClass(), {"z : double;"})[0];
  // The id leaves the class's list before the object is deleted, so the list holds no dead id.
  // Only the link made later from gone refers to the missing port.
  a->OL()->RemoveOID(gone);
  db->DeleteObjectById(gone);

  const TOID deletedInstance = AddInstance(*c, "gone", a->Oid());
  c->Structure()->Instances()->RemoveOID(deletedInstance);
  db->DeleteObjectById(deletedInstance);
  // Positions follow the declaration lines above: in[2] is the two-parameter signal s2 and in[4]
  // the one-parameter signal s1.
  const TOID x = in[0], b = in[1], s2 = in[2], sb = in[3], s1 = in[4], y = out[0], t1 = out[1];
  // A null instance id means that the port belongs to the composite class itself rather than to
  // one of its instances.
  struct Case {
    const char* what;
    TOID instA, portA, instB, portB;
    std::string expected;
  };
  // The class's own input counts as a delivering end inside the class: cin to i1.x joins a source
  // to a receiver and passes, while cin to i1.y joins two sources and is refused. The order of the
  // ends does not matter, as the first two rows show. For sizes, m = 3 makes vm a vector[3] that
  // fits w, and m = 2 does not.
  const Case cases[] = {
      {"output to input", i1, y, i2, x, "passes"},
      {"input to output", i1, x, i2, y, "passes"},
      {"output to output", i1, y, i2, y, "Неверная связь"},
      {"input to input", i1, x, i2, x, "Неверная связь"},
      {"class input to instance input", NullOid, own[0], i1, x, "passes"},
      {"class input to instance output", NullOid, own[0], i1, y, "Неверная связь"},
      {"double to boolean", i1, y, i2, b, "Несовместимые типы"},
      {"signals with 1 and 2 parameters", i1, t1, i2, s2, "Сигналы имеют различное число параметров"},
      {"a mismatching parameter pair", i1, t1, i2, sb, "Несовместимые параметры сигналов"},
      {"matching signals", i1, t1, i2, s1, "passes"},
      {"vector sized 3 by the instance to vector[3]", iv3, vec[0], iw, w3[0], "passes"},
      {"vector sized 1 by its initial value to vector[3]", iv1, vec[0], iw, w3[0], "Несовместимые типы"},
      {"declared vector[m] with m set to 3 by the instance to vector[3]", ivd3, vm[0], iw, w3[0], "passes"},
      {"declared vector[m] with m set to 2 by the instance to vector[3]", ivd2, vm[0], iw, w3[0], "Несовместимые типы"},
      {"null source port", i1, NullOid, i2, x, "Неверная связь"},
      {"null target port", i1, y, i2, NullOid, "Неверная связь"},
      {"deleted port", i1, gone, i2, x, "Неверная связь"},
      {"deleted instance", deletedInstance, y, i2, x, "Неверная связь"},
      {"an instance id naming a port", y, y, i2, x, "Неверная связь"},
  };
  // The rows all add their links to the same class c and none is taken away, so a row is checked
  // with the links of the earlier rows still there.
  for (const Case& k : cases)
    EXPECT_EQ(CheckLink(AddLink(*c, k.instA, k.portA, k.instB, k.portB)), k.expected) << k.what;
}

// Calls the type comparison directly, with null in place of both instances, so the sizes come from
// the declarations alone.
TEST_F(StructureTest, EndTypesCompareSizesOrAcceptANumericEnd) {
  Owned<TideADOClass> a = AddClass("A");
  const auto ports =
      Declare(*a, TOutput::StaticClass(),
              {"v2 : vector[2];", "m23 : matrix[2, 3];", "v1 : vector[1];", "d : double;", "b : boolean;"});
  auto var = [&](TOID id) { return FetchSchemaAs<TVariable>(db.get(), id); };
  struct Case {
    std::size_t from, to;
    bool expected;
  };
  // The numbers index the declarations above. Pair {2, 3} is vector[1] with double and is accepted
  // either way round, but {0, 3} is vector[2] with double and is not; {4, 2} fails because boolean
  // is not numeric. Pair {3, 3}, double with double, gives false here although such a link passes
  // in the table test, so false from this call alone does not mean that the link is refused.
  for (const Case& k : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 1, true}, Case{2, 3, true}, Case{3, 2, true},
                        Case{0, 3, false}, Case{3, 3, false}, Case{4, 2, false}}) {
    // Mind the argument order in the call below: the variable of "to" goes before that of "from".
    Owned<TVariable> s = var(ports[k.from]), t = var(ports[k.to]);
    EXPECT_EQ(TideLink::CheckEndTypes(nullptr, nullptr, t.get(), s.get()), k.expected) << k.from << " " << k.to;
  }
}

// The blocks build on each other: the second needs the dangling setting stored, the third removes
// it, and the last expects a single nested item, which holds only once that setting is gone.
TEST_F(StructureTest, InstanceCheckReportsClassesAndSettingsThatAreGone) {
  Owned<TideADOClass> a = AddClass("A");
  const TOID p = Declare(*a, TParameter::StaticClass(), {"p : integer := 1;"})[0];
  const TOID q = Declare(*a, TParameter::StaticClass(), {"q : integer := 1;"})[0];
  Owned<TideADOClass> c = AddClass("C");
  Owned<TideADOClass> doomed = AddClass("D");
  // The instance is made while class D still exists; deleting D afterwards leaves its class
  // reference pointing at nothing.
  const TOID ofDeleted = AddInstance(*c, "id", doomed->Oid());
  db->CL()->RemoveOID(doomed->Oid());
  doomed->Delete();
  const TOID inst = AddInstance(*c, "i", a->Oid());
  Owned<TDevInst> i = FetchSchemaAs<TDevInst>(db.get(), inst);
  const TOID kept = AddActual(*i, p, 2);
  const TOID dangling = AddActual(*i, q, 3);
  // Deleting q from the class leaves the instance's setting for it in place, which makes that
  // setting dangling. The setting for p stays valid as the control.
  a->PL()->RemoveOID(q);
  db->DeleteObjectById(q);

  // Fetches the instance anew on each call, so every block sees what the block before it changed
  // in the base.
  auto check = [&](TOID id, TErrorList& items) { return FetchSchemaAs<TideDevInst>(db.get(), id)->Check(items); };
  {
    TErrorList items;
    EXPECT_FALSE(check(ofDeleted, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Message(), "Неправильное указание класса");
    EXPECT_EQ(items[0]->Code(), ofDeleted);
  }
  {
    TErrorList items;
    EXPECT_FALSE(check(inst, items)) << "check mode 0 reports the setting";
    ASSERT_EQ(items.size(), 1u);
    // Faults in settings are nested: the outer item stands for the instance, and its child carries
    // the setting's id as code.
    ASSERT_EQ(items[0]->Items().size(), 1u);
    EXPECT_EQ(items[0]->Items()[0]->Code(), dangling);
    EXPECT_EQ(items[0]->Items()[0]->Message(), "Параметр отсутствует в определении класса");
    EXPECT_TRUE(Stored(dangling));
  }
  {
    CheckModeScope afterDeletion{1};
    // The value's id has to be read before the check, because the setting that holds it is gone
    // afterwards.
    const TOID value = FetchSchemaAs<TAParameter>(db.get(), dangling)->ValueOid();
    TErrorList items;
    EXPECT_TRUE(check(inst, items)) << "check mode 1 removes the setting";
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(Stored(dangling));
    EXPECT_FALSE(Stored(value)) << "with its value";
    EXPECT_EQ(Ids(FetchSchemaAs<TDevInst>(db.get(), inst)->ActualParams()), std::vector<TOID>{kept});
  }
  {
    // A value that does not load.
    Owned<TAParameter> actual = FetchSchemaAs<TAParameter>(db.get(), kept);
    // Only the value object is deleted. The setting still holds its id, so the parameter is found
    // but its expression is not.
    db->DeleteObjectById(actual->ValueOid());
    TErrorList items;
    EXPECT_FALSE(check(inst, items));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0]->Items().size(), 1u);
    EXPECT_EQ(items[0]->Items()[0]->Message(), "Неверное выражение для параметра устройства");
  }
}

TEST_F(StructureTest, PortRecordsOfGonePortsAreRemovedWithoutSavingTheBase) {
  Owned<TideADOClass> a = AddClass("A");
  const TOID in = AddInput(*a, "in");
  const TOID gone = AddInput(*a, "gone");
  Owned<TideADOClass> c = AddClass("C");
  const TOID inst = AddInstance(*c, "i", a->Oid(), {in, gone});
  a->IL()->RemoveOID(gone);
  db->DeleteObjectById(gone);
  // Saving first clears the changed state, so a change seen at the end can only come from the
  // check.
  ASSERT_TRUE(db->Save());
  ASSERT_FALSE(db->BaseIsChanged());

  TErrorList items;
  // Unlike a dangling setting, a port record whose class port is gone is no error even without
  // switching the check mode: the record is dropped and the check passes with no items.
  EXPECT_TRUE(FetchSchemaAs<TideDevInst>(db.get(), inst)->Check(items));
  EXPECT_TRUE(items.empty());
  Owned<TDevInst> after = FetchSchemaAs<TDevInst>(db.get(), inst);
  ASSERT_EQ(after->Ports()->Count(), 1);
  // List positions start at 1, so this is the one record left.
  EXPECT_EQ(FetchSchemaAs<TItfInst>(db.get(), after->Ports()->GetOIDAt(1))->ClassPort()->GetTarget(), in);
  EXPECT_TRUE(db->BaseIsChanged()) << "the removal waits for the user's save";
}

TEST_F(StructureTest, AnOverridingInstanceTakesOverWhatItDoesNotKeep) {
  Owned<TideADOClass> a = AddClass("A");
  Owned<TideADOClass> super = AddClass("S");
  const TOID inherited = AddInstance(*super, "base", a->Oid());
  Owned<TDevInst> original = FetchSchemaAs<TDevInst>(db.get(), inherited);
  // The numbers all differ, so a getter that returned the wrong field would show up below.
  original->SetX(7);
  original->SetY(8);
  original->Layout()->SetLeft(11);
  original->Layout()->SetTop(12);
  original->Layout()->SetHeight(13);
  original->Layout()->SetWidth(14);
  original->Update();
  Owned<TideADOClass> sub = AddClass("Sub", true, super->Oid());
  // Stores an instance of the subclass that refers to the inherited one. Its own values (name
  // "mine", no class, left 99) are chosen to differ from the original's, so each later expectation
  // tells which side a value came from. Update must come before the return, since callers fetch by
  // id.
  auto overriding = [&](std::int32_t attribute) {
    const TOID id = AddInstance(*sub, "mine", NullOid);
    Owned<TDevInst> o = FetchSchemaAs<TDevInst>(db.get(), id);
    o->Reference()->SetTarget(inherited);
    o->SetAttribute(attribute);
    o->Layout()->SetLeft(99);
    o->Update();
    return id;
  };
  // With attribute 0 nothing is kept: name, class, position and layout all come from the original,
  // and the stored left of 99 gives way to 11.
  Owned<TideDevInst> follows = FetchSchemaAs<TideDevInst>(db.get(), overriding(0));
  EXPECT_EQ(follows->NameText(), "base");
  EXPECT_EQ(follows->ClassRef()->GetTarget(), a->Oid());
  EXPECT_EQ(follows->X(), 7);
  EXPECT_EQ(follows->Y(), 8);
  EXPECT_EQ(follows->Layout()->Left(), 11);
  EXPECT_EQ(follows->Layout()->Width(), 14);
  EXPECT_EQ(follows->Layout()->Oid(), NullOid) << "the copy has no id of its own";

  // This bit protects the layout alone: left stays 99 and the layout keeps its own id, while name
  // and class are still taken over.
  Owned<TideDevInst> keeps = FetchSchemaAs<TideDevInst>(db.get(), overriding(TideDevInst::OwnLayoutBit));
  EXPECT_EQ(keeps->NameText(), "base");
  EXPECT_EQ(keeps->ClassRef()->GetTarget(), a->Oid());
  EXPECT_EQ(keeps->Layout()->Left(), 99);
  EXPECT_NE(keeps->Layout()->Oid(), NullOid);

  // A chain of overrides that loops ends where it comes back.
  original->Reference()->SetTarget(follows->Oid());
  // The loop must be stored before the fetch below. It runs from follows to original and back to
  // follows; the walk stops there, and the name is "base" from original, not the stored "mine".
  original->Update();
  EXPECT_EQ(FetchSchemaAs<TideDevInst>(db.get(), follows->Oid())->NameText(), "base");
}

}  // namespace
}  // namespace tq::testing
