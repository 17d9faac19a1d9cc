// One equation of a section: the message tables, the two class-wide switches, parsing one statement
// and rendering it.
#include <tq/translate/equation_section.h>

#include <array>

#include <tq/base/database.h>
#include <tq/lang/ambient.h>
#include <tq/lang/derivative.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/exptype.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/schema_database.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equations_set.h>

namespace tq {

namespace {

// Texts are numbered from 1 and raised by number in Compile, so inserting or reordering entries
// changes which message a check gives. Text 6 ends in "=>", the mark that makes RaiseEquationError
// append the current token.
constexpr std::array<std::string_view, 14> EquationMessages = {
    "Неверное дифференциальное уравнение",
    "Неверное алгебраическое уравнение",
    "Неверная формула",
    "Неверное уравнение запаздывания",
    "Должен быть идентификатор",
    "Неопределенный идентификатор =>",
    "Должен быть выход или переменная состояния",
    "Выражения в уравнениях должны иметь тип \"double\", \"vector\" или \"matrix\"",
    "Эта переменная уже стоит в левой части дифференциального уравнения или формулы",
    "Несоответствие типов",
    "Алгебраическое уравнение не содержит ни одной переменной !",
    "Это не формула, а алгебраическое уравнение",
    "Неверное уравнение",
    "Переменная в производной должна тметь тип \"double\", \"vector\" или \"matrix\"",
};

// Also numbered from 1. Entry 18 is written as two adjacent literals that the language joins into
// one, so a comma between them would shift every later number.
constexpr std::array<std::string_view, 24> SectionMessages = {
    "В левой части дифференциального уравнения может стоять только выход или переменная состояния",
    "Несоответствие типов",
    "Неверное выражение в правой части",
    "Дифференциируемая переменная должна иметь тип DOUBLE, VECTOR или MATRIX",
    "Неверное алгебраическое уравнение",
    "Неверная формула",
    "Неверное выражение в левой части",
    "Должно быть: \"continuous behavior class <идентификатор> is\"",
    "Дублирование идентификатора",
    "Недопустимая конструкция",
    "Неопределенный идентификатор",
    "Искомой переменной может быть только выход или переменная состояния",
    "Должно быть \";\"",
    "Число свободных переменных меньше числа алгебраических уравнений",
    "Число искомых переменных больше числа алгебраических уравнений",
    "Переменная не является свободной",
    "Неверная искомая переменная",
    "В левой части формулы может стоять только не задействованный в локальных связях выход, переменная "
    "состояния или свободный вход локального блока",
    "Уравнения должны иметь тип DOUBLE, VECTOR или MATRIX",
    "Переменная в производной должна тметь тип \"double\", \"vector\" или \"matrix\"",
    "Должна быть производная",
    "Эта производная не является независимой переменной",
    "Неверный тип выражения в левой части",
    "Неверный тип выражения в правой части",
};

bool silentMode = false;
bool writerMode = false;
// The two constants exist for their initialisers, which register the switches during static
// initialisation.
const bool silentRegistered = RegisterClassSwitch<SilentModeSwitch>();
const bool writerRegistered = RegisterClassSwitch<EquationWriterModeSwitch>();

// Raises text n of the equation table; a text with "=>" is followed by the current token quoted.
[[noreturn]] void RaiseEquationError(int n, TScaner& scanner) {
  std::string text(EquationMessage(n));
  if (text.find("=>") != std::string::npos) text += " \"" + scanner.Lexem().text + "\"";
  throw TEqException(text);
}

// The missing text covers a null id, a load that yields nothing and a standard exception, so one
// broken side does not spoil the rest of the line.
std::string TextOf(d_Database* db, TOID id, const char* missing) {
  if (OidIsNull(id)) return missing;
  try {
    Owned<TExpression> e = TExpression::LoadOwned(db, id);
    return e ? e->AsText() : std::string(missing);
  } catch (const std::exception&) {
    return missing;
  }
}

// The name of a left side that names a variable (kinds 'D' and 'F'): a stored reference node gives
// its text, a variable its code name in the current context; "?" when nothing is stored.
std::string LeftName(d_Database* db, TOID id) {
  if (OidIsNull(id)) return "?";
  try {
    Owned<d_Object> o = Own(db->LoadObject(id));
    if (auto* e = dynamic_cast<TExpression*>(o.get())) return e->AsText();
    // A variable that is not an expression node has a code name only relative to a context, so
    // without a current one the result stays "?".
    TVarProcessor* context = TExpression::CurrentVarProcessor();
    if (o && context != nullptr) return context->GetCodeName(o.get());
  } catch (const std::exception&) {}
  return "?";
}

// Balances an EnsureScope of the equation however the operation ends.
struct ScopeLeft {
  TideEquation& equation;
  ~ScopeLeft() { equation.LeaveScope(); }
};

// The text after the first "|" of a name; npos-free.
std::string AfterBar(const std::string& name) {
  // Splits at the first bar only: "a|b|c" gives "b|c", and a name without a bar gives an empty
  // text.
  const std::size_t bar = name.find('|');
  return bar == std::string::npos ? std::string() : name.substr(bar + 1);
}

}  // namespace

// Takes the 1-based number, so 1 reads index 0; 0, negative numbers and numbers past the end give
// "?".
std::string_view EquationMessage(int n) {
  return n >= 1 && n <= static_cast<int>(EquationMessages.size()) ? EquationMessages[n - 1] : "?";
}
std::string_view SectionMessage(int n) {
  return n >= 1 && n <= static_cast<int>(SectionMessages.size()) ? SectionMessages[n - 1] : "?";
}

bool SilentModeSwitch::Get() { return silentMode; }
void SilentModeSwitch::Set(bool on) noexcept { silentMode = on; }
bool EquationWriterModeSwitch::Get() { return writerMode; }
void EquationWriterModeSwitch::Set(bool on) noexcept { writerMode = on; }

// --- One equation ------------------------------------------------------------------------------------

struct TideEquation::Entered {
  // Wraps the scope guard in an object of its own, so that EnsureScope can open it and LeaveScope
  // close it in a different call.
  explicit Entered(TVarProcessor* scope) : in(scope) {}
  VarProcessorScope in;
};

TideEquation::TideEquation(TEquation& equation, IClassScopes* scopes) : equation_(equation), scopes_(scopes) {}

// The scope is borrowed: it must outlive its use here, and it takes precedence over one made from
// the class.
TideEquation::TideEquation(TEquation& equation, TVarProcessor* scope) : equation_(equation), given_(scope) {}

TideEquation::~TideEquation() {
  // The guard goes first because it was opened on the processor that made_ may own.
  entered_.reset();
  made_.reset();
}

// Ignored between EnsureScope and LeaveScope, when the guard still stands on the previous
// processor.
void TideEquation::SetVarProc(TVarProcessor* scope) {
  if (depth_ > 0) return;
  given_ = scope;
  made_.reset();
}

void TideEquation::EnsureScope() {
  // Calls nest by count: only the step from 0 to 1 enters a scope, and each call needs its own
  // LeaveScope.
  if (depth_++ > 0) return;
  TVarProcessor* scope = given_;
  if (scope == nullptr && !made_) {
    // The class of the section the equation belongs to; where none can be found the current
    // context serves.
    try {
      // The path to the class goes through two owners, from equation to section and from section
      // to class, so the equation's owner must be set before this runs.
      d_Database* db = equation_.Database();
      Owned<TEquationsSet> section = FetchSchemaAs<TEquationsSet>(db, equation_.Owner()->GetTarget());
      Owned<TActiveDynObjectClass> cls =
          section ? FetchSchemaAs<TActiveDynObjectClass>(db, section->Owner()->GetTarget()) : nullptr;
      if (cls) {
        // One default environment serves all equations that were given no scopes of their own.
        static TideClassScopes environment;
        made_ = (scopes_ != nullptr ? *scopes_ : static_cast<IClassScopes&>(environment)).MakeScope(*cls);
      }
    } catch (const Exception&) {
      // The failure is swallowed: with nothing made and nothing given, no scope is entered and the
      // work goes on in the current context.
      made_.reset();
    }
  }
  if (scope == nullptr) scope = made_.get();
  if (scope != nullptr) entered_ = std::make_unique<Entered>(scope);
}

void TideEquation::LeaveScope() {
  // A surplus call at depth 0 does nothing, and an inner call only lowers the count; the last one
  // closes the guard before dropping its processor.
  if (depth_ == 0 || --depth_ > 0) return;
  entered_.reset();
  made_.reset();
}

// A missing side counts as double, which leaves the decision to the other side.
bool TideEquation::SidesTypeAllowed(TExpression* left, TExpression* right) {
  return SidesTypeAllowed(left != nullptr ? left->GetExpType() : doubleET,
                          right != nullptr ? right->GetExpType() : doubleET);
}

// Both sides must be numeric or matrix, and at least one real or matrix, so two numeric sides of
// which neither is real are refused.
bool TideEquation::SidesTypeAllowed(TExpType lt, TExpType rt) {
  if (!NumericOrMatrixTypes.Contains(lt) || !NumericOrMatrixTypes.Contains(rt)) return false;
  return RealOrMatrixTypes.Contains(lt) || RealOrMatrixTypes.Contains(rt);
}

namespace {

// The derivatives of both sides into found, each of a real, vector or matrix type; a left side that
// is itself a derivative has the type leftType when given.
bool DerivativesReal(TExpression* left, const TExpType* leftType, TExpression* right, TtqExpList& found) {
  found.clear();
  if (left != nullptr) left->CollectDerivatives(found);
  if (right != nullptr) right->CollectDerivatives(found);
  // The comparison is by node identity: leftType applies only when the derivative is the whole
  // left side, not to one nested inside it. With no derivatives the answer is true.
  for (TExpression* d : found)
    if (!RealOrMatrixTypes.Contains(d == left && leftType != nullptr ? *leftType : d->GetExpType())) return false;
  return true;
}

}  // namespace

bool TideEquation::DerivativeTypesAllowed(TExpression* left, TExpression* right) {
  TtqExpList found;
  return DerivativesReal(left, nullptr, right, found);
}

// Both sides are collected before the types are tested, so found is complete even when the result
// is false.
bool TideEquation::DerivativeTypesAllowed(TExpression* left, TExpType leftType, TExpression* right, TtqExpList& found) {
  return DerivativesReal(left, &leftType, right, found);
}

// Finds the section through the equation's owner, so a new equation must already have one;
// otherwise text 13 is raised.
std::int32_t TideEquation::Compile(TScaner& scanner) {
  Owned<TEquationsSet> section = FetchSchemaAs<TEquationsSet>(equation_.Database(), equation_.Owner()->GetTarget());
  if (!section) throw TEqException(std::string(EquationMessage(13)));
  return Compile(scanner, *section);
}

// Parses one statement, stores it and returns the position of the lexeme it stops at. Database
// work runs inside one level that is saved at the end or dropped on any exception, which is then
// passed on.
std::int32_t TideEquation::Compile(TScaner& scanner, TEquationsSet& section) {
  TEquation& equation = equation_;
  d_Database* db = equation.Database();
  // A null id marks a new equation. Its owner is set before EnsureScope, which follows the owner
  // to find the class.
  if (OidIsNull(equation.Oid())) equation.Owner()->SetObject(&section);
  EnsureScope();
  // Declared before left and right, so the parsed trees are destroyed while the scope is still
  // entered.
  const ScopeLeft leave{*this};
  db->Levels().Open();
  Owned<TExpression> left, right;
  try {
    const TLexem& first = scanner.GetLexem();
    if (first.kind == lkComment) {
      equation.SetKind('C');
      // The comment is kept in the name behind a bar: "note" is stored as "|note", and Text turns
      // it back into "-- note".
      equation.SetNameText("|" + first.text);
      equation.SetLeftOid(NullOid);
      equation.SetRightOid(NullOid);
      // The caller sees the statement's end.
      TLexem end = first;
      // Only kind and text change; the copy keeps the position of the comment.
      end.kind = lkSemicolon;
      end.text = ";";
      scanner.ClearLexem();
      scanner.PutBackLexem(end);
      scanner.GetLexem();
    } else {
      equation.SetKind(0);
      TExpProcessor parser(db);
      // The left side must stop at the equal sign, which the next check expects as the current
      // lexeme.
      left = parser.ParseOwned(scanner, epf::EqualEnds);
      if (!left) throw TEqException(parser.Message());
      if (scanner.GetLexem().kind != lkEqual) RaiseEquationError(3, scanner);
      scanner.NextLexem();
      right = parser.ParseOwned(scanner, epf::AllowIf | epf::AllowFor);
      if (!right) throw TEqException(parser.Message());
      // All three type checks come before the first Insert, so a refused statement stores no
      // expression.
      if (!SidesTypeAllowed(left.get(), right.get())) RaiseEquationError(8, scanner);
      if (!DerivativeTypesAllowed(left.get(), right.get())) RaiseEquationError(14, scanner);
      if (!TtqEquation::TypesMatch(left.get(), right.get())) RaiseEquationError(10, scanner);
      // The sides are inserted first because the equation refers to them by their ids.
      left->Insert();
      right->Insert();
      equation.SetLeftOid(left->Oid());
      equation.SetRightOid(right->Oid());
    }
    const std::int32_t position = scanner.GetLexem().position;
    if (OidIsNull(equation.Oid())) {
      equation.Insert();
      // Only a new equation is appended; compiling a stored one again updates it in place and
      // leaves its position in the list alone.
      section.EquationList()->Append(&equation);
    } else {
      equation.Update();
    }
    db->Levels().Save();
    return position;
  } catch (...) {
    db->Levels().Drop();
    throw;
  }
}

std::string TideEquation::GetText() { return Text(false); }

std::string TideEquation::GetStatementText() { return Text(true); }

// The modes differ only for a name without a bar: "x = y" in GetText, "x = y;" in
// GetStatementText. With the name "e|note" both give "x = y;  -- note".
std::string TideEquation::Text(bool statementMode) {
  TEquation& equation = equation_;
  d_Database* db = equation.Database();
  const std::string name = equation.NameText();
  // A comment needs no names resolved, so it returns before any scope is entered.
  if (equation.Kind() == 'C') return "-- " + AfterBar(name);
  EnsureScope();
  const ScopeLeft leave{*this};
  std::string text;
  switch (equation.Kind()) {
    // An algebraic equation without a stored left side reads as "0 = ...", whereas the other kinds
    // show "?".
    case 'A': text = TextOf(db, equation.LeftOid(), "0"); break;
    case 'D': text = "d( " + LeftName(db, equation.LeftOid()) + " )/dt"; break;
    case 'F': text = LeftName(db, equation.LeftOid()); break;
    default: text = TextOf(db, equation.LeftOid(), "?"); break;
  }
  text += " = " + TextOf(db, equation.RightOid(), "?");
  if (statementMode) text += ";";
  if (name.find('|') != std::string::npos) {
    if (!statementMode) text += ";";
    text += "  -- " + AfterBar(name);
  }
  return text;
}

// Comments are skipped since they have no sides. Unlike Text, this enters no scope itself;
// IsDerivativeUnknown enters one before calling it. Ownership of both loaded sides passes to the
// set.
void TideEquation::AddToSet(TEquation& equation, TtqEquationsSet& set) {
  if (equation.Kind() == 'C') return;
  d_Database* db = equation.Database();
  Owned<TExpression> left = TExpression::LoadOwned(db, equation.LeftOid());
  Owned<TExpression> right = TExpression::LoadOwned(db, equation.RightOid());
  set.AddEquation(std::move(left), std::move(right));
}

}  // namespace tq
