// The stored classes of base/ by kind. Listing a class here also makes sure its object file is
// linked into every program that uses the database, so its kind is always known.
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/object.h>
#include <tq/base/values.h>

namespace tq {

void RegisterBaseKinds() {
  // One line per stored class of base/, for example:
  //   AddBaseKind(kinds::ShortString, &d_ChStr::StaticClass());
  AddBaseKind(kinds::ShortString, &d_ChStr::StaticClass());
  AddBaseKind(kinds::Date, &d_Date::StaticClass());
  AddBaseKind(kinds::TextMemo, &d_SMemo::StaticClass());
  AddBaseKind(kinds::RootEntry, &TGO::StaticClass());
  AddBaseKind(kinds::BinaryMemo, &d_AMemo::StaticClass());
  AddBaseKind(kinds::ExternalRef, &TtqbExtObj::StaticClass());
  AddBaseKind(kinds::LongString, &d_String::StaticClass());
  AddBaseKind(kinds::Integer, &d_Integer::StaticClass());
  AddBaseKind(kinds::Double, &d_Double::StaticClass());
  AddBaseKind(kinds::Boolean, &d_Boolean::StaticClass());
  AddBaseKind(kinds::Int64, &d_Int64::StaticClass());
  AddBaseKind(kinds::List, &d_List::StaticClass());
  AddBaseKind(kinds::ListNode, &TListNode::StaticClass());
  RegisterKindDeleter(kinds::List, &d_List::DeleteById);
}

}  // namespace tq
