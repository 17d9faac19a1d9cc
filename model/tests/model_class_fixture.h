#pragma once
// A project base with stored classes made field by field (option string, attribute, superclass),
// read back through the model class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/base/memos.h>
#include <tq/model/model_class.h>

#include "project_fixture.h"

namespace tq::testing {

class ModelClassTest : public ProjectTest {
 protected:
  // A stored class with the given option string, superclass and attribute word.
  TOID StoreClass(const std::string& name, const std::string& options, TOID super = NullOid,
                  std::int32_t attribute = 0) {
    Owned<TActiveDynObjectClass> cls = NewClass(name, super);
    cls->SetKindCode(options);
    cls->SetAttribute(attribute);
    cls->Update();
    return cls->Oid();
  }
  Owned<TtqADOClass> Load(TOID id) { return FetchSchemaAs<TtqADOClass>(db.get(), id); }
  // The stored class at id changed by change and written.
  template <class F>
  void Change(TOID id, F change) {
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), id);
    change(*cls);
    cls->Update();
  }
  void SetSuper(TOID id, TOID super) {
    Change(id, [&](TActiveDynObjectClass& c) { c.Reference()->SetTarget(super); });
  }
  // A stored named element of class T appended to the list of the class that list picks.
  template <class T, class L>
  TOID AddElement(TOID classId, const std::string& name, L list) {
    Owned<T> e = MakeOwned<T>(db.get());
    e->SetNameText(name);
    e->Insert();
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), classId);
    list(*cls)->Append(e.get());
    return e->Oid();
  }
  TOID AddParam(TOID c, const std::string& n) {
    return AddElement<TParameter>(c, n, [](auto& k) { return k.PL(); });
  }
  TOID AddConst(TOID c, const std::string& n) {
    return AddElement<TConstant>(c, n, [](auto& k) { return k.CL(); });
  }
  TOID AddInput(TOID c, const std::string& n) {
    return AddElement<TInput>(c, n, [](auto& k) { return k.IL(); });
  }
  TOID AddOutput(TOID c, const std::string& n) {
    return AddElement<TOutput>(c, n, [](auto& k) { return k.OL(); });
  }
  TOID AddStateVar(TOID c, const std::string& n) {
    return AddElement<TState>(c, n, [](auto& k) { return k.SL(); });
  }
  TOID AddFunction(TOID c, const std::string& n) {
    return AddElement<TFunction>(c, n, [](auto& k) { return k.Functions(); });
  }
  // A local class of owner with the given option string.
  TOID AddLocal(TOID owner, const std::string& name, const std::string& options, TOID super = NullOid) {
    const TOID id = StoreClass(name, options, super);
    Change(id, [&](TActiveDynObjectClass& c) { c.Owner()->SetTarget(owner); });
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), owner);
    Owned<TActiveDynObjectClass> local = FetchSchemaAs<TActiveDynObjectClass>(db.get(), id);
    cls->LocalClasses()->Append(local.get());
    return id;
  }
  // An instance of cls in the structure of owner.
  TOID AddInstance(TOID owner, const std::string& name, TOID cls) {
    Owned<TDevInst> inst = MakeOwned<TDevInst>(db.get());
    inst->SetNameText(name);
    inst->ClassRef()->SetTarget(cls);
    inst->Insert();
    Owned<TActiveDynObjectClass> o = FetchSchemaAs<TActiveDynObjectClass>(db.get(), owner);
    o->Structure()->Instances()->Append(inst.get());
    return inst->Oid();
  }
  TOID StoreIcon() {
    Owned<TtqbIcon> icon = MakeOwned<TtqbIcon>(db.get());
    icon->Update();  // inserted
    return icon->Oid();
  }
  // The id of an object that was stored and is deleted now.
  TOID DeletedId() {
    Owned<TParameter> p = MakeOwned<TParameter>(db.get());
    p->Insert();
    const TOID id = p->Oid();
    p->Delete();
    return id;
  }
  bool Stored(TOID id) { return OidIsAssigned(id) && db->GetKind(id) != 0; }
  std::size_t Records() { return kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(); }

  template <class T>
  static std::vector<std::string> Names(const std::vector<Owned<T>>& objects) {
    std::vector<std::string> out;
    for (const Owned<T>& o : objects) out.push_back(dynamic_cast<TNamedObject&>(*o).NameText());
    return out;
  }
  template <class T>
  static std::vector<int> Tags(const std::vector<Owned<T>>& objects) {
    std::vector<int> out;
    for (const Owned<T>& o : objects) out.push_back(o->Tag());
    return out;
  }
};

}  // namespace tq::testing
