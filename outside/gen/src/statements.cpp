/*
 * Walks stored statement lists and builds Pascal text from them. List loads the elements and hands
 * each statement to One, which returns to List for nested bodies and calls Value for expressions.
 * An expression comes back as preparatory statements plus a value, and the former must be written
 * ahead of the statement using the latter. One translator serves the whole writer, so its
 * temporaries add up over the statements and should be read after List has returned. The map of
 * locals decides whether an assignment or a case selector uses a Pascal name or a hole for a model
 * variable.
 */
#include "statements.h"

#include <tq/base/list.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/schema_database.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>

#include "class_system.h"
#include "gen_error.h"

namespace tq::gen {

namespace {

// Statements nested deeper are refused (their translation recurses).
constexpr int kMaxNesting = 200;

// Gives null both for a null id and for an object whose loading throws an Exception, so callers
// must test the result, usually through a dynamic_cast. Objects of kind 18 go through the
// expression loader instead of the general one.
Owned<d_Object> LoadAny(d_Database* db, TOID id) {
  if (OidIsNull(id)) return nullptr;
  try {
    if (db->GetKind(id) == 18) return Owned<d_Object>(TExpression::LoadStored(db, id));
    return Own(db->LoadObject(id));
  } catch (const Exception&) {
    return nullptr;
  }
}

// The argument of a SEND for a parameter of the value's type.
Code SignalArg(const Side& v) {
  // Only the value is wrapped here; the caller has to emit v.pre before the call that uses it.
  // Matrices, and a value without a type, end in the refusal below.
  switch (v.type) {
    case PasType::Real: return "ArgR(" + v.value + ")";
    case PasType::Int: return "ArgI(" + v.value + ")";
    case PasType::Bool: return "ArgB(" + v.value + ")";
    case PasType::Str: return "ArgS(" + v.value + ")";
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"send", "параметр сигнала вектор или матрица"});
}

}  // namespace

// Codes outside 1 to 8 are refused, so a caller that accepts matrices must handle codes 9 and 10
// before calling, as Assignment does.
PasType PasTypeOfCode(int code, const std::string& name) {
  switch (code) {
    case 1: return PasType::Real;
    case 2:
    case 3:
    case 4:
    case 8: return PasType::Int;
    case 5: return PasType::Bool;
    case 6:
    case 7: return PasType::Str;
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"тип в функции", name});
}

// Both containers are held by reference and extended while loops are translated, so they must
// outlive the writer.
StatementWriter::StatementWriter(d_Database* db, Mode mode, std::map<TOID, std::string>& locals,
                                 std::vector<std::string>& loopVars, TranslateContext context)
    : db_(db), mode_(mode), locals_(locals), loopVars_(loopVars), tr_(NameOf, context) {}

Code StatementWriter::List(d_List* list, int depth) {
  // The outermost list has depth 0 and each nested body adds one: depth 200 is still translated,
  // 201 is refused.
  if (depth > kMaxNesting) Refuse(msg::UnsupportedConstruct, {"операторы", "вложенность глубже 200"});
  Code out;
  for (TOID id : ElementIds(list)) {
    Owned<d_Object> element = LoadAny(db_, id);
    // An element that did not load or is no statement adds nothing to the output.
    if (auto* s = dynamic_cast<TStatement*>(element.get())) out += One(s, depth);
  }
  return out;
}

// An unreadable expression is an internal error here, unlike in LoadAny, which returns null. The
// result's pre must be emitted before its value is used.
Side StatementWriter::Value(TOID id) {
  Owned<TExpression> e = TExpression::LoadOwned(db_, id);
  if (!e) Refuse(msg::Internal, {"выражение " + OidToStr(id) + " не читается"});
  return tr_.Translate(e.get());
}

std::string StatementWriter::LocalName(TOID id, const std::string& what) {
  auto it = locals_.find(id);
  if (it == locals_.end()) Refuse(msg::UnsupportedConstruct, {"присваивание в функции", what});
  return it->second;
}

