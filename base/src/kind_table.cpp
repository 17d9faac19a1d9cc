// The stored kinds of the base: one entry a kind, the class's kind taken from its class value.
#include "kind_table.h"

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/object.h>
#include <tq/base/values.h>

namespace tq {

namespace {

using A = KindAction;

BaseKind Of(const ClassInfo& cls, A load, A remove) {
  BaseKind k;
  k.kind = cls.kind;
  k.entry.className = cls.name;
  k.entry.cls = &cls;
  k.entry.classOf = true;
  k.entry.load = load;
  k.entry.remove = remove;
  return k;
}

// A reference into another base loads as the object it names there.
d_Object* LoadExternal(d_Database* db, TOID id) {
  TOID target = NullOid;
  d_Database* base = nullptr;
  if (!db->Externals().Target(id, target, base) || base == nullptr) return nullptr;
  return base->LoadObject(target);
}

}  // namespace

std::vector<BaseKind> BaseKinds() {
  std::vector<BaseKind> t = {
      Of(d_ChStr::StaticClass(), A::ByClass, A::ByClass),
      Of(d_Date::StaticClass(), A::ByClass, A::ByClass),
      Of(d_SMemo::StaticClass(), A::ByClass, A::ByClass),
      Of(d_List::StaticClass(), A::ByClass, A::ByFunction),
      Of(TListNode::StaticClass(), A::None, A::None),
      // Named-root entries load through the schema records' factory (kinds 10 to 14).
      Of(TGO::StaticClass(), A::None, A::None),
      Of(d_AMemo::StaticClass(), A::ByClass, A::ByClass),
      Of(TtqbExtObj::StaticClass(), A::ByFunction, A::None),
      // Long strings and numbers are deleted by identifier like the other values, so a list that
      // owns them (its delete-all deletes each element by identifier) leaves no record behind.
      Of(d_String::StaticClass(), A::ByClass, A::ByClass),
      // The numbers are loaded by their holders, never by the base class.
      Of(d_Integer::StaticClass(), A::None, A::ByClass),
      Of(d_Double::StaticClass(), A::None, A::ByClass),
      Of(d_Boolean::StaticClass(), A::None, A::ByClass),
      Of(d_Int64::StaticClass(), A::None, A::ByClass),
  };
  for (BaseKind& k : t) {
    if (k.kind == kinds::List) k.entry.deleter = &d_List::DeleteById;
    if (k.kind == kinds::ExternalRef) k.entry.loader = &LoadExternal;
  }
  // Expression trees: the class and both functions come with the expression language.
  BaseKind expression;
  expression.kind = kinds::Expression;
  expression.entry.className = "TExpression";
  expression.entry.classOf = true;
  expression.entry.load = A::ByFunction;
  expression.entry.remove = A::ByFunction;
  expression.entry.what = "Stored expression trees (kind 18)";
  t.push_back(expression);
  // The old kind of binary memos: read as one, never made.
  BaseKind oldMemo;
  oldMemo.kind = kinds::BinaryMemoOld;
  oldMemo.entry.className = "d_AMemo";
  oldMemo.entry.readAs = kinds::BinaryMemo;
  t.push_back(oldMemo);
  return t;
}

}  // namespace tq
