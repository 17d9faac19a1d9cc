/*
 * Translates one model class into code templates gathered in a ClassSystem: equations, initial
 * values, chart texts and the actual values of instances. BuildClassSystem sets the scope, has the
 * equation set analysed, and then passes each equation with its assigned unknown to
 * TranslateEquations, which finds it explicit, affine or neither; Causalize later chooses the form
 * of a block from that. References become Refs through NameOf, and the tests for an unknown
 * compare those Refs. The translations share the system's temporaries and, inside equations, its
 * list of located relations.
 */
#include "class_system.h"

#include <tq/base/database.h>
#include <tq/lang/ambient.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/model/chart.h>
#include <tq/model/class_records.h>
#include <tq/model/instances.h>
#include <tq/model/model_class.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/equations_set.h>

#include "fetch.h"
#include "gen_error.h"

namespace tq::gen {

namespace {

// The children of a node, for the walks that look for one variable.
template <class F>
void ForChildren(TExpression* e, F f) {
  // Null children are skipped, so f never receives one. A kind not listed counts as a leaf, and a
  // walk built on this does not look inside it.
  switch (e->NodeKind()) {
    case nkOpResult: {
      auto* op = static_cast<TOpResult*>(e);
      if (op->Left() != nullptr) f(op->Left());
      if (op->Right() != nullptr) f(op->Right());
      break;
    }
    case nkFunCall:
      for (TExpression* a : static_cast<TFunCall*>(e)->Args())
        if (a != nullptr) f(a);
      break;
    case nkIfExpression: {
      auto* c = static_cast<TIfExpression*>(e);
      for (TExpression* p : {c->Cond(), c->ThenExp(), c->ElseExp()})
        if (p != nullptr) f(p);
      break;
    }
    case nkMatrix: {
      auto* m = static_cast<TMatrix*>(e);
      for (std::int32_t i = 1; i <= m->GetRowCount(); ++i)
        for (std::int32_t j = 1; j <= m->GetColCount(); ++j)
          if (TExpression* x = m->GetElement(i, j)) f(x);
      break;
    }
    case nkVarIndexed: {
      auto* ix = static_cast<TVarIndexed*>(e);
      if (ix->Index1() != nullptr) f(ix->Index1());
      if (ix->Index2() != nullptr) f(ix->Index2());
      break;
    }
    default: break;
  }
}

bool IsRefNode(TExpression* e) {
  const auto k = e->NodeKind();
  return k == nkVarRef || k == nkQuaVar || k == nkVarIndexed;
}

// True when the tree names the variable u (any element of it), iteratively.
bool Mentions(TExpression* root, const Ref& u) {
  // An explicit stack keeps a very deep expression from exhausting the call stack.
  std::vector<TExpression*> stack{root};
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    if (IsRefNode(e)) {
      // NameOf raises GenError for a name it cannot express. Here that only means the node is not
      // u, and the walk goes on.
      try {
        if (NameOf(static_cast<TAnyVarRef*>(e)).SameVariable(u)) return true;
      } catch (const GenError&) {}
    }
    // References are walked as well, because the index in y[u] can name u although y does not.
    ForChildren(e, [&](TExpression* c) { stack.push_back(c); });
  }
  return false;
}

// The plain reference to the whole unknown (not an element of it).
bool IsWholeRefTo(TExpression* e, const Ref& u) {
  // An indexed node fails here: x[1] is one element, and treating it as the whole of x would make
  // an equation explicit by mistake.
  if (e == nullptr || (e->NodeKind() != nkVarRef && e->NodeKind() != nkQuaVar)) return false;
  return NameOf(static_cast<TAnyVarRef*>(e)).SameVariable(u);
}

// An absent part is kept apart from code that yields zero, so no useless terms are generated and a
// missing coefficient can be recognised.
struct AffineParts {
  std::optional<Code> a, b;  // nullopt: 0
};

// Dereferences without a test, so the caller must pass a part that is present.
Code Neg(const std::optional<Code>& c) { return "(-" + *c + ")"; }

// Absent parts count as zero: x absent, y = k and minus set give (-k), and two absent parts stay
// absent. The brackets keep the text whole when it is placed in a larger expression.
std::optional<Code> Sum(const std::optional<Code>& x, const std::optional<Code>& y, bool minus) {
  if (!x && !y) return std::nullopt;
  if (!y) return x;
  if (!x) return minus ? Neg(y) : *y;
  return "(" + *x + (minus ? " - " : " + ") + *y + ")";
}

// e = a*u + b with a and b free of u; nullopt when e is not affine in u (or a part needs statements).
std::optional<AffineParts> AffineOf(TExpression* e, const Ref& u, ExprTranslator& tr, int depth = 0) {
  // The limit bounds the recursion; a deeper tree is reported as not affine, which costs the
  // equation only its simpler form.
  if (e == nullptr || depth > 200) return std::nullopt;
  if (!Mentions(e, u)) {
    Side s = tr.Translate(e);
    // A part has to be one expression, since statements that must run before it have no place in a
    // or b.
    if (!s.pre.Empty() || (s.type != PasType::Real && s.type != PasType::Int)) return std::nullopt;
    // A subtree free of u goes whole into b, as a real even when it was an integer.
    return AffineParts{std::nullopt, ExprTranslator::Convert(s, PasType::Real)};
  }
  if (IsWholeRefTo(e, u)) return AffineParts{Code("1.0"), std::nullopt};
  if (e->NodeKind() != nkOpResult) return std::nullopt;
  auto* op = static_cast<TOpResult*>(e);
  // With no left operand this is a unary sign: plus passes both parts through, minus negates those
  // present.
  if (op->Left() == nullptr) {
    auto r = AffineOf(op->Right(), u, tr, depth + 1);
    if (!r) return std::nullopt;
    if (op->Op() == op::Add) return r;
    if (op->Op() != op::Sub) return std::nullopt;
    return AffineParts{r->a ? std::optional<Code>(Neg(r->a)) : std::nullopt,
                       r->b ? std::optional<Code>(Neg(r->b)) : std::nullopt};
  }
  const std::uint8_t code = op->Op();
  if (code == op::Add || code == op::Sub) {
    auto l = AffineOf(op->Left(), u, tr, depth + 1);
    auto r = l ? AffineOf(op->Right(), u, tr, depth + 1) : std::nullopt;
    if (!l || !r) return std::nullopt;
    // Coefficients and remainders combine separately: (k*u + c) - d has a = (k) and b = (c - d).
    return AffineParts{Sum(l->a, r->a, code == op::Sub), Sum(l->b, r->b, code == op::Sub)};
  }
  if (code == op::Mul || code == op::Div) {
    const bool leftHas = Mentions(op->Left(), u), rightHas = Mentions(op->Right(), u);
    // With u on both sides of a product or quotient the result is not taken as linear, and u in a
    // divisor, as in k/u, is not either.
    if (leftHas && rightHas) return std::nullopt;
    if (code == op::Div && rightHas) return std::nullopt;
    // One operand carries u and the other is a factor free of it. For a division the checks above
    // leave u only in the dividend, so the factor is the divisor.
    TExpression* with = leftHas ? op->Left() : op->Right();
    TExpression* factor = leftHas ? op->Right() : op->Left();
    auto p = AffineOf(with, u, tr, depth + 1);
    if (!p) return std::nullopt;
    Side k = tr.Translate(factor);
    if (!k.pre.Empty() || (k.type != PasType::Real && k.type != PasType::Int)) return std::nullopt;
    const Code kc = ExprTranslator::Convert(k, PasType::Real);
    const char* joint = code == op::Mul ? " * " : " / ";
    // The factor applies to both parts: (u + c) * k gives a = (k) and b = (c * k), and (u + c) / k
    // gives (1.0 / k) and (c / k).
    auto scale = [&](const std::optional<Code>& c) -> std::optional<Code> {
      if (!c) return std::nullopt;
      // 1.0 * k is k for every real (its sign, infinities and NaN included): C*v' costs no product
      if (code == op::Mul && c->Plain() && c->PlainText() == "1.0") return "(" + kc + ")";
      return "(" + *c + joint + kc + ")";
    };
    return AffineParts{scale(p->a), scale(p->b)};
  }
  return std::nullopt;
}

// Holds a pushed scope and the object it was made for.
struct CurrentScope {
  // Must be declared before the member that pushes it: members are built in this order and
  // destroyed in reverse, so the scope outlives its use.
  std::unique_ptr<TVarProcessor> scope;
  VarProcessorScope in;
  explicit CurrentScope(std::unique_ptr<TVarProcessor> s) : scope(std::move(s)), in(scope.get()) {}
};

// An expression of the class; in an equation, the conditions of its conditional expressions are
// located (their relations change only at events).
Side Translated(TExpression* e, ClassSystem& system, bool equation = false) {
  // Outside equations the context stays at its defaults, so initial and actual values add nothing
  // to the system's relations.
  TranslateContext context;
  if (equation) {
    context.relations = &system.relations;
    context.locateConditions = true;
  }
  ExprTranslator tr(NameOf, context);
  Side s = tr.Translate(e);
  system.temps.Merge(tr.UsedTemps());
  return s;
}

}  // namespace