Code StatementWriter::Assignment(TAssignStm* a) {
  Owned<d_Object> target = LoadAny(db_, a->Target()->GetTarget());
  Side value = Value(a->ExprOid());
  auto* v = dynamic_cast<TVariable*>(target.get());
  // A target found among the locals takes this path in Actions mode too, which covers loop
  // variables. In Function mode every target must be there, and LocalName refuses the others.
  if (mode_ == Mode::Function || (v != nullptr && locals_.count(v->Oid()) != 0)) {
    if (v == nullptr) Refuse(msg::UnsupportedConstruct, {"присваивание в функции", "не переменной"});
    const std::string name = LocalName(v->Oid(), v->NameText());
    return value.pre + "  " + name +
           " := " + ExprTranslator::Convert(value, PasTypeOfCode(v->TypeCode(), v->NameText())) + ";\n";
  }
  // An action: the target is a variable of the model, an element of one, a variable of a state's
  // activity, an instance's input or a derivative (a state set anew).
  Ref ref;
  PasType type = PasType::Real;
  Code lvalue;
  if (v != nullptr) {
    ref.variable = v->Oid();
    // Codes 9 and 10 are the matrix types; they are caught first because PasTypeOfCode would
    // refuse them.
    type = v->TypeCode() == 9 || v->TypeCode() == 10 ? PasType::Mat : PasTypeOfCode(v->TypeCode(), v->NameText());
  } else if (auto* e = dynamic_cast<TExpression*>(target.get())) {
    if (e->NodeKind() == nkVarIndexed) {
      Side slot = tr_.Translate(e);
      lvalue = slot.value;
      // The statements that prepare the index run before those of the assigned value, although the
      // value was translated first.
      value.pre = slot.pre + value.pre;
      type = slot.type;
    } else if (e->NodeKind() == nkQuaVar) {
      auto* q = static_cast<TQuaVar*>(e);
      ref = NameOf(q);
      type = RefType(q);
    } else if (e->NodeKind() == nkDerivative) {
      auto* d = static_cast<TDerivative*>(e);
      if (d->VarRef() == nullptr) Refuse(msg::UnsupportedConstruct, {"присваивание", e->AsText()});
      ref = NameOf(d->VarRef());
      // The hole names the underlying variable, and the order selects which of its derivatives is
      // set; the type is that of the variable itself.
      ref.order = d->Order();
      type = RefType(d->VarRef());
    } else {
      Refuse(msg::UnsupportedConstruct, {"присваивание", e->AsText()});
    }
  } else {
    Refuse(msg::UnsupportedConstruct, {"присваивание", "не переменной"});
  }
  // Only an indexed target fills lvalue; its text is already complete, so no hole is built from
  // ref.
  if (!lvalue.Empty()) return value.pre + "  " + lvalue + " := " + ExprTranslator::Convert(value, type) + ";\n";
  // A whole matrix cannot be set by one Pascal assignment to a slot: the runtime call receives the
  // value with the base, rows and columns of the target.
  if (type == PasType::Mat) {
    Code c = value.pre + "  MatToSlots(" + ExprTranslator::Convert(value, PasType::Mat) + ", ";
    c.Add(ref.As(Ref::Part::Base)) += ", ";
    c.Add(ref.As(Ref::Part::Rows)) += ", ";
    c.Add(ref.As(Ref::Part::Cols)) += ");\n";
    return c;
  }
  return value.pre + "  " + Code().Add(ref) + " := " + ExprTranslator::Convert(value, type) + ";\n";
}

