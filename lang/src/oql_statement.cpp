// Reading and running one SELECT of an OQL statement.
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

// Both overloads are marked noreturn, so code after a failed check can rely on the checked
// condition without an else branch.
[[noreturn]] void Fail(int n) { throw ToqlError(oqlmsg::Text(n)); }
[[noreturn]] void Fail(int n, const std::string& suffix) {
  throw ToqlError(std::string(oqlmsg::Text(n)) + " --> " + suffix);
}

// lkIdentDot is an identifier with a dot behind it; the dot still arrives as a token of its own.
bool IsIdent(const TLexem& t) { return t.kind == lkIdent || t.kind == lkIdentDot; }

// The condition's value as a Boolean: 1 true, 0 false, -1 no value.
int Truth(const TtqValue* value) {
  // Numbers count as true when they are not zero; strings, dates and other content give -1. Leaf
  // depends on the difference between 0 and -1 for its "for all" test.
  if (value == nullptr || value->IsEmpty()) return -1;
  return std::visit(
      [](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
        else if constexpr (std::is_arithmetic_v<T>) return v != 0 ? 1 : 0;
        else return -1;
      },
      value->Value());
}

// The class an attribute leads to for a further step: a reference's element class, an embedded
// object's class; 0 for anything else.
std::uint8_t StepClass(const TtqbAttr* attr) {
  // A result of 0 ends a path: BuildElement then finds no class for the next name and reports it
  // as undeclared.
  switch (attr->TypeCode) {
    case 18:
    case 21: return attr->Element.ClassIndex();
    case 20: return attr->ClassIndex;
    default: return 0;
  }
}

// A copy of a plain object of its own class, or nullptr when its class has no constructor.
Owned<d_Object> CopyOfObject(d_Object* object) {
  const ClassInfo* cls = object->Class();
  if (cls->create == nullptr) return nullptr;
  Owned<d_Object> copy = Own(cls->New(object->Database()));
  object->CopyTo(copy.get());
  return copy;
}

}  // namespace

// The processor, self and enclosing pointers are borrowed and must outlive this statement. A
// nested statement is owned by a variable of its enclosing one and gets the same self.
TSelStatement::TSelStatement(TtqbOQLprocessor* processor, d_Object* self, TSelStatement* enclosing, int depth)
    : processor_(processor), self_(self), enclosing_(enclosing), depth_(depth) {
  context_ = std::make_unique<TSelAttrProcessor>(this);
}

TSelStatement::~TSelStatement() {
  // The condition's nodes name the context's objects: they go first.
  condition_.reset();
}

// The final test keeps out negative indexes, so a keyword without a valid index cannot match a
// token that has none either.
bool TSelStatement::IsKeyword(const TScaner& s, TtqbOQLprocessor::Word w) const {
  const TLexem& t = s.Lexem();
  return t.kind == lkKeyword && t.keyIndex == processor_->Keyword(w) && t.keyIndex >= 0;
}

// Searches from the innermost statement outward, so an inner variable hides an outer one of the
// same name. The pointer stays good while vars_ grows, since the vector holds the variables
// through unique_ptr.
TSelVar* TSelStatement::FindVar(const std::string& name, bool enclosing) const {
  for (const TSelStatement* st = this; st != nullptr; st = enclosing ? st->enclosing_ : nullptr)
    for (const auto& v : st->vars_)
      if (v->name == name) return v.get();
  return nullptr;
}

// --- Parsing -----------------------------------------------------------------------------------------

