#pragma once
// A project base copied from the template into a private folder and opened through the project
// base, with lists owning their elements as in the running environment. TearDown saves and closes
// it and asks SQLite whether the file it left is sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/memos.h>

#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/model/progress.h>
#include <tq/model/schema_database.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/testing/integrity.h>
#include <tq/testing/recording_notice.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {

class ProjectBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
    db = MakeBase();
    db->Open(path);
  }
  // The base the tests open; a fixture of a subclass of the project base gives its own.
  virtual std::unique_ptr<TtqlBase> MakeBase() { return std::make_unique<TtqlBase>(); }
  void TearDown() override {
    if (db && db->IsOpen()) {
      db->CloseBase(true);
      EXPECT_EQ(IntegrityOf(path), "ok");
    }
  }

  std::size_t Records() { return kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(); }
  bool Stored(TOID id) { return OidIsAssigned(id) && db->GetKind(id) != 0; }

  // A new class of the environment named name in CL (or not listed anywhere).
  Owned<TideADOClass> AddClass(const std::string& name, bool listed = true, TOID super = NullOid) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(db.get());
    cls->SetNameText(name);
    cls->Reference()->SetTarget(super);
    cls->Update();
    if (listed) db->CL()->Append(cls.get());
    return cls;
  }
  // A new local class of owner named name.
  Owned<TideADOClass> AddLocal(TideADOClass& owner, const std::string& name) {
    Owned<TideADOClass> l = TideADOClass::NewClass(db.get());
    l->SetNameText(name);
    l->SetKindCode("CELI");
    l->Owner()->SetTarget(owner.Oid());
    l->Update();
    owner.LocalClasses()->Append(l.get());
    return l;
  }
  Owned<TideADOClass> Load(TOID id) { return FetchSchemaAs<TideADOClass>(db.get(), id); }

  // A stored variable of class T named name, appended to the list of cls that list picks.
  template <class T, class L>
  TOID AddVar(TActiveDynObjectClass& cls, const std::string& name, L list, std::uint16_t type = 1) {
    Owned<T> v = MakeOwned<T>(&cls.Db());
    v->SetNameText(name);
    v->SetTypeCode(type);
    v->Insert();
    list(cls)->Append(v.get());
    return v->Oid();
  }
  TOID AddParam(TActiveDynObjectClass& c, const std::string& n) {
    return AddVar<TParameter>(c, n, [](auto& k) { return k.PL(); });
  }
  TOID AddInput(TActiveDynObjectClass& c, const std::string& n) {
    return AddVar<TInput>(c, n, [](auto& k) { return k.IL(); });
  }
  TOID AddOutput(TActiveDynObjectClass& c, const std::string& n) {
    return AddVar<TOutput>(c, n, [](auto& k) { return k.OL(); });
  }
  // An instance of cls in owner's structure with one port record per class port given.
  TOID AddInstance(TActiveDynObjectClass& owner, const std::string& name, TOID cls,
                   const std::vector<TOID>& ports = {}) {
    Owned<TDevInst> inst = MakeOwned<TDevInst>(db.get());
    inst->SetNameText(name);
    inst->ClassRef()->SetTarget(cls);
    inst->Insert();
    for (TOID p : ports) {
      Owned<TItfInst> port = MakeOwned<TItfInst>(db.get());
      port->ClassPort()->SetTarget(p);
      port->Insert();
      inst->Ports()->Append(port.get());
    }
    owner.Structure()->Instances()->Append(inst.get());
    return inst->Oid();
  }
  // A link of owner's structure (of any base) between the two ends; its id.
  static TOID AddLink(TActiveDynObjectClass& owner, TOID instA, TOID portA, TOID instB, TOID portB,
                      const std::string& name = "") {
    Owned<TLink> link = MakeOwned<TLink>(owner.Database());
    link->SetNameText(name);
    link->InstanceA()->SetTarget(instA);
    link->PortA()->SetTarget(portA);
    link->InstanceB()->SetTarget(instB);
    link->PortB()->SetTarget(portB);
    link->Insert();
    owner.Structure()->Links()->Append(link.get());
    return link->Oid();
  }
  std::vector<TOID> Ids(d_List* list) {
    std::vector<TOID> ids;
    for (std::int32_t p = 1; p <= list->Count(); ++p) ids.push_back(list->GetOIDAt(p));
    return ids;
  }

  TempDir dir{"tq-project"};
  std::string path = dir / "project.tqb";
  OwnElementsScope ownElements{true};
  std::unique_ptr<TtqlBase> db;
};

}  // namespace tq::testing
