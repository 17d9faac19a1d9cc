// The parser's operands of more than one token: names (plain, primed, d-form derivatives, indexed,
// qualified), calls with their parameter lists, matrix and iterative literals, conditionals.
#include "exp_processor_internal.h"
#include "exp_processor_nodes.h"

#include <tq/lang/formalparam.h>
#include <tq/lang/literal.h>
#include <tq/lang/predef.h>
#include <tq/lang/texts.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>

namespace tq {

namespace {

// Local names added to the context for one construct; removed again (the newest first) on every
// exit. Entries not taken by Take are released.
class LocalNames {
 public:
  // The context may be null; names are then only held here, and released unless Take is called.
  explicit LocalNames(TVarProcessor* context) : context_(context) {}
  ~LocalNames() {
    for (auto it = names_.rbegin(); it != names_.rend(); ++it) {
      if (context_ != nullptr) context_->RemoveLocal(*it);
      try {
        d_Object::Release(*it);
      } catch (...) {  // a destructor: nothing may leave it
      }
    }
  }
  // A copy would remove and release the same names a second time.
  LocalNames(const LocalNames&) = delete;
  LocalNames& operator=(const LocalNames&) = delete;

  // The name is recorded before the context sees it, so the destructor releases it even if
  // AddLocal throws. Ownership passes to this object with the call.
  void Add(d_Object* name) {
    names_.push_back(name);
    if (context_ != nullptr) context_->AddLocal(name);
  }
  // Takes every name out of the context and hands them over, oldest first.
  std::vector<d_Object*> Take() {
    for (auto it = names_.rbegin(); it != names_.rend(); ++it)
      if (context_ != nullptr) context_->RemoveLocal(*it);
    // The swap leaves names_ empty, so the destructor has nothing left to remove or release, and
    // the caller owns the returned objects.
    std::vector<d_Object*> taken;
    taken.swap(names_);
    return taken;
  }

 private:
  TVarProcessor* context_;
  std::vector<d_Object*> names_;
};

[[noreturn]] void RaiseUnknown(const std::string& name) {
  throw TunknIdException(langtext::UndefinedIdentifier + name, name);
}

}  // namespace

// --- Names -------------------------------------------------------------------------------------------

TExpProcessor::Elem TExpProcessor::ReadIdentifier() {
  // The text is copied because the readers below move the scanner on, and the name is still needed
  // for the lookups and the error.
  const std::string name = scanner_->Lexem().text;
  // A name such as "d2" can also be an ordinary identifier. ReadDForm returns null when no "("
  // follows and leaves the name current, so the lookups below go on as if nothing had been tried.
  if (parser_nodes::DerivOrderOfName(name) > 0) {
    if (TExpression* d = ReadDForm()) {
      Owned<TExpression> node = Own(d);
      TExpType type = node->GetExpType();
      TypeDefPtr def = CompoundTypes.Contains(type) ? FreeDef(db_, node->GetTypeDef()) : nullptr;
      return Elem::Operand(std::move(node), type, std::move(def));
    }
  }
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) RaiseUnknown(name);
  // The order of the lookups decides which meaning wins: an object of the context hides a function
  // of the same name, and a function of the context hides a predefined one.
  if (d_Object* object = ctx->FindName(name)) return ReadNamedObject(object, name);
  if (d_Object* function = ctx->FindFunction(name)) return ReadFunctionCall(0, function);
  if (int code = ctx->FindPredefFunction(name); code != pdf::UserFunction) return ReadFunctionCall(code, nullptr);
  RaiseUnknown(name);
}

TExpProcessor::Elem TExpProcessor::ReadNamedObject(d_Object* object, const std::string& name) {
  if (auto* literal = ClassCast<TLiteral>(object)) {
    // A literal of the context (an enumeration member) stands for itself. The tree takes a copy:
    // the context keeps its own, and releasing the tree must not release the context's member.
    Owned<TLiteral> copy = MakeOwned<TLiteral>(db_);
    literal->CopyTo(copy.get());
    TExpType type = copy->GetExpType();
    return Elem::Operand(std::move(copy), type);
  }
  // Apostrophes after the name: a derivative, or a name of its own with the switch off.
  int order = 0;
  while (scanner_->NextLexem().kind == lkApostrophe) ++order;
  scanner_->PutBack();
  // With the switch off, the apostrophes belong to the name: x with order 2 is looked up as "x''"
  // and becomes a plain reference of order 0. The object found under the bare name is not used
  // then.
  if (order > 0 && !TExpression::GetDerivAsPrime()) {
    std::string primed = name + std::string(static_cast<std::size_t>(order), '\'');
    d_Object* other = Context()->FindName(primed);
    if (other == nullptr) RaiseUnknown(primed);
    return MakeReference(other, 0);
  }
  return MakeReference(object, order);
}