void TSelStatement::Parse(TScaner& s) {
  VarProcessorScope current(context_.get());
  s.GetLexem();
  if (!IsKeyword(s, TtqbOQLprocessor::kwSelect)) Fail(oqlmsg::InvalidSelect);
  s.NextLexem();
  if (IsKeyword(s, TtqbOQLprocessor::kwDistinct)) {
    distinct_ = true;
    s.NextLexem();
  }
  if (IsIdent(s.Lexem())) {
    // The selected names are only stored here, because they refer to variables that the FROM list
    // has yet to declare. BuildResult resolves them afterwards.
    symbols_.push_back(ReadResultSymbol(s));
  } else if (s.Lexem().kind == lkLParen) {
    structResult_ = true;
    s.NextLexem();
    // The list ends at the first token that is not an identifier; a comma is skipped when present.
    while (IsIdent(s.Lexem())) {
      symbols_.push_back(ReadResultSymbol(s));
      if (s.Lexem().kind == lkComma) s.NextLexem();
    }
    if (s.Lexem().kind != lkRParen) Fail(oqlmsg::RParenExpected, s.Lexem().text);
    s.NextLexem();
  } else {
    Fail(oqlmsg::InvalidSelectedObject);
  }
  if (!IsKeyword(s, TtqbOQLprocessor::kwFrom)) Fail(oqlmsg::FromExpected);
  s.NextLexem();
  for (;;) {
    const TLexem& t = s.Lexem();
    if (t.kind == lkKeyword || t.kind == lkSemicolon) break;
    // A nested statement's list also ends at the parenthesis that closes it.
    if (depth_ > 0 && t.kind == lkRParen) break;
    // The variable is added only after its item has been read in full, so its own path cannot
    // refer to it, while later items and their nested statements can.
    vars_.push_back(ReadItem(s));
    if (s.Lexem().kind == lkComma) s.NextLexem();
  }
  // Has to come after the FROM list and before WHERE. The quantified variable is not yet in vars_
  // at this point, so it cannot be selected; Leaf closes it before a result is added.
  BuildResult();
  if (IsKeyword(s, TtqbOQLprocessor::kwWhere)) {
    s.NextLexem();
    int quantifier = TSelVar::None;
    if (IsKeyword(s, TtqbOQLprocessor::kwExists)) {
      quantifier = TSelVar::Exists;
    } else if (IsKeyword(s, TtqbOQLprocessor::kwFor)) {
      quantifier = TSelVar::ForAll;
      s.NextLexem();
      if (!IsKeyword(s, TtqbOQLprocessor::kwAll)) Fail(oqlmsg::ForAllExpected, s.Lexem().text);
    }
    if (quantifier != TSelVar::None) {
      s.NextLexem();
      std::unique_ptr<TSelVar> var = ReadItem(s);
      var->quantifier = quantifier;
      // The quantified variable goes in last and there is at most one. Execute and Leaf both
      // depend on that position.
      vars_.push_back(std::move(var));
      if (s.Lexem().kind != lkColon) Fail(oqlmsg::ColonExpected, s.Lexem().text);
      s.NextLexem();
    }
    TExpProcessor parser(Db());
    // RParenEnds lets the parenthesis that closes a nested statement end the condition as well.
    condition_ = parser.ParseOwned(s, epf::RParenEnds | epf::AssignEnds);
    if (!condition_) Fail(oqlmsg::InvalidWhereItem, parser.Message());
    // The condition must be declared Boolean at parse time, even though Truth would also accept a
    // number at run time.
    if (condition_->GetExpType() != booleanET) Fail(oqlmsg::BooleanExpected);
  }
  if (s.GetLexem().kind == lkSemicolon) s.NextLexem();
}

std::vector<std::string> TSelStatement::ReadNames(TScaner& s) {
  // name "." name ... up to a plain identifier; the token after it is current.
  std::vector<std::string> names;
  for (;;) {
    const TLexem& t = s.Lexem();
    if (!IsIdent(t)) Fail(oqlmsg::IdentifierExpected, t.text);
    names.push_back(t.text);
    // The token kind tells whether another name follows. For a.b.c the loop consumes five tokens
    // and returns the names a, b and c.
    const bool more = t.kind == lkIdentDot;
    s.NextLexem();
    if (!more) return names;
    if (s.Lexem().kind != lkDot) Fail(oqlmsg::IdentifierExpected, s.Lexem().text);
    s.NextLexem();
  }
}

