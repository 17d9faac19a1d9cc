// The class copy's structure: the component instances (each of the class of this base that stands
// for its class) with their actual values and port records, then the links, each end re-bound by the
// name of its port.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/expression.h>
#include <tq/model/class_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/instances.h>
#include <tq/model/schema_database.h>
#include <tq/project/lib_dev_class.h>
#include <tq/project/texts.h>

#include "import_copy.h"
#include "lib_dev_run.h"

namespace tq {

namespace {

// The id of the port (input or output, own, inherited or of an enclosing class) of that name; null
// when the class has none in its own base.
TOID PortOf(TideADOClass& cls, const std::string& name) {
  std::vector<Owned<TVariable>> ports = cls.GetPortList(0);
  for (auto it = ports.rbegin(); it != ports.rend(); ++it)
    if ((*it)->NameText() == name && (*it)->Database() == cls.Database()) return (*it)->Oid();
  return NullOid;
}

// The instance (of an ancestor's structure) of that name; null when there is none.
Owned<TDevInst> InheritedInstance(TideADOClass& cls, const std::string& name) {
  Owned<TideADOClass> super = IdeSuperclass(cls);
  if (!super || super->Database() != cls.Database()) return nullptr;
  for (Owned<TDevInst>& i : super->GetInstances(0))
    if (i->NameText() == name) return std::move(i);
  return nullptr;
}

}  // namespace

void TLibDevClass::CopyActualParams(TActiveDynObject& source, TActiveDynObject& copy, TtqADOClass& cls,
                                    TVarProcessor* sourceScope, TVarProcessor* copyScope) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  // A parameter that sets a derivative names it in the scope of the instance's class.
  std::unique_ptr<TideClassVarProc> theirClassScope, ownClassScope;
  for (TOID id : ElementIds(source.ActualParams())) {
    if (OidIsNull(id)) continue;
    Owned<TAParameter> actual = FetchSchemaAs<TAParameter>(&from, id);
    Owned<d_Object> sets = import_copy::LoadThrough(from, actual->Parameter()->GetTarget());
    TOID parameter = NullOid;
    if (auto* variable = dynamic_cast<TVariable*>(sets.get())) {
      parameter = cls.FindVariableOid(variable->NameText());
      if (OidIsNull(parameter))
        throw TideException(std::string(projecttext::NoParameter) + ": " + variable->NameText());
    } else if (sets != nullptr && sets->Class()->InheritsFrom(&TExpression::StaticClass())) {
      if (!theirClassScope) {
        Owned<d_Object> theirs = import_copy::LoadThrough(from, source.ClassRef()->GetTarget());
        auto* theirClass = dynamic_cast<TActiveDynObjectClass*>(theirs.get());
        if (theirClass == nullptr)
          throw TideException(std::string(projecttext::BadClassGiven) + ": " + source.NameText());
        theirClassScope = std::make_unique<TideClassVarProc>(
            Owned<TtqADOClass>(FetchSchemaAs<TtqADOClass>(&theirClass->Db(), theirClass->Oid())));
        ownClassScope =
            std::make_unique<TideClassVarProc>(Owned<TtqADOClass>(FetchSchemaAs<TtqADOClass>(&db, cls.Oid())));
      }
      parameter = import_copy::CopyExpression(theirClassScope.get(), sets->Db(), sets->Oid(), ownClassScope.get(), db);
    } else {
      throw TideException(std::string(projecttext::NoParameter) + ": " + source.NameText());
    }
    Owned<TAParameter> a = MakeOwned<TAParameter>(&db);
    a->Parameter()->SetTarget(parameter);
    a->SetValueOid(import_copy::CopyExpression(sourceScope, from, actual->ValueOid(), copyScope, db));
    a->Insert();
    copy.ActualParams()->Append(a.get());
  }
}

