/*
 * Translates typed expression trees into Pascal expression text. Translate picks a method by node
 * kind, and these methods call it again for their operands. The result is a Side: a value, its
 * type and the statements (pre) that must run before the value is read, so whoever combines Sides
 * must carry every pre along in evaluation order. Variables, temporaries, relations and user
 * functions are left in the text as Ref holes to be filled later. Depth, the located counter,
 * temporaries and the relation list are shared by the whole recursion; what has no translation is
 * refused by exception.
 */
#include "pascal_expr.h"

#include <charconv>
#include <cmath>

#include <tq/lang/derivative.h>
#include <tq/lang/exptype.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/predef.h>
#include <tq/lang/value.h>
#include <tq/lang/varref.h>
#include <tq/model/ide_varproc.h>

#include "gen_error.h"

namespace tq::gen {

namespace {

// Expressions nested deeper are refused: the translation walks them recursively.
constexpr int kMaxDepth = 1000;

// The type is part of the name, so equal indexes of different types do not clash: tr1 and ti1 are
// two variables.
const char* TempPrefix(PasType t) {
  switch (t) {
    case PasType::Real: return "tr";
    case PasType::Int: return "ti";
    case PasType::Bool: return "tb";
    case PasType::Str: return "ts";
    case PasType::Mat: return "tm";
    case PasType::None: break;
  }
  return "tx";
}

bool Numeric(PasType t) { return t == PasType::Real || t == PasType::Int; }

// Writes the shortest text that reads back as the same value. 2 becomes 2.0, so that Pascal takes
// it as a real, and -2.5 becomes (-2.5), so that it can follow an operator. NaN and the infinities
// come first because to_chars would give words that are not Pascal numbers.
std::string RealLiteral(double v) {
  if (std::isnan(v)) return "pdf_NAN";
  if (std::isinf(v)) return v > 0 ? "pdf_INFINITY" : "(-pdf_INFINITY)";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  if (s[0] == '-') s = "(" + s + ")";
  return s;
}

// Control characters are written as #n outside the quotes, and a quote is doubled: a, line feed, b
// becomes 'a'#10'b'. The bytes are read as unsigned so that those above 127 do not pass for
// control characters.
std::string StringLiteral(const std::string& s) {
  if (s.empty()) return "''";
  std::string out;
  bool open = false;
  for (unsigned char c : s) {
    if (c < 32) {
      if (open) out += '\'';
      open = false;
      out += "#" + std::to_string(c);
    } else {
      if (!open) out += '\'';
      open = true;
      if (c == '\'') out += '\'';
      out += static_cast<char>(c);
    }
  }
  if (open) out += '\'';
  return out;
}

Side Of(Code value, PasType type, Code pre = {}) { return Side{std::move(pre), std::move(value), type}; }

std::string_view FunctionName(int code) { return PredefFunctionName(code); }

}  // namespace

PasType RefType(TAnyVarRef* ref) {
  // A derivative's alias has the type of its derivative (the name context does not know aliases).
  if (auto* alias = dynamic_cast<TDerivAliasVar*>(ref->Target()); alias != nullptr && alias->Derivative() != nullptr) {
    TDerivative* d = alias->Derivative();
    // If the derivative itself has no usable type, the type of the variable it differentiates is
    // taken.
    const PasType t = PasTypeOf(d->GetExpType());
    if (t != PasType::None || d->VarRef() == nullptr) return t;
    return PasTypeOf(d->VarRef()->GetExpType());
  }
  return PasTypeOf(ref->GetExpType());
}

std::string TempName(PasType t, std::int32_t index) { return TempPrefix(t) + std::to_string(index); }

// Many source types fold into few: enumerations become Int, characters Str, vectors and matrices
// Mat. Everything not listed, signals included, gives None, which callers have to handle before
// they use the type.
PasType PasTypeOf(int expType) {
  switch (static_cast<TExpType>(expType)) {
    case realET:
    case floatET:
    case doubleET: return PasType::Real;
    case integerET:
    case byteET:
    case shortET:
    case intET:
    case wordET:
    case longwordET:
    case int64ET:
    case enumET: return PasType::Int;
    case booleanET: return PasType::Bool;
    case charET:
    case stringET: return PasType::Str;
    case vectorET:
    case matrixET: return PasType::Mat;
    default: return PasType::None;
  }
}

// Returns the value alone; the caller must still emit side.pre. Int widens to Real, a number
// becomes a matrix and a matrix can be read as a scalar, but Real to Int is refused, as are
// conversions of booleans and strings to another type.
Code ExprTranslator::Convert(const Side& side, PasType want) {
  if (side.type == want) return side.value;
  if (want == PasType::Real && side.type == PasType::Int) return "ToReal(" + side.value + ")";
  if (want == PasType::Mat && Numeric(side.type)) return "ScalarMat(" + side.value + ")";
  if (want == PasType::Real && side.type == PasType::Mat) return "MatScalar(" + side.value + ")";
  Refuse(msg::UnsupportedConstruct,
         {"преобразование типа", std::string(PasTypeName(side.type)) + " -> " + PasTypeName(want)});
}

// A temporary is a hole too, with its index in row and its type in column.
Code ExprTranslator::NewTemp(PasType t) {
  Ref r;
  r.kind = Ref::Kind::Temp;
  r.row = temps_.Next(t);
  r.column = static_cast<std::int32_t>(t);
  return Code().Add(r);
}

Side ExprTranslator::BuiltIn(TExpression* e, int code) {
  auto* call = static_cast<TFunCall*>(e);
  const std::vector<TExpression*>& args = call->Args();
  Ref hole;
  switch (code) {
    case TideVarProc::TimeCode: hole.kind = Ref::Kind::Time; return Of(Code().Add(hole), PasType::Real);
    case TideVarProc::LocalTimeCode:
      hole.kind = Ref::Kind::LocalTime;
      hole.row = context_.chart ? 1 : 0;
      return Of(Code().Add(hole), PasType::Real);
    case TideVarProc::DelayCode: {
      auto* x = args.size() == 2 ? dynamic_cast<TAnyVarRef*>(args[0]) : nullptr;
      // The delay hole stands for the variable, not for its current value, so the first argument
      // must be a plain name; an expression such as x + 1 is refused.
      if (x == nullptr || (x->NodeKind() != nkVarRef && x->NodeKind() != nkQuaVar))
        Refuse(msg::UnsupportedConstruct, {"DELAY", e->AsText()});
      const PasType t = RefType(x);
      if (t != PasType::Real && t != PasType::Mat) Refuse(msg::UnsupportedConstruct, {"DELAY", e->AsText()});
      Side tau = Translate(args[1]);
      Code c(t == PasType::Mat ? "DelayVector(" : "DelayValue(");
      c.Add(namer_(x).About(Ref::Kind::Delay));
      c += ", " + Convert(tau, PasType::Real) + ")";
      return Of(c, t, tau.pre);
    }
    case TideVarProc::FinalizedCode:
      hole.kind = Ref::Kind::Finalized;
      if (args.empty() || args[0] == nullptr) {
        // Without an argument, row is 1 for the source state of a chart and 2 when there is none.
        // With an argument, row keeps its default and instance names the target.
        hole.row = context_.chart && OidIsAssigned(context_.sourceState) ? 1 : 2;
        hole.instance = context_.sourceState;
      } else {
        auto* a = dynamic_cast<TVarRef*>(args[0]);
        if (a == nullptr || a->Target() == nullptr) Refuse(msg::UnsupportedConstruct, {"FINALIZED", e->AsText()});
        hole.instance = a->Target()->Oid();
      }
      return Of(Code().Add(hole), PasType::Bool);
    default: break;
  }
  Refuse(msg::UnsupportedFunction, {e->AsText()});
}

Side ExprTranslator::Translate(TExpression* e) {
  if (e == nullptr) Refuse(msg::UnsupportedConstruct, {"выражение", "пустое выражение"});
  // Set on the outermost call only, so that nested calls keep the count Conditional works with.
  if (depth_ == 0 && context_.locateAll) located_ = 1;
  if (depth_ >= kMaxDepth)
    Refuse(msg::UnsupportedConstruct, {"выражение", "вложенность глубже " + std::to_string(kMaxDepth)});
  ++depth_;
  // Restores the depth on return and also when a refusal is thrown; otherwise a later expression
  // would not be seen as outermost.
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  switch (e->NodeKind()) {
    case nkLiteral: return Literal(e);
    case nkVarRef:
    case nkQuaVar: return Reference(static_cast<TAnyVarRef*>(e));
    case nkVarIndexed: return Indexed(e);
    case nkOpResult: return Operator(e);
    case nkFunCall: return Call(e);
    case nkIfExpression: return Conditional(e);
    case nkMatrix: return MatrixLiteral(e);
    case nkIteration: Refuse(msg::UnsupportedConstruct, {"итеративный литерал", e->AsText()});
    case nkDerivative: Refuse(msg::UnsupportedConstruct, {"производная", e->AsText()});
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"выражение", e->AsText()});
}