// Accepts "name", "name.path" and either of them after "label:". For "n: p.Address.City" the label
// is n, first is p and names holds Address and City.
TSelStatement::ResultSymbol TSelStatement::ReadResultSymbol(TScaner& s) {
  ResultSymbol sym;
  const TLexem* t = &s.Lexem();
  if (!IsIdent(*t)) Fail(oqlmsg::IdentifierExpected, t->text);
  // Text and kind are copied before the scanner moves on, because t refers to its current token.
  std::string name = t->text;
  bool dotted = t->kind == lkIdentDot;
  s.NextLexem();
  if (!dotted && s.Lexem().kind == lkColon) {
    sym.label = name;
    s.NextLexem();
    t = &s.Lexem();
    if (!IsIdent(*t)) Fail(oqlmsg::IdentifierExpected, t->text);
    name = t->text;
    dotted = t->kind == lkIdentDot;
    s.NextLexem();
  }
  sym.first = name;
  if (dotted) {
    if (s.Lexem().kind != lkDot) Fail(oqlmsg::InvalidSelectedObject);
    s.NextLexem();
    sym.names = ReadNames(s);
  }
  return sym;
}

// Looks at this statement only, so a nested statement may reuse an outer name and hide it.
void TSelStatement::CheckNew(const std::string& name) const {
  for (const auto& v : vars_)
    if (v->name == name) Fail(oqlmsg::VariableRedeclared, name);
}

// Expects the opening parenthesis as the current token and leaves the token after the closing one
// current. The depth is tested before the nested statement is built, which bounds the recursion
// between Parse and ReadItem.
std::unique_ptr<TSelStatement> TSelStatement::ReadNested(TScaner& s) {
  if (depth_ + 1 > TtqbOQLprocessor::MaxNesting) Fail(9);
  s.NextLexem();
  auto nested = std::make_unique<TSelStatement>(processor_, self_, this, depth_ + 1);
  nested->Parse(s);
  if (s.GetLexem().kind == lkSemicolon) s.NextLexem();
  if (s.Lexem().kind != lkRParen) Fail(oqlmsg::RParenExpected, s.Lexem().text);
  s.NextLexem();
  return nested;
}

// Reads one range in any of these forms: "path as x", "x in path", "x in (select ...)", "path.x",
// "(select ...).x" or "(select ...) as x". On return the variable has its name, source and element
// type, but the caller still has to add it to vars_.
std::unique_ptr<TSelVar> TSelStatement::ReadItem(TScaner& s) {
  auto var = std::make_unique<TSelVar>();
  // Taken by value, since its kind and text are needed after the scanner has moved past it.
  const TLexem first = s.Lexem();
  if (IsIdent(first)) {
    std::vector<std::string> names = ReadNames(s);
    if (IsKeyword(s, TtqbOQLprocessor::kwAs)) {
      ResolvePath(*var, names);
      s.NextLexem();
      if (!IsIdent(s.Lexem())) Fail(oqlmsg::IdentifierExpected, s.Lexem().text);
      var->name = s.Lexem().text;
      CheckNew(var->name);
      s.NextLexem();
    } else if (IsKeyword(s, TtqbOQLprocessor::kwIn)) {
      if (first.kind != lkIdent) Fail(oqlmsg::IdentifierExpected, first.text);
      var->name = names[0];
      CheckNew(var->name);
      s.NextLexem();
      if (IsIdent(s.Lexem())) {
        ResolvePath(*var, ReadNames(s));
      } else if (s.Lexem().kind == lkLParen) {
        var->head = TSelVar::Head::Nested;
        var->nested = ReadNested(s);
      } else {
        Fail(oqlmsg::InvalidFromItem, s.Lexem().text);
      }
    } else {
      // In the short form the last name is the variable and the rest is its path: Staff.Items.x
      // declares x over Staff.Items. A single name would leave no path.
      if (names.size() == 1) Fail(oqlmsg::InvalidFromItem, s.Lexem().text);
      var->name = names.back();
      CheckNew(var->name);
      names.pop_back();
      ResolvePath(*var, names);
    }
  } else if (first.kind == lkLParen) {
    var->head = TSelVar::Head::Nested;
    var->nested = ReadNested(s);
    if (s.Lexem().kind != lkDot && !IsKeyword(s, TtqbOQLprocessor::kwAs)) Fail(oqlmsg::DotExpected, s.Lexem().text);
    s.NextLexem();
    if (!IsIdent(s.Lexem())) Fail(oqlmsg::IdentifierExpected, s.Lexem().text);
    var->name = s.Lexem().text;
    CheckNew(var->name);
    s.NextLexem();
  } else {
    Fail(oqlmsg::InvalidFromItem, first.text);
  }
  // A nested statement knows its result class once it has been parsed, so the element type is
  // taken from there. For the other sources ResolvePath fills the same three fields.
  if (var->head == TSelVar::Head::Nested) {
    var->element = var->nested->ResultClass();
    var->code = AttrCodeOfKind(var->element.Kind());
    var->type = ExpTypeOfAttrCode(var->code);
  }
  return var;
}

