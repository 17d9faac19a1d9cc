// Reading a record that is not there; type definitions shared between a port and its class port;
// the unknowns of an equation set; the left side of a copied equation; deleting a whole class.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <tq/base/record_codec.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

class FaultTest : public SchemaTest {};

// A load whose record does not read raises the database error and leaves every field as it was.
TEST_F(FaultTest, AFailedLoadRaisesAndKeepsTheFields) {
  Owned<TBChartNode> node = Make<TBChartNode>(db.get());
  node->Insert();
  const TOID text = Text("a string");
  const Bytes shortRec(20, 0);
  const TOID shortId = db->CreateRecord(nullptr, NullOid, shortRec.data(), kinds::UserObject, TVariable::kCode, 20);
  struct Case {
    const char* what;
    TOID id;
  };
  const Case cases[] = {{"missing", 4000},
                        {"another class", node->Oid()},
                        {"another kind", text},
                        {"short record", shortId},
                        {"in-memory id", 0x00050000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TVariable> v = Make<TVariable>(db.get());
    v->SetNameText("keep");
    v->SetAttribute(5);
    v->SetKindCode("AP");
    v->SetX(-7);
    v->SetInitOid(77);
    v->SetDisp(0.5);
    v->Reference()->SetTarget(12);
    v->SetOid(c.id);
    try {
      v->Load();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), tqberr::SchemaRecord);
      EXPECT_EQ(e.Oid(), c.id);
    }
    EXPECT_EQ(db->ErrorCode(), tqberr::SchemaRecord);
    EXPECT_EQ(v->NameText(), "keep");
    EXPECT_EQ(v->Attribute(), 5);
    EXPECT_EQ(v->KindCode(), "AP");
    EXPECT_EQ(v->X(), -7);
    EXPECT_EQ(v->InitOid(), 77u);
    EXPECT_EQ(v->Disp(), 0.5);
    EXPECT_EQ(v->Reference()->GetTarget(), 12u);
  }
}

// An instance port that carries its class port's type definition never deletes it.
class SharedTypeDef : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    shared = Text("type of u");
    own = Text("own type");
    cls = Make<TActiveDynObjectClass>(db.get());
    Owned<TInput> u = Make<TInput>(db.get());
    u->SetNameText("u");
    u->SetTypeDefOid(shared);
    u->Insert();
    cls->IL()->Append(u.get());
    cls->Insert();
    classPort = u->Oid();

    host = Make<TActiveDynObjectClass>(db.get());
    Owned<TDevInst> inst = Make<TDevInst>(db.get());
    inst->ClassRef()->SetTarget(cls->Oid());
    Owned<TItfInst> p1 = Make<TItfInst>(db.get());
    p1->ClassPort()->SetTarget(classPort);
    p1->SetTypeDefOid(shared);
    p1->Insert();
    Owned<TItfInst> p2 = Make<TItfInst>(db.get());
    p2->ClassPort()->SetTarget(classPort);
    p2->SetTypeDefOid(own);
    p2->Insert();
    inst->Ports()->Append(p1.get());
    inst->Ports()->Append(p2.get());
    inst->Insert();
    host->Structure()->Instances()->Append(inst.get());
    host->Insert();
    instance = inst->Oid();
    port1 = p1->Oid();
    port2 = p2->Oid();
  }
  Owned<TActiveDynObjectClass> cls, host;
  TOID shared = 0, own = 0, classPort = 0, instance = 0, port1 = 0, port2 = 0;
};