Side ExprTranslator::Literal(TExpression* e) {
  auto* lit = static_cast<TLiteral*>(e);
  const TExpType t = lit->ExpType();
  const PasType pt = PasTypeOf(t);
  // An enumeration literal is written as its ordinal and needs no cached value, hence its place
  // before that check.
  if (t == enumET) return Of(Code(std::to_string(lit->Ordinal())), PasType::Int);
  const TtqValue* v = lit->CachedValue();
  if (v == nullptr) Refuse(msg::UnsupportedConstruct, {"литерал", lit->Text()});
  switch (pt) {
    case PasType::Real: return Of(Code(RealLiteral(ArgReal(*v))), PasType::Real);
    case PasType::Int: return Of(Code(std::to_string(ArgInt(*v))), PasType::Int);
    case PasType::Bool: {
      const bool* b = std::get_if<bool>(&v->Value());
      return Of(Code(b != nullptr && *b ? "True" : "False"), PasType::Bool);
    }
    case PasType::Str: return Of(Code(StringLiteral(ArgText(*v))), PasType::Str);
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"литерал", lit->Text()});
}

Side ExprTranslator::Reference(TAnyVarRef* e) {
  // One hole stands for the name wherever it occurs; what it turns into is decided when it is
  // filled.
  const Ref ref = namer_(e);
  // A signal in a condition: true while it is present.
  if (e->GetExpType() == signalET) return Of(Code().Add(ref), PasType::Bool);
  const PasType t = RefType(e);
  if (t == PasType::None) Refuse(msg::UnsupportedConstruct, {"имя", e->AsText()});
  // A matrix value is built from three holes for the same variable: its base, its row count and
  // its column count.
  if (t == PasType::Mat) {
    Code c("SlotsMat(");
    c.Add(ref.As(Ref::Part::Base)) += ", ";
    c.Add(ref.As(Ref::Part::Rows)) += ", ";
    c.Add(ref.As(Ref::Part::Cols)) += ")";
    return Of(c, t);
  }
  return Of(Code().Add(ref), t);
}