// Finds where a path starts, then checks the remaining names against the model, so that Open can
// follow them without further lookups by name. The start depends on self: its attributes, the
// collection it is, or, without a self, the schema variables.
void TSelStatement::ResolvePath(TSelVar& var, const std::vector<std::string>& names) {
  TtqbProject* model = Project();
  const std::string& head = names.front();
  // What the path's last object is: its code, its class for further steps and its element type.
  std::uint8_t code = 0, stepClass = 0;
  d_Class element;
  if (self_ != nullptr) {
    const std::uint8_t cls = self_->ObjClassIndex();
    TtqbClass* c = cls != 0 ? model->Class(cls) : nullptr;
    if (cls != 0) {
      TtqbAttr* attr = c != nullptr ? c->FindAttr(head) : nullptr;
      if (attr != nullptr) {
        var.head = TSelVar::Head::ThisAttr;
        var.thisAttr = attr;
        code = attr->TypeCode;
        stepClass = code == 20 ? attr->ClassIndex : 0;
        element = attr->Element;
      } else if (TSelVar* other = FindVar(head, true)) {
        var.head = TSelVar::Head::RangeVar;
        var.rangeVar = other;
        code = other->code;
        stepClass = other->element.ClassIndex();
        element = other->element;
      } else {
        Fail(oqlmsg::UndeclaredIdentifier, head);
      }
    } else {
      auto* bound = dynamic_cast<d_Collection*>(self_);
      // A self without a class can only be used as a whole: THIS, in any letter case, is the one
      // accepted start, and self must be a collection.
      if (AsciiUpper(head) != "THIS" || bound == nullptr) Fail(oqlmsg::UndeclaredIdentifier, head);
      var.head = TSelVar::Head::ThisCollection;
      code = 19;
      element = d_Class(bound->ElementKind(), bound->ElementClassIndex());
    }
  } else {
    // An index of 0 or below counts as not found, and the name is then tried as a range variable.
    const std::int32_t index = model->FindVariableIndex(head);
    if (index > 0) {
      TtqbVar* sv = model->Variables()[static_cast<std::size_t>(index)].get();
      var.head = TSelVar::Head::SchemaVar;
      var.schemaVar = sv;
      code = sv->TypeCode;
      stepClass = code == 20 ? sv->ClassIndex : 0;
      element = sv->Element;
    } else if (TSelVar* other = FindVar(head, true)) {
      var.head = TSelVar::Head::RangeVar;
      var.rangeVar = other;
      code = other->code;
      stepClass = other->element.ClassIndex();
      element = other->element;
    } else {
      Fail(oqlmsg::UndeclaredIdentifier, head);
    }
  }
  var.names = names;
  // Starts at 1 because the first name was resolved above. Past an attribute only code 20 supplies
  // a class to continue from, so a further name after any other kind is reported as undeclared.
  for (std::size_t i = 1; i < names.size(); ++i) {
    TtqbClass* c = stepClass != 0 ? model->Class(stepClass) : nullptr;
    TtqbAttr* attr = c != nullptr ? c->FindAttr(names[i]) : nullptr;
    if (attr == nullptr) Fail(oqlmsg::UndeclaredIdentifier, names[i]);
    var.steps.push_back(attr);
    code = attr->TypeCode;
    stepClass = code == 20 ? attr->ClassIndex : 0;
    element = attr->Element;
  }
  // Applies to a path of a single name as well: a range is declared only over something that ends
  // at code 19.
  if (code != 19) Fail(oqlmsg::ListExpected, names.back());
  var.element = element;
  var.code = AttrCodeOfKind(element.Kind());
  var.type = ExpTypeOfAttrCode(var.code);
}

