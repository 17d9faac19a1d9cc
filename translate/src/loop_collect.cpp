// The collectors of the variables an expression or a statement list uses.
#include <unordered_set>
#include <utility>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/expression.h>
#include <tq/translate/formula_analyser.h>

#include "loop_walk.h"

namespace tq {

namespace {

// Runs one walk that `start` begins and returns the variables met, in order of first reference. A
// null database gives an empty result.
template <class Start>
std::vector<Owned<d_Object>> Collect(d_Database* db, Start start) {
  std::vector<Owned<d_Object>> vars;
  if (db == nullptr) return vars;
  std::unordered_set<TOID> seen;
  // Iteration literals are skipped but called bodies are followed, so a variable used only inside
  // a called function is collected too.
  TReferenceWalk walk(db, TReferenceWalk::Options{false, true});
  walk.onVariable = [&](TOID id) {
    // References to 7, 9, 7 give 7, 9. The id is marked before loading, so one that fails to load
    // is not tried again.
    if (!seen.insert(id).second) return;
    if (Owned<d_Object> v = Own(db->LoadObject(id))) vars.push_back(std::move(v));
  };
  start(walk);
  return vars;
}

}  // namespace

std::vector<Owned<d_Object>> CollectExpressionVars(TExpression* expression) {
  if (expression == nullptr) return {};
  return Collect(expression->Database(), [&](TReferenceWalk& w) { w.Expression(expression); });
}

std::vector<Owned<d_Object>> CollectStatementVars(d_List* statements) {
  if (statements == nullptr) return {};
  return Collect(statements->Database(), [&](TReferenceWalk& w) { w.Statements(statements); });
}

}  // namespace tq
