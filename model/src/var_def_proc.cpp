/*
 * Turns declaration text into variable, constant and parameter objects, with their type
 * definitions and initial values as separate database records. ParseDeclarations drives the
 * text-level path: it sets up the scanner, name scope and database level, then calls
 * ParseVariables once per declaration, which goes through ParseType and its helpers for sizes,
 * enumeration literals and signal parameters. The methods share one scanner and start at its
 * current token; they leave the token that ends their construct for the caller, or step past it
 * when it is their own closing bracket. What is being declared travels in declared_,
 * declaredCount_ and paramList_, which guards reset on every exit. Errors are thrown, and
 * ParseDeclarations undoes the whole text before passing them on.
 */
#include <tq/model/var_def_proc.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include <tq/base/database.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_varproc.h>

namespace tq {

namespace {

// The index is the number given to Fail, so entries must keep their places; a new message goes at
// the end and the array size grows with it.
const std::array<std::string, 16> kMessages = {
    "",
    "Должно быть указание типа",
    "Неверное указание типа",
    "Тип не реализован в данной версии",
    "",
    "Должен быть идентификатор",
    "Должно быть целое статическое выражение",
    "Неправильное задание размерности",
    "Должно быть \":\"",
    "Должно быть \";\"",
    "Неверное описание формального параметра",
    "Неверное определение перечислимого типа",
    "Должно быть целое выражение",
    "Неверное задание параметров сигнала",
    "Константа должна иметь значение",
    "Неверное указание типа формального параметра",
};

// Scanner options of a declaration text: high bytes are letters, comments are tokens, keywords as
// written.
constexpr std::uint16_t kDeclarationScanner = 0xe000;

// Clears a flag however the scope ends.
class FlagGuard {
 public:
  // The destructor writes false, not the earlier value, so two guards on one flag must not nest.
  // ParseType refuses SIGNAL while paramList_ is set, which keeps ParseSignalParam from running
  // inside another parameter list.
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
};

// Puts the previous value back however the scope ends.
template <class T>
class RestoreGuard {
 public:
  // The old value is taken in the initializer list, before the body overwrites the slot.
  RestoreGuard(T& slot, T value) : slot_(slot), old_(slot) { slot_ = value; }
  ~RestoreGuard() { slot_ = old_; }
  RestoreGuard(const RestoreGuard&) = delete;
  RestoreGuard& operator=(const RestoreGuard&) = delete;

 private:
  T& slot_;
  T old_;
};

// While a declaration's value is read, the literals of its new enumeration type are names of the
// current scope (e : (lo, hi) := lo).
class NewLiterals {
 public:
  // With a type that is no enumeration, or a current processor that is no TideVarProc, scope_
  // stays null and both ends do nothing. The scope is lent a bare pointer, so the type definition
  // must outlive this object; callers declare it first.
  explicit NewLiterals(const TTypeDef* type)
      : scope_(type != nullptr && type->GetExpType() == enumET
                   ? dynamic_cast<TideVarProc*>(TExpression::CurrentVarProcessor())
                   : nullptr),
        type_(type) {
    if (scope_ != nullptr) scope_->LendEnumType(type_);
  }
  ~NewLiterals() {
    if (scope_ != nullptr) scope_->ReturnEnumType(type_);
  }
  NewLiterals(const NewLiterals&) = delete;
  NewLiterals& operator=(const NewLiterals&) = delete;

