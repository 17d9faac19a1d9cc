// Checking stored statement lists against the objects their statements name now.
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/model/chart.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>

#include "statement_util.h"

namespace tq {

namespace {

// A null node and a TExpError from the type test both count as not fitting, so a caller such as
// CheckAssignment or CheckReturn answers with one numbered error of its own. Other exceptions pass
// through to the caller's handler.
bool Fits(TExpression* node, TExpType type, TTypeDef* def) {
  try {
    return node != nullptr && node->CheckType(type, def);
  } catch (const TExpError&) {
    return false;
  }
}

// Treats a missing tree and a TExpError as Fits does, but asks for the tree's own consistency,
// with no target type involved.
bool Valid(TExpression* node) {
  try {
    return node != nullptr && node->Check();
  } catch (const TExpError&) {
    return false;
  }
}

// nullET stands for a missing tree as well as for one whose type cannot be worked out. Callers
// compare the result with booleanET or a type set, so a condition that did not load is refused in
// the same way as one of another type.
TExpType TypeOf(TExpression* node) {
  try {
    return node != nullptr ? node->GetExpType() : nullET;
  } catch (const TExpError&) {
    return nullET;
  }
}

std::int32_t CodeOf(d_Object* o) { return static_cast<std::int32_t>(o->Oid()); }

// Runs one statement's check. A check error becomes an item with its own message, any other failure
// an item with the statement's fallback message; false once an item is added.
template <class Check>
bool Reported(d_Object* s, TErrorList& items, int fallback, Check check) {
  // The check may also return false without raising: CheckIf, CheckLoop and CheckCase do so when a
  // nested list has already added its items, and then the outer statement gets no second item
  // here.
  try {
    return check();
  } catch (const TAlgException& e) {
    items.push_back(std::make_unique<TErrorInfo>(CodeOf(s), e.Message()));
  } catch (const std::exception&) {
    // A failure of another kind, such as one met while ids or trees are read, is worded as the
    // statement's fallback: message 7 for an if, 9 for a loop.
    items.push_back(std::make_unique<TErrorInfo>(CodeOf(s), AlgMessage(fallback)));
  }
  return false;
}

}  // namespace

// A null list counts as an empty one and passes. Problems are gathered in items rather than
// thrown, and the result is false as soon as one statement fails.
bool TAlgStmProc::CheckList(d_List* list, TErrorList& items) {
  if (list == nullptr) return true;
  d_Database* db = list->Database();
  std::vector<TOID> ids;
  try {
    ids = ElementIds(list);
  } catch (const Exception& e) {
    // When the ids cannot be read there is no statement to blame, so the item carries the list's
    // own id.
    items.push_back(std::make_unique<TErrorInfo>(static_cast<std::int32_t>(list->Oid()), MessageOf(e)));
    return false;
  }
  bool ok = true;
  // CheckStatement stands to the left of "&& ok" so that it runs even after a failure; the other
  // way round, the first bad statement would hide the errors of those behind it.
  for (TOID id : ids) {
    Owned<d_Object> element = stm::LoadAny(db, id);
    // Lists may hold old comment lines stored as plain strings; whatever is not a statement is
    // passed over, never taken for one.
    if (auto* s = dynamic_cast<TStatement*>(element.get())) ok = CheckStatement(s, items) && ok;
  }
  return ok;
}

bool TAlgStmProc::CheckNested(d_List* list, TErrorList& items) {
  // Bounds the recursion from CheckList through CheckStatement and back, which a list stored
  // inside itself would otherwise keep going. The limit and depth_ are those of ParseStatements,
  // but here the excess becomes an item instead of an exception. The outermost CheckList call does
  // not count as a level.
  if (depth_ >= MaxStatementNesting) {
    items.push_back(std::make_unique<TErrorInfo>(static_cast<std::int32_t>(list->Oid()), kAlgTooDeep));
    return false;
  }
  stm::DepthGuard guard(depth_);
  return CheckList(list, items);
}

bool TAlgStmProc::CheckStatement(TStatement* statement, TErrorList& items) {
  if (statement == nullptr) return true;
  VarProcessorScope context(scope_);
  TScaner* attached = scanner_;
  scanner_ = nullptr;  // no token to complete a message with
  // Puts the scanner back on every way out, early returns included. A nested statement comes
  // through here with scanner_ already null and restores that null; the outermost call brings back
  // the real one.
  struct Restore {
    TAlgStmProc* p;
    TScaner* s;
    ~Restore() { p->scanner_ = s; }
  } restore{this, attached};
  if (auto* s = dynamic_cast<TAssignStm*>(statement)) return CheckAssignment(s, items);
  if (auto* s = dynamic_cast<TProcCall*>(statement)) return CheckProcCall(s, items);
  if (auto* s = dynamic_cast<TIfStm*>(statement)) return CheckIf(s, items);
  if (auto* s = dynamic_cast<TLoopStm*>(statement)) return CheckLoop(s, items);
  if (auto* s = dynamic_cast<TExitStm*>(statement)) return CheckExit(s, items);
  if (auto* s = dynamic_cast<TCaseStm*>(statement)) return CheckCase(s, items);
  if (auto* s = dynamic_cast<TReturnStm*>(statement)) {
    // Refused before CheckReturn is reached, so a misplaced return gets this message alone and its
    // value is not looked at.
    if (!returnAllowed_) {
      items.push_back(std::make_unique<TErrorInfo>(CodeOf(s), AlgMessage(14)));
      return false;
    }
    return CheckReturn(s, items);
  }
  if (auto* s = dynamic_cast<TSendStm*>(statement)) return CheckSend(s, items);
  return true;  // a comment, or a statement without rules of its own
}

bool TAlgStmProc::CheckAssignment(TAssignStm* s, TErrorList& items) {
  // Does not go through Reported: there is no fallback message here, so a failure to load is shown
  // with its own text. The rules on who may be assigned are those ParseAssignment applies while
  // parsing, so a change to one belongs in both.
  try {
    d_Database* db = s->Database();
    Owned<d_Object> target = stm::LoadAny(db, s->Target()->GetTarget());
    if (!target) RaiseError(2);
    Owned<TExpression> value = stm::LoadTree(db, s->ExprOid());
    if (!Valid(value.get())) RaiseError(21);
    d_Object* variable = nullptr;
    TExpType type = nullET;
    TypeDefPtr def;
    TQuaVar* qualified = nullptr;
    if (auto* v = dynamic_cast<TVariable*>(target.get())) {
      variable = v;
      type = TideVarProc::VarTypeToExpType(v->TypeCode());
      def = TideVarProc::LoadTypeDef(db, v->TypeDefOid());
    } else if (auto* ix = dynamic_cast<TVarIndexed*>(target.get())) {
      variable = ix->Target();
      // The element type comes from the indexed node itself; def stays empty, so Fits gets a null
      // definition.
      type = TypeOf(ix);
    } else if (auto* q = dynamic_cast<TQuaVar*>(target.get())) {
      // Set only when the target itself is a qualified name. A derivative of a qualified name
      // leaves it null and is judged below by the class of the member.
      qualified = q;
      variable = q->Member();
    } else if (auto* d = dynamic_cast<TDerivative*>(target.get())) {
      TAnyVarRef* ref = d->VarRef();
      if (auto* dq = dynamic_cast<TQuaVar*>(ref))
        variable = dq->Member();
      else if (ref != nullptr)
        variable = ref->Target();
    }
    // These two forms reach their variable through a node, so type and definition are taken from
    // the variable found. If that is no TVariable, the type stays nullET.
    if (qualified != nullptr || dynamic_cast<TDerivative*>(target.get()) != nullptr) {
      if (auto* v = dynamic_cast<TVariable*>(variable)) {
        type = TideVarProc::VarTypeToExpType(v->TypeCode());
        def = TideVarProc::LoadTypeDef(db, v->TypeDefOid());
      }
    }
    if (qualified != nullptr) {
      d_Object* owner = qualified->Owner();
      // Through a qualified name just two things can be assigned: an input of a device instance,
      // or a member whose owner is a chart node. An input named without its instance falls to the
      // exact-class test below and is refused.
      const bool instanceInput =
          dynamic_cast<TDevInst*>(owner) != nullptr && dynamic_cast<TInput*>(variable) != nullptr;
      if (!instanceInput && dynamic_cast<TBChartNode*>(owner) == nullptr) RaiseError(31);
    } else if (stm::IsExactly<TInput>(variable) || stm::IsExactly<TParameter>(variable) ||
               stm::IsExactly<TConstant>(variable)) {
      RaiseError(31);
    }
    if (stm::IsInParam(variable)) RaiseError(31);
    if (functionMode_ && variable != nullptr && !stm::IsFunctionLocal(variable)) RaiseError(30);
    // Comes last, so a target that may not be assigned is reported as such (30 or 31) even when
    // the value's type is wrong too.
    if (!Fits(value.get(), type, def.get())) RaiseError(16);
    return true;
  } catch (const std::exception& e) {
    items.push_back(std::make_unique<TErrorInfo>(CodeOf(s), MessageOf(e)));
    return false;
  }
}

bool TAlgStmProc::CheckProcCall(TProcCall* s, TErrorList& items) {
  return Reported(s, items, 24, [&]() -> bool {
    d_Database* db = s->Database();
    std::vector<TOID> args = ElementIds(s->Args());
    TFormalParamList predef;
    std::vector<Owned<TVariable>> params;
    // Code 0 marks a call of a stored function; another code names a predefined procedure, whose
    // formals come from the scope as type masks instead of stored parameters.
    const bool user = s->ProcCode() == 0;
    if (!user) {
      if (scope_ == nullptr || scope_->GetPredefProcCodeName(s->ProcCode()) == "?") RaiseError(24);
      predef = scope_->GetPredefParams(s->ProcCode());
    } else {
      Owned<TFunction> f = stm::LoadAs<TFunction>(db, s->Proc()->GetTarget());
      // A target that is gone and a function with a result get the same error: a call statement
      // has nowhere to put a result.
      if (!f || f->ResultType() != 0) RaiseError(24);
      for (TOID id : ElementIds(f->Params())) {
        Owned<TVariable> v = stm::LoadAs<TVariable>(db, id);
        if (!v) RaiseError(24);
        params.push_back(std::move(v));
      }
    }
    const std::size_t formals = user ? params.size() : predef.size();
    // The counts must match before the loop, which indexes the formals by argument position. With
    // two formals, one argument gives 25 and three give 26.
    if (args.size() < formals) RaiseError(25);
    if (args.size() > formals) RaiseError(26);
    for (std::size_t i = 0; i < args.size(); ++i) {
      Owned<TExpression> arg = stm::LoadTree(db, args[i]);
      if (!arg) RaiseError(24);
      bool out = false;
      if (user) {
        TVariable* v = params[i].get();
        TypeDefPtr def = TideVarProc::LoadTypeDef(db, v->TypeDefOid());
        if (!Fits(arg.get(), TideVarProc::VarTypeToExpType(v->TypeCode()), def.get())) RaiseError(16);
        // A nonzero mode marks a parameter the callee writes to, so the argument must also pass
        // CheckOutArgument. Predefined procedures leave out at false.
        out = dynamic_cast<TFParam*>(v) != nullptr && static_cast<TFParam*>(v)->Mode() != 0;
      } else if (!predef[i]->Mask().Contains(TypeOf(arg.get()))) {
        RaiseError(16);
      }
      if (out) CheckOutArgument(arg.get());
    }
    return true;
  });
}

bool TAlgStmProc::CheckIf(TIfStm* s, TErrorList& items) {
  return Reported(s, items, 7, [&]() -> bool {
    d_Database* db = s->Database();
    // Once a branch's list fails, later lists and the else part are not entered, but the
    // conditions of later branches are still tested. With an error in the first of three branches,
    // a non-boolean condition in the third is reported as well.
    bool listsOk = true;
    for (TOID id : ElementIds(s->Alts())) {
      Owned<TIfAlt> alt = stm::LoadAs<TIfAlt>(db, id);
      if (!alt) RaiseError(7);
      Owned<TExpression> cond = stm::LoadTree(db, alt->CondOid());
      if (TypeOf(cond.get()) != booleanET) RaiseError(4);
      if (listsOk) listsOk = CheckNested(alt->Stms(), items);
    }
    if (listsOk) listsOk = CheckNested(s->ElseStms(), items);
    return listsOk;
  });
}

bool TAlgStmProc::CheckLoop(TLoopStm* s, TErrorList& items) {
  return Reported(s, items, 9, [&]() -> bool {
    d_Database* db = s->Database();
    // The stored fields tell the loop's form: a loop variable means for, a while condition means
    // while, and with neither only the body is checked.
    if (OidIsAssigned(s->LoopVarOid())) {
      if (!stm::LoadAs<TLoopParam>(db, s->LoopVarOid())) RaiseError(9);
      for (TOID bound : {s->FromOid(), s->ToOid()}) {
        Owned<TExpression> e = stm::LoadTree(db, bound);
        if (!IntegerTypes.Contains(TypeOf(e.get()))) RaiseError(12);
      }
    }
    if (OidIsAssigned(s->WhileOid())) {
      Owned<TExpression> cond = stm::LoadTree(db, s->WhileOid());
      if (TypeOf(cond.get()) != booleanET) RaiseError(4);
    }
    return CheckNested(s->Body(), items);
  });
}

bool TAlgStmProc::CheckExit(TExitStm* s, TErrorList& items) {
  return Reported(s, items, 22, [&]() -> bool {
    // A null condition id is a plain exit, which has nothing to test.
    if (OidIsAssigned(s->CondOid())) {
      Owned<TExpression> cond = stm::LoadTree(s->Database(), s->CondOid());
      if (TypeOf(cond.get()) != booleanET) RaiseError(4);
    }
    return true;
  });
}

bool TAlgStmProc::CheckCase(TCaseStm* s, TErrorList& items) {
  return Reported(s, items, 20, [&]() -> bool {
    d_Database* db = s->Database();
    Owned<TVariable> selector = stm::LoadAs<TVariable>(db, s->Selector()->GetTarget());
    if (!selector) RaiseError(20);
    // The selector's type is worked out once from its type code, and each choice must then fit it,
    // not merely be ordinal.
    const TExpType type = TideVarProc::VarTypeToExpType(selector->TypeCode());
    if (!OrdinalTypes.Contains(type)) RaiseError(18);
    bool listsOk = true;
    for (TOID id : ElementIds(s->Alts())) {
      Owned<TWhenAlt> alt = stm::LoadAs<TWhenAlt>(db, id);
      if (!alt) RaiseError(20);
      for (TOID c : ElementIds(alt->Choices())) {
        Owned<TExpression> choice = stm::LoadTree(db, c);
        if (!Fits(choice.get(), type, nullptr)) RaiseError(16);
      }
      if (listsOk) listsOk = CheckNested(alt->Stms(), items);
    }
    if (listsOk) listsOk = CheckNested(s->Others(), items);
    return listsOk;
  });
}

bool TAlgStmProc::CheckReturn(TReturnStm* s, TErrorList& items) {
  return Reported(s, items, 14, [&]() -> bool {
    // With a value, its type must fit the return type; without one, the statement is refused only
    // in function mode.
    if (OidIsAssigned(s->ExprOid())) {
      Owned<TExpression> value = stm::LoadTree(s->Database(), s->ExprOid());
      if (!value) RaiseError(14);
      if (!Fits(value.get(), returnType_, returnTypeDef_.get())) RaiseError(16);
    } else if (functionMode_) {
      RaiseError(33);
    }
    return true;
  });
}

bool TAlgStmProc::CheckSend(TSendStm* s, TErrorList& items) {
  return Reported(s, items, 24, [&]() -> bool {
    d_Database* db = s->Database();
    Owned<d_Object> signal = stm::LoadAny(db, s->Signal()->GetTarget());
    TVariable* variable = dynamic_cast<TVariable*>(signal.get());
    // A qualified signal is stored as a node, so the variable that carries the parameters is its
    // member. A member that is no variable ends in error 29.
    if (auto* q = dynamic_cast<TQuaVar*>(signal.get())) variable = dynamic_cast<TVariable*>(q->Member());
    if (variable == nullptr) RaiseError(29);
    const stm::SignalFormals formals(db, variable);
    std::vector<TOID> args = ElementIds(s->Args());
    if (args.size() < formals.size()) RaiseError(25);
    if (args.size() > formals.size()) RaiseError(26);
    for (std::size_t i = 0; i < args.size(); ++i) {
      Owned<TExpression> arg = stm::LoadTree(db, args[i]);
      const TExpType type = formals[i].type;
      // The definition is handed over only for compound types; for the others the type alone
      // decides.
      if (!Fits(arg.get(), type, CompoundTypes.Contains(type) ? formals[i].def : nullptr)) RaiseError(16);
    }
    return true;
  });
}

}  // namespace tq