Code StatementWriter::One(TStatement* s, int depth) {
  if (auto* a = dynamic_cast<TAssignStm*>(s)) return Assignment(a);
  if (auto* r = dynamic_cast<TReturnStm*>(s)) {
    if (OidIsNull(r->ExprOid())) return Code("  Exit;\n");
    Side value = Value(r->ExprOid());
    // The value is converted to the public field result, which must therefore be set before a body
    // with a valued RETURN is translated.
    return value.pre + "  Exit(" + ExprTranslator::Convert(value, result) + ");\n";
  }
  if (auto* i = dynamic_cast<TIfStm*>(s)) {
    // Each further condition (and its statements) is worked out only when the earlier ones fail.
    Code tail = List(i->ElseStms(), depth + 1);
    const std::vector<TOID> alts = ElementIds(i->Alts());
    // Built from the last alternative to the first, each wrapping what is already in tail as its
    // else branch. For conditions a and b with else part E, tail is first E, then "if b ... else
    // E", then "if a ... else (b's statements, if b ... else E)". Going forward would reverse the
    // priority of the conditions.
    for (auto it = alts.rbegin(); it != alts.rend(); ++it) {
      Owned<TIfAlt> alt = FetchSchemaAs<TIfAlt>(db_, *it);
      if (!alt) continue;
      Side c = Value(alt->CondOid());
      tail = c.pre + "  if " + c.value + " then begin\n" + List(alt->Stms(), depth + 1) + "  end else begin\n" + tail +
             "  end;\n";
    }
    return tail;
  }
  if (auto* l = dynamic_cast<TLoopStm*>(s)) {
    if (OidIsAssigned(l->LoopVarOid())) {
      // loopVars_ never shrinks here, so nested and successive loops all get different names:
      // starting from an empty list, the first is k1 and the next k2.
      const std::string k = "k" + std::to_string(loopVars_.size() + 1);
      loopVars_.push_back(k);
      // Registered before the body is translated, so that assignments and case selectors inside it
      // find the Pascal name.
      locals_[l->LoopVarOid()] = k;
      Code body = List(l->Body(), depth + 1);
      Side from = Value(l->FromOid()), to = Value(l->ToOid());
      // The statements of both bounds stand before the loop and run once, the lower bound's first.
      return from.pre + to.pre + "  for " + k + " := " + ExprTranslator::Convert(from, PasType::Int) + " to " +
             ExprTranslator::Convert(to, PasType::Int) + " do begin\n" + body + "  end;\n";
    }
    Code body = List(l->Body(), depth + 1);
    if (OidIsAssigned(l->WhileOid())) {
      Side c = Value(l->WhileOid());
      // The condition may need preparatory statements, and these must run again on each pass. A
      // Pascal while header has no room for them, so the loop is endless and leaves through Break
      // at its top.
      return "  while True do begin\n" + c.pre + "  if not " + c.value + " then Break;\n" + body + "  end;\n";
    }
    return "  while True do begin\n" + body + "  end;\n";
  }
  if (auto* x = dynamic_cast<TExitStm*>(s)) {
    // Break leaves the innermost Pascal loop, which is the innermost loop of the model text
    // because every loop form here becomes exactly one Pascal loop.
    if (OidIsNull(x->CondOid())) return Code("  Break;\n");
    Side c = Value(x->CondOid());
    return c.pre + "  if " + c.value + " then Break;\n";
  }
  if (auto* c = dynamic_cast<TCaseStm*>(s)) {
    Owned<d_Object> selector = LoadAny(db_, c->Selector()->GetTarget());
    auto* v = dynamic_cast<TVariable*>(selector.get());
    if (v == nullptr) Refuse(msg::UnsupportedConstruct, {"case", "выбор не по переменной"});
    Code sel;
    // The selector is a plain variable, so its text can be repeated in every comparison without
    // evaluating anything twice.
    if (auto it = locals_.find(v->Oid()); it != locals_.end()) {
      sel = Code(it->second);
    } else {
      Ref r;
      r.variable = v->Oid();
      sel.Add(r);
    }
    Code tail = List(c->Others(), depth + 1);
    const std::vector<TOID> alts = ElementIds(c->Alts());
    // Becomes a chain of ifs built from the end, as for IF, with the OTHERS part innermost; the
    // first matching alternative wins.
    for (auto it = alts.rbegin(); it != alts.rend(); ++it) {
      Owned<TWhenAlt> alt = FetchSchemaAs<TWhenAlt>(db_, *it);
      if (!alt) continue;
      Code pre, cond;
      for (TOID choice : ElementIds(alt->Choices())) {
        Side ch = Value(choice);
        pre += ch.pre;
        // Choices are joined into one condition: a selector k1 with choices 1 and 2 gives "(k1 =
        // 1) or (k1 = 2)". The parentheses are needed because "or" binds tighter than "=" in
        // Pascal.
        cond += (cond.Empty() ? "(" : " or (") + sel + " = " + ch.value + ")";
      }
      // An alternative without choices can never be taken, and control passes to the following
      // ones.
      if (cond.Empty()) cond = Code("False");
      tail = pre + "  if " + cond + " then begin\n" + List(alt->Stms(), depth + 1) + "  end else begin\n" + tail +
             "  end;\n";
    }
    return tail;
  }
  if (auto* p = dynamic_cast<TProcCall*>(s)) {
    // Takes exactly one argument, a reference to a non-matrix variable, because the call receives
    // the Input part of that variable's hole and not a value.
    if (p->ProcCode() == TideVarProc::InputVarCode && mode_ == Mode::Actions) {
      const std::vector<TOID> args = ElementIds(p->Args());
      Owned<TExpression> arg = args.size() == 1 ? TExpression::LoadOwned(db_, args[0]) : nullptr;
      auto* ref = arg ? dynamic_cast<TAnyVarRef*>(arg.get()) : nullptr;
      if (ref == nullptr || (ref->NodeKind() != nkVarRef && ref->NodeKind() != nkQuaVar) ||
          RefType(ref) == PasType::Mat)
        Refuse(msg::UnsupportedConstruct, {"INPUTVAR", "аргумент не переменная"});
      return "  InputVar(" + Code().Add(NameOf(ref).As(Ref::Part::Input)) + ");\n";
    }
    // What remains must be a user procedure, recognised by code 0 and a target that is set.
    if (p->ProcCode() != 0 || OidIsNull(p->Proc()->GetTarget()))
      Refuse(msg::UnsupportedFunction, {"процедура " + std::to_string(p->ProcCode())});
    Code pre, args;
    for (TOID a : ElementIds(p->Args())) {
      Side v = Value(a);
      pre += v.pre;
      args += (args.Empty() ? "" : ", ") + v.value;
    }
    Ref f;
    f.kind = Ref::Kind::Function;
    f.variable = p->Proc()->GetTarget();
    Code call = Code("  ").Add(f);
    // Without arguments the parentheses are left out entirely.
    if (!args.Empty()) call += "(" + args + ")";
    return pre + call + ";\n";
  }
  if (dynamic_cast<TComment*>(s) != nullptr) return Code();
  if (auto* send = dynamic_cast<TSendStm*>(s)) {
    if (mode_ == Mode::Function) Refuse(msg::UnsupportedConstruct, {"send", "посылка сигнала в функции"});
    Owned<d_Object> target = LoadAny(db_, send->Signal()->GetTarget());
    Ref signal;
    if (auto* q = dynamic_cast<TQuaVar*>(target.get())) {
      signal = NameOf(q);
    } else if (auto* v = dynamic_cast<TVariable*>(target.get()); v != nullptr && v->TypeCode() == 11) {
      signal.variable = v->Oid();
    } else {
      Refuse(msg::UnsupportedConstruct, {"send", "не сигнал"});
    }
    Code pre, args;
    for (TOID a : ElementIds(send->Args())) {
      Side v = Value(a);
      pre += v.pre;
      args += (args.Empty() ? "" : ", ") + SignalArg(v);
    }
    // The arguments form one bracketed list of wrapped values, "[]" when there are none, after the
    // preparatory statements of them all.
    return pre + "  SendSignal(" + Code().Add(signal.About(Ref::Kind::Route)) + ", [" + args + "]);\n";
  }
  Refuse(msg::UnsupportedConstruct, {"оператор", "неизвестный вид"});
}

}  // namespace tq::gen
