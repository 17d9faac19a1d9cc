// The stored classes of base/ by kind. Listing a class here also makes sure its object file is
// linked into every program that uses the database, so its kind is always known.
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/object.h>

namespace tq {

void RegisterBaseKinds() {
  // One line per stored class of base/, for example:
  //   AddBaseKind(kinds::ShortString, &d_ChStr::StaticClass());
  AddBaseKind(kinds::List, &d_List::StaticClass());
  AddBaseKind(kinds::ListNode, &TListNode::StaticClass());
  RegisterKindDeleter(kinds::List, &d_List::DeleteById);
}

}  // namespace tq