// Builds the reference and, for an order above 0, wraps it in a derivative. Type and definition
// are read from the context for the variable itself, so a derivative operand carries the same type
// as its variable.
TExpProcessor::Elem TExpProcessor::MakeReference(d_Object* object, int order) {
  TVarProcessor* ctx = Context();
  Owned<TVarRef> ref = MakeOwned<TVarRef>(db_);
  ref->SetVar(object);
  TExpType type = ctx->GetVarType(object);
  TypeDefPtr def = CompoundTypes.Contains(type) ? FreeDef(db_, ctx->GetVarTypeDef(object)) : nullptr;
  if (order == 0) return Elem::Operand(std::move(ref), type, std::move(def));
  Owned<TExpression> d = parser_nodes::MakeDerivative(db_, std::move(ref), order);
  return Elem::Operand(std::move(d), type, std::move(def));
}

TExpression* TExpProcessor::ReadDForm() {
  // d(x)/dt, dN(x)/dt. Without "(" after the name, the name stays current as an identifier.
  TLexem name = scanner_->Lexem();
  const int order = parser_nodes::DerivOrderOfName(name.text);
  if (order <= 0) return nullptr;
  if (scanner_->NextLexem().kind != lkLParen) {
    // The token after the name goes back first and the name after it, so GetLexem delivers the
    // name again and the other token follows it.
    scanner_->PutBack();
    scanner_->PutBackLexem(name);
    scanner_->GetLexem();
    return nullptr;
  }
  // Drops the "(" so that the nested parse starts with the token after it.
  scanner_->ClearLexem();
  Result arg = ParseNested(epf::RParenEnds);
  // MakeDerivative casts without a check, so anything but a variable reference has to stop here;
  // d(x+1)/dt ends in BadDerivArgument.
  if (dynamic_cast<TAnyVarRef*>(arg.node.get()) == nullptr) Error(expmsg::BadDerivArgument);
  Owned<TExpression> d = parser_nodes::MakeDerivative(db_, std::move(arg.node), order);
  if (scanner_->GetLexem().kind != lkRParen) Error(expmsg::BadDerivative);
  if (scanner_->NextLexem().kind != lkSlash) Error(expmsg::BadDerivative);
  const TLexem& dt = scanner_->NextLexem();
  if (dt.kind != lkIdent || dt.text != "dt") Error(expmsg::BadDerivative);
  // The current token is now "dt", the last one of the operand. The raw pointer is owned by the
  // caller, which wraps it at once.
  return d.release();
}

TExpProcessor::Elem TExpProcessor::ReadIndexed() {
  const std::string name = scanner_->Lexem().text;
  TVarProcessor* ctx = Context();
  d_Object* object = ctx != nullptr ? ctx->FindName(name) : nullptr;
  if (object == nullptr) RaiseUnknown(name);
  const TExpType varType = ctx->GetVarType(object);
  // A string may be indexed like an array; the number of indices it accepts is checked further
  // down.
  if (!ArrayTypes.Contains(varType) && varType != stringET) Error(expmsg::NotVectorOrMatrix);
  scanner_->NextLexem();  // "["
  scanner_->ClearLexem();
  Result i1 = ParseNested(epf::Nested);
  if (!IntegerTypes.Contains(i1.type)) Error(expmsg::IndexNotInteger);
  Result i2;
  // A second index is read whatever the variable's type, so that v[1,2] on a vector fails in the
  // count check with InvalidIndex and not at the comma.
  if (scanner_->GetLexem().kind == lkComma) {
    scanner_->ClearLexem();
    i2 = ParseNested(epf::Nested);
    if (!IntegerTypes.Contains(i2.type)) Error(expmsg::IndexNotInteger);
  }
  // i2.node is set only if a comma was found. For m[2,3] the count is 2, which a matrix requires;
  // strings and vectors require 1.
  const int count = i2.node ? 2 : 1;
  if (((varType == stringET || varType == vectorET) && count != 1) || (varType == matrixET && count != 2))
    Error(expmsg::InvalidIndex);
  if (scanner_->GetLexem().kind != lkRBracket) Error(expmsg::InvalidIndex);
  Owned<TVarIndexed> node = MakeOwned<TVarIndexed>(db_);
  node->SetParts(object, i1.node.release(), i2.node.release());
  TExpType type = node->GetExpType();
  return Elem::Operand(std::move(node), type);
}