// Constant indexes are folded into the hole, others are worked out at run time. x[3] gives row 3
// and column 0, where 0 means there is no second index; m[2,3] gives row 2 and column 3. Indexes
// count from 1, so a smaller constant is refused.
Side ExprTranslator::Indexed(TExpression* e) {
  auto* ix = static_cast<TVarIndexed*>(e);
  Ref ref = namer_(ix);
  const PasType t = PasTypeOf(e->GetExpType());
  if (t != PasType::Real) Refuse(msg::UnsupportedConstruct, {"индекс", e->AsText()});
  TExpression* i1 = ix->Index1();
  TExpression* i2 = ix->Index2();
  const bool constant = i1 != nullptr && i1->IsConstant() && (i2 == nullptr || i2->IsConstant());
  if (constant) {
    ref.row = TExpression::ConstantInt(i1);
    ref.column = i2 != nullptr ? TExpression::ConstantInt(i2) : 0;
    if (ref.row < 1 || (i2 != nullptr && ref.column < 1)) Refuse(msg::UnsupportedConstruct, {"индекс", e->AsText()});
    return Of(Code().Add(ref), t);
  }
  Side a = Translate(i1);
  Code pre = a.pre;
  // The run-time form is an offset from the variable's base: R[base + IndexOf(i, rows)], or
  // IndexOf2(i, j, rows, cols) for two indexes. Statements needed by the indexes go out in pre,
  // the first index's before the second's.
  Code at = Code("R[").Add(ref.As(Ref::Part::Base));
  if (i2 == nullptr) {
    at += " + IndexOf(" + Convert(a, PasType::Int) + ", ";
    at.Add(ref.As(Ref::Part::Rows)) += ")]";
  } else {
    Side b = Translate(i2);
    pre += b.pre;
    at += " + IndexOf2(" + Convert(a, PasType::Int) + ", " + Convert(b, PasType::Int) + ", ";
    at.Add(ref.As(Ref::Part::Rows)) += ", ";
    at.Add(ref.As(Ref::Part::Cols)) += ")]";
  }
  return Of(at, t, pre);
}