TEST_F(SharedTypeDef, NoDeletePathDeletesTheClassPortsTypeDefinition) {
  struct Path {
    const char* what;
    std::function<void()> run;
    bool ownGoes;
  };
  const Path paths[] = {
      {"the ports list's DeleteAll",
       [&] {
         Owned<TDevInst> inst = Make<TDevInst>(db.get());
         inst->SetOid(instance);
         inst->Load();
         inst->Ports()->DeleteAll();
       },
       true},
      {"deleting the instance", [&] { db->DeleteObjectById(instance); }, true},
      {"deleting the class that holds the instance", [&] { db->DeleteObjectById(host->Oid()); }, true},
      {"deleting the port as a user object", [&] { db->DeleteUserObject(port1); }, false},
      {"deleting the port through the variable layout",
       [&] {
         Owned<TVariable> view = Make<TVariable>(db.get());
         view->SetOid(port1);
         view->Load();
         view->Delete();
       },
       false},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    // Each path on the state as it was set up.
    db->Levels().Open();
    p.run();
    EXPECT_FALSE(Exists(port1));
    EXPECT_TRUE(Exists(shared));
    EXPECT_EQ(Exists(own), !p.ownGoes);
    Owned<TInput> u = Make<TInput>(db.get());
    u->SetOid(classPort);
    u->Load();
    EXPECT_EQ(u->TypeDefOid(), shared);
    EXPECT_TRUE(Exists(cls->Oid()));
    db->Levels().Drop();
    ASSERT_TRUE(Exists(port1));
  }
}

// The unknowns name the class's variables; the set never owns them.
TEST_F(FaultTest, TheUnknownsOfAnEquationSetAreNeverDeletedOrCopiedWithIt) {
  Owned<TActiveDynObjectClass> cls = Make<TActiveDynObjectClass>(db.get());
  Owned<TState> x = Make<TState>(db.get());
  x->SetNameText("x");
  x->Insert();
  cls->SL()->Append(x.get());
  cls->Equations()->Unknowns()->Append(x.get());
  cls->Insert();
  const std::size_t before = RecordCount();

  // A copy of the set names the same variable and makes no new one.
  Owned<TEquationsSet> copy = Make<TEquationsSet>(db.get());
  cls->Equations()->CopyTo(copy.get());
  copy->Insert();
  ASSERT_EQ(copy->Unknowns()->Count(), 1);
  EXPECT_EQ(copy->Unknowns()->GetOIDAt(1), x->Oid());
  // Deleting the copy leaves the variable.
  copy->Delete();
  EXPECT_TRUE(Exists(x->Oid()));
  EXPECT_EQ(RecordCount(), before);

  // Deleting the class deletes the variable once, through its SL.
  const TOID id = cls->Oid();
  cls.reset();
  EXPECT_NO_THROW(db->DeleteObjectById(id));
  EXPECT_FALSE(Exists(x->Oid()));
}

// A copied equation has its own left-side tree; deleting the copy leaves the original whole.
TEST_F(FaultTest, CopyingAnEquationCopiesItsLeftSide) {
  Owned<TEquation> eq = Make<TEquation>(db.get());
  eq->SetLeftOid(Literal("1"));
  eq->SetRightOid(Literal("2"));
  eq->Insert();
  Owned<TEquation> copy = Make<TEquation>(db.get());
  eq->CopyTo(copy.get());
  copy->Insert();
  EXPECT_NE(copy->LeftOid(), eq->LeftOid());
  EXPECT_NE(copy->RightOid(), eq->RightOid());
  EXPECT_EQ(TreeText(copy->LeftOid()), TreeText(eq->LeftOid()));
  const TOID copyRight = copy->RightOid();
  copy->Delete();
  EXPECT_EQ(TreeText(eq->LeftOid()), "1");
  EXPECT_EQ(TreeText(eq->RightOid()), "2");
  EXPECT_FALSE(Exists(copyRight));
  // The left side is only referenced: deleting the equation leaves it.
  const TOID left = eq->LeftOid();
  eq->Delete();
  EXPECT_TRUE(Exists(left));

  // While trees are shared on copy both sides keep their ids; a version-3 left side naming a
  // variable is kept as it is.
  Owned<TEquation> shared = Make<TEquation>(db.get());
  shared->SetLeftOid(Literal("3"));
  Owned<TEquation> sharedCopy = Make<TEquation>(db.get());
  {
    ShareOnCopyScope share;
    shared->CopyTo(sharedCopy.get());
  }
  EXPECT_EQ(sharedCopy->LeftOid(), shared->LeftOid());
  Owned<TState> v = Make<TState>(db.get());
  v->Insert();
  Owned<TEquation> old = Make<TEquation>(db.get());
  old->SetKind('D');
  old->SetLeftOid(v->Oid());
  Owned<TEquation> oldCopy = Make<TEquation>(db.get());
  old->CopyTo(oldCopy.get());
  EXPECT_EQ(oldCopy->LeftOid(), v->Oid());
}