// Collects the parts of a dotted name: a.b.c gives "a", "b", "c", where lkIdentDot marks a part
// that another one follows. On return the token after the name is current, so callers must put it
// back if the operand is to end on the name. Without a scanner the result is empty.
std::vector<std::string> TExpProcessor::ReadCompoundName() {
  std::vector<std::string> parts;
  if (scanner_ == nullptr) return parts;
  for (;;) {
    const TLexem& t = scanner_->GetLexem();
    if (t.kind != lkIdent && t.kind != lkIdentDot) Error(expmsg::BadCompoundName);
    parts.push_back(t.text);
    // Taken before NextLexem, because t refers to the scanner's own token and may change with it.
    const bool more = t.kind == lkIdentDot;
    scanner_->NextLexem();
    if (!more) return parts;
    if (scanner_->Lexem().kind != lkDot) Error(expmsg::BadCompoundName);
    scanner_->NextLexem();
  }
}

TExpProcessor::Elem TExpProcessor::ReadCompound() {
  const TLexem start = scanner_->Lexem();
  std::vector<std::string> parts = ReadCompoundName();
  TVarProcessor* ctx = Context();
  d_Object* object = ctx != nullptr ? ctx->FindCompoundName(parts) : nullptr;
  if (object == nullptr) {
    // The position goes back to the start of the name.
    TLexem at = scanner_->Lexem();
    at.position = start.position;
    scanner_->PutBackLexem(at);
    scanner_->GetLexem();
    ErrorText(std::string(ExpMessage(expmsg::BadCompoundName)) + " => \"" + TVarProcessor::JoinName(parts) + "\"");
  }
  if (ctx->IsFunction(object)) {
    // ReadFunctionCall reads on from the name with NextLexem, so the token already read after the
    // name must be returned first.
    scanner_->PutBack();
    return ReadFunctionCall(0, object);
  }
  int order = 0;
  // The token after the name is already current here, so the loop tests Lexem before it advances,
  // unlike the one in ReadNamedObject. With the switch off no apostrophe is consumed, and the
  // first one is put back below.
  while (scanner_->Lexem().kind == lkApostrophe && TExpression::GetDerivAsPrime()) {
    ++order;
    scanner_->NextLexem();
  }
  scanner_->PutBack();
  return MakeReference(object, order);
}

// --- Calls ---------------------------------------------------------------------------------------------

TExpProcessor::Elem TExpProcessor::ReadFunctionCall(int predef, d_Object* function) {
  TVarProcessor* ctx = Context();
  // formals owns the parameters and list only points into it, so formals has to live until
  // ReadParams is done.
  TFormalParamList formals =
      predef != pdf::UserFunction ? ctx->GetPredefParams(predef) : ctx->GetFormalParams(function);
  std::vector<const TFormalParam*> list;
  list.reserve(formals.size());
  for (const auto& f : formals) list.push_back(f.get());
  std::vector<Owned<TExpression>> args;
  std::vector<TExpType> types;
  std::vector<d_Object*> ivs;
  ReadParams(list, predef == pdf::MIN || predef == pdf::MAX, args, types, ivs);
  // The plain pointers are collected before args is moved away. They stay usable afterwards
  // because the nodes only change owner: call holds them while GetPredefTypeDef looks at the
  // arguments.
  TArgList argList;
  for (const auto& a : args) argList.push_back(a.get());
  Owned<TExpression> call = parser_nodes::MakeCall(db_, predef, function, std::move(args), std::move(ivs));
  TExpType type;
  TypeDefPtr def;
  // A predefined function's type is asked of the finished node, as it may depend on the arguments;
  // a user function's type comes from its declaration in the context.
  if (predef > 0) {
    type = call->GetExpType();
    if (CompoundTypes.Contains(type)) def = FreeDef(db_, ctx->GetPredefTypeDef(predef, argList));
  } else {
    type = ctx->GetFunctionType(function);
    if (CompoundTypes.Contains(type)) def = FreeDef(db_, ctx->GetFunctionTypeDef(function));
  }
  return Elem::Operand(std::move(call), type, std::move(def));
}