// Looks for the variable in this statement only, not in enclosing ones. Without an explicit label
// the last path name is used, or else the variable's name, so p.Address.City is labelled City.
TSelStatement::ResultElement TSelStatement::BuildElement(const ResultSymbol& symbol) {
  ResultElement e;
  for (const auto& v : vars_)
    if (v->name == symbol.first) e.var = v.get();
  if (e.var == nullptr) Fail(oqlmsg::UndeclaredIdentifier, symbol.first);
  e.type = d_Class(KindOfAttrCode(e.var->code), e.var->element.ClassIndex());
  if (!symbol.names.empty()) {
    if (e.var->element.ClassIndex() == 0) Fail(oqlmsg::InvalidResultDefinition);
    std::uint8_t cls = e.var->element.ClassIndex();
    for (const std::string& name : symbol.names) {
      TtqbClass* c = cls != 0 ? Project()->Class(cls) : nullptr;
      TtqbAttr* attr = c != nullptr ? c->FindAttr(name) : nullptr;
      if (attr == nullptr) Fail(oqlmsg::UndeclaredIdentifier, name);
      e.path.push_back(attr);
      // Unlike a FROM path, a result path may also pass through references; ElementValue follows
      // them when it runs.
      cls = StepClass(attr);
    }
    const TtqbAttr* last = e.path.back();
    e.type = d_Class(KindOfAttrCode(last->TypeCode), last->TypeCode == 20 ? last->ClassIndex : last->Element.ClassIndex());
  }
  e.label = !symbol.label.empty() ? symbol.label : !symbol.names.empty() ? symbol.names.back() : symbol.first;
  return e;
}

void TSelStatement::BuildResult() {
  for (const ResultSymbol& sym : symbols_) {
    ResultElement e = BuildElement(sym);
    // An explicit label is compared with the labels of the elements before it, whether those were
    // given or derived.
    if (structResult_ && !sym.label.empty())
      for (const ResultElement& other : elements_)
        if (other.label == sym.label) Fail(oqlmsg::StructAttrRedeclared, sym.label);
    elements_.push_back(std::move(e));
  }
  if (structResult_) {
    std::vector<std::tuple<std::string, std::uint8_t, std::uint8_t>> attrs;
    for (const ResultElement& e : elements_) attrs.emplace_back(e.label, e.type.Kind(), e.type.ClassIndex());
    structClass_ = Project()->RegisterStructClass(attrs);
    resultClass_ = d_Class(27, structClass_);
    collectionClass_ = resultClass_;
  } else {
    resultClass_ = elements_.front().type;
    collectionClass_ = elements_.front().var->element;
  }
  symbols_.clear();
}

// --- Running ----------------------------------------------------------------------------------------

Owned<v_d_Collection> TSelStatement::Execute() {
  VarProcessorScope current(context_.get());
  Owned<v_d_Collection> result = MakeOwned<v_d_Collection>(Db());
  result->SetElementType(collectionClass_.Kind(), collectionClass_.ClassIndex());
  // A borrowed pointer through which Insert reaches the collection; the local owner keeps it
  // alive.
  result_ = result.get();
  // Cleans up on a normal return and on an exception alike. It is declared after the result and
  // therefore destroyed first, so result_ is cleared before an exception can free the collection.
  struct Done {
    TSelStatement* st;
    ~Done() {
      st->result_ = nullptr;
      for (auto& v : st->vars_) st->Close(*v);
      st->context_->SetBasicObject(nullptr);
      st->context_->ForgetReads();
    }
  } done{this};

  // Counts the variables before the quantified one, which is left to Leaf.
  std::size_t plain = 0;
  while (plain < vars_.size() && vars_[plain]->quantifier == TSelVar::None) ++plain;
  if (vars_.empty()) return result;
  if (plain == 0) {
    Leaf();
    return result;
  }
  // The loops over the plain variables, nested without recursion: the last one runs innermost.
  std::size_t level = 0;
  // With two elements in the first range and three in the second, Leaf runs six times. The inner
  // range is opened again for each outer element, because its path may start at that element.
  Open(*vars_[0]);
  for (;;) {
    if (!Next(*vars_[level])) {
      // An exhausted level is closed and the one outside it advances; exhausting level 0 ends the
      // run.
      Close(*vars_[level]);
      if (level == 0) break;
      --level;
      continue;
    }
    if (level + 1 == plain) {
      Leaf();
    } else {
      ++level;
      Open(*vars_[level]);
    }
  }
  return result;
}

