// Reading one SELECT of an OQL statement: its result, its ranges and its condition.
#include "oql_statement.h"

#include <optional>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/base/text.h>
#include <tq/lang/exp_processor.h>

namespace tq {

namespace {

// Reads one SELECT from the token stream into range variables, result elements and a condition
// tree, checking names against the schema on the way. Parse takes the result symbols first but
// keeps them as plain names, since the variables they refer to are declared only in the FROM list;
// BuildResult resolves them after it. ReadItem makes each range variable, whose source is a path
// found by ResolvePath or a nested TSelStatement reading from the same scanner. The readers expect
// their first token to be current and leave the token after their part current. Errors leave
// through OqlFail as ToqlError.
bool IsIdent(const TLexem& t) { return t.kind == lkIdent || t.kind == lkIdentDot; }

}  // namespace

// It always throws, and callers count on that: they use a pointer right after the check that calls
// it for null.
void OqlFail(int n) { throw ToqlError(oqlmsg::Text(n)); }
void OqlFail(int n, const std::string& suffix) { throw ToqlError(std::string(oqlmsg::Text(n)) + " --> " + suffix); }

// The class in which the next name of a path is looked up: the target's class for the reference
// codes 18 and 21, the attribute's own class for code 20. For other codes 0 ends the path.
std::uint8_t StepClass(const TtqbAttr* attr) {
  switch (attr->TypeCode) {
    case 18:
    case 21: return attr->Element.ClassIndex();
    case 20: return attr->ClassIndex;
    default: return 0;
  }
}

TSelStatement::TSelStatement(TtqbOQLprocessor* processor, d_Object* self, TSelStatement* enclosing, int depth)
    : processor_(processor), self_(self), enclosing_(enclosing), depth_(depth) {
  // The context's constructor asks the statement for its database at once, so it is made after the
  // members above are set.
  context_ = std::make_unique<TSelAttrProcessor>(this);
}

TSelStatement::~TSelStatement() {
  // The condition's nodes name the context's objects: they go first.
  condition_.reset();
}

// The last test keeps a word unknown to the scanner, with a negative index, from matching a lexem
// that has the same negative index.
bool TSelStatement::IsKeyword(const TScaner& s, TtqbOQLprocessor::Word w) const {
  const TLexem& t = s.Lexem();
  return t.kind == lkKeyword && t.keyIndex == processor_->Keyword(w) && t.keyIndex >= 0;
}

// The search goes from the inside out, so a nested statement's variable hides an outer one of the
// same name. Without enclosing, only this statement is searched.
TSelVar* TSelStatement::FindVar(const std::string& name, bool enclosing) const {
  for (const TSelStatement* st = this; st != nullptr; st = enclosing ? st->enclosing_ : nullptr)
    for (const auto& v : st->vars_)
      if (v->name == name) return v.get();
  return nullptr;
}

// --- Parsing -----------------------------------------------------------------------------------------

void TSelStatement::Parse(TScaner& s) {
  // Names in the condition are resolved through the current context. A nested Parse opens its own
  // scope, and this one is in force again when that returns.
  VarProcessorScope current(context_.get());
  s.GetLexem();
  if (!IsKeyword(s, TtqbOQLprocessor::kwSelect)) OqlFail(oqlmsg::InvalidSelect);
  s.NextLexem();
  if (IsKeyword(s, TtqbOQLprocessor::kwDistinct)) {
    distinct_ = true;
    s.NextLexem();
  }
  if (IsIdent(s.Lexem())) {
    symbols_.push_back(ReadResultSymbol(s));
  } else if (s.Lexem().kind == lkLParen) {
    structResult_ = true;
    s.NextLexem();
    while (IsIdent(s.Lexem())) {
      symbols_.push_back(ReadResultSymbol(s));
      // The comma is taken if it is there but is not required: the loop goes on as long as an
      // identifier follows.
      if (s.Lexem().kind == lkComma) s.NextLexem();
    }
    if (s.Lexem().kind != lkRParen) OqlFail(oqlmsg::RParenExpected, s.Lexem().text);
    s.NextLexem();
  } else {
    OqlFail(oqlmsg::InvalidSelectedObject);
  }
  if (!IsKeyword(s, TtqbOQLprocessor::kwFrom)) OqlFail(oqlmsg::FromExpected);
  s.NextLexem();
  for (;;) {
    const TLexem& t = s.Lexem();
    if (t.kind == lkKeyword || t.kind == lkSemicolon) break;
    // A nested statement's list also ends at the parenthesis that closes it.
    if (depth_ > 0 && t.kind == lkRParen) break;
    vars_.push_back(ReadItem(s));
    if (s.Lexem().kind == lkComma) s.NextLexem();
  }
  // The result is built before WHERE is read, so a variable of EXISTS or FOR ALL, added later,
  // cannot be selected.
  BuildResult();
  if (IsKeyword(s, TtqbOQLprocessor::kwWhere)) {
    s.NextLexem();
    int quantifier = TSelVar::None;
    if (IsKeyword(s, TtqbOQLprocessor::kwExists)) {
      quantifier = TSelVar::Exists;
    } else if (IsKeyword(s, TtqbOQLprocessor::kwFor)) {
      quantifier = TSelVar::ForAll;
      s.NextLexem();
      if (!IsKeyword(s, TtqbOQLprocessor::kwAll)) OqlFail(oqlmsg::ForAllExpected, s.Lexem().text);
    }
    if (quantifier != TSelVar::None) {
      s.NextLexem();
      std::unique_ptr<TSelVar> var = ReadItem(s);
      var->quantifier = quantifier;
      // The variable has to be in the list before the condition is parsed: in "EXISTS x IN
      // p.items: x > 3" the x after the colon is found through FindVar.
      vars_.push_back(std::move(var));
      if (s.Lexem().kind != lkColon) OqlFail(oqlmsg::ColonExpected, s.Lexem().text);
      s.NextLexem();
    }
    TExpProcessor parser(Db());
    condition_ = parser.ParseOwned(s, epf::RParenEnds | epf::AssignEnds);
    if (!condition_) OqlFail(oqlmsg::InvalidWhereItem, parser.Message());
    // Only the result type is checked here; names and arguments were already dealt with by the
    // parser.
    if (condition_->GetExpType() != booleanET) OqlFail(oqlmsg::BooleanExpected);
  }
  if (s.GetLexem().kind == lkSemicolon) s.NextLexem();
}

// The text a.b.c gives {"a", "b", "c"}: a and b arrive as lkIdentDot, each followed by a dot token
// of its own, and c as lkIdent ends the path.
std::vector<std::string> TSelStatement::ReadNames(TScaner& s) {
  // name "." name ... up to a plain identifier; the token after it is current.
  std::vector<std::string> names;
  for (;;) {
    const TLexem& t = s.Lexem();
    if (!IsIdent(t)) OqlFail(oqlmsg::IdentifierExpected, t.text);
    names.push_back(t.text);
    // t refers to the scanner's current lexem, so its text and kind are taken before NextLexem
    // replaces them.
    const bool more = t.kind == lkIdentDot;
    s.NextLexem();
    if (!more) return names;
    if (s.Lexem().kind != lkDot) OqlFail(oqlmsg::IdentifierExpected, s.Lexem().text);
    s.NextLexem();
  }
}

// From "n: p.addr.city" it gets label "n", first "p" and names {"addr", "city"}; a lone "p" leaves
// label and names empty. An identifier followed by a dot cannot be a label.
TSelStatement::ResultSymbol TSelStatement::ReadResultSymbol(TScaner& s) {
  ResultSymbol sym;
  const TLexem* t = &s.Lexem();
  if (!IsIdent(*t)) OqlFail(oqlmsg::IdentifierExpected, t->text);
  std::string name = t->text;
  bool dotted = t->kind == lkIdentDot;
  s.NextLexem();
  if (!dotted && s.Lexem().kind == lkColon) {
    sym.label = name;
    s.NextLexem();
    t = &s.Lexem();
    if (!IsIdent(*t)) OqlFail(oqlmsg::IdentifierExpected, t->text);
    name = t->text;
    dotted = t->kind == lkIdentDot;
    s.NextLexem();
  }
  sym.first = name;
  if (dotted) {
    if (s.Lexem().kind != lkDot) OqlFail(oqlmsg::InvalidSelectedObject);
    s.NextLexem();
    sym.names = ReadNames(s);
  }
  return sym;
}

// Only this statement's variables are compared, so a nested SELECT may use a name of the enclosing
// one again.
void TSelStatement::CheckNew(const std::string& name) const {
  for (const auto& v : vars_)
    if (v->name == name) OqlFail(oqlmsg::VariableRedeclared, name);
}

// The opening parenthesis must be current; on return the token after the closing one is. The
// outermost statement has depth 0, so MaxNesting levels are allowed below it.
std::unique_ptr<TSelStatement> TSelStatement::ReadNested(TScaner& s) {
  if (depth_ + 1 > TtqbOQLprocessor::MaxNesting) OqlFail(9);
  s.NextLexem();
  // Passing this as the enclosing statement lets the nested one use the range variables read so
  // far; the item now being read is not among them.
  auto nested = std::make_unique<TSelStatement>(processor_, self_, this, depth_ + 1);
  nested->Parse(s);
  if (s.GetLexem().kind == lkSemicolon) s.NextLexem();
  if (s.Lexem().kind != lkRParen) OqlFail(oqlmsg::RParenExpected, s.Lexem().text);
  s.NextLexem();
  return nested;
}

// Reads one range in any of these forms: "p.items AS x", "x IN p.items", "p.items.x", "(SELECT
// ...) AS x" and "(SELECT ...).x". The caller adds the variable to vars_, so a path cannot refer
// to the variable it defines.
std::unique_ptr<TSelVar> TSelStatement::ReadItem(TScaner& s) {
  auto var = std::make_unique<TSelVar>();
  // A copy, because the token is looked at again after the scanner has moved on.
  const TLexem first = s.Lexem();
  if (IsIdent(first)) {
    std::vector<std::string> names = ReadNames(s);
    if (IsKeyword(s, TtqbOQLprocessor::kwAs)) {
      ResolvePath(*var, names);
      s.NextLexem();
      if (!IsIdent(s.Lexem())) OqlFail(oqlmsg::IdentifierExpected, s.Lexem().text);
      var->name = s.Lexem().text;
      CheckNew(var->name);
      s.NextLexem();
    } else if (IsKeyword(s, TtqbOQLprocessor::kwIn)) {
      if (first.kind != lkIdent) OqlFail(oqlmsg::IdentifierExpected, first.text);
      var->name = names[0];
      CheckNew(var->name);
      s.NextLexem();
      if (IsIdent(s.Lexem())) {
        ResolvePath(*var, ReadNames(s));
      } else if (s.Lexem().kind == lkLParen) {
        var->head = TSelVar::Head::Nested;
        var->nested = ReadNested(s);
      } else {
        OqlFail(oqlmsg::InvalidFromItem, s.Lexem().text);
      }
    } else {
      // Without AS or IN the last name is the variable and the names before it are the path:
      // "people.x" ranges x over people. A single name would leave no path.
      if (names.size() == 1) OqlFail(oqlmsg::InvalidFromItem, s.Lexem().text);
      var->name = names.back();
      CheckNew(var->name);
      names.pop_back();
      ResolvePath(*var, names);
    }
  } else if (first.kind == lkLParen) {
    var->head = TSelVar::Head::Nested;
    var->nested = ReadNested(s);
    if (s.Lexem().kind != lkDot && !IsKeyword(s, TtqbOQLprocessor::kwAs)) OqlFail(oqlmsg::DotExpected, s.Lexem().text);
    s.NextLexem();
    if (!IsIdent(s.Lexem())) OqlFail(oqlmsg::IdentifierExpected, s.Lexem().text);
    var->name = s.Lexem().text;
    CheckNew(var->name);
    s.NextLexem();
  } else {
    OqlFail(oqlmsg::InvalidFromItem, first.text);
  }
  // A nested source has no path to resolve, so the element type comes from the result class its
  // Parse has already built.
  if (var->head == TSelVar::Head::Nested) {
    var->element = var->nested->ResultClass();
    var->code = AttrCodeOfKind(var->element.Kind());
    var->type = ExpTypeOfAttrCode(var->code);
  }
  return var;
}

// Finds what the first name stands for, then follows the other names through the schema; the end
// must be a list. If self has a class, its attributes come first and range variables second. If
// self has none, only THIS is accepted, for a collection. Without self, schema variables come
// first and range variables second.
void TSelStatement::ResolvePath(TSelVar& var, const std::vector<std::string>& names) {
  TtqbProject* model = Project();
  const std::string& head = names.front();
  // What the path's last object is: its code, its class for further steps and its element type.
  std::uint8_t code = 0, stepClass = 0;
  d_Class element;
  // An attribute of THIS or a schema variable: its code, and its class when it is a reference.
  auto typed = [&](const TtqbVariable& of) {
    code = of.TypeCode;
    // Only code 20 lets a FROM path go on. References of code 18 or 21, which StepClass follows in
    // conditions and results, leave 0 here, and a further name is reported as undeclared.
    stepClass = code == 20 ? of.ClassIndex : 0;
    element = of.Element;
  };
  // Any other head names a range variable of this selection or an enclosing one.
  auto rangeVar = [&] {
    TSelVar* other = FindVar(head, true);
    if (other == nullptr) OqlFail(oqlmsg::UndeclaredIdentifier, head);
    var.head = TSelVar::Head::RangeVar;
    var.rangeVar = other;
    code = other->code;
    // A step from a range variable uses the class of its elements, whatever their code is.
    stepClass = other->element.ClassIndex();
    element = other->element;
  };
  if (self_ != nullptr) {
    const std::uint8_t cls = self_->ObjClassIndex();
    TtqbClass* c = cls != 0 ? model->Class(cls) : nullptr;
    if (cls != 0) {
      if (TtqbAttr* attr = c != nullptr ? c->FindAttr(head) : nullptr) {
        var.head = TSelVar::Head::ThisAttr;
        var.thisAttr = attr;
        typed(*attr);
      } else {
        rangeVar();
      }
    } else {
      auto* bound = dynamic_cast<d_Collection*>(self_);
      if (AsciiUpper(head) != "THIS" || bound == nullptr) OqlFail(oqlmsg::UndeclaredIdentifier, head);
      var.head = TSelVar::Head::ThisCollection;
      code = 19;
      element = d_Class(bound->ElementKind(), bound->ElementClassIndex());
    }
  } else {
    const std::int32_t index = model->FindVariableIndex(head);
    // Index 0 counts as not found, like a negative one.
    if (index > 0) {
      TtqbVar* sv = model->Variables()[static_cast<std::size_t>(index)].get();
      var.head = TSelVar::Head::SchemaVar;
      var.schemaVar = sv;
      typed(*sv);
    } else {
      rangeVar();
    }
  }
  var.names = names;
  for (std::size_t i = 1; i < names.size(); ++i) {
    TtqbClass* c = stepClass != 0 ? model->Class(stepClass) : nullptr;
    TtqbAttr* attr = c != nullptr ? c->FindAttr(names[i]) : nullptr;
    // A missing class and a missing attribute end in the same message, which names the part that
    // failed.
    if (attr == nullptr) OqlFail(oqlmsg::UndeclaredIdentifier, names[i]);
    var.steps.push_back(attr);
    code = attr->TypeCode;
    stepClass = code == 20 ? attr->ClassIndex : 0;
    element = attr->Element;
  }
  // Code 19 is the list: a path that ends on any other attribute cannot be walked.
  if (code != 19) OqlFail(oqlmsg::ListExpected, names.back());
  var.element = element;
  // From here the variable is described by its elements, not by the list it ranges over.
  var.code = AttrCodeOfKind(element.Kind());
  var.type = ExpTypeOfAttrCode(var.code);
}

// Only this statement's own variables can be selected; enclosing ones are not searched.
TSelStatement::ResultElement TSelStatement::BuildElement(const ResultSymbol& symbol) {
  ResultElement e;
  for (const auto& v : vars_)
    if (v->name == symbol.first) e.var = v.get();
  if (e.var == nullptr) OqlFail(oqlmsg::UndeclaredIdentifier, symbol.first);
  e.type = d_Class(KindOfAttrCode(e.var->code), e.var->element.ClassIndex());
  if (!symbol.names.empty()) {
    // Elements without a class have no attributes, so any name after such a variable is refused.
    if (e.var->element.ClassIndex() == 0) OqlFail(oqlmsg::InvalidResultDefinition);
    std::uint8_t cls = e.var->element.ClassIndex();
    for (const std::string& name : symbol.names) {
      TtqbClass* c = cls != 0 ? Project()->Class(cls) : nullptr;
      TtqbAttr* attr = c != nullptr ? c->FindAttr(name) : nullptr;
      if (attr == nullptr) OqlFail(oqlmsg::UndeclaredIdentifier, name);
      e.path.push_back(attr);
      cls = StepClass(attr);
    }
    const TtqbAttr* last = e.path.back();
    // An attribute of code 20 carries its class itself; for other codes the class is that of the
    // attribute's element type.
    e.type =
        d_Class(KindOfAttrCode(last->TypeCode), last->TypeCode == 20 ? last->ClassIndex : last->Element.ClassIndex());
  }
  // The label is the written one, else the last name of the path, else the variable: "n: p.name"
  // gives n, "p.name" gives name and "p" gives p.
  e.label = !symbol.label.empty() ? symbol.label : !symbol.names.empty() ? symbol.names.back() : symbol.first;
  return e;
}

void TSelStatement::BuildResult() {
  for (const ResultSymbol& sym : symbols_) {
    ResultElement e = BuildElement(sym);
    // A written label must differ from the labels of all elements before it, written or derived:
    // (p.name, name: q.x) fails on name.
    if (structResult_ && !sym.label.empty())
      for (const ResultElement& other : elements_)
        if (other.label == sym.label) OqlFail(oqlmsg::StructAttrRedeclared, sym.label);
    elements_.push_back(std::move(e));
  }
  if (structResult_) {
    std::vector<std::tuple<std::string, std::uint8_t, std::uint8_t>> attrs;
    for (const ResultElement& e : elements_) attrs.emplace_back(e.label, e.type.Kind(), e.type.ClassIndex());
    // The structure's attributes are the labels in the order of selection, each with the kind and
    // class of its element.
    structClass_ = Project()->RegisterStructClass(attrs);
    resultClass_ = d_Class(27, structClass_);
    collectionClass_ = resultClass_;
  } else {
    // Without a structure Parse has read exactly one symbol, so front() exists. The result class
    // is that of the selected value, while collectionClass_ is that of the variable's elements:
    // for "p.name" the two can differ.
    resultClass_ = elements_.front().type;
    collectionClass_ = elements_.front().var->element;
  }
  symbols_.clear();
}

}  // namespace tq