// A whole class with a chart, equations, functions, a structure and layouts removes exactly the
// records it owns.
TEST_F(FaultTest, DeletingAClassRemovesExactlyWhatItOwns) {
  // What the class only references: its superclass, its enclosing class, the class of its
  // instance and of its state's activity, and the left sides of its equations.
  Owned<TActiveDynObjectClass> super = Make<TActiveDynObjectClass>(db.get());
  super->SetNameText("Super");
  super->Insert();
  Owned<TActiveDynObjectClass> outer = Make<TActiveDynObjectClass>(db.get());
  outer->Insert();
  Owned<TActiveDynObjectClass> used = Make<TActiveDynObjectClass>(db.get());
  Owned<TParameter> k = Make<TParameter>(db.get());
  k->Insert();
  used->PL()->Append(k.get());
  used->Insert();
  Owned<TActiveDynObject> activity = Make<TActiveDynObject>(db.get());
  activity->ClassRef()->SetTarget(used->Oid());
  activity->Insert();
  const TOID left1 = Literal("10"), left2 = Literal("11");
  const std::size_t before = RecordCount();

  Owned<TActiveDynObjectClass> c = Make<TActiveDynObjectClass>(db.get());
  c->SetNameText("C");
  c->SetKindCode("HCGO   ");
  c->Reference()->SetTarget(super->Oid());
  c->Owner()->SetTarget(outer->Oid());
  c->SetIconOid(Text("icon"));
  Owned<TDevClassEdInf> frame = Make<TDevClassEdInf>(db.get());
  frame->SetWidth(80);
  frame->Insert();
  c->SetLayoutOid(frame->Oid());
  Owned<TState> x = Make<TState>(db.get());
  x->SetInitOid(Literal("0"));
  x->SetTypeDefOid(Text("real"));
  x->Insert();
  c->SL()->Append(x.get());
  Owned<TInput> u = Make<TInput>(db.get());
  u->Insert();
  c->IL()->Append(u.get());
  // Chart: two states, one transition with trigger, guard, actions and a route.
  Owned<TBChartNode> s1 = Make<TBChartNode>(db.get());
  s1->SetKindCode("O");
  s1->Activity()->SetTarget(activity->Oid());
  Owned<TAssignStm> entry = Make<TAssignStm>(db.get());
  entry->Target()->SetTarget(x->Oid());
  entry->SetExprOid(Literal("1"));
  entry->Insert();
  s1->EntryActions()->Append(entry.get());
  s1->Insert();
  Owned<TBChartNode> s2 = Make<TBChartNode>(db.get());
  s2->Insert();
  Owned<TTransition> t = Make<TTransition>(db.get());
  t->FromNode()->SetTarget(s1->Oid());
  t->ToNode()->SetTarget(s2->Oid());
  t->SetWhenOid(Literal("2"));
  t->SetGuardOid(Literal("3"));
  t->SetAfterOid(Literal("4"));
  Owned<TProcCall> call = Make<TProcCall>(db.get());
  Owned<TLiteral> arg = MakeOwned<TLiteral>(db.get());
  arg->SetLiteral(integerET, "5");
  arg->Insert();
  call->Args()->Append(arg.get());
  call->Insert();
  t->Actions()->Append(call.get());
  Owned<TSParam> sp = Make<TSParam>(db.get());
  sp->Insert();
  t->SignalParams()->Append(sp.get());
  Owned<TtqbPolyline> route = MakeOwned<TtqbPolyline>(db.get());
  route->SetPointList({{1, 2}, {3, 4}});
  route->Insert();
  t->Layout()->SetPolylineOid(route->Oid());
  t->Insert();
  c->Chart()->NL()->Append(s1.get());
  c->Chart()->NL()->Append(s2.get());
  c->Chart()->Transitions()->Append(t.get());
  c->Chart()->InitialNode()->SetTarget(s1->Oid());
  // Equations and unknowns.
  Owned<TEquation> e1 = Make<TEquation>(db.get());
  e1->SetLeftOid(left1);
  e1->SetRightOid(Literal("6"));
  e1->Insert();
  Owned<TEquation> e2 = Make<TEquation>(db.get());
  e2->SetLeftOid(left2);
  e2->SetRightOid(Literal("7"));
  e2->Insert();
  c->Equations()->EquationList()->Append(e1.get());
  c->Equations()->EquationList()->Append(e2.get());
  c->Equations()->Unknowns()->Append(x.get());
  // A function with a parameter, a local, a body and a result type.
  Owned<TFunction> f = Make<TFunction>(db.get());
  Owned<TFParam> fp = Make<TFParam>(db.get());
  fp->Insert();
  f->Params()->Append(fp.get());
  Owned<TLVar> lv = Make<TLVar>(db.get());
  lv->Insert();
  f->Locals()->Append(lv.get());
  Owned<TReturnStm> ret = Make<TReturnStm>(db.get());
  ret->SetExprOid(Literal("8"));
  ret->Insert();
  f->Body()->Append(ret.get());
  f->SetResultTypeDefOid(Text("int"));
  f->Insert();
  c->Functions()->Append(f.get());
  // Structure: an instance of the used class with a parameter value, a port and a link.
  Owned<TDevInst> inst = Make<TDevInst>(db.get());
  inst->ClassRef()->SetTarget(used->Oid());
  Owned<TAParameter> ap = Make<TAParameter>(db.get());
  ap->Parameter()->SetTarget(k->Oid());
  ap->SetValueOid(Literal("9"));
  ap->Insert();
  inst->ActualParams()->Append(ap.get());
  Owned<TItfInst> ip = Make<TItfInst>(db.get());
  ip->Insert();
  inst->Ports()->Append(ip.get());
  inst->Layout()->SetTop(3);
  inst->Insert();
  Owned<TLink> link = Make<TLink>(db.get());
  link->InstanceA()->SetTarget(inst->Oid());
  link->PortA()->SetTarget(ip->Oid());
  link->PortB()->SetTarget(u->Oid());
  Owned<TtqbPolyline> wire = MakeOwned<TtqbPolyline>(db.get());
  wire->SetPointList({{0, 0}});
  wire->Insert();
  link->SetPolylineOid(wire->Oid());
  link->Insert();
  c->Structure()->Instances()->Append(inst.get());
  c->Structure()->Links()->Append(link.get());
  // A local class inside it.
  Owned<TActiveDynObjectClass> local = Make<TActiveDynObjectClass>(db.get());
  local->Insert();
  c->LocalClasses()->Append(local.get());
  c->Insert();
  local->Owner()->SetTarget(c->Oid());
  local->Update();
  ASSERT_GT(RecordCount(), before + 50);

  Reopen();
  const TOID id = c->Oid();
  c.reset();
  db->DeleteObjectById(id);
  EXPECT_EQ(RecordCount(), before);
  for (TOID kept : {super->Oid(), outer->Oid(), used->Oid(), activity->Oid()}) {
    Owned<d_Object> o = Own(db->LoadObject(kept));
    EXPECT_NE(o, nullptr) << kept;
  }
  EXPECT_EQ(TreeText(left1), "10");
  EXPECT_EQ(TreeText(left2), "11");
  Owned<TActiveDynObjectClass> s = Make<TActiveDynObjectClass>(db.get());
  s->SetOid(super->Oid());
  s->Load();
  EXPECT_EQ(s->NameText(), "Super");
}

}  // namespace
}  // namespace tq::testing