// Reads the attribute's object id directly from the stored record and loads the object it names.
// Null means there is nothing to walk, which Open treats as an empty range.
Owned<d_Object> TSelStatement::AttrCollection(d_Object* object, TtqbAttr* attr) {
  d_Database* db = Db();
  const TOID id = object != nullptr ? object->Oid() : NullOid;
  // Only a stored user object has a record to read, so a missing, virtual or unassigned one is
  // refused before the database is asked for its class.
  if (object == nullptr || object->ObjKind() != kinds::UserObject || OidIsNull(id) || OidIsVirtual(id) ||
      db->GetKind(id) != kinds::UserObject)
    Fail(oqlmsg::UndeclaredIdentifier);
  const std::uint8_t cls = db->GetClassIndex(id);
  TtqbClass* c = Project()->Class(cls);
  if (c == nullptr) Fail(oqlmsg::AttrDoesNotExist);
  // The attribute was resolved against the declared class, while the object may belong to another
  // one. The same position must carry the same name before the offset is used.
  if (attr->Position < 1 || attr->Position > c->AttrCount() || c->Attr(attr->Position)->Name != attr->Name)
    Fail(oqlmsg::UndeclaredIdentifier);
  switch (attr->TypeCode) {
    case 18:
    case 19:
    case 20:
    case 21:
    case 27: break;
    default: Fail(oqlmsg::ListExpected);
  }
  std::vector<std::uint8_t> record(c->RecordSize, 0);
  db->ReadRecord(nullptr, id, kinds::UserObject, cls, record.data(), static_cast<std::uint32_t>(record.size()));
  // Offset counts from 1: an offset of 5 reads bytes 4 to 7 and needs a record of at least 8
  // bytes. The sum is widened to 64 bits so that it cannot wrap.
  if (attr->Offset < 1 || static_cast<std::uint64_t>(attr->Offset) - 1 + 4 > record.size()) return nullptr;
  const TOID target = GetLE<std::uint32_t>(record.data() + attr->Offset - 1);
  return OidIsNull(target) ? nullptr : db->LoadOwned(target);
}

// Finds the collection and positions it before its first element; Next then delivers the elements.
// hold owns what was loaded on the way, while reached may also point to something borrowed.
void TSelStatement::Open(TSelVar& var) {
  Close(var);
  d_Object* reached = nullptr;
  Owned<d_Object> hold;
  switch (var.head) {
    case TSelVar::Head::SchemaVar:
      // A schema variable without an assigned root leaves hold empty, and so gives an empty range.
      if (OidIsAssigned(var.schemaVar->RootId)) hold = Db()->LoadOwned(var.schemaVar->RootId);
      break;
    case TSelVar::Head::ThisAttr: hold = AttrCollection(self_, var.thisAttr); break;
    // Borrowed from the other variable, which has to stay open and keep its current element while
    // this range is walked.
    case TSelVar::Head::RangeVar: reached = var.rangeVar->current; break;
    case TSelVar::Head::Nested: {
      // Each opening runs the nested statement anew into a result of its own.
      Owned<v_d_Collection> r = var.nested->Execute();
      hold = Owned<d_Object>(r.release());
      break;
    }
    case TSelVar::Head::ThisCollection: reached = self_; break;
  }
  if (hold) reached = hold.get();
  for (TtqbAttr* step : var.steps) {
    if (reached == nullptr) break;
    // The next object is loaded before hold is replaced, because reached may be the very object
    // that hold owns.
    Owned<d_Object> next = AttrCollection(reached, step);
    hold = std::move(next);
    reached = hold.get();
  }
  if (reached == nullptr) return;  // a null reference on the way: an empty range
  auto* collection = dynamic_cast<d_Collection*>(reached);
  if (collection == nullptr) Fail(oqlmsg::ListExpected);
  // Stays empty when the collection is self or another variable's current element, since those are
  // not owned here.
  var.opened = std::move(hold);
  var.collection = collection;
  var.list = dynamic_cast<d_List*>(collection);
  if (var.list != nullptr) {
    var.list->First();
    if (var.element.ClassIndex() != 0 && Project()->Class(var.element.ClassIndex()) != nullptr) {
      // One object is reused for the whole walk when the element class is known; Next reloads it
      // for each element.
      var.bound = MakeOwned<s_user_d_Object>(Db());
      var.bound->SetType(kinds::UserObject, var.element.ClassIndex());
    }
  } else {
    collection->First();
  }
}