 private:
  TideVarProc* scope_;
  const TTypeDef* type_;
};

// Decides for formal and signal parameters whether the type code is enough or a definition record
// must be stored too. ParseVariables and ParseConstant make their own test, which also names
// enumET.
bool NeedsTypeDefAsParam(TExpType type) { return CompoundTypes.Contains(type); }

// A static size: every name it refers to is a constant variable of the current name context (a
// parameter, a constant or a formal parameter: what an instance or a call fixes before the model
// runs). Without a context only constants count.
bool IsStatic(TExpression* node) {
  TVarProcessor* context = TExpression::CurrentVarProcessor();
  TtqExpList refs;
  node->CollectVars(refs);
  // An expression without names, such as 2 * 3, skips the loop and counts as static. A name that
  // does not resolve to an object makes it non-static.
  for (TExpression* e : refs) {
    auto* ref = dynamic_cast<TAnyVarRef*>(e);
    d_Object* target = ref != nullptr ? ref->Target() : nullptr;
    if (target == nullptr) return false;
    if (!(context != nullptr ? context->IsConstVar(target) : dynamic_cast<TConstant*>(target) != nullptr)) return false;
  }
  return true;
}

// Expression types and stored type codes are numbered separately, so a TExpType must not be
// written into the record unconverted.
void SetTypeOf(TVariable* v, TExpType type) {
  v->SetTypeCode(static_cast<std::uint16_t>(TideVarProc::ExpTypeToVarType(type)));
}

}  // namespace

// Returns a reference, so a number out of range gets a static empty string instead of a temporary.
const std::string& TVarDefProc::MessageText(int number) {
  static const std::string none;
  return number >= 0 && number < static_cast<int>(kMessages.size()) ? kMessages[number] : none;
}

void TVarDefProc::Fail(int number) { throw TideException(MessageText(number)); }

// Keyword indexes are looked up once for each parser, so that later tests compare integers instead
// of text.
TVarDefProc::TVarDefProc(d_Database* db, TScaner* scanner)
    : db_(db),
      scanner_(scanner),
      kwDouble_(TScaner::KeywordIndex("DOUBLE")),
      kwInteger_(TScaner::KeywordIndex("INTEGER")),
      kwShort_(TScaner::KeywordIndex("SHORT")),
      kwByte_(TScaner::KeywordIndex("BYTE")),
      kwBoolean_(TScaner::KeywordIndex("BOOLEAN")),
      kwString_(TScaner::KeywordIndex("STRING")),
      kwChar_(TScaner::KeywordIndex("CHAR")),
      kwArray_(TScaner::KeywordIndex("ARRAY")),
      kwVector_(TScaner::KeywordIndex("VECTOR")),
      kwMatrix_(TScaner::KeywordIndex("MATRIX")),
      kwList_(TScaner::KeywordIndex("LIST")),
      kwSignal_(TScaner::KeywordIndex("SIGNAL")),
      kwIn_(TScaner::KeywordIndex("IN")),
      kwOut_(TScaner::KeywordIndex("OUT")) {}

// Only a TideVarProc can judge a name. Under another processor, or none, the name passes
// unchecked.
void TVarDefProc::CheckNewName(TNamedObject* object) {
  auto* scope = dynamic_cast<TideVarProc*>(TExpression::CurrentVarProcessor());
  if (scope != nullptr && !scope->CheckNewIdentifier(object)) throw TideException(scope->Message());
}

bool TVarDefProc::IsLocalVariable() const { return dynamic_cast<TLVar*>(declared_) != nullptr; }

// Called with the current token still on the one before the expression, such as "[", "," or ":=".
// Clearing it lets the expression parser start behind it, and GetLexem then makes the first token
// after the expression current. Callers must therefore not advance past the opening token
// themselves.
Owned<TExpression> TVarDefProc::ParseExpression(std::uint32_t flags) {
  scanner_->ClearLexem();
  TExpProcessor parser(db_);
  Owned<TExpression> node = parser.ParseOwned(*scanner_, flags);
  if (!node) throw TideException(parser.Message());
  scanner_->GetLexem();
  return node;
}

// --- Types ------------------------------------------------------------------------------------------

TypeDefPtr TVarDefProc::ParseType() {
  const TLexem& t = Current();
  // Stays nullET when the type is an identifier; the name itself is not kept. ParseVariables,
  // ParseSignalParam and ParseFormalParams refuse such a result, while ParseConstant accepts it.
  TExpType type = nullET;
  if (t.kind == lkKeyword) {
    const std::int32_t k = t.keyIndex;
    const std::pair<std::int32_t, TExpType> named[] = {
        {kwDouble_, doubleET}, {kwInteger_, integerET}, {kwShort_, shortET},
        {kwByte_, byteET},     {kwBoolean_, booleanET}, {kwChar_, charET},
        {kwString_, stringET}, {kwVector_, vectorET},   {kwMatrix_, matrixET}};
    if (auto it = std::find_if(std::begin(named), std::end(named), [k](const auto& n) { return n.first == k; });
        it != std::end(named))
      type = it->second;
    else if (k == kwSignal_ && !paramList_)
      type = signalET;
    else if (k == kwArray_ || k == kwList_)
      Fail(3);
    else
      Fail(2);
  } else if (t.kind == lkLParen) {
    type = enumET;
  } else if (t.kind != lkIdent) {
    Fail(1);
  }
  TypeDefPtr def = MakeTypeDef(db_, type);
  // Steps past the type word or the "(" of an enumeration, so ParseEnumeration starts at the first
  // literal. A "[" or a signal's "(" that follows stays current, because ParseSizes and
  // ParseSignalParams consume it themselves.
  Advance();
  if ((type == vectorET || type == matrixET) && Current().kind == lkLBracket) {
    // A vector is a matrix of one column, so only its rows are read: VECTOR[3] gives 3 rows and 1
    // column.
    if (type == vectorET) def->SetCols(1);
    ParseSizes(def.get(), type == vectorET ? 1 : 2);
  } else if (type == enumET) {
    ParseEnumeration(def.get());
  } else if (type == signalET && Current().kind == lkLParen) {
    ParseSignalParams(def.get());
  }
  return def;
}

// Size 0 is the rows and size 1 the columns. For MATRIX[2,3] the first round sets 2 rows and needs
// a comma after it, the second sets 3 columns and needs "]".
void TVarDefProc::ParseSizes(TTypeDef* type, int count) {
  for (int i = 0; i < count; ++i) {
    Owned<TExpression> size = ParseExpression(0);  // consumes "[" or ","
    if (!IntegerTypes.Contains(size->GetExpType())) Fail(12);
    // For a function's local any size but a plain literal is kept unevaluated, even 2 + 3, and the
    // static test is skipped.
    const bool deferred = IsLocalVariable() && size->NodeKind() != nkLiteral;
    std::int32_t value = 0;
    if (!deferred) {
      if (!IsStatic(size.get())) Fail(6);
      // An unassigned value (a formal parameter's) is no value at parse time either.
      ValuePtr v = size->Evaluate();
      if (v != nullptr && !v->IsEmpty()) {
        value = TExpression::ConstantInt(size.get());
        // Sizes below 1 are refused here, which leaves 0 free to mean "no value yet" in the choice
        // below.
        if (value < 1) Fail(6);
      }
    }
    // A size known only later (a function's local sized by its arguments, a constant without a
    // value yet) keeps its expression.
    if (value >= 1) {
      if (i == 0)
        type->SetRows(value);
      else
        type->SetCols(value);
    } else if (i == 0) {
      type->SetRowsExpr(size.release());
    } else {
      type->SetColsExpr(size.release());
    }
    const std::uint8_t next = Current().kind;
    if (i + 1 < count ? next != lkComma : next != lkRBracket) Fail(7);
  }
  Advance();
}

void TVarDefProc::ParseEnumeration(TTypeDef* type) {
  for (;;) {
    const TLexem& t = Current();
    if (t.kind == lkRParen) break;
    if (t.kind == lkIdent) {
      const std::string name = t.text;
      // CheckNewName needs a named object, so a temporary constant carries the literal's name. It
      // is never inserted.
      Owned<TConstant> probe = MakeOwned<TConstant>(db_);
      probe->SetNameText(name);
      CheckNewName(probe.get());
      for (d_Object* m : type->Members())
        if (m->AsText() == name) Fail(11);
      Owned<TLiteral> literal = MakeOwned<TLiteral>(db_);
      // Ordinals count from 0 in text order: (lo, hi) gives lo 0 and hi 1. The size must be read
      // before AddMember.
      literal->SetOrdinal(static_cast<std::int32_t>(type->Members().size()));
      literal->SetLiteral(enumET, name);
      type->AddMember(literal.release());
    } else if (t.kind != lkComma) {
      Fail(11);
    }
    Advance();
  }
  Advance();
}

void TVarDefProc::ParseSignalParams(TTypeDef* type) {
  // The parameters refer to the one signal variable being declared: a declaration of several names
  // would leave every other name's copies referring to the last one.
  if (declared_ == nullptr || declaredCount_ > 1) Fail(13);
  Advance();
  // The parameters refer to the signal, so it is stored before they are. Its type code is not set
  // yet at this point; the caller must write the record again once the type is known.
  if (OidIsNull(declared_->Oid()))
    declared_->Insert();
  else
    declared_->Update();
  for (;;) {
    const TLexem& t = Current();
    if (t.kind == lkRParen) break;
    if (t.kind == lkIdent) {
      const std::string name = t.text;
      for (d_Object* m : type->Members())
        if (auto* p = dynamic_cast<TSParam*>(m); p != nullptr && p->NameText() == name)
          throw TideException(kRedeclared + name);
      Owned<TSParam> p = ParseSignalParam(declared_);
      p->Insert();
      type->AddMember(p.release());
      if (Current().kind == lkRParen) break;
    } else if (t.kind != lkSemicolon) {
      Fail(13);
    }
    Advance();
  }
  Advance();
}

Owned<TSParam> TVarDefProc::ParseSignalParam(TVariable* signal) {
  Owned<TSParam> p = MakeOwned<TSParam>(db_);
  p->Signal()->SetObject(signal);
  // Makes ParseType refuse a signal as the type of a signal's parameter.
  FlagGuard list(paramList_);
  const TLexem& t = Current();
  if (t.kind != lkIdent) Fail(5);
  p->SetNameText(t.text);
  CheckNewName(p.get());
  Advance();
  if (Current().kind != lkColon) Fail(8);
  Advance();
  TypeDefPtr def = ParseType();
  // A parameter typed by a name would be stored without a type: refused as in a declaration.
  if (def->GetExpType() == nullET) Fail(2);
  SetTypeOf(p.get(), def->GetExpType());
  if (NeedsTypeDefAsParam(def->GetExpType())) {
    def->Insert();
    p->SetTypeDefOid(def->Oid());
  }
  // The closing token is only checked, not consumed: ParseSignalParams needs it to tell the end of
  // the list from a next parameter.
  const std::uint8_t k = Current().kind;
  if (k != lkRParen && k != lkSemicolon && k != lkEnd) Fail(10);
  return p;
}

// Gives each variable of a declaration its own definition record, so deleting one variable's
// definition leaves the others intact. The first variable takes the parsed object itself; the rest
// get copies, whose id is cleared so that Insert makes a new record.
TOID TVarDefProc::StoreTypeDef(TTypeDef* parsed, bool first) {
  if (first) {
    parsed->Insert();
    return parsed->Oid();
  }
  TypeDefPtr copy = MakeTypeDef(db_, parsed->GetExpType());
  parsed->CopyTo(copy.get());
  copy->SetOid(NullOid);
  copy->Insert();
  return copy->Oid();
}

// --- Declarations -----------------------------------------------------------------------------------

std::vector<Owned<TVariable>> TVarDefProc::ParseVariables(const ClassInfo& variableClass) {
  std::vector<Owned<TVariable>> vars;
  RestoreGuard<TVariable*> declared(declared_, nullptr);
  RestoreGuard<std::size_t> count(declaredCount_, 0);
  for (;;) {
    const TLexem& t = Current();
    if (t.kind != lkIdent) Fail(5);
    const std::string name = t.text;
    Owned<d_Object> made = Own(variableClass.New(db_));
    // The class is tested while made still owns the object, so it is freed if the test throws.
    auto* raw = dynamic_cast<TVariable*>(made.get());
    if (raw == nullptr) throw TideException("Not a variable class: " + std::string(variableClass.name));
    Owned<TVariable> v(static_cast<TVariable*>(made.release()));
    v->SetNameText(name);
    CheckNewName(v.get());
    // Names of this declaration enter the scope only after it is complete, so CheckNewName cannot
    // see them; "a, a : INTEGER" is caught here.
    for (const Owned<TVariable>& other : vars)
      if (other->NameText() == name) throw TideException(kRedeclared + name);
    vars.push_back(std::move(v));
    if (Advance().kind != lkComma) break;
    Advance();
  }
  if (Current().kind != lkColon) Fail(8);
  Advance();
  declared_ = vars.back().get();
  declaredCount_ = vars.size();
  TypeDefPtr def = ParseType();
  const TExpType type = def->GetExpType();
  if (type == nullET) Fail(2);
  // A signal without parameters is fully described by its type code and gets no definition record.
  const bool storeDef =
      type == enumET || (CompoundTypes.Contains(type) && (type != signalET || !def->Members().empty()));
  for (std::size_t i = 0; i < vars.size(); ++i) {
    SetTypeOf(vars[i].get(), type);
    if (storeDef) vars[i]->SetTypeDefOid(StoreTypeDef(def.get(), i == 0));
  }
  const bool constants = dynamic_cast<TConstant*>(vars.front().get()) != nullptr;
  if (constants && Current().kind != lkAssign) Fail(14);
  if (Current().kind == lkAssign) {
    const NewLiterals lent(def.get());
    Owned<TExpression> value = ParseExpression(epf::AllowFor);
    bool fits = false;
    try {
      fits = value->CheckType(type, def.get());
    } catch (const TExpError&) {
      fits = false;
    }
    if (!fits) throw TideException(std::string(ExpMessage(expmsg::IncompatibleTypes)));
    // The value is stored first because the copies are made from its record. In "a, b : INTEGER :=
    // 1" a refers to the original and b to a copy.
    value->Insert();
    for (std::size_t i = 0; i < vars.size(); ++i)
      vars[i]->SetInitOid(i == 0 ? value->Oid() : TExpression::CopyStored(db_, value->Oid()));
  }
  if (Current().kind != lkSemicolon) Fail(9);
  return vars;
}

void TVarDefProc::ParseConstant(TConstant* constant) {
  RestoreGuard<TVariable*> declared(declared_, constant);
  RestoreGuard<std::size_t> count(declaredCount_, 1);
  const TLexem& t = Current();
  if (t.kind != lkIdent) Fail(5);
  constant->SetNameText(t.text);
  CheckNewName(constant);
  Advance();
  if (Current().kind != lkColon) Fail(8);
  Advance();
  // The constant may already be stored: its old definition and value are deleted before new ones
  // are read. An error further on leaves it without them, and no database level is opened here, so
  // undoing the deletions is up to the caller.
  if (OidIsAssigned(constant->TypeDefOid())) {
    TypeDefPtr old = TideVarProc::LoadTypeDef(db_, constant->TypeDefOid());
    if (old) old->Delete();
    constant->SetTypeDefOid(NullOid);
  }
  if (OidIsAssigned(constant->InitOid())) {
    TExpression::DeleteStored(db_, constant->InitOid());
    constant->SetInitOid(NullOid);
  }
  TypeDefPtr def = ParseType();
  const TExpType type = def->GetExpType();
  SetTypeOf(constant, type);
  if (type == enumET || CompoundTypes.Contains(type)) constant->SetTypeDefOid(StoreTypeDef(def.get(), true));
  if (Current().kind != lkAssign) Fail(14);
  const NewLiterals lent(def.get());
  Owned<TExpression> value = ParseExpression(epf::AllowFor);
  // A type named by an identifier is the caller's to settle: there is nothing to check against.
  bool fits = type == nullET;
  try {
    fits = fits || value->CheckType(type, def.get());
  } catch (const TExpError&) {
    fits = false;
  }
  if (!fits) throw TideException(std::string(ExpMessage(expmsg::IncompatibleTypes)));
  value->Insert();
  constant->SetInitOid(value->Oid());
  if (Current().kind != lkSemicolon) Fail(9);
  if (OidIsNull(constant->Oid()))
    constant->Insert();
  else
    constant->Update();
}

std::vector<Owned<TFParam>> TVarDefProc::ParseFormalParams() {
  FlagGuard list(paramList_);
  std::uint8_t mode = 0;
  const TLexem& first = Current();
  if (first.kind == lkKeyword) {
    if (first.keyIndex == kwIn_) {
      // Mode is 0 for IN or no keyword, 1 for OUT and 2 for IN OUT, and it applies to every name
      // in the group. Testing for OUT already steps past IN, so only a found OUT needs another
      // step.
      mode = IsKeyword(Advance(), kwOut_) ? 2 : 0;
      if (mode == 2) Advance();
    } else if (first.keyIndex == kwOut_) {
      mode = 1;
      Advance();
    } else {
      Fail(10);
    }
  }
  std::vector<Owned<TFParam>> params;
  for (;;) {
    const TLexem& t = Current();
    if (t.kind != lkIdent) Fail(10);
    Owned<TFParam> p = MakeOwned<TFParam>(db_);
    p->SetNameText(t.text);
    p->SetMode(mode);
    params.push_back(std::move(p));
    if (Advance().kind != lkComma) break;
    Advance();
  }
  if (Current().kind != lkColon) Fail(8);
  Advance();
  TypeDefPtr def = ParseType();
  const TExpType type = def->GetExpType();
  if (type == nullET) Fail(15);
  // Definitions are stored here, but the parameters are returned without being inserted.
  for (std::size_t i = 0; i < params.size(); ++i) {
    SetTypeOf(params[i].get(), type);
    if (NeedsTypeDefAsParam(type)) params[i]->SetTypeDefOid(StoreTypeDef(def.get(), i == 0));
  }
  const std::uint8_t k = Current().kind;
  if (k != lkRParen && k != lkSemicolon && k != lkEnd) Fail(10);
  return params;
}

// --- The text-level entry ---------------------------------------------------------------------------

std::vector<TVariable*> TVarDefProc::ParseDeclarations(TideVarProc& scope, const ClassInfo& variableClass,
                                                       const TStrings& lines, std::int32_t* position) {
  d_Database* db = scope.Database();
  TStringArrayScaner scanner(kDeclarationScanner);
  scanner.SetSource(lines);
  TVarDefProc parser(db, &scanner);
  // Must be in place before parsing starts: CheckNewName, IsStatic and NewLiterals all find the
  // scope through the current processor.
  VarProcessorScope current(&scope);
  std::vector<TVariable*> result;
  db->Levels().Open();
  try {
    for (;;) {
      const TLexem* t = &scanner.GetLexem();
      while (t->kind == lkComment) t = &scanner.NextLexem();
      if (t->kind == lkEnd || t->kind == lkNone) break;
      std::vector<Owned<TVariable>> vars = parser.ParseVariables(variableClass);
      for (Owned<TVariable>& v : vars) {
        // Stored at once: the scope tells a new name from an existing entry by id. A signal with
        // parameters was stored before its type was read, so its record is written again.
        if (OidIsNull(v->Oid()))
          v->Insert();
        else
          v->Update();
        TVariable* raw = v.release();
        // Entering the names now lets later declarations in the same text refer to them.
        scope.AddLocal(raw);
        result.push_back(raw);
      }
      scanner.NextLexem();
    }
  } catch (...) {
    // Rethrowing inside a nested try sorts the exception by type to fill the scope's message. The
    // nested handlers swallow only that rethrow; the final throw passes on the original exception.
    try {
      throw;
    } catch (const TideException& e) {
      scope.SetMessage(e.Message());
    } catch (const std::exception& e) {
      scope.SetMessage(e.what());
    } catch (...) {}
    if (position != nullptr) {
      // ParseExpression clears the current token, so an error may leave none; the scanner's own
      // token position is used then. The result is at least 1.
      const std::int32_t at = scanner.Lexem().kind != lkNone ? scanner.Lexem().position : scanner.TokenPosition();
      *position = std::max(at, 1);
    }
    // The newest first: each leaves from the end of the scope's names.
    for (auto it = result.rbegin(); it != result.rend(); ++it) {
      scope.RemoveLocal(*it);
      d_Object::Release(*it);
    }
    db->Levels().Drop();
    throw;
  }
  // Reached only when the whole text was parsed. The returned raw pointers are no longer held by
  // any Owned here.
  db->Levels().Save();
  return result;
}

}  // namespace tq
