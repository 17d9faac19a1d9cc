#pragma once
// The walk behind the loop finder and the variable collectors: it visits, in text order, what a
// stored expression or statement list refers to, without recursion (deep trees and long statement
// chains cost heap, not stack).
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include <tq/base/object.h>

namespace tq {

class d_List;
class TExpression;

class TReferenceWalk {
 public:
  struct Options {
    // Walk the bounds and the element of iteration literals (the loop finder does; the collectors
    // do not).
    bool iterations = true;
    // Walk the body of every user function or procedure called, once per walk (a recursive function
    // is not walked again); otherwise OnCall reports the call and the body is left alone. Every
    // statement is walked once per walk, however often it is listed.
    bool followBodies = false;
  };

  TReferenceWalk(d_Database* db, Options options) : db_(db), options_(options) {}

  // A variable named by a plain or indexed reference, or the selector of a CASE statement; the same
  // id comes again at every reference.
  std::function<void(TOID)> onVariable;
  // A user function or procedure called (only without followBodies); the object is the loaded
  // function when the walk holds it, else nullptr.
  std::function<void(TOID, d_Object*)> onCall;

  void Expression(TExpression* root);
  void ExpressionId(TOID id);
  void Statements(d_List* list);
  void StatementsId(TOID listId);

 private:
  struct Item {
    enum Kind : std::uint8_t { Node, ExprId, StmId, CalledBody } kind;
    TExpression* node = nullptr;
    TOID id = NullOid;
    d_Object* function = nullptr;  // CalledBody: the loaded function, when held by a call node
  };
  void Run();
  void Visit(const Item& item);
  void VisitNode(TExpression* node);
  void VisitStatement(d_Object* statement);
  void VisitBody(TOID functionId, d_Object* function);
  // A statement list / a list of expression trees (arguments, choices), walked in list order.
  void PushList(d_List* list);
  void PushExprList(d_List* list);
  void PushListId(TOID id);
  void PushExprId(TOID id) {
    if (OidIsAssigned(id)) stack_.push_back({Item::ExprId, nullptr, id, nullptr});
  }
  void Report(TOID id) {
    if (OidIsAssigned(id) && onVariable) onVariable(id);
  }

  d_Database* db_;
  Options options_;
  std::vector<Item> stack_;
  // The trees and functions loaded during the walk; the nodes on the stack point into them.
  std::vector<Owned<d_Object>> held_;
  std::unordered_set<TOID> walkedFunctions_;
  std::unordered_set<TOID> walkedStatements_;
  std::unordered_set<const d_Object*> walkedUnstored_;
};

}  // namespace tq