// Drops the previous element and moves to the next usable one. False means the range is exhausted
// or was empty from the start.
bool TSelStatement::Next(TSelVar& var) {
  var.current = nullptr;
  var.owned.reset();
  if (var.collection == nullptr) return false;
  if (var.list != nullptr) {
    // The walk is bounded by the list: a damaged chain raises the list's own error.
    while (!var.list->AtEnd()) {
      // Counted before the element is examined, so skipped elements count as well.
      processor_->CountStep();
      const TOID id = var.list->NextOID();
      if (var.bound) {
        // Only objects of the element class or a class derived from it share its record layout.
        if (OidIsNull(id) || OidIsVirtual(id) || Db()->GetKind(id) != kinds::UserObject) continue;
        const std::uint8_t cls = Db()->GetClassIndex(id);
        TtqbClass* c = Project()->Class(cls);
        if (c == nullptr || (cls != var.element.ClassIndex() && !c->IsDerivedFrom(var.element.ClassIndex()))) continue;
        // Overwrites the object handed out for the previous element, so a result must not keep a
        // pointer to it.
        var.bound->LoadById(id);
        var.current = var.bound.get();
        return true;
      }
      var.owned = FetchElement(Db(), id);
      if (!var.owned) continue;
      var.current = var.owned.get();
      return true;
    }
    return false;
  }
  while (var.collection->MoreElements()) {
    processor_->CountStep();
    ElementRef e = var.collection->NextElement();
    if (!e) continue;
    // An owned element moves into var.owned and lives until the next call of Next or Close;
    // otherwise current only borrows it.
    if (e.IsOwned()) {
      var.owned = e.TakeOwned();
      var.current = var.owned.get();
    } else {
      var.current = e.get();
    }
    return true;
  }
  return false;
}

// May be called repeatedly or on a variable that was never opened. The list and collection
// pointers are cleared before opened is released, because they may point into it.
void TSelStatement::Close(TSelVar& var) {
  var.current = nullptr;
  var.owned.reset();
  var.bound.reset();
  var.list = nullptr;
  var.collection = nullptr;
  var.opened.reset();
}

int TSelStatement::Test() {
  // The variables have moved on since the last evaluation, so values read for earlier elements
  // must not be used again. The caller makes sure that condition_ exists.
  context_->ForgetReads();
  ValuePtr v = condition_->Evaluate();
  return Truth(v.get());
}

// Runs once for each combination of plain elements and decides whether it yields a result. The
// quantified range is opened afresh here, since its path may depend on those elements.
void TSelStatement::Leaf() {
  TSelVar* q = !vars_.empty() && vars_.back()->quantifier != TSelVar::None ? vars_.back().get() : nullptr;
  if (q == nullptr) {
    if (!condition_ || Test() == 1) AddResult();
    return;
  }
  if (!condition_) {
    AddResult();
    return;
  }
  Open(*q);
  if (q->quantifier == TSelVar::Exists) {
    // Stops at the first element for which the condition is true; an empty range finds none and
    // yields no result.
    bool found = false;
    while (!found && Next(*q)) found = Test() == 1;
    Close(*q);
    if (found) AddResult();
    return;
  }
  // Starts as true, so an empty range passes. Elements whose condition has no value are ignored:
  // true, none, true passes, while a single false ends the loop.
  bool all = true;
  while (all && Next(*q)) {
    const int t = Test();
    if (t >= 0) all = t == 1;
  }
  Close(*q);
  if (all) AddResult();
}

