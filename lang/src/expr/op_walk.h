#pragma once
// Walking the operator nodes of a tree without recursion. Operator nodes are the only ones that chain
// without limit (a+b+c+... of an equation of many thousand terms, or parentheses nested as deep as
// the text goes); every other node nests only through a nested parse, which the parser bounds. So
// every operation of the operator node walks its operator subtree with an explicit stack on the heap
// and hands the other operands to their own (recursive, but shallow) operations. The stack's first
// frames are inline: most trees are a few operators deep, and every walk of them would otherwise
// take a heap block.
#include <cstdint>

#include <boost/container/small_vector.hpp>

#include <tq/lang/op_result.h>

namespace tq {

// The operator node below a node, or nullptr (by node kind: cheaper than dynamic_cast on long chains).
inline TOpResult* AsOp(TExpression* e) {
  return e != nullptr && e->NodeKind() == nkOpResult ? static_cast<TOpResult*>(e) : nullptr;
}

// The steps of a walk, in the order a recursive walk takes them for each operator node.
enum class OpStep : std::uint8_t {
  Enter,  // before the operands
  Left,   // the left operand that is not walked into (child: the operand, nullptr when missing)
  Mid,    // between the operands
  Right,  // the right operand that is not walked into
  Exit,   // after both
};

// Walks the operator nodes under root (root included). An operator operand for which
// descend(node, child) is true is walked into (its own steps stand in place of the parent's Left or Right step); any other
// operand is given to visit as the Left or Right step. visit(step, node, child) returning false ends
// the walk, and WalkOps then returns false.
template <class Visit, class Descend>
bool WalkOps(TOpResult* root, Visit&& visit, Descend&& descend) {
  struct Frame {
    TOpResult* node;
    std::uint8_t state;
  };
  boost::container::small_vector<Frame, 16> stack;
  stack.push_back({root, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    TOpResult* n = f.node;
    switch (f.state++) {
      case 0: {
        if (!visit(OpStep::Enter, n, nullptr)) return false;
        TOpResult* l = AsOp(n->Left());
        if (l != nullptr && descend(n, l)) {
          stack.push_back({l, 0});
          continue;
        }
        if (!visit(OpStep::Left, n, n->Left())) return false;
        break;
      }
      case 1: {
        if (!visit(OpStep::Mid, n, nullptr)) return false;
        TOpResult* r = AsOp(n->Right());
        if (r != nullptr && descend(n, r)) {
          stack.push_back({r, 0});
          continue;
        }
        if (!visit(OpStep::Right, n, n->Right())) return false;
        break;
      }
      default:
        if (!visit(OpStep::Exit, n, nullptr)) return false;
        stack.pop_back();
        break;
    }
  }
  return true;
}

// Walks into every operator operand.
template <class Visit>
bool WalkOps(TOpResult* root, Visit&& visit) {
  return WalkOps(root, visit, [](TOpResult*, TOpResult*) { return true; });
}

// Releases a node that a node being destroyed held. Releases that happen while another one is under
// way are queued and done by the outermost one, one after another: a chain of a million operator
// nodes is destroyed in a loop instead of a million nested destructors.
void ReleaseNodeDeferred(TExpression* node) noexcept;

}  // namespace tq
