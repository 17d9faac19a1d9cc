// The OQL processor: its messages, the call around a statement, the class contexts with the query
// functions, and the query behind the database's statements and the collections' selections.
#include <tq/lang/oql_processor.h>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/scanner.h>

#include "install_parts.h"
#include "oql_statement.h"
#include "query_steps.h"

namespace tq {

namespace oqlmsg {
// Runs OQL text in two ways: Execute parses and runs a whole SELECT through TSelStatement, while
// Query tests a bare condition on one collection after another element is bound to the class
// context. Both read the text under the same language scope and report errors by exception, partly
// with the numbered messages kept here. The class contexts put the query functions ahead of those
// of their base class. In Query the context must be current before the condition is parsed, and an
// element must be bound before the tree is evaluated and unbound afterwards.
const char* Text(int n) {
  static constexpr const char* texts[] = {"",
                                          "Invalid SELECT statement",
                                          "Identifier expected",
                                          "Invalid FROM item",
                                          "Invalid selected object",
                                          "Attr identifier expected",
                                          "Comma expected",
                                          "Attr does not exist",
                                          "Invalid OQL statement",
                                          "Invalid nested SELECT",
                                          "The keyword FROM expected",
                                          "\"(\" expected",
                                          "\")\" expected",
                                          "\"AS\" expectet",
                                          "Undeclared identifier",
                                          "Object of the class \"d_List\" expected",
                                          "Illegal type of the Attr",
                                          "Invalid WHERE item",
                                          "Variable redeclared",
                                          "\".\" expected",
                                          "Boolean expression expected in WHERE item",
                                          "Invalid result definition",
                                          "Structure Attr redeclared",
                                          "\":\" expected",
                                          "\"FOR ALL\" expected",
                                          "this function is applicable only to a set of the numerical values"};
  // Entry 0 is a filler that makes the message number the index: Text(9) gives "Invalid nested
  // SELECT", while 0, 26 and negative numbers give an empty text.
  return n >= 1 && n <= 25 ? texts[n] : "";
}
}  // namespace oqlmsg

// The instance is a static object, so the registered pointer stays good after this call returns.
void InstallOqlQuery() { SetOqlQuery(&OqlDatabaseQuery::Instance()); }

// --- ToqlClassAttrProcessor -------------------------------------------------------------------------

ToqlClassAttrProcessor::ToqlClassAttrProcessor(d_Database* db, std::uint8_t cls, std::uint8_t kind,
                                               TtqbProject* project)
    : TClassAttrProcessor(db, cls, kind, project), functions_(std::make_unique<OqlFunctions>(db)) {}

ToqlClassAttrProcessor::~ToqlClassAttrProcessor() = default;

// CodeOf compares addresses, so only the function objects of this very context are recognized;
// None is 0 and sends all others to the base class.
std::string ToqlClassAttrProcessor::GetCodeName(d_Object* object) {
  if (OqlFunctions::Code f = functions_->CodeOf(object)) return OqlFunctions::Name(f);
  return TClassAttrProcessor::GetCodeName(object);
}

// The query functions are searched first, so one of them hides a base function of the same name.
// The pointer returned here is what the methods below pass to CodeOf.
d_Object* ToqlClassAttrProcessor::FindFunction(const std::string& name) {
  if (d_Object* f = functions_->Find(name)) return f;
  return TClassAttrProcessor::FindFunction(name);
}

TExpType ToqlClassAttrProcessor::GetFunctionType(d_Object* function) {
  if (OqlFunctions::Code f = functions_->CodeOf(function)) return OqlFunctions::Type(f);
  return TClassAttrProcessor::GetFunctionType(function);
}

TFormalParamList ToqlClassAttrProcessor::GetFormalParams(d_Object* function) {
  if (OqlFunctions::Code f = functions_->CodeOf(function)) return OqlFunctions::Params(f);
  return TClassAttrProcessor::GetFormalParams(function);
}

ValuePtr ToqlClassAttrProcessor::EvalFunction(d_Object* function, const TArgList& args) {
  if (OqlFunctions::Code f = functions_->CodeOf(function)) return OqlFunctions::Eval(f, args);
  return TClassAttrProcessor::EvalFunction(function, args);
}

// --- TtqbOQLprocessor -------------------------------------------------------------------------------

TtqbOQLprocessor::TtqbOQLprocessor(d_Database* db) : db_(db), project_(db->GetProject()) {}

TtqbOQLprocessor::~TtqbOQLprocessor() = default;

// The step is counted before it is compared: with a limit of 1000 the 1001st step throws. A limit
// of 0 switches the check off, though the count goes on.
void TtqbOQLprocessor::CountStep() {
  if (++steps_ > StepLimit && StepLimit != 0)
    throw ToqlError("The query walks more than " + std::to_string(StepLimit) + " elements");
}

Owned<v_d_Collection> TtqbOQLprocessor::Execute(d_Object* self, const std::string& text) {
  // Each statement starts with the full step allowance, even when the processor is used again.
  steps_ = 0;
  // The scope stays open until the statement has been executed and puts the scanner's language in
  // force for the keyword lookups below.
  LanguageScope language("TQBOQL", '"');
  static constexpr const char* words[kWordCount] = {"SELECT", "FROM", "WHERE",  "AS",       "IN",
                                                    "FOR",    "ALL",  "EXISTS", "DISTINCT", "THIS"};
  // IsKeyword matches a lexem by these indexes, so the words must stand in the order of the Word
  // enumeration. A negative index matches no lexem.
  for (int i = 0; i < kWordCount; ++i) keywords_[i] = TScaner::KeywordIndex(words[i]);
  TStringScaner scanner(0);
  scanner.SetText(text);
  scanner.GetLexem();
  // The statement and everything it collected go with it, however the call ends.
  TSelStatement statement(this, self, nullptr, 0);
  statement.Parse(scanner);
  return statement.Execute();
}

// --- The query of the base --------------------------------------------------------------------------

OqlDatabaseQuery& OqlDatabaseQuery::Instance() {
  static OqlDatabaseQuery instance;
  return instance;
}

// A processor of its own for each call keeps step counts and keyword indexes apart when one query
// runs inside another. The result is released from its concrete type and passes to the caller.
Owned<d_Collection> OqlDatabaseQuery::Execute(d_Database& base, d_Object* self, const std::string& text) {
  TtqbOQLprocessor processor(&base);
  Owned<v_d_Collection> result = processor.Execute(self, text);
  return Owned<d_Collection>(result.release());
}

// No match gives nullptr, and more than one raises InvalidOQL with the condition's text, so a
// returned element is the single match.
Owned<d_Object> OqlDatabaseQuery::SelectElement(d_Collection& collection, const std::string& condition) {
  Owned<d_Collection> result = Query(collection, condition);
  // Query always builds a v_d_Collection, which is why the static cast holds.
  auto* r = static_cast<v_d_Collection*>(result.get());
  if (r->Count() == 0) return nullptr;
  if (r->Count() > 1) throw InvalidOQL(condition);
  // The element leaves the result, which goes now, and becomes the caller's.
  return r->TakeAt(0);
}

// Parses the condition once and evaluates the tree for each element; those for which it is true go
// into a new collection with the same element type.
Owned<d_Collection> OqlDatabaseQuery::Query(d_Collection& collection, const std::string& condition) {
  const std::uint8_t kind = collection.ElementKind(), cls = collection.ElementClassIndex();
  // A class index of 0 with a kind is a collection of stored values and is accepted; only when
  // both are 0 is there nothing to resolve names against.
  if (kind == 0 && cls == 0) throw ToqlError("Collection not typified");
  d_Database* db = collection.Database();
  TClassAttrProcessor* context = db->GetProject()->GetClassProcessor(kind, cls);
  // The parser resolves names through the current context, so this scope has to be open before
  // ParseOwned.
  VarProcessorScope current(context);
  // The context belongs to the project and outlives this call. If an evaluation throws, this guard
  // takes away its pointer to an element that is about to be destroyed.
  struct Unbind {
    TClassAttrProcessor* c;
    ~Unbind() { c->SetBasicObject(nullptr); }
  } unbind{context};
  TExpProcessor parser(db);
  LanguageScope language("TQBOQL", '"');
  TStringScaner scanner(0xE000);
  scanner.SetText(condition);
  scanner.GetLexem();
  Owned<v_d_Collection> result = MakeOwned<v_d_Collection>(db);
  result->SetElementType(kind, cls);
  Owned<TExpression> tree = parser.ParseOwned(scanner, epf::RParenEnds);
  if (!tree) throw ToqlError(parser.Message());
  // The type is checked before the walk, so a condition that is not boolean fails even on an empty
  // collection.
  if (tree->GetExpType() != booleanET) TExpression::RaiseError(33);

  collection.First();
  while (collection.MoreElements()) {
    if (cls != 0) {
      Owned<d_Ref> ref = collection.NextRef();
      if (!ref || ref->IsNull()) continue;
      // Only objects of the element class or of a class derived from it share its record layout.
      const TOID id = ref->GetTarget();
      if (OidIsVirtual(id) || db->GetKind(id) != kinds::UserObject) continue;
      const std::uint8_t own = db->GetClassIndex(id);
      TtqbClass* c = db->GetProject()->Class(own);
      // With an element class 5, an object of class 5 or of a class derived from it is tested, and
      // one of an unrelated class is passed over without an error.
      if (c == nullptr || (own != cls && !c->IsDerivedFrom(cls))) continue;
      // The reference gets the element class, not the object's own, because the condition's
      // attributes were resolved in the element class.
      ref->SetTargetType(kind, cls);
      Owned<s_user_d_Object> user = s_user_d_Object::FromRef(*ref);
      context->SetBasicObject(user.get());
      ValuePtr v = tree->Evaluate();
      context->SetBasicObject(nullptr);
      if (!ConditionTruth(v.get())) continue;
      // When the object has a schema object, that one goes into the result in its place.
      if (Owned<d_Object> schema = user->AsSchemaObject())
        result->InsertElement(schema.get());
      else
        result->InsertElement(user.get());
    } else {
      // Stored numbers load only as the class of their kind: the elements are fetched one by one.
      ElementRef e;
      if (auto* list = dynamic_cast<d_List*>(&collection)) {
        // The element is asked for by id, and one that does not load comes back as null and is
        // left out below.
        Owned<d_Object> own = FetchElement(db, list->NextOID());
        if (own) e = ElementRef(std::move(own));
      } else {
        e = collection.NextElement();
      }
      if (!e) continue;
      context->SetBasicObject(e.get());
      ValuePtr v = tree->Evaluate();
      context->SetBasicObject(nullptr);
      if (ConditionTruth(v.get())) result->InsertElement(e.get());
    }
  }
  return Owned<d_Collection>(result.release());
}

}  // namespace tq