// Finds what an actual value is given to: a variable, or a derivative of one with its order. An
// empty result tells the caller to leave that value out; it is not an error.
std::optional<Ref> ActualTarget(d_Database* db, TAParameter& ap) {
  const TOID id = ap.Parameter()->GetTarget();
  if (OidIsNull(id)) return std::nullopt;
  const std::uint8_t kind = db->GetKind(id);
  if (kind == 0) return std::nullopt;
  Ref r;
  if (kind != 18) {
    if (!Fetch<TVariable>(db, id)) return std::nullopt;
    r.variable = id;
    return r;
  }
  // A stored derivative: the actual value of a variable's derivative.
  Owned<TExpression> e = TExpression::LoadOwned(db, id);
  if (!e || e->NodeKind() != nkDerivative) return std::nullopt;
  auto* d = static_cast<TDerivative*>(e.get());
  // Only the derivative of a plainly named variable is accepted, not one of a qualified or indexed
  // name.
  if (d->VarRef() == nullptr || d->VarRef()->NodeKind() != nkVarRef) return std::nullopt;
  r.variable = d->VarRef()->TargetOid();
  r.order = d->Order();
  return r;
}

namespace {

// The set must have been analysed, because AssignedUnknown is an index into its variables. The
// equations keep the order of the set.
void TranslateEquations(TtqEquationsSet& set, ClassSystem& system) {
  const TtqExpList& vars = set.Variables();
  for (const auto& eq : set.Equations()) {
    EquationTemplate t;
    t.text = eq->GetText();
    if (!t.text.empty() && t.text.back() == ';') t.text.pop_back();
    t.auxiliary = eq->IsAuxiliary();
    const std::int32_t u = eq->AssignedUnknown();
    if (u < 0 || u >= static_cast<std::int32_t>(vars.size()) || vars[u] == nullptr)
      Refuse(msg::Internal, {"уравнение без искомой: " + t.text});
    auto* unknownNode = dynamic_cast<TAnyVarRef*>(vars[u]);
    if (unknownNode == nullptr) Refuse(msg::Internal, {"искомая не переменная: " + t.text});
    t.unknown = NameOf(unknownNode);
    t.unknownType = RefType(unknownNode);
    // Only real and matrix unknowns can be solved for; another type refuses the model with the
    // equation's text.
    if (t.unknownType != PasType::Real && t.unknownType != PasType::Mat)
      Refuse(msg::UnsupportedConstruct, {"уравнение для переменной нечислового или целого типа", t.text});
    // An auxiliary equation ties its unknown to a derivative and needs no translated sides. The
    // chain length keeps the highest order met: orders 1 and 2 for one variable leave 2.
    if (t.auxiliary) {
      auto* right = dynamic_cast<TAnyVarRef*>(eq->Right());
      if (right == nullptr) Refuse(msg::Internal, {"вспомогательное уравнение " + t.text});
      t.derivative = NameOf(right);
      system.chains[t.unknown.variable] = std::max(system.chains[t.unknown.variable], t.derivative.order);
      system.equations.push_back(std::move(t));
      continue;
    }
    // Both sides are translated before the form is known, so they are present for an equation that
    // turns out neither explicit nor affine.
    t.left = Translated(eq->Left(), system, true);
    t.right = Translated(eq->Right(), system, true);
    // The other side must be free of the unknown, otherwise the assignment would read the value it
    // is about to set. x = y + 1 is explicit by its right side, x = x*y + 1 is not.
    if (IsWholeRefTo(eq->Left(), t.unknown) && !Mentions(eq->Right(), t.unknown)) {
      t.explicitSide = EquationTemplate::Explicit::Right;
    } else if (IsWholeRefTo(eq->Right(), t.unknown) && !Mentions(eq->Left(), t.unknown)) {
      t.explicitSide = EquationTemplate::Explicit::Left;
    } else if (t.unknownType == PasType::Real) {
      // A translator of its own, without relations, so this attempt locates nothing a second time.
      // Its temporaries are merged only if the parts are kept.
      ExprTranslator tr(NameOf);
      auto l = AffineOf(eq->Left(), t.unknown, tr);
      auto r = l ? AffineOf(eq->Right(), t.unknown, tr) : std::nullopt;
      if (l && r) {
        // Moves everything to the left, giving a*u + b = 0. For k*u + c = d that is a = (k) and b
        // = (c - d), whose root -b/a is (d - c)/k.
        std::optional<Code> a = Sum(l->a, r->a, true);
        // Without a coefficient there is nothing to divide by, so the equation is not marked
        // affine.
        if (a) {
          t.affine = true;
          t.a = a;
          t.b = Sum(l->b, r->b, true);
          system.temps.Merge(tr.UsedTemps());
        }
      }
    }
    system.equations.push_back(std::move(t));
  }
}

}  // namespace

