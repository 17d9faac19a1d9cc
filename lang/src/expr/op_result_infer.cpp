// Result types of the operator node over the 29 value types, and the memo that makes a check of a
// tree infer each node's type once.
#include <tq/lang/op_result.h>

#include <vector>

#include <tq/base/database.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>

#include "op_walk.h"

namespace tq {

namespace {

// Open memo scopes, and the number of the outermost one: a memo entry is valid only for the scope
// in which it was made (and the context it was made under).
int g_memoDepth = 0;
std::uint64_t g_memoEpoch = 0;

// Switches the base's VirtualMode on for the scope and restores it, also on failure.
class VirtualModeScope {
 public:
  explicit VirtualModeScope(d_Database* db) : db_(db), saved_(db != nullptr && db->VirtualMode()) {
    if (db_ != nullptr) db_->SetVirtualMode(true);
  }
  ~VirtualModeScope() {
    if (db_ != nullptr) db_->SetVirtualMode(saved_);
  }
  VirtualModeScope(const VirtualModeScope&) = delete;
  VirtualModeScope& operator=(const VirtualModeScope&) = delete;

 private:
  d_Database* db_;
  bool saved_;
};

bool InN(TExpType t) { return NumericTypes.Contains(t); }
bool InI(TExpType t) { return IntegerTypes.Contains(t); }
bool InM(TExpType t) { return MatrixTypes.Contains(t); }
bool InB(TExpType t) { return t == booleanET || t == signalET; }
bool InD(TExpType t) { return t == dateET || t == datetimeET; }

// A missing definition counts as an open size.
bool Open(const TOperand& x) { return x.def == nullptr || x.def->IsSizeOpen(); }
std::int32_t RowsOf(const TOperand& x) { return x.def != nullptr ? x.def->GetRows() : 0; }
std::int32_t ColsOf(const TOperand& x) { return x.def != nullptr ? x.def->GetCols() : 0; }

TOpTypeInfo Scalar(TExpType t) { return TOpTypeInfo{t, 0, 0}; }
TOpTypeInfo Sized(TExpType t, const TOperand& x) {
  if (Open(x)) return TOpTypeInfo{t, 0, 0};
  return TOpTypeInfo{t, x.def->Rows(), x.def->Cols()};
}

// The operand evaluates to 0 now (no value, or any failure, counts as not 0).
bool GivesZero(TExpression* node) {
  if (node == nullptr) return false;
  try {
    ValuePtr v = node->Evaluate();
    if (!v || !NumericTypes.Contains(v->ValType())) return false;
    return VariantToDouble(v->Value()) == 0;
  } catch (const Exception&) {
    return false;
  }
}

// The numeric rule of "*", "+" and "-"; nullopt when it does not apply.
bool Numeric(TExpType a, TExpType b, TExpType& result) {
  if (!((InN(a) || a == nullET) && InN(b))) return false;
  if ((InI(a) && InI(b)) || (a == nullET && InI(b)))
    result = IntegerResultType(a, b);
  else
    result = RealResultType(a, b);
  return true;
}

// Two matrices of equal sizes (unless one is open), for "+", "-", "=", "/=": message 15 otherwise.
void RequireSameSize(const TOperand& l, const TOperand& r) {
  if (Open(l) || Open(r)) return;
  if (RowsOf(l) != RowsOf(r) || ColsOf(l) != ColsOf(r)) TExpression::Raise(expmsg::MatrixSizesDiffer);
}

// "+" or "-" of two vectors or matrices: a vector of two vectors, else a matrix, of their common size.
TOpTypeInfo SumOfArrays(const TOperand& l, const TOperand& r) {
  RequireSameSize(l, r);
  TExpType rt = l.type == vectorET && r.type == vectorET ? vectorET : matrixET;
  if (Open(l) || Open(r)) return Scalar(rt);
  return Sized(rt, l);
}

}  // namespace

TypeMemoScope::TypeMemoScope() {
  if (g_memoDepth++ == 0) ++g_memoEpoch;
}
TypeMemoScope::~TypeMemoScope() { --g_memoDepth; }

TOpTypeInfo TOpResult::Infer(const TOperand& l, const TOperand& r) {
  const TExpType a = l.type, b = r.type;
  TExpType start = errorET;
  if (a == errorET || b == errorET)
    start = errorET;
  else if (a == undefET || b == undefET)
    start = undefET;
  if (a == nullET || b == nullET) start = nullET;

  TExpType t = nullET;
  switch (op_) {
    case op::Mul:
      if (Numeric(a, b, t)) return Scalar(t);
      if (InN(a) && InM(b)) return Sized(b, r);
      if (InN(b) && InM(a)) return Sized(a, l);
      if (InM(a) && InM(b)) {
        const bool open = Open(l) || Open(r);
        if (!open && RowsOf(r) != ColsOf(l)) Raise(expmsg::MatrixProductSizes);
        TExpType rt = b == vectorET ? vectorET : matrixET;
        if (open) return Scalar(rt);
        return TOpTypeInfo{rt, l.def->Rows(), r.def->Cols()};
      }
      break;
    case op::Add:
      if (a == stringET && b == stringET) return Scalar(stringET);
      if (Numeric(a, b, t)) return Scalar(t);
      if (InM(a) && InM(b)) return SumOfArrays(l, r);
      break;
    case op::Sub:
      if (Numeric(a, b, t)) return Scalar(t);
      if (InM(a) && InM(b)) return SumOfArrays(l, r);
      if (InM(a) && (InI(b) || b == nullET)) {
        if (b == nullET || GivesZero(r.node)) return Sized(a, l);
        break;
      }
      if ((InI(a) || a == nullET) && InM(b)) {
        if (l.node == nullptr || GivesZero(l.node)) return Sized(b, r);
        break;
      }
      break;
    case op::Div:
      if ((InN(a) || a == nullET) && InN(b)) {
        if ((InI(a) && InI(b)) || (a == nullET && InI(b))) return Scalar(doubleET);
        return Scalar(RealResultType(a, b));
      }
      break;
    case op::Pow:
      if (InI(a) && InI(b)) return Scalar(a);
      // Only numbers have powers: other operands keep the start type, so the parser refuses them.
      if (InN(a) && InN(b)) return Scalar(doubleET);
      break;
    case op::Less:
    case op::Greater:
    case op::GreaterEq:
    case op::LessEq:
      if ((InN(a) && InN(b)) || (a == enumET && b == enumET) || (InD(a) && InD(b))) return Scalar(booleanET);
      break;
    case op::Equal:
    case op::NotEqual:
      // Equal types compare, except the answers "no type", "failed" and "unresolved".
      if (a == b && a != nullET && a != errorET && a != undefET) return Scalar(booleanET);
      if (InN(a) && InN(b)) return Scalar(booleanET);
      if (InM(a) && InM(b)) {
        RequireSameSize(l, r);
        return Scalar(booleanET);
      }
      if (InD(a) && InD(b)) return Scalar(booleanET);
      if (a == drefET && (b == drefET || InI(b))) return Scalar(booleanET);
      if (b == drefET && (a == drefET || InI(a))) return Scalar(booleanET);
      break;
    case op::And:
    case op::Or:
      if (InB(a) && InB(b)) return Scalar(booleanET);
      if (InI(a) && InI(b)) return Scalar(IntegerResultType(a, b));
      break;
    case op::Not:
      if (a == nullET && l.node == nullptr) {
        if (InB(b)) return Scalar(booleanET);
        if (InI(b)) return Scalar(b);
      }
      break;
    case op::Transp:
      if (a == nullET && l.node == nullptr && InM(b)) {
        TExpType rt = RowsOf(r) == 1 ? vectorET : matrixET;
        if (Open(r)) return Scalar(rt);
        return TOpTypeInfo{rt, r.def->Cols(), r.def->Rows()};
      }
      break;
    case op::IntDiv:
    case op::Mod:
      if (InI(a) && InI(b)) return Scalar(IntegerResultType(a, b));
      break;
    default: break;
  }
  return Scalar(start);
}

TypeDefPtr TOpResult::MakeDef(const TOpTypeInfo& info) {
  return MakeTypeDef(Database(), info.type, info.rows, info.cols);
}

TypeDefPtr TOpResult::InferType(const TOperand& left, const TOperand& right) {
  VirtualModeScope virtualMode(Database());
  return MakeDef(Infer(left, right));
}

TExpType TOpResult::InferExpType(const TOperand& left, const TOperand& right) {
  VirtualModeScope virtualMode(Database());
  return Infer(left, right).type;
}

TOpTypeInfo TOpResult::Inferred() {
  const void* context = CurrentVarProcessor();
  auto memoised = [context](const TOpResult* n) {
    return g_memoDepth > 0 && n->memoEpoch_ == g_memoEpoch && n->memoContext_ == context;
  };
  if (memoised(this)) return memo_;
  if (AsOp(left_) == nullptr && AsOp(right_) == nullptr) return InferOwn(context);
  // The operator nodes below are inferred from the bottom up, each once, without recursion: every
  // node then finds its operator operands' types in the memo.
  TypeMemoScope memo;
  WalkOps(
      this,
      [context](OpStep step, TOpResult* n, TExpression*) {
        if (step == OpStep::Exit) n->InferOwn(context);
        return true;
      },
      [&memoised](TOpResult*, TOpResult* child) { return !memoised(child); });
  return memo_;
}

TOpTypeInfo TOpResult::InferOwn(const void* context) {
  VirtualModeScope virtualMode(Database());
  // The operands' current types: an operator child answers from its own inference (no definition
  // is made for scalars), any other child through its definition or its type.
  auto side = [](TExpression* child, TypeDefPtr& hold) {
    TOperand s;
    s.node = child;
    if (child == nullptr) return s;
    // By node kind, not dynamic_cast: this runs once per node of every check.
    if (child->NodeKind() == nkOpResult) {
      auto* o = static_cast<TOpResult*>(child);
      TOpTypeInfo info = o->Inferred();
      s.type = info.type;
      if (MatrixTypes.Contains(info.type)) hold = o->MakeDef(info);
    } else {
      hold = child->GetTypeDef();
      s.type = hold ? hold->GetExpType() : child->GetExpType();
    }
    s.def = hold.get();
    return s;
  };
  TypeDefPtr holdL, holdR;
  TOperand l = side(left_, holdL);
  TOperand r = side(right_, holdR);
  TOpTypeInfo info = Infer(l, r);
  if (g_memoDepth > 0) {
    memo_ = info;
    memoEpoch_ = g_memoEpoch;
    memoContext_ = context;
  }
  return info;
}

TExpType TOpResult::GetExpType() { return Inferred().type; }

TypeDefPtr TOpResult::GetTypeDef() { return MakeDef(Inferred()); }

TExpType TOpResult::CheckedType(TypeDefPtr& def) {
  const TOpTypeInfo info = Inferred();
  def = MatrixTypes.Contains(info.type) ? MakeDef(info) : nullptr;
  return info.type;
}

}  // namespace tq
