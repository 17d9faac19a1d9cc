// The compiled form of real-valued expressions: postfix code over a small stack of doubles.
#include <tq/lang/exp_compiled.h>

#include <cmath>
#include <limits>
#include <variant>

#include <tq/lang/funcall.h>
#include <tq/lang/op_result.h>
#include <tq/lang/predef.h>
#include <tq/lang/value.h>
#include <tq/lang/varref.h>

namespace tq {

namespace {
// Size of the array in Evaluate, which does not check its bounds: Compile refuses code that needs
// more.
constexpr int kMaxStack = 64;
// Trees nested deeper than this are left to the tree walk: compiling them would recurse as deep.
constexpr int kMaxNesting = 256;
// Emit calls under way; Leave counts down on every way out, exceptions included.
int g_emitNesting = 0;

bool RefersToAny(TExpression* node, const std::vector<TCompiledExpression::Slot>& slots) {
  for (const auto& s : slots)
    if (node->RefersTo(s.first)) return true;
  return false;
}
}  // namespace

// Builds the code for root, with each slot pairing a variable with the place its number is read
// from. Evaluate reads those places on each run and may go back to the tree, so both must outlive
// the compiled form. On failure the code is empty and Evaluate gives NaN.
bool TCompiledExpression::Compile(TExpression* root, const std::vector<Slot>& slots) {
  root_ = nullptr;
  code_.clear();
  maxDepth_ = 0;
  if (root == nullptr) return false;
  int depth = 0;
  bool ok = false;
  try {
    ok = Emit(root, slots, depth) && maxDepth_ <= kMaxStack;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    code_.clear();
    return false;
  }
  // Set last, so a non-null root_ means the code is complete.
  root_ = root;
  return true;
}

// Appends the code of one subtree, operands before their operator, and leaves depth one higher on
// success. After false, code_ may hold a partial result, which Compile clears.
bool TCompiledExpression::Emit(TExpression* node, const std::vector<Slot>& slots, int& depth) {
  if (g_emitNesting >= kMaxNesting) return false;
  ++g_emitNesting;
  struct Leave {
    ~Leave() { --g_emitNesting; }
  } leave;
  // Follows the stack height along with the code: x * y + 1 goes 1, 2, 1, 2, 1, so maxDepth_ is 2.
  // Functions of one argument leave it alone. The range test relies on Add to Div standing
  // together in Op.
  auto push = [&](Code c) {
    code_.push_back(c);
    if (c.op == Op::Const || c.op == Op::Slot) {
      ++depth;
      if (depth > maxDepth_) maxDepth_ = depth;
    } else if (c.op >= Op::Add && c.op <= Op::Div) {
      --depth;
    }
  };
  // A subtree that refers to no slot is evaluated once, here. A later change of another variable
  // in it shows only after compiling again.
  if (!RefersToAny(node, slots)) {
    // Folded: the subtree's value now, which must be a plain number.
    ValuePtr v = node->Evaluate();
    if (!v || v->IsEmpty()) return false;
    const TValueVariant var = v->GetVariant();
    if (std::holds_alternative<bool>(var) || std::holds_alternative<std::string>(var) ||
        std::holds_alternative<Date>(var) || std::holds_alternative<MatrixPtr>(var))
      return false;
    push({Op::Const, VariantToDouble(var)});
    return true;
  }
  if (auto* ref = dynamic_cast<TVarRef*>(node)) {
    for (const auto& s : slots)
      if (ref->Target() == s.first) {
        if (!RealTypes.Contains(ref->GetExpType())) return false;
        push({Op::Slot, 0, s.second});
        return true;
      }
    // The name refers to a slot's object without having it as its direct target, so there is no
    // place to read and compiling fails.
    return false;
  }
  if (!RealTypes.Contains(node->GetExpType())) return false;
  if (auto* o = dynamic_cast<TOpResult*>(node)) {
    Op op;
    switch (o->Op()) {
      case op::Add: op = Op::Add; break;
      case op::Sub: op = Op::Sub; break;
      case op::Mul: op = Op::Mul; break;
      case op::Div: op = Op::Div; break;
      default: return false;
    }
    if (o->Right() == nullptr) return false;
    if (o->Left() == nullptr) {
      // A sign: the tree computes 0 - r and 0 + r.
      if (op != Op::Add && op != Op::Sub) return false;
      push({Op::Const, 0.0});
    } else if (!Emit(o->Left(), slots, depth)) {
      return false;
    }
    // The right operand comes after the left, so Sub and Div find it on top of the stack.
    if (!Emit(o->Right(), slots, depth)) return false;
    push({op});
    return true;
  }
  if (auto* call = dynamic_cast<TFunCall*>(node)) {
    // Only built-in functions with one argument have codes.
    if (call->Function() != nullptr || call->Args().size() != 1 || call->Args()[0] == nullptr) return false;
    Op op;
    switch (call->FunCode()) {
      case pdf::SIN: op = Op::Sin; break;
      case pdf::COS: op = Op::Cos; break;
      case pdf::EXP: op = Op::Exp; break;
      case pdf::LN: op = Op::Ln; break;
      case pdf::SQRT: op = Op::Sqrt; break;
      case pdf::ABS: op = Op::Abs; break;
      default: return false;
    }
    if (!Emit(call->Args()[0], slots, depth)) return false;
    push({op});
    return true;
  }
  return false;
}

// Evaluates the tree itself, so its errors and special cases appear as they would without
// compiling. An empty value becomes NaN.
double TCompiledExpression::FromTree() const {
  ValuePtr v = root_->Evaluate();
  if (!v || v->IsEmpty()) return std::numeric_limits<double>::quiet_NaN();
  return VariantToDouble(v->GetVariant());
}

// Runs the code over a local stack. 2 * x + 1 with x = 3 pushes 2 and 3, multiplies to 6, pushes 1
// and adds to 7.
double TCompiledExpression::Evaluate() const {
  if (root_ == nullptr) return std::numeric_limits<double>::quiet_NaN();
  double stack[kMaxStack];
  int top = -1;
  for (const Code& c : code_) {
    switch (c.op) {
      case Op::Const: stack[++top] = c.value; break;
      case Op::Slot: stack[++top] = *c.slot; break;
      case Op::Add:
        // After the step down, the left operand is at top and the right one just above it.
        --top;
        stack[top] += stack[top + 1];
        break;
      case Op::Sub:
        --top;
        stack[top] -= stack[top + 1];
        break;
      case Op::Mul:
        --top;
        stack[top] *= stack[top + 1];
        break;
      case Op::Div:
        --top;
        if (stack[top + 1] == 0) return FromTree();  // the tree's division error
        stack[top] /= stack[top + 1];
        break;
      case Op::Sin: stack[top] = std::sin(stack[top]); break;
      case Op::Cos: stack[top] = std::cos(stack[top]); break;
      case Op::Exp: stack[top] = std::exp(stack[top]); break;
      case Op::Ln:
        // Written as a negation so that NaN goes to the tree as well.
        if (!(stack[top] > 0)) return FromTree();
        stack[top] = std::log(stack[top]);
        break;
      case Op::Sqrt:
        if (!(stack[top] >= 0)) return FromTree();
        stack[top] = std::sqrt(stack[top]);
        break;
      case Op::Abs: stack[top] = std::fabs(stack[top]); break;
    }
  }
  const double r = stack[0];
  // An overflow or NaN that arose on the way is left to the tree to answer.
  return std::isfinite(r) ? r : FromTree();
}

}  // namespace tq