// Reduces a reference to the variable's id, the order of its derivative and, for a qualified name,
// the instance or state that owns it. An index is dropped, so x[1] and x give the same Ref. A name
// of another shape raises GenError.
Ref NameOf(TAnyVarRef* ref) {
  Ref r;
  switch (ref->NodeKind()) {
    case nkQuaVar: {
      auto* q = static_cast<TQuaVar*>(ref);
      d_Object* owner = q->Owner();
      if (dynamic_cast<TVariable*>(q->Member()) == nullptr || owner == nullptr)
        Refuse(msg::UnsupportedConstruct, {"составное имя", ref->AsText()});
      r.variable = q->Member()->Oid();
      if (dynamic_cast<TDevInst*>(owner) != nullptr) {
        // a port of an instance of the structure
        r.kind = Ref::Kind::InstancePort;
        r.instance = owner->Oid();
      } else if (dynamic_cast<TBChartNode*>(owner) != nullptr) {
        // "S.x": a variable of the activity of state S
        r.kind = Ref::Kind::StateVar;
        // The field holds the id of a chart node here, not of a device instance; the kind tells
        // the two apart.
        r.instance = owner->Oid();
      } else if (auto* signal = dynamic_cast<TQuaVar*>(owner)) {
        // "a.s.p", "S.s.p": a parameter of a signal named by its owner
        const Ref of = NameOf(signal);
        // The signal itself is not recorded: for "a.s.p" the inner call yields instance a, and the
        // result is variable p of instance a.
        r.kind = of.kind;
        r.instance = of.instance;
      } else if (dynamic_cast<TVariable*>(owner) == nullptr) {
        Refuse(msg::UnsupportedConstruct, {"составное имя", ref->AsText()});
      }
      // "s.p": a parameter of the class's own signal s is a variable of the node
      return r;
    }
    case nkVarRef:
    case nkVarIndexed: {
      d_Object* target = ref->Target();
      // The alias is replaced by the variable it derives, with the order beside it: x'' becomes
      // variable x with order 2.
      if (auto* alias = dynamic_cast<TDerivAliasVar*>(target)) {
        TDerivative* d = alias->Derivative();
        if (d == nullptr || d->VarRef() == nullptr) Refuse(msg::Internal, {"производная без переменной"});
        r = NameOf(d->VarRef());
        if (r.kind != Ref::Kind::Variable)
          Refuse(msg::UnsupportedConstruct, {"производная порта экземпляра", ref->AsText()});
        r.order = d->Order();
        return r;
      }
      // The reference may lead to a qualified name, which is then resolved by the branch above.
      if (auto* q = dynamic_cast<TQuaVar*>(target)) return NameOf(q);
      // A Ref identifies its variable by the stored id, so a variable without one cannot be named
      // and is refused below.
      if (dynamic_cast<TVariable*>(target) != nullptr && OidIsAssigned(target->Oid())) {
        r.variable = target->Oid();
        return r;
      }
      break;
    }
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"имя", ref->AsText()});
}