// Reads "(" and the arguments, checks each against its formal parameter and leaves ")" as the
// current token. args and types grow in step. ivs is filled only on success; on an error, locals
// takes the independent variables out of the context and releases them.
void TExpProcessor::ReadParams(const std::vector<const TFormalParam*>& formals, bool minMax,
                               std::vector<Owned<TExpression>>& args, std::vector<TExpType>& types,
                               std::vector<d_Object*>& ivs) {
  // A function without parameters is called by its bare name, so no token is read.
  if (formals.empty()) return;
  if (scanner_->NextLexem().kind != lkLParen) Error(expmsg::TooFewArgs);
  LocalNames locals(Context());
  auto readArgument = [&](const TFormalParam& formal) {
    scanner_->ClearLexem();  // "(" or ","
    // The independent variable must be in the context before its argument is parsed, or the name
    // would be unknown there. GetLexem only looks at the name, which ParseNested then reads as the
    // argument. The variable stays visible to the arguments that follow.
    if (dynamic_cast<const TIndependentPar*>(&formal) != nullptr) {
      const TLexem& t = scanner_->GetLexem();
      if (t.kind != lkIdent) Error(expmsg::IdentExpected);
      Owned<TIndependentVar> iv = MakeOwned<TIndependentVar>(db_);
      iv->SetValue(t.text);
      locals.Add(iv.release());
    }
    Result r = ParseNested(epf::RParenEnds);
    if (!formal.Mask().Contains(r.type)) Error(expmsg::BadArgType);
    args.push_back(std::move(r.node));
    types.push_back(r.type);
    const int k = scanner_->GetLexem().kind;
    if (k != lkComma && k != lkRParen) Error(expmsg::BadArgList);
  };
  // A single parameter set stands for a list of any length from one up: each argument is checked
  // against the same formal until ")" is current, so three arguments mean three passes.
  if (formals.size() == 1 && dynamic_cast<const TFormalParamSet*>(formals[0]) != nullptr) {
    do readArgument(*formals[0]);
    while (scanner_->Lexem().kind != lkRParen);
  } else {
    // The index of the first optional parameter is the number of arguments that must be given.
    // With two required parameters and one optional, required is 2: a call with one argument stops
    // at i = 1 with TooFewArgs, one with two arguments leaves the loop at i = 2.
    std::size_t required = formals.size();
    for (std::size_t i = 0; i < formals.size(); ++i)
      if (dynamic_cast<const TOptionalFormalParam*>(formals[i]) != nullptr) {
        required = i;
        break;
      }
    for (std::size_t i = 0; i < formals.size(); ++i) {
      // Before the first argument the current token is still "(", so the test for the end of the
      // list starts at the second.
      if (i > 0 && scanner_->Lexem().kind == lkRParen) {
        if (i < required) Error(expmsg::TooFewArgs);
        break;
      }
      readArgument(*formals[i]);
    }
    // The formals are used up here; a comma still current means that another argument follows.
    if (scanner_->Lexem().kind == lkComma) Error(expmsg::TooManyArgs);
    if (scanner_->Lexem().kind != lkRParen) Error(expmsg::BadArgList);
  }
  // MIN and MAX take either one matrix or a list of numbers. The first argument decides which, and
  // the following ones are held to it.
  if (minMax && !types.empty()) {
    if (MatrixTypes.Contains(types[0])) {
      if (types.size() > 1) Error(expmsg::TooManyArgs);
    } else {
      for (std::size_t i = 1; i < types.size(); ++i)
        if (!NumericTypes.Contains(types[i])) Error(expmsg::BadArgType);
    }
  }
  // Past the last check the variables leave the context and their ownership moves to the caller,
  // which hands them on to the call node.
  ivs = locals.Take();
}

