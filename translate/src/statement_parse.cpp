// Parsing statements into stored statement lists.
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/derivative.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/model/chart.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>

#include "statement_util.h"

namespace tq {

namespace {

// Takes no null node, unlike the stored-statement check: the nodes come from ParseExpression,
// which throws rather than return null.
bool FitsType(TExpression* node, TExpType type, TTypeDef* def) {
  try {
    return node->CheckType(type, def);
  } catch (const TExpError&) {
    return false;
  }
}

// The node a statement stores for a qualified name the scope found: one of its own with the found
// node's owner and member (a stored copy of the scope's node keeps only their ids, so the rules that
// ask what the owner and member are could not be applied to it). Stored when the statement is.
Owned<TQuaVar> QualifiedNode(d_Database* db, d_Object* found) {
  // Null covers a name not found, one that is not qualified and one without a member; both callers
  // turn it into error 2.
  auto* q = dynamic_cast<TQuaVar*>(found);
  if (q == nullptr || q->Member() == nullptr) return nullptr;
  Owned<TQuaVar> node = MakeOwned<TQuaVar>(db);
  node->SetVars(q->Owner(), q->Member());
  return node;
}

}  // namespace

// On return the token that ended the expression is current, and callers test Current() for it at
// once. Parsing starts at the scanner's current token, so a caller standing on a delimiter calls
// ClearLexem first, while one that has already read the first token of the expression does not.
// The tree comes back unstored; the caller inserts it.
Owned<TExpression> TAlgStmProc::ParseExpression(std::uint32_t flags) {
  TExpProcessor parser(db_);
  Owned<TExpression> node = parser.ParseOwned(*scanner_, flags);
  if (!node) throw TAlgException(parser.Message());
  scanner_->GetLexem();
  return node;
}

void TAlgStmProc::ParseStatements(d_List* target) {
  // Counts nesting in the same depth_ as CheckNested, but throws, which ends the parse.
  if (depth_ >= MaxStatementNesting) throw TAlgException(kAlgTooDeep);
  stm::DepthGuard guard(depth_);
  // The statements go to the end of the list one by one: its header is written once, at the end.
  d_List::AppendRun run(*target);
  ParseStatementsInto(target);
  // Reached only when the whole list was parsed; an exception from a statement leaves without it.
  run.Finish();
}

// Stops on a token that closes a list and leaves it current, so the caller decides whether it is
// the right one. Each statement parser in turn must leave its closing semicolon current and unread
// past, because the loop begins with Next(); reading one token further would lose the start of the
// following statement.
void TAlgStmProc::ParseStatementsInto(d_List* target) {
  for (;;) {
    // Taken before Next(), so it is the line of the preceding token; the comment case below
    // compares against it.
    const std::int32_t line = scanner_->TokenLine();
    const TLexem& t = Next();
    if (t.kind == lkRBrace || t.kind == lkEnd) return;
    if (t.kind == lkKeyword) {
      const std::int32_t k = t.keyIndex;
      // A when can close a list because it opens the next case alternative. The one in an exit
      // statement does not arrive here, as ParseExit reads it itself.
      if (k == kw_.End || k == kw_.Elsif || k == kw_.Else || k == kw_.When) return;
      if (k == kw_.If)
        ParseIf(target);
      else if (k == kw_.For || k == kw_.While || k == kw_.Loop)
        ParseLoop(target);
      else if (k == kw_.Exit)
        ParseExit(target);
      else if (k == kw_.Case)
        ParseCase(target);
      else if (k == kw_.Return)
        ParseReturn(target);
      else if (k == kw_.Send)
        ParseSend(target);
      else
        RaiseError(1);
      continue;
    }
    switch (t.kind) {
      case lkIdent: {
        const std::string& name = t.text;
        // The order sets precedence: a name in scope hides a function or procedure of the same
        // name, and either hides a derivative name. The object found is passed on to spare a
        // second look-up.
        if (d_Object* found = scope_ != nullptr ? scope_->FindName(name) : nullptr)
          ParseAssignment(target, found);
        else if (scope_ != nullptr && (scope_->FindFunction(name) != nullptr || scope_->FindPredefProc(name) > 0))
          ParseProcCall(target);
        else if (TDerivative::IsDerivName(name))
          ParseAssignment(target);
        else
          RaiseError(2);
        break;
      }
      case lkIdentBracket:
      case lkIdentDot: ParseAssignment(target); break;
      case lkComment: {
        Owned<TComment> c = MakeOwned<TComment>(db_);
        std::string text = t.text;
        if (scanner_->TokenLine() != line) text.insert(text.begin(), '\r');
        c->Text()->SetValue(text);
        c->Insert();
        target->Append(c.get());
        break;
      }
      case lkCaret: ParseSend(target); break;
      default: RaiseError(1);
    }
  }
}

// Runs in four steps: find the target variable, apply the rules on who may be assigned, parse and
// test the value, then store. Each way of reading a target must end with the assign sign current.
// known is the object the caller already found for a plain name, or null.
void TAlgStmProc::ParseAssignment(d_List* target, d_Object* known) {
  if (scope_ == nullptr) RaiseError(2);
  const TLexem t = scanner_->Lexem();
  d_Object* variable = nullptr;
  Owned<TExpression> node;  // a stored target node: indexed, qualified or derivative
  TQuaVar* qualified = nullptr;
  d_Object* owner = nullptr;  // of a qualified target
  bool indexed = false;
  if (t.kind == lkIdent) {
    // Nothing between the caller's look-up and this one changes the scope.
    d_Object* found = known != nullptr ? known : scope_->FindName(t.text);
    if (ClassCast<TVariable>(found) != nullptr) {
      variable = found;
      // Next() is evaluated before the prime setting, so the token behind the name is current even
      // without primes. For x'' the loop counts two and stops on the token after them. With primes
      // switched off, an apostrophe stays current and leads to error 35 below.
      int order = 0;
      while (Next().kind == lkApostrophe && TExpression::GetDerivAsPrime()) ++order;
      if (order > 0) {
        Owned<TVarRef> ref = MakeOwned<TVarRef>(db_);
        ref->SetVar(variable);
        Owned<TDerivative> d = MakeOwned<TDerivative>(db_);
        // release() hands the reference to the derivative, which becomes the stored target in
        // place of the variable.
        d->SetVar(ref.release(), order);
        node = std::move(d);
      }
    } else if (found == nullptr && TDerivative::IsDerivName(t.text)) {
      // Tried only when the scope has no such name, so a variable called like a derivative form is
      // still assigned as a variable.
      Owned<TDerivative> d = Own(ParseDForm(*scanner_, db_));
      if (!d) RaiseError(2);
      TAnyVarRef* ref = d->VarRef();
      if (auto* q = dynamic_cast<TQuaVar*>(ref))
        variable = q->Member();
      else if (ref != nullptr)
        variable = ref->Target();
      node = std::move(d);
      Next();
    } else {
      RaiseError(2);
    }
  } else if (t.kind == lkIdentBracket) {
    node = ParseExpression(epf::AssignEnds);
    auto* ix = dynamic_cast<TVarIndexed*>(node.get());
    // The expression was read but is not an indexed variable. If an assign sign follows, the
    // target is the mistake (1); otherwise the sign is missing (35).
    if (ix == nullptr) RaiseError(Current().kind == lkAssign ? 1 : 35);
    variable = ix->Target();
    indexed = true;
  } else {
    TExpProcessor reader(db_);
    reader.SetScaner(scanner_);
    // No Next() follows, unlike for a plain name: the token behind the compound name is expected
    // to be current already.
    Owned<TQuaVar> q = QualifiedNode(db_, scope_->FindCompoundName(reader.ReadCompoundName()));
    if (!q) RaiseError(2);
    // Taken before the move below; ownership passes to node, and the raw pointer stays valid as
    // long as node holds the object.
    qualified = q.get();
    owner = qualified->Owner();
    variable = qualified->Member();
    node = std::move(q);
  }
  // Also refuses a null variable, so the rules below can use it without testing for null.
  if (ClassCast<TVariable>(variable) == nullptr) RaiseError(2);
  // Who may be assigned.
  if (qualified != nullptr) {
    const bool instanceInput = dynamic_cast<TDevInst*>(owner) != nullptr && dynamic_cast<TInput*>(variable) != nullptr;
    if (!instanceInput && dynamic_cast<TBChartNode*>(owner) == nullptr) RaiseError(31);
  } else if (stm::IsExactly<TInput>(variable) || stm::IsExactly<TParameter>(variable) ||
             stm::IsExactly<TConstant>(variable)) {
    RaiseError(31);
  }
  if (stm::IsInParam(variable)) RaiseError(31);
  if (functionMode_ && !stm::IsFunctionLocal(variable)) RaiseError(30);
  if (Current().kind != lkAssign) RaiseError(35);
  // Drops the assign sign so that the value starts with the token behind it. Only a value assigned
  // here is parsed with the if and for forms allowed.
  scanner_->ClearLexem();
  Owned<TExpression> value = ParseExpression(epf::AllowIf | epf::AllowFor);
  // An indexed target takes the type of an element, not of the whole array; a derivative takes the
  // type of its variable.
  const TExpType type = indexed ? scope_->GetElemType(variable) : scope_->GetVarType(variable);
  TypeDefPtr def = indexed ? scope_->GetElemTypeDef(variable) : scope_->GetVarTypeDef(variable);
  if (!FitsType(value.get(), type, def.get())) RaiseError(16);
  if (Current().kind != lkSemicolon) RaiseError(3);
  // Storing waits until the type and the semicolon have been tested. The value goes first because
  // the statement refers to it by id, which has to exist by then.
  value->Insert();
  Owned<TAssignStm> s = MakeOwned<TAssignStm>(db_);
  s->SetExprOid(value->Oid());
  if (node) {
    // A node built here has no id yet and must be stored before it can be referred to; one that
    // already has an id is not inserted again.
    if (OidIsNull(node->Oid())) node->Insert();
    s->Target()->SetTarget(node->Oid());
  } else {
    s->Target()->SetTarget(variable->Oid());
  }
  s->Insert();
  target->Append(s.get());
}

void TAlgStmProc::ParseProcCall(d_List* target) {
  // Copied, because the scanner moves on to the arguments while the name is still needed for the
  // look-ups.
  const std::string name = scanner_->Lexem().text;
  auto* function = dynamic_cast<TFunction*>(scope_->FindFunction(name));
  // A stored function wins over a predefined procedure of the same name. Code 0 stands for the
  // stored one, and CheckProcCall reads it back that way.
  const int code = function != nullptr ? 0 : scope_->FindPredefProc(name);
  if (function == nullptr && code <= 0) RaiseError(2);
  if (function != nullptr && function->ResultType() != 0) RaiseError(23);
  // The formals: masks of a predefined procedure, stored parameters of a user one.
  TFormalParamList predef;
  std::vector<Owned<d_Object>> params;
  if (function != nullptr) {
    d_List* list = function->Params();
    for (std::int32_t p = 1; p <= list->Count(); ++p) params.push_back(list->GetObjectAt(p));
  } else {
    predef = scope_->GetPredefParams(code);
  }
  const std::size_t formals = function != nullptr ? params.size() : predef.size();
  Owned<TProcCall> s = MakeOwned<TProcCall>(db_);
  // Stored before the arguments are parsed, since they are appended to its list one by one. The
  // procedure or code is set only at the end, which is why Update follows there.
  s->Insert();
  std::vector<Owned<TExpression>> args;
  if (Next().kind == lkLParen) {
    for (std::size_t i = 0; i < formals; ++i) {
      // Drops the opening parenthesis on the first pass and the comma on later ones.
      scanner_->ClearLexem();
      Owned<TExpression> arg = ParseExpression(epf::RParenEnds);
      bool out = false;
      if (function != nullptr) {
        auto* v = dynamic_cast<TVariable*>(params[i].get());
        const TExpType type = v != nullptr ? TideVarProc::VarTypeToExpType(v->TypeCode()) : nullET;
        TypeDefPtr def = v != nullptr ? TideVarProc::LoadTypeDef(db_, v->TypeDefOid()) : nullptr;
        if (!FitsType(arg.get(), type, def.get())) RaiseError(16);
        out = dynamic_cast<TFParam*>(v) != nullptr && static_cast<TFParam*>(v)->Mode() != 0;
      } else if (!predef[i]->Mask().Contains(arg->GetExpType())) {
        RaiseError(16);
      }
      if (out) CheckOutArgument(arg.get());
      arg->Insert();
      s->Args()->Append(arg.get());
      args.push_back(std::move(arg));
      const TLexem& sep = Current();
      if (sep.kind == lkRParen) {
        // With two formals, P(a) meets the closing parenthesis at i = 0 and gives 25, while P(a,
        // b, c) meets a comma at i = 1 and gives 26. The surplus argument is not parsed.
        if (i + 1 < formals) RaiseError(25);
        Next();
      } else if (sep.kind == lkComma) {
        if (i + 1 == formals) RaiseError(26);
      } else {
        RaiseError(34);
      }
    }
  }
  // Some predefined procedures have rules across several arguments that a mask per argument cannot
  // express. The list only borrows the trees; args keeps them alive until the test is done.
  if (code > 0 && scope_->NeedsProcArgCheck(code)) {
    TArgList list;
    for (auto& a : args) list.push_back(a.get());
    if (!scope_->CheckProcArgs(code, list)) RaiseError(32);
  }
  if (Current().kind != lkSemicolon) RaiseError(24);
  if (function != nullptr)
    s->Proc()->SetTarget(function->Oid());
  else
    s->SetProcCode(static_cast<std::uint16_t>(code));
  s->Update();
  target->Append(s.get());
}

void TAlgStmProc::ParseIf(d_List* target) {
  Owned<TIfStm> s = MakeOwned<TIfStm>(db_);
  s->Insert();
  // Each pass reads one branch, the first from if and later ones from elsif. ParseStatements
  // leaves the token that closed the branch current, and it decides whether to go round again; a
  // list closed by anything but elsif, else or end gives error 6.
  for (;;) {
    const TLexem& t = Current();
    if (IsKeyword(t, kw_.Else) || IsKeyword(t, kw_.End)) break;
    if (!IsKeyword(t, kw_.If) && !IsKeyword(t, kw_.Elsif)) RaiseError(6);
    scanner_->ClearLexem();
    Owned<TExpression> cond = ParseExpression(0);
    if (cond->GetExpType() != booleanET) RaiseError(4);
    // The then stays current on purpose: ParseStatements starts with Next(), which steps over it.
    if (!IsKeyword(Current(), kw_.Then)) RaiseError(5);
    cond->Insert();
    Owned<TIfAlt> alt = MakeOwned<TIfAlt>(db_);
    alt->SetCondOid(cond->Oid());
    alt->Insert();
    ParseStatements(alt->Stms());
    s->Alts()->Append(alt.get());
  }
  if (IsKeyword(Current(), kw_.Else)) ParseStatements(s->ElseStms());
  if (!IsKeyword(Current(), kw_.End)) RaiseError(7);
  if (!IsKeyword(Next(), kw_.If)) RaiseError(7);
  if (Next().kind != lkSemicolon) RaiseError(3);
  target->Append(s.get());
}

void TAlgStmProc::ParseLoop(d_List* target) {
  Owned<TLoopStm> s = MakeOwned<TLoopStm>(db_);
  s->Insert();
  // Declared outside the for branch so that the loop name stays in scope for the body and goes
  // when the method returns or throws.
  std::optional<LocalNameScope> loopName;
  const TLexem& head = Current();
  if (IsKeyword(head, kw_.For)) {
    const TLexem& id = Next();
    if (id.kind != lkIdent) RaiseError(10);
    Owned<TLoopParam> var = MakeOwned<TLoopParam>(db_);
    var->SetNameText(id.text);
    var->SetTypeCode(2);
    var->Insert();
    s->SetLoopVarOid(var->Oid());
    // The id is stored in the statement before release() gives the parameter to the name scope.
    // The name is entered before the bounds are parsed, so it is already in scope there.
    if (scope_ != nullptr) loopName.emplace(scope_, var.release());
    if (!IsKeyword(Next(), kw_.In)) RaiseError(11);
    scanner_->ClearLexem();
    Owned<TExpression> from = ParseExpression(0);
    if (!IntegerTypes.Contains(from->GetExpType())) RaiseError(12);
    if (Current().kind != lkRange) RaiseError(13);
    scanner_->ClearLexem();
    Owned<TExpression> to = ParseExpression(0);
    if (!IntegerTypes.Contains(to->GetExpType())) RaiseError(12);
    from->Insert();
    to->Insert();
    s->SetFromOid(from->Oid());
    s->SetToOid(to->Oid());
  } else if (IsKeyword(head, kw_.While)) {
    scanner_->ClearLexem();
    Owned<TExpression> cond = ParseExpression(0);
    if (cond->GetExpType() != booleanET) RaiseError(4);
    cond->Insert();
    s->SetWhileOid(cond->Oid());
  }
  // All three forms meet here: a plain loop arrives with its keyword still current, the others
  // after their bounds or condition.
  if (!IsKeyword(Current(), kw_.Loop)) RaiseError(8);
  ParseStatements(s->Body());
  if (!IsKeyword(Current(), kw_.End)) RaiseError(9);
  if (!IsKeyword(Next(), kw_.Loop)) RaiseError(9);
  if (Next().kind != lkSemicolon) RaiseError(3);
  // The loop variable, bounds and condition were set after the statement was inserted, so they
  // have to be written again.
  s->Update();
  target->Append(s.get());
}

void TAlgStmProc::ParseExit(d_List* target) {
  Owned<TExitStm> s = MakeOwned<TExitStm>(db_);
  if (IsKeyword(Next(), kw_.When)) {
    scanner_->ClearLexem();
    Owned<TExpression> cond = ParseExpression(0);
    if (cond->GetExpType() != booleanET) RaiseError(4);
    cond->Insert();
    s->SetCondOid(cond->Oid());
  }
  if (Current().kind != lkSemicolon) RaiseError(3);
  // Inserted only now, with the condition already set, so no Update is needed.
  s->Insert();
  target->Append(s.get());
}

void TAlgStmProc::ParseCase(d_List* target) {
  Owned<TCaseStm> s = MakeOwned<TCaseStm>(db_);
  s->Insert();
  const TLexem& id = Next();
  if (id.kind != lkIdent) RaiseError(10);
  d_Object* selector = scope_ != nullptr ? scope_->FindName(id.text) : nullptr;
  // The statement keeps the selector by id, so an object without one cannot serve. Passing this
  // test also proves that scope_ is not null, which the code below relies on.
  if (selector == nullptr || OidIsNull(selector->Oid())) RaiseError(2);
  if (!OrdinalTypes.Contains(scope_->GetVarType(selector))) RaiseError(18);
  s->Selector()->SetTarget(selector->Oid());
  if (!IsKeyword(Next(), kw_.Of)) RaiseError(17);
  const TLexem* t = &Next();
  while (!IsKeyword(*t, kw_.End)) {
    if (!IsKeyword(*t, kw_.When)) RaiseError(19);
    // Becomes either others or the first token of a choice, so no ClearLexem comes before the
    // choice is parsed.
    t = &Next();
    if (IsKeyword(*t, kw_.Others)) {
      if (Next().kind != lkArrow) RaiseError(20);
      ParseStatements(s->Others());
    } else {
      Owned<TWhenAlt> alt = MakeOwned<TWhenAlt>(db_);
      alt->Insert();
      // Reads choices up to the arrow. For 1 ! 3 the exclamation token is stepped over, which
      // makes 3 current for the next pass; a keyword ends the loop too, and then fails the arrow
      // test with 36.
      while (Current().kind != lkKeyword && Current().kind != lkArrow) {
        Owned<TExpression> choice;
        {
          // Choices are parsed with the scope in static mode. The inner block restores the former
          // setting before the alternative's statements are parsed, and also when the choice
          // throws.
          const bool wasStatic = scope_->Static();
          scope_->SetStatic(true);
          struct Restore {
            TVarProcessor* s;
            bool on;
            ~Restore() { s->SetStatic(on); }
          } restore{scope_, wasStatic};
          choice = ParseExpression(0);
        }
        if (!OrdinalTypes.Contains(choice->GetExpType())) RaiseError(16);
        choice->Insert();
        alt->Choices()->Append(choice.get());
        if (Current().kind == lkExclamation)
          Next();
        else if (Current().kind != lkArrow)
          RaiseError(36);
      }
      if (Current().kind != lkArrow) RaiseError(36);
      ParseStatements(alt->Stms());
      s->Alts()->Append(alt.get());
    }
    // The list has stopped on its closing token: when starts another alternative, end leaves the
    // loop, and another one gives error 19.
    t = &Current();
  }
  if (!IsKeyword(Next(), kw_.Case)) RaiseError(20);
  if (Next().kind != lkSemicolon) RaiseError(3);
  s->Update();
  target->Append(s.get());
}

void TAlgStmProc::ParseReturn(d_List* target) {
  if (!returnAllowed_) RaiseError(14);
  // Records for the rest of the class that a return was met; set before the statement is tested,
  // so a refused one counts too.
  returnSeen_ = true;
  Owned<TReturnStm> s = MakeOwned<TReturnStm>(db_);
  if (Next().kind == lkSemicolon) {
    if (functionMode_) RaiseError(33);
  } else {
    if (!functionMode_) RaiseError(15);
    // The token read by Next() above already belongs to the value, so it must not be cleared.
    Owned<TExpression> value = ParseExpression(0);
    if (!FitsType(value.get(), returnType_, returnTypeDef_.get())) RaiseError(16);
    if (Current().kind != lkSemicolon) RaiseError(3);
    value->Insert();
    s->SetExprOid(value->Oid());
  }
  s->Insert();
  target->Append(s.get());
}

// Shared by ParseProcCall and CheckProcCall. The argument must be a reference to a variable, since
// the callee writes to it; a sum, for instance, gives 27. In function mode the variable must also
// be local to the function, tested first with its own error 30.
void TAlgStmProc::CheckOutArgument(TExpression* arg) const {
  auto* ref = dynamic_cast<TVarRef*>(arg);
  if (ref == nullptr) RaiseError(27);
  d_Object* v = ref->Target();
  if (functionMode_ && !stm::IsFunctionLocal(v)) RaiseError(30);
  if (dynamic_cast<TInput*>(v) != nullptr || stm::IsInParam(v)) RaiseError(27);
}

void TAlgStmProc::ParseSend(d_List* target) {
  const TLexem& t = Next();
  d_Object* variable = nullptr;
  Owned<TExpression> node;
  if (t.kind == lkIdent && scope_ != nullptr) {
    variable = dynamic_cast<TVariable*>(scope_->FindName(t.text));
    // The signal is stored by its id, so a variable without one is refused like an unknown name.
    if (variable == nullptr || OidIsNull(variable->Oid())) RaiseError(2);
    Next();
  } else if (t.kind == lkIdentDot && scope_ != nullptr) {
    TExpProcessor reader(db_);
    reader.SetScaner(scanner_);
    Owned<TQuaVar> q = QualifiedNode(db_, scope_->FindCompoundName(reader.ReadCompoundName()));
    if (!q) RaiseError(2);
    variable = q->Member();
    node = std::move(q);
  } else {
    RaiseError(2);
  }
  // The signal's parameters: the members of its stored type definition.
  auto* v = dynamic_cast<TVariable*>(variable);
  const stm::SignalFormals formals(db_, v);
  Owned<TSendStm> s = MakeOwned<TSendStm>(db_);
  s->Insert();
  if (Current().kind == lkLParen) {
    // Needed because the loop below would not run without formals and would leave the parenthesis
    // unread, to be reported as a missing semicolon.
    if (formals.empty()) RaiseError(26);
    for (std::size_t i = 0; i < formals.size(); ++i) {
      scanner_->ClearLexem();
      Owned<TExpression> arg = ParseExpression(epf::RParenEnds);
      const TExpType type = formals[i].type;
      if (!FitsType(arg.get(), type, CompoundTypes.Contains(type) ? formals[i].def : nullptr)) RaiseError(16);
      arg->Insert();
      s->Args()->Append(arg.get());
      const TLexem& sep = Current();
      if (sep.kind == lkRParen) {
        // The same counting as in ParseProcCall: a closing parenthesis too early gives 25, a comma
        // after the last formal 26.
        if (i + 1 < formals.size()) RaiseError(25);
        Next();
      } else if (sep.kind == lkComma) {
        if (i + 1 == formals.size()) RaiseError(26);
      } else {
        RaiseError(34);
      }
    }
  } else if (!formals.empty()) {
    // Leaving out the parentheses is allowed only for a signal without parameters.
    RaiseError(25);
  }
  if (Current().kind != lkSemicolon) RaiseError(3);
  if (node) {
    if (OidIsNull(node->Oid())) node->Insert();
    s->Signal()->SetTarget(node->Oid());
  } else {
    s->Signal()->SetTarget(variable->Oid());
  }
  // The signal was set after the insert, so the record is written again before it joins the list.
  s->Update();
  target->Append(s.get());
}

}  // namespace tq
