#pragma once
// The abstract classes of the ODMG binding from which the persistent classes derive.
#include <string>

#include <tq/base/oid.h>

namespace tq {

class d_Object;
class d_Transaction;
class d_TransactionEx;

// Objects that live by explicit destruction only: interface references taken on them never free
// them. In C++ that is simply an object with a virtual destructor and no shared ownership.
class d_InterfacedObject {
 public:
  d_InterfacedObject() = default;
  d_InterfacedObject(const d_InterfacedObject&) = delete;
  d_InterfacedObject& operator=(const d_InterfacedObject&) = delete;
  virtual ~d_InterfacedObject() = default;
};

namespace odmg {

// The abstract persistent object: only the identifier.
class d_Object : public d_InterfacedObject {
 public:
  TOID Oid() const { return oid_; }
  virtual bool IsSame(const d_Object* other) const { return other != nullptr && other->oid_ == oid_; }
  virtual tq::d_Object* Clone() = 0;
  virtual void DeleteObject() = 0;
  virtual void SetOid(TOID id) { oid_ = id; }

 protected:
  TOID oid_ = NullOid;
};

}  // namespace odmg

class IIterator;

// The abstract ODMG database; d_Database implements it.
class dDatabase : public d_InterfacedObject {
 public:
  virtual void Open(const std::string& path) = 0;
  virtual void Close() = 0;
  virtual void SetObjectName(tq::d_Object* object, const std::string& name) = 0;
  virtual tq::d_Object* RemoveObjectName(const std::string& name) = 0;
  virtual tq::d_Object* LookupObject(const std::string& name) = 0;
  virtual void Check() = 0;
  virtual d_Transaction* NewTransaction() = 0;
  virtual d_Transaction* CurrentTransaction() = 0;
  virtual d_TransactionEx* NewTransactionEx() = 0;
  virtual d_TransactionEx* CurrentTransactionEx() = 0;
};

}  // namespace tq