// --- Matrix and iterative literals -----------------------------------------------------------------------

TExpProcessor::Elem TExpProcessor::ReadMatrix() {
  // This token is not cleared, since it may already begin the first element. An immediate "]"
  // skips the loop and gives a matrix of 0 rows and 0 columns.
  const TLexem& next = scanner_->NextLexem();
  if (next.kind == lkKeyword && next.keyIndex == kwFor_) return ReadIteration();
  std::vector<std::vector<Owned<TExpression>>> rows;
  if (next.kind != lkRBracket) {
    std::vector<Owned<TExpression>> row;
    for (;;) {
      Result r = ParseNested(epf::Nested);
      if (!NumericTypes.Contains(r.type)) Error(expmsg::MatrixElementsNumeric);
      row.push_back(std::move(r.node));
      const int k = scanner_->GetLexem().kind;
      if (k == lkComma) {
        scanner_->ClearLexem();
        continue;
      }
      if (k != lkSemicolon && k != lkRBracket) Error(expmsg::BadMatrixLiteral);
      // Every row is measured against the first one: in [1,2;3] the second row has 1 element
      // against 2 and raises MatrixRowLengths.
      if (!rows.empty() && row.size() != rows.front().size()) Error(expmsg::MatrixRowLengths);
      rows.push_back(std::move(row));
      // The row was moved from; clear puts it into a known empty state before it is filled again.
      row.clear();
      if (k == lkRBracket) break;
      scanner_->ClearLexem();
    }
  }
  const auto rowCount = static_cast<std::int32_t>(rows.size());
  const auto colCount = rows.empty() ? 0 : static_cast<std::int32_t>(rows.front().size());
  std::vector<std::vector<TExpression*>> elements(rows.size());
  Owned<TMatrix> node = MakeOwned<TMatrix>(db_);
  // The matrix is given plain pointers while rows still owns the nodes. Ownership is dropped only
  // after SetElements has returned, so the two steps must keep this order.
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (auto& e : rows[i]) elements[i].push_back(e.get());
  node->SetElements(rowCount, colCount, elements);
  for (auto& row : rows)
    for (auto& e : row) e.release();  // the matrix holds them now
  TExpType type = node->GetExpType();
  TypeDefPtr def = FreeDef(db_, node->GetTypeDef());
  return Elem::Operand(std::move(node), type, std::move(def));
}

TExpProcessor::Elem TExpProcessor::ReadIteration() {
  // "[" FOR i IN a .. b [ "," j IN c .. d ] "|" e "]"; the current token is FOR.
  if ((flags_ & epf::AllowFor) == 0 || (flags_ & epf::Nested) != 0 || read_ != 0) Error(expmsg::NoIterationHere);
  TVarProcessor* ctx = Context();
  // The parameters stay in the context until the body is parsed. In [for i in 1..3, j in i..3 |
  // i+j] the second range may therefore use i, and the body both names.
  LocalNames params(ctx);
  auto readParam = [&](bool second) {
    const TLexem& name = scanner_->NextLexem();
    if (name.kind != lkIdent) {
      if (second) RaiseUnknown(name.text);
      Error(expmsg::IdentExpected);
    }
    Owned<TIterParam> p = MakeOwned<TIterParam>(db_);
    p->SetValue(name.text);
    params.Add(p.release());
    const TLexem& in = scanner_->NextLexem();
    if (in.kind != lkKeyword || in.keyIndex != kwIn_) Error(expmsg::BadIteration);
    scanner_->ClearLexem();
    // Parses one bound. In the second range a TExpError from the parse is replaced by
    // BadIteration, while in the first it passes through unchanged; a bound that parses but is no
    // integer gives BadIndexRange in both.
    auto bound = [&]() {
      Result r;
      if (second) {
        try {
          r = ParseNested(epf::Nested);
        } catch (const TExpError&) {
          Error(expmsg::BadIteration);
        }
      } else {
        r = ParseNested(epf::Nested);
      }
      if (!IntegerTypes.Contains(r.type)) Error(expmsg::BadIndexRange);
      return r;
    };
    Result low = bound();
    if (scanner_->GetLexem().kind != lkRange) Error(expmsg::BadIndexRange);
    scanner_->ClearLexem();
    Result high = bound();
    return std::make_pair(std::move(low), std::move(high));
  };
  auto [low1, high1] = readParam(false);
  // With one parameter these stay empty, and their null nodes tell MakeIteration that there is no
  // second range.
  Result low2, high2;
  if (scanner_->GetLexem().kind == lkComma) {
    auto second = readParam(true);
    low2 = std::move(second.first);
    high2 = std::move(second.second);
  }
  if (scanner_->GetLexem().kind != lkBar) Error(expmsg::BadIteration);
  scanner_->ClearLexem();
  Result body = ParseNested(epf::Nested | epf::AllowIf);
  if (!NumericTypes.Contains(body.type)) Error(expmsg::MatrixElementsNumeric);
  if (scanner_->GetLexem().kind != lkRBracket) Error(expmsg::BadIteration);
  // Take returns the oldest first, so taken[0] is the first parameter. Both casts hold because
  // readParam adds nothing but TIterParam objects to params, and Own takes over the ownership that
  // Take gave up.
  std::vector<d_Object*> taken = params.Take();
  Owned<TIterParam> p1 = Own(static_cast<TIterParam*>(taken[0]));
  Owned<TIterParam> p2 = taken.size() > 1 ? Own(static_cast<TIterParam*>(taken[1])) : nullptr;
  Owned<TExpression> node =
      parser_nodes::MakeIteration(db_, std::move(p1), std::move(p2), std::move(low1.node), std::move(high1.node),
                                  std::move(low2.node), std::move(high2.node), std::move(body.node));
  // The node is moved into the element first and then asked for its type and definition, so nullET
  // is only a placeholder.
  Elem e = Elem::Operand(std::move(node), nullET);
  e.type = e.node->GetExpType();
  e.def = FreeDef(db_, e.node->GetTypeDef());
  e.iteration = true;
  return e;
}