Side ExprTranslator::Operator(TExpression* e) {
  auto* op = static_cast<TOpResult*>(e);
  const PasType rt = PasTypeOf(e->GetExpType());
  const std::uint8_t code = op->Op();
  // A missing left operand marks a unary operator. The results are put in parentheses so that they
  // keep their meaning inside a larger expression.
  if (op->Left() == nullptr) {
    Side r = Translate(op->Right());
    switch (code) {
      case op::Sub:
        if (r.type == PasType::Mat) return Of("MatNeg(" + r.value + ")", PasType::Mat, r.pre);
        return Of("(-" + r.value + ")", r.type, r.pre);
      case op::Add: return r;
      case op::Not: return Of("(not " + r.value + ")", r.type, r.pre);
      case op::Transp: return Of("MatTranspose(" + Convert(r, PasType::Mat) + ")", PasType::Mat, r.pre);
      default: break;
    }
    Refuse(msg::UnsupportedConstruct, {"операция", e->AsText()});
  }
  Side l = Translate(op->Left());
  Side r = Translate(op->Right());
  const bool relational = code == op::Less || code == op::Greater || code == op::LessEq || code == op::GreaterEq ||
                          code == op::Equal || code == op::NotEqual;
  // A comparison is recorded as a relation only inside a located part, with a list to record it
  // in, and between numbers. Comparisons of booleans, strings and matrices stay ordinary Pascal.
  if (relational && located_ > 0 && context_.relations != nullptr && Numeric(l.type) && Numeric(r.type))
    return Relation(e, std::move(l), std::move(r), code);
  if ((code == op::And || code == op::Or) && !r.pre.Empty() && rt == PasType::Bool) {
    // The right operand is evaluated only when the left does not decide (its statements too).
    Code t = NewTemp(PasType::Bool);
    // For "a and b", where b needs statements, this gives: t := a; if t then begin, b's
    // statements, t := b; end. For "or" the test is "if not t". Joining both pre parts up front
    // would run b's statements even when a has decided.
    Code pre = l.pre + t + " := " + l.value + ";\n" + (code == op::And ? "if " : "if not ") + t + " then begin\n" +
               r.pre + t + " := " + r.value + ";\nend;\n";
    return Of(t, PasType::Bool, pre);
  }
  Code pre = l.pre + r.pre;
  const bool mats = l.type == PasType::Mat || r.type == PasType::Mat;
  auto bin = [&](const char* text) { return Of("(" + l.value + text + r.value + ")", rt, pre); };
  switch (code) {
    case op::Mul:
      if (l.type == PasType::Mat && r.type == PasType::Mat)
        return Of("MatMul(" + l.value + ", " + r.value + ")", PasType::Mat, pre);
      if (l.type == PasType::Mat)
        return Of("MatScale(" + l.value + ", " + Convert(r, PasType::Real) + ")", PasType::Mat, pre);
      // MatScale takes the matrix first, so the operands change places: 2 * M becomes MatScale(M,
      // ToReal(2)).
      if (r.type == PasType::Mat)
        return Of("MatScale(" + r.value + ", " + Convert(l, PasType::Real) + ")", PasType::Mat, pre);
      return bin(" * ");
    case op::Add:
      // A number added to a matrix is turned into a matrix first: M + 2 becomes MatAdd(M,
      // ScalarMat(2)).
      if (mats)
        return Of("MatAdd(" + Convert(l, PasType::Mat) + ", " + Convert(r, PasType::Mat) + ")", PasType::Mat, pre);
      return bin(" + ");
    case op::Sub:
      if (mats)
        return Of("MatSub(" + Convert(l, PasType::Mat) + ", " + Convert(r, PasType::Mat) + ")", PasType::Mat, pre);
      return bin(" - ");
    case op::Div:
      if (l.type == PasType::Mat)
        return Of("MatScale(" + l.value + ", 1 / " + Convert(r, PasType::Real) + ")", PasType::Mat, pre);
      // Division gives a Real even for two integers: 1 / 2 becomes (ToReal(1) / 2), which is 0.5.
      // Whole division is the separate IntDiv case.
      return Of("(" + Convert(l, PasType::Real) + " / " + r.value + ")", PasType::Real, pre);
    case op::Pow:
      // The routine follows the operand types: 2 to the power 3 is PowII(2, 3) and stays Int, a
      // real base with an integer exponent uses PowRI, and 2 to the power 0.5 is PowRR(ToReal(2),
      // 0.5).
      if (l.type == PasType::Int && r.type == PasType::Int)
        return Of("PowII(" + l.value + ", " + r.value + ")", PasType::Int, pre);
      if (r.type == PasType::Int) return Of("PowRI(" + l.value + ", " + r.value + ")", PasType::Real, pre);
      return Of("PowRR(" + Convert(l, PasType::Real) + ", " + r.value + ")", PasType::Real, pre);
    case op::IntDiv: return bin(" div ");
    case op::Mod: return bin(" mod ");
    case op::Less: return bin(" < ");
    case op::Greater: return bin(" > ");
    case op::LessEq: return bin(" <= ");
    case op::GreaterEq: return bin(" >= ");
    case op::Equal:
      if (mats) return Of("MatEqual(" + l.value + ", " + r.value + ")", PasType::Bool, pre);
      return bin(" = ");
    case op::NotEqual:
      if (mats) return Of("(not MatEqual(" + l.value + ", " + r.value + "))", PasType::Bool, pre);
      return bin(" <> ");
    case op::And: return bin(" and ");
    case op::Or: return bin(" or ");
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"операция", e->AsText()});
}