// For an expression read in a scope the caller chooses. The scope is in force before the
// expression is loaded and stays so until it is translated; the caller keeps ownership of it.
Side TranslateStored(d_Database* db, TOID id, TVarProcessor* scope, ClassSystem& system) {
  VarProcessorScope in(scope);
  Owned<TExpression> e = TExpression::LoadOwned(db, id);
  if (!e) Refuse(msg::Internal, {"выражение " + OidToStr(id) + " не читается"});
  return Translated(e.get(), system);
}

// The order matters: the analysis assigns the unknowns that the equation templates need, and the
// values and chart texts are then added to the same system. A GenError on the way leaves no
// partial result, as the system is returned only at the end.
std::unique_ptr<ClassSystem> BuildClassSystem(d_Database* db, TOID classId, IClassScopes& scopes) {
  auto system = std::make_unique<ClassSystem>();
  system->id = classId;
  // Both settings last until the function returns, so they cover the initial values, the chart and
  // the actual values too.
  DerivAsPrimeScope primes(true);
  SilentModeScope silent;
  TideContinuous section(db, classId, scopes);
  section.Load();
  system->name = section.Class().NameText();
  // Stays in force for the values read further down. Being declared after the section, it is
  // released before the section and its class.
  CurrentScope scope(scopes.MakeScope(section.Class()));
  std::unique_ptr<TtqEquationsSet> set = section.BuildEquationsSet();
  if (!set->Analyse()) Refuse(msg::AnalysisFailed, {system->name, set->Message()});
  // An analysis that succeeds only by differentiating equations is refused too, with the number of
  // differentiations in the message.
  if (set->Differentiations() > 0)
    Refuse(msg::NeedsDifferentiation, {system->name, std::to_string(set->Differentiations())});
  TranslateEquations(*set, *system);
  // The initial values of derivatives that apply to the class (the superclass chain's included).
  for (TideContinuous::InitialEquation& ie : section.GetInitialEquations()) {
    // Entries whose left side is not the derivative of a plainly named variable are passed over.
    Owned<TExpression> left = TExpression::LoadOwned(db, ie.equation->LeftOid());
    if (!left || left->NodeKind() != nkDerivative) continue;
    auto* d = static_cast<TDerivative*>(left.get());
    if (d->VarRef() == nullptr || d->VarRef()->NodeKind() != nkVarRef) continue;
    Owned<TExpression> right = TExpression::LoadOwned(db, ie.equation->RightOid());
    if (!right) continue;
    // Keyed by variable and order, so x' and x'' have separate entries; a later equation for the
    // same key replaces the earlier one.
    system->initialDerivatives[{d->VarRef()->TargetOid(), d->Order()}] = Translated(right.get(), *system);
  }
  // The initial values of the class's variables, its ancestors' included.
  Owned<TtqADOClass> model = FetchSchemaAs<TtqADOClass>(db, classId);
  for (Owned<TVariable>& v : model->GetVariables(0)) {
    // A variable without a stored initial expression gets no entry, so a reader of initValues must
    // expect the key to be absent.
    if (OidIsNull(v->InitOid())) continue;
    Owned<TExpression> init = TExpression::LoadOwned(db, v->InitOid());
    if (init) system->initValues[v->Oid()] = Translated(init.get(), *system);
  }
  if (model->IsHybrid()) AddChartTexts(db, *model, *system);
  // The actual values the class gives its instances, read in the class's scope.
  for (Owned<TDevInst>& inst : model->GetInstances(0)) {
    // Creates the entry even when the instance is given nothing, leaving an empty list. The
    // chart's activities keep their values in the same map under their own ids.
    std::vector<ValueTemplate>& list = system->actuals[inst->Oid()];
    d_List* params = inst->ActualParams();
    // Positions in this list start at 1. A parameter without a value or a usable target is skipped
    // and the rest are still taken.
    for (std::int32_t p = 1; p <= params->Count(); ++p) {
      Owned<TAParameter> ap = Fetch<TAParameter>(db, params->GetOIDAt(p));
      if (!ap || OidIsNull(ap->ValueOid())) continue;
      std::optional<Ref> target = ActualTarget(db, *ap);
      if (!target) continue;
      Owned<TExpression> value = TExpression::LoadOwned(db, ap->ValueOid());
      if (!value) continue;
      list.push_back(ValueTemplate{*target, Translated(value.get(), *system)});
    }
  }
  return system;
}

}  // namespace tq::gen