// --- Conditional expressions -------------------------------------------------------------------------------

TExpProcessor::Elem TExpProcessor::ReadConditional() {
  if ((flags_ & epf::AllowIf) == 0 || read_ != 0) Error(expmsg::NoConditionalHere);
  Elem e;
  // A TExpError raised anywhere inside, including one from a nested parse of the condition or a
  // branch, leaves this block as BadConditional.
  try {
    scanner_->ClearLexem();
    Result cond = ParseNested(epf::Nested);
    if (cond.type != booleanET) Error(expmsg::BadConditional);
    const TLexem& then = scanner_->GetLexem();
    if (then.kind != lkKeyword || then.keyIndex != kwThen_) Error(expmsg::BadConditional);
    scanner_->ClearLexem();
    const std::uint32_t thenFlags = (flags_ & epf::Nested) != 0 ? epf::Nested : epf::Nested | epf::AllowFor;
    Result a = ParseNested(thenFlags);
    const TLexem& els = scanner_->GetLexem();
    if (els.kind != lkKeyword || els.keyIndex != kwElse_) Error(expmsg::BadConditional);
    scanner_->ClearLexem();
    // Only the ELSE branch gets AllowIf, so conditionals chain there: if a then 1 else if b then 2
    // else 3. It is also the last part, so a ")" may end it.
    Result b = ParseNested(thenFlags | epf::RParenEnds | epf::AllowIf);
    // The branches need not have the same type, only the same family: two different numeric types
    // agree, a number and a string do not. The resulting type is then asked of the node.
    const bool agree = a.type == b.type || (NumericTypes.Contains(a.type) && NumericTypes.Contains(b.type)) ||
                       (StringTypes.Contains(a.type) && StringTypes.Contains(b.type)) ||
                       (MatrixTypes.Contains(a.type) && MatrixTypes.Contains(b.type));
    if (!agree) Error(expmsg::IncompatibleTypes);
    Owned<TExpression> node =
        parser_nodes::MakeConditional(db_, std::move(cond.node), std::move(a.node), std::move(b.node));
    TExpType type = node->GetExpType();
    TypeDefPtr def = CompoundTypes.Contains(type) ? FreeDef(db_, node->GetTypeDef()) : nullptr;
    e = Elem::Operand(std::move(node), type, std::move(def));
  } catch (const TExpError&) {
    Error(expmsg::BadConditional);
  }
  e.conditional = true;
  return e;
}

}  // namespace tq