// Sorts calls into user functions, built-ins tied to the simulation and the predefined pdf_
// functions. The helpers depend on order: translateArgs fills args, and only then can argList and
// collectPre read them.
Side ExprTranslator::Call(TExpression* e) {
  auto* call = static_cast<TFunCall*>(e);
  const int code = call->FunCode();
  const PasType rt = PasTypeOf(e->GetExpType());
  std::vector<Side> args;
  auto translateArgs = [&] {
    for (TExpression* a : call->Args()) args.push_back(Translate(a));
  };
  Code pre;
  auto argList = [&](std::size_t from = 0) {
    Code c;
    for (std::size_t k = from; k < args.size(); ++k) {
      if (k > from) c += ", ";
      c += args[k].value;
    }
    return c;
  };
  auto collectPre = [&] {
    for (const Side& a : args) pre += a.pre;
  };
  if (code == pdf::UserFunction) {
    if (call->Function() == nullptr) Refuse(msg::UnsupportedFunction, {e->AsText()});
    translateArgs();
    collectPre();
    // The Pascal name depends on the node the code is filled for, so just the function's id is
    // stored here.
    Ref f;
    f.kind = Ref::Kind::Function;
    f.variable = call->FunctionOid();
    Code c = Code().Add(f);
    if (!args.empty()) c += "(" + argList() + ")";
    return Of(c, rt, pre);
  }
  switch (code) {
    // Handled before the arguments are translated, since DELAY and FINALIZED need an argument as a
    // name, not as a value.
    case TideVarProc::TimeCode:
    case TideVarProc::LocalTimeCode:
    case TideVarProc::DelayCode:
    case TideVarProc::FinalizedCode: return BuiltIn(e, code);
    case pdf::INTEGRAL:
    case pdf::ROOT:
    case pdf::MINFUN:
    case pdf::MAXFUN:
    case pdf::DERIV: Refuse(msg::UnsupportedFunction, {std::string(FunctionName(code))});
    default: break;
  }
  // Keeps codes outside the table of predefined functions from reaching FunctionName.
  if (code <= 0 || code >= pdf::Count) Refuse(msg::UnsupportedFunction, {e->AsText()});
  translateArgs();
  collectPre();
  const std::string name(FunctionName(code));
  if (code == pdf::NAN_) return Of(Code("pdf_NAN"), PasType::Real, pre);
  if (code == pdf::INFINITY_) return Of(Code("pdf_INFINITY"), PasType::Real, pre);
  // Pascal's own Abs keeps an integer an integer.
  if (code == pdf::ABS && !args.empty() && args[0].type == PasType::Int)
    return Of("Abs(" + args[0].value + ")", PasType::Int, pre);
  // The arguments go as one bracketed list of a single type: 1 and 2.5 with a real result become
  // [ToReal(1), 2.5]. A lone matrix argument takes the general form below instead.
  if ((code == pdf::MIN || code == pdf::MAX) && !(args.size() == 1 && args[0].type == PasType::Mat)) {
    const bool ints = rt == PasType::Int;
    Code list;
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k > 0) list += ", ";
      list += ints ? args[k].value : Convert(args[k], PasType::Real);
    }
    return Of("pdf_" + name + "([" + list + "])", ints ? PasType::Int : PasType::Real, pre);
  }
  Code c("pdf_" + name);
  if (!args.empty()) c += "(" + argList() + ")";
  return Of(c, rt == PasType::None ? PasType::Real : rt, pre);
}

