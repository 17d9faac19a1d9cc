/*
 * Appends an expression list's nodes to a d_List in order, skipping nulls.
 */
#include <tq/lang/exp_list.h>

#include <tq/lang/expression.h>

namespace tq {

void AppendExpList(d_List& list, const TtqExpList& nodes) {
  for (TExpression* node : nodes)
    if (node != nullptr) list.Append(node);
}

}  // namespace tq