// Follows the path from the variable's current element. False means that a step led nowhere, and
// AddResult then leaves out the row; out.object is only borrowed and depends on out.keep.
bool TSelStatement::ElementValue(const ResultElement& e, Value& out) {
  d_Object* object = e.var->current;
  if (object == nullptr) return false;
  if (e.path.empty()) {
    out.object = object;
    return true;
  }
  for (std::size_t i = 0; i < e.path.size(); ++i) {
    auto* user = dynamic_cast<struct_d_Object*>(object);
    if (user == nullptr || user->ObjKind() != kinds::UserObject) return false;
    d_Object* a = user->GetAttrObject(e.path[i]->Position);
    if (a == nullptr) return false;
    // Tested before references are followed, so a path that ends at a reference yields the
    // reference itself and not its target.
    if (i + 1 == e.path.size()) {
      out.object = a;
      return true;
    }
    if (auto* ref = dynamic_cast<d_Ref*>(a)) {
      if (ref->IsNull()) return false;
      Owned<d_Ref> typed = MakeOwned<d_Ref>(Db());
      typed->InitTarget(ref->GetTarget());
      typed->SetTargetType(kinds::UserObject, StepClass(e.path[i]));
      Owned<s_user_d_Object> target = s_user_d_Object::FromRef(*typed);
      // The object reached keeps the attribute objects read from it alive.
      out.keep.push_back(Owned<d_Object>(target.release()));
      object = out.keep.back().get();
    } else {
      object = a;
    }
  }
  return false;
}

void TSelStatement::Insert(d_Object* value) {
  if (distinct_) {
    // Objects with an assigned id are duplicates when the ids match, the others when IsEqual says
    // so. The whole result is scanned for each insertion, so the cost grows with its size.
    const TOID id = value->Oid();
    for (d_Object* item : result_->Items()) {
      if (OidIsAssigned(id) ? item->Oid() == id : value->IsEqual(item)) return;
    }
  }
  // A stored user object goes in as an object of the base's class for it, or as a copy.
  if (auto* user = dynamic_cast<s_user_d_Object*>(value)) {
    if (Owned<d_Object> schema = user->AsSchemaObject()) {
      result_->InsertElement(schema.get());
      return;
    }
    result_->InsertElement(value);
    return;
  }
  // Attribute objects and walked elements belong to their objects, which reuse them for the next
  // element: collections and plain values are copied by the result itself, anything else here.
  if (dynamic_cast<d_Collection*>(value) != nullptr || value->ObjClassIndex() == 0 ||
      dynamic_cast<v_user_d_Object*>(value) != nullptr || dynamic_cast<v_d_Struct*>(value) != nullptr) {
    result_->InsertElement(value);
    return;
  }
  // When the class has no constructor there is no copy, and nothing is added.
  if (Owned<d_Object> copy = CopyOfObject(value)) result_->InsertElement(copy.get());
}

// Builds one row from the current elements. A single selected value goes straight to Insert,
// several are first gathered in a structure.
void TSelStatement::AddResult() {
  if (!structResult_) {
    Value value;
    if (ElementValue(elements_.front(), value)) Insert(value.object);
    return;
  }
  Owned<v_d_Struct> st = MakeOwned<v_d_Struct>(Db(), structClass_);
  for (const ResultElement& e : elements_) {
    Value value;
    // One element without a value drops the entire row, and the partly filled structure is
    // released.
    if (!ElementValue(e, value)) return;
    d_Object* v = value.object;
    if (auto* user = dynamic_cast<s_user_d_Object*>(v)) {
      Owned<v_user_d_Object> copy = MakeOwned<v_user_d_Object>(Db());
      copy->CopyFrom(*user);
      st->AddAttr(e.label, copy.get());
      (void)copy.release();  // taken over by the structure
    } else if (auto* c = dynamic_cast<d_Collection*>(v); c != nullptr && dynamic_cast<v_d_Collection*>(v) == nullptr) {
      // A stored collection goes in as an in-memory one.
      Owned<v_d_Collection> copy = MakeOwned<v_d_Collection>(Db());
      // The element type is set before the elements are appended, as Execute does for its own
      // result.
      copy->SetElementType(c->ElementKind(), c->ElementClassIndex());
      copy->AppendFrom(*c);
      st->AddAttr(e.label, copy.get());
    } else {
      st->AddAttr(e.label, v);
    }
  }
  // The finished structure passes through Insert as well, so DISTINCT applies to whole rows.
  Insert(st.get());
}

}  // namespace tq