// Stores the comparison as a template and returns a hole whose row is the template's index, the
// first being 0. The operands' statements are both kept in the template and returned in pre, so
// the template can be written out on its own. They all sit on the left side, which therefore has
// to be emitted before the right value is used.
Side ExprTranslator::Relation(TExpression* e, Side l, Side r, std::uint8_t code) {
  RelationTemplate t;
  t.op = code;
  t.text = e->AsText();
  Code pre = l.pre + r.pre;
  t.left = {l.pre + r.pre, Convert(l, PasType::Real), PasType::Real};
  t.right = {Code(), Convert(r, PasType::Real), PasType::Real};
  // Integer operands compare as integers when the relation is worked out directly.
  if (l.type == PasType::Int && r.type == PasType::Int) {
    t.left.value = l.value;
    t.right.value = r.value;
    t.left.type = t.right.type = PasType::Int;
  }
  Ref hole;
  hole.kind = Ref::Kind::Relation;
  hole.row = static_cast<std::int32_t>(context_.relations->size());
  context_.relations->push_back(std::move(t));
  return Of(Code().Add(hole), PasType::Bool, pre);
}

Side ExprTranslator::Conditional(TExpression* e) {
  auto* ife = static_cast<TIfExpression*>(e);
  // A counter, not a flag, because conditions can nest: leaving an inner one must not end the
  // outer one.
  if (context_.locateConditions) ++located_;
  Side c = Translate(ife->Cond());
  if (context_.locateConditions) --located_;
  Side a = Translate(ife->ThenExp());
  Side b = Translate(ife->ElseExp());
  PasType rt = PasTypeOf(e->GetExpType());
  // Integer and real branches meet in a Real temporary: for 1 and 2.5 the assignments are
  // ToReal(1) and 2.5. An unknown type is treated as Real as well.
  if (rt == PasType::None || (Numeric(a.type) && Numeric(b.type) && a.type != b.type)) rt = PasType::Real;
  Code t = NewTemp(rt);
  // The choice becomes an if statement that assigns a temporary, and the temporary is the value.
  // Each branch's own statements stay inside it, so those of the branch not taken do not run.
  Code pre = c.pre + "if " + c.value + " then begin\n" + a.pre + t + " := " + Convert(a, rt) + ";\nend else begin\n" +
             b.pre + t + " := " + Convert(b, rt) + ";\nend;\n";
  return Of(t, rt, pre);
}

// Elements are listed row by row, each converted to Real: the rows 1, 2 and 3, 4 give MatrixOf(2,
// 2, [ToReal(1), ToReal(2), ToReal(3), ToReal(4)]). Their statements are gathered in the same
// order.
Side ExprTranslator::MatrixLiteral(TExpression* e) {
  auto* m = static_cast<TMatrix*>(e);
  Code pre, list;
  bool first = true;
  for (std::int32_t i = 1; i <= m->GetRowCount(); ++i)
    for (std::int32_t j = 1; j <= m->GetColCount(); ++j) {
      Side s = Translate(m->GetElement(i, j));
      pre += s.pre;
      if (!first) list += ", ";
      first = false;
      list += Convert(s, PasType::Real);
    }
  return Of(
      "MatrixOf(" + std::to_string(m->GetRowCount()) + ", " + std::to_string(m->GetColCount()) + ", [" + list + "])",
      PasType::Mat, pre);
}

}  // namespace tq::gen
