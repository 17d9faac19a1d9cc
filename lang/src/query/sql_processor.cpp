// The SQL processor: statement reading, sources, the filtering walk, and the query of external
// references that it serves.
#include <tq/lang/sql_processor.h>

#include <optional>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/base/user_object.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>

#include "install_parts.h"
#include "query_steps.h"

namespace tq {

namespace sqlmsg {
const char* Text(int n) {
  static constexpr const char* texts[] = {"",
                                          "Invalid SELECT statement",
                                          "Identifier expected",
                                          "Invalid FROM item",
                                          "Invalid selecting class",
                                          "Attr identifier expected",
                                          "Comma expected",
                                          "Attr does not exist",
                                          "Invalid SQL/TQ statement",
                                          "Invalid nested SELECT"};
  return n >= 1 && n <= 9 ? texts[n] : "";
}
}  // namespace sqlmsg

namespace {

[[noreturn]] void Fail(int n) { throw TSqlError(sqlmsg::Text(n)); }

bool IsIdentToken(const TLexem& t) { return t.kind == lkIdent || t.kind == lkIdentDot; }

}  // namespace

void InstallSqlQuery() { SetExternalQuery(&SqlExternalQuery::Instance()); }

// What a SELECT selects from: a stored list, a single user object, the objects of a nested SELECT,
// or nothing.
struct TtqbSQLprocessor::Source {
  Owned<d_Object> object;        // a stored list or a user object
  d_Object* borrowed = nullptr;  // the start object (the caller's)
  std::optional<ObjectList> nested;
  bool given = false;  // a source was named or a start object stood for it
};

TtqbSQLprocessor::TtqbSQLprocessor(d_Database* db) : db_(db), project_(std::make_unique<TtqbProject>(db)) {}

TtqbSQLprocessor::~TtqbSQLprocessor() = default;

std::vector<Owned<d_Object>> TtqbSQLprocessor::Execute(d_Object* start, const std::string& text) {
  LanguageScope language("TQBSQL", '\'');
  TStringScaner scanner(0);
  scanner.SetText(text);
  scanner.GetLexem();
  if (scanner.GetUpperText() != "SELECT") Fail(sqlmsg::InvalidSelect);
  scanner.NextLexem();
  // Whatever fails, the objects collected so far go with the list.
  ObjectList result;
  ParseSelect(scanner, start, result, 0);
  return result;
}

std::size_t TtqbSQLprocessor::ParseSelect(TScaner& scanner, d_Object* start, ObjectList& out, int depth) {
  Quantifier quantifier = QuantifierDefault;
  if (scanner.GetUpperText() == "ALL" || scanner.GetUpperText() == "ANY") {
    quantifier = scanner.GetUpperText() == "ALL" ? All : Any;
    scanner.NextLexem();
  }
  // Declared in this order so that the condition goes first, then the context leaves the stack,
  // then it is freed.
  std::unique_ptr<TsqlAttrProcessor> context;
  std::optional<VarProcessorScope> current;
  if (scanner.Lexem().kind == lkIdent) {
    const std::uint8_t cls = project_->FindClassIndex(scanner.Lexem().text);
    if (cls == 0) Fail(sqlmsg::InvalidSelectingClass);
    context = std::make_unique<TsqlAttrProcessor>(db_, project_->Class(cls));
    context->SetClassIndex(cls);
    current.emplace(context.get());
    scanner.NextLexem();
  }

  Source source;
  if (scanner.GetUpperText() == "FROM") {
    source = ParseSource(scanner, start, depth);
  } else {
    // Only a token that is not WHERE is passed over: a condition must never be ignored.
    if (scanner.GetUpperText() != "WHERE" && scanner.Lexem().kind != lkEnd) scanner.NextLexem();
    // The start object stays the caller's.
    source.given = start != nullptr;
    source.borrowed = start;
  }
  if (!source.given) Fail(sqlmsg::InvalidFromItem);

  Owned<TExpression> condition;
  if (scanner.GetUpperText() == "WHERE") {
    scanner.NextLexem();
    TExpProcessor parser(db_);
    // A nested statement's condition ends at the parenthesis that closes the statement.
    condition = parser.ParseOwned(scanner, depth > 0 ? 0x01u : 0u);
    if (!condition) throw TSqlError(parser.Message());
  }

  ObjectList selected;
  d_Object* single = source.object ? source.object.get() : source.borrowed;
  if (source.nested || (single != nullptr && single->ObjKind() == kinds::List)) {
    Filter(source, selected, quantifier, context, condition.get());
  } else if (single != nullptr && single->ObjKind() == kinds::UserObject) {
    if (condition) Fail(sqlmsg::InvalidSelect);
    if (source.object) {
      selected.push_back(std::move(source.object));
    } else {
      // The start object itself: the caller keeps it, the result gets an object of its own.
      Owned<d_Object> own = db_->LoadOwned(single->Oid());
      if (!own) {
        own = MakeOwned<d_Object>(db_);
        own->SetOid(single->Oid());
      }
      selected.push_back(std::move(own));
    }
  }
  // Condition and contexts go before the list leaves (their destructors run in reverse order).
  condition.reset();
  current.reset();
  context.reset();
  for (Owned<d_Object>& o : selected) out.push_back(std::move(o));
  return out.size();
}

TtqbSQLprocessor::Source TtqbSQLprocessor::ParseSource(TScaner& scanner, d_Object* start, int depth) {
  Source source;
  source.given = true;
  scanner.NextLexem();
  if (scanner.Lexem().kind == lkLParen) {
    if (depth + 1 > MaxNesting) Fail(sqlmsg::InvalidNestedSelect);
    scanner.NextLexem();
    // The nested statement starts with its own SELECT.
    if (scanner.GetUpperText() != "SELECT") Fail(sqlmsg::InvalidSelect);
    scanner.NextLexem();
    ObjectList inner;
    ParseSelect(scanner, start, inner, depth + 1);
    if (scanner.Lexem().kind != lkRParen) Fail(sqlmsg::InvalidNestedSelect);
    scanner.NextLexem();
    source.nested = std::move(inner);
    return source;
  }
  Owned<d_Object> reached;
  bool first = true;
  for (;;) {
    const TLexem& t = scanner.Lexem();
    if (!IsIdentToken(t)) Fail(sqlmsg::IdentifierExpected);
    const std::string name = t.text;
    const bool more = t.kind == lkIdentDot;
    scanner.NextLexem();
    if (first) {
      if (start != nullptr) {
        reached = AttributeStep(start, name);
      } else {
        const TOID id = db_->Roots().Find(name);
        if (OidIsNull(id)) Fail(sqlmsg::InvalidFromItem);
        reached = db_->LoadOwned(id);
        if (!reached) Fail(sqlmsg::InvalidFromItem);
      }
      first = false;
    } else {
      reached = AttributeStep(reached.get(), name);
    }
    if (!more) break;
    if (scanner.Lexem().kind != lkDot) Fail(sqlmsg::IdentifierExpected);
    scanner.NextLexem();
  }
  source.object = std::move(reached);
  return source;
}

Owned<d_Object> TtqbSQLprocessor::AttributeStep(d_Object* object, const std::string& name) {
  if (object == nullptr || OidIsNull(object->Oid()) || db_->GetKind(object->Oid()) != kinds::UserObject)
    Fail(sqlmsg::InvalidFromItem);
  const std::uint8_t cls = db_->GetClassIndex(object->Oid());
  TtqbClass* c = project_->Class(cls);
  TtqbAttr* attr = c != nullptr ? c->FindAttr(name) : nullptr;
  if (attr == nullptr) Fail(sqlmsg::InvalidFromItem);
  if (!HoldsObjectId(attr->TypeCode)) Fail(sqlmsg::InvalidFromItem);
  const std::optional<TOID> target = ReadObjectId(db_, object->Oid(), cls, *c, *attr);
  if (!target) Fail(sqlmsg::InvalidFromItem);
  Owned<d_Object> loaded = OidIsNull(*target) ? nullptr : db_->LoadOwned(*target);
  if (!loaded) Fail(sqlmsg::InvalidFromItem);
  return loaded;
}

void TtqbSQLprocessor::Filter(Source& source, ObjectList& out, Quantifier quantifier,
                              std::unique_ptr<TsqlAttrProcessor>& context, TExpression* condition) {
  // A context made here for the first element's class stays for the whole walk.
  std::unique_ptr<TsqlAttrProcessor> own;
  std::optional<VarProcessorScope> current;
  TsqlAttrProcessor* ctx = context.get();
  Owned<d_Object> bound = MakeOwned<d_Object>(db_);
  struct Unbind {
    TsqlAttrProcessor*& c;
    ~Unbind() {
      if (c != nullptr) c->SetBasicObject(nullptr);
    }
  } unbind{ctx};

  // One element: true when the walk stops here.
  // The descriptor and the record of each element come in one call to the kernel, into the
  // context's record once there is a context.
  auto read = [&](TOID id, d_Database::RecordDescr& descr) {
    std::vector<std::uint8_t>* record = ctx != nullptr ? &ctx->RecordBuffer() : nullptr;
    db_->ReadRecordWithDescr(id, descr, record != nullptr ? record->data() : nullptr,
                             record != nullptr ? static_cast<std::uint32_t>(record->size()) : 0);
  };
  auto visit = [&](TOID id) -> bool {
    d_Database::RecordDescr descr;
    read(id, descr);
    // The class index as GetClassIndex gives it (kinds 9 and 18).
    const std::uint8_t kind = descr.kind & 0x7F;
    const std::uint8_t cls = kind == kinds::UserObject || kind == kinds::Expression ? descr.cls : 0;
    // Elements that are no object of a schema class have no attributes to test.
    if (cls == 0 || project_->Class(cls) == nullptr) return false;
    if (ctx == nullptr) {
      own = std::make_unique<TsqlAttrProcessor>(db_, project_->Class(cls));
      own->SetClassIndex(cls);
      ctx = own.get();
      current.emplace(ctx);
      read(id, descr);
    } else if (cls != ctx->ClassIndex() && !project_->Class(cls)->IsDerivedFrom(ctx->ClassIndex())) {
      return false;
    }
    bound->SetOid(id);
    ctx->SetBasicRead(bound.get(), descr.kind, descr.size);
    if (condition != nullptr) {
      TEvalValue v;
      condition->EvaluateInto(v);
      if (!ConditionTruth(v)) return false;
    }
    Owned<d_Object> loaded = db_->LoadOwned(id);
    if (!loaded) {
      loaded = MakeOwned<d_Object>(db_);
      loaded->SetOid(id);
    }
    out.push_back(std::move(loaded));
    return quantifier == Any;
  };

  if (source.nested) {
    for (const Owned<d_Object>& o : *source.nested)
      if (o && visit(o->Oid())) break;
  } else if (auto* list = dynamic_cast<d_List*>(source.object ? source.object.get() : source.borrowed)) {
    // A damaged chain raises the list's own error: the walk is bounded by the list.
    list->First();
    while (!list->AtEnd())
      if (visit(list->NextOID())) break;
  }
  if (ctx != nullptr) ctx->SetBasicObject(nullptr);
  ctx = nullptr;
}

SqlExternalQuery& SqlExternalQuery::Instance() {
  static SqlExternalQuery instance;
  return instance;
}

std::vector<TOID> SqlExternalQuery::Execute(d_Database& base, d_Object* start, const std::string& text) {
  TtqbSQLprocessor processor(&base);
  processor.QuantifierDefault = TtqbSQLprocessor::Any;
  std::vector<TOID> ids;
  for (const Owned<d_Object>& o : processor.Execute(start, text))
    if (o) ids.push_back(o->Oid());
  return ids;
}

}  // namespace tq