void TLibDevClass::ImportStructure(Run& run, TideADOClass& source) {
  d_Database& db = Db();
  d_Database& from = run.from;
  TDevStr& theirs = *source.Structure();
  if (theirs.Instances()->Count() == 0 && theirs.Links()->Count() == 0) return;
  Owned<TideADOClass> self = FetchSchemaAs<TideADOClass>(&db, Oid());

  // Each instance copied, with the class it is of now (for its links' ports), and each port record.
  struct Copied {
    TOID instance = NullOid;
    Owned<TideADOClass> cls;
  };
  std::map<TOID, Copied> instances;
  std::map<TOID, TOID> portRecords;
  for (TOID id : ElementIds(theirs.Instances())) {
    if (OidIsNull(id)) continue;
    Owned<TDevInst> instance = FetchSchemaAs<TDevInst>(&from, id);
    Owned<TideADOClass> cls = ResolveUsedClass(instance->ClassRef()->GetTarget(), source);
    Owned<TDevInst> copy = MakeOwned<TDevInst>(&db);
    import_copy::CopyNamedFields(*instance, *copy);
    copy->SetX(instance->X());
    copy->SetY(instance->Y());
    copy->ClassRef()->SetTarget(cls->Oid());
    if (const TOID overridden = instance->Reference()->GetTarget(); OidIsAssigned(overridden)) {
      Owned<TDevInst> inherited = InheritedInstance(*self, import_copy::NameThrough(from, overridden));
      copy->Reference()->SetTarget(inherited ? inherited->Oid() : NullOid);
    }
    import_copy::CopyBlockLayout(*instance->Layout(), *copy->Layout());
    copy->Insert();
    CopyActualParams(*instance, *copy, *cls, &run.sourceScope, run.copyScope.get());

    for (TOID portId : ElementIds(instance->Ports())) {
      if (OidIsNull(portId)) continue;
      Owned<TItfInst> port = FetchSchemaAs<TItfInst>(&from, portId);
      Owned<d_Object> theirPort = import_copy::LoadThrough(from, port->ClassPort()->GetTarget());
      auto* classPort = dynamic_cast<TVariable*>(theirPort.get());
      // A record whose class port is gone is left out, as the instance check removes it.
      if (classPort == nullptr) continue;
      const TOID ownPort = PortOf(*cls, classPort->NameText());
      if (OidIsNull(ownPort)) continue;
      // A record that shares its class port's type definition shares the new port's.
      const bool shared = OidIsAssigned(port->TypeDefOid()) && port->TypeDefOid() == classPort->TypeDefOid() &&
                          port->Database() == classPort->Database();
      Owned<TVariable> record = CopyVariable(*port, !shared);
      auto& r = static_cast<TItfInst&>(*record);
      if (shared) r.SetTypeDefOid(FetchSchemaAs<TVariable>(&db, ownPort)->TypeDefOid());
      r.ClassPort()->SetTarget(ownPort);
      r.Update();
      copy->Ports()->Append(record.get());
      portRecords[portId] = record->Oid();
    }
    copy->Update();
    Structure()->Instances()->Append(copy.get());
    instances[id] = Copied{copy->Oid(), std::move(cls)};
  }

  for (TOID id : ElementIds(theirs.Links())) {
    if (OidIsNull(id)) continue;
    Owned<TLink> link = FetchSchemaAs<TLink>(&from, id);
    Owned<TLink> copy = MakeOwned<TLink>(&db);
    import_copy::CopyNamedFields(*link, *copy);
    // Each end: the copied instance (or the inherited one of that name, or the class itself when
    // none), and its port by name in that instance's class (or in the copy).
    auto end = [&](d_Ref& instanceRef, d_Ref& portRef, d_Ref& newInstance, d_Ref& newPort) {
      const TOID theirInstance = instanceRef.GetTarget();
      Owned<TideADOClass> inheritedClass;
      TideADOClass* portsOf = self.get();
      if (OidIsAssigned(theirInstance)) {
        if (auto it = instances.find(theirInstance); it != instances.end()) {
          newInstance.SetTarget(it->second.instance);
          portsOf = it->second.cls.get();
        } else {
          Owned<TDevInst> inherited = InheritedInstance(*self, import_copy::NameThrough(from, theirInstance));
          if (!inherited) throw TideException(std::string(projecttext::BadLink) + ": " + link->NameText());
          newInstance.SetTarget(inherited->Oid());
          inheritedClass = FetchSchemaAs<TideADOClass>(&db, inherited->ClassRef()->GetTarget());
          portsOf = inheritedClass.get();
        }
      }
      const TOID theirPort = portRef.GetTarget();
      if (OidIsNull(theirPort)) return;
      if (auto it = portRecords.find(theirPort); it != portRecords.end()) {
        newPort.SetTarget(it->second);
        return;
      }
      const TOID port = portsOf != nullptr ? PortOf(*portsOf, import_copy::NameThrough(from, theirPort)) : NullOid;
      if (OidIsNull(port)) throw TideException(std::string(projecttext::BadLink) + ": " + link->NameText());
      newPort.SetTarget(port);
    };
    end(*link->InstanceA(), *link->PortA(), *copy->InstanceA(), *copy->PortA());
    end(*link->InstanceB(), *link->PortB(), *copy->InstanceB(), *copy->PortB());
    copy->SetPolylineOid(import_copy::CopyBinaryMemo(from, link->PolylineOid(), db));
    copy->Insert();
    Structure()->Links()->Append(copy.get());
  }
  Structure()->Update();
}

}  // namespace tq
