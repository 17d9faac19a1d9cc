#pragma once
// The pieces of InstallLanguage, one in the source of what each installs.

namespace tq {

// The kind-18 hooks of the database and the size-expression hooks of type definitions.
void InstallExpressionHooks();
// The database's loader of type definitions from binary memos of subtype 6.
void InstallTypeDefLoader();
// The parser behind TExpression::ParseText and the d-form reader of derivatives.
void InstallParser();
// The factory of the schema records of a base (kinds 10 to 14).
void InstallSchemaRecords();
// The factory of the schema model a base builds on demand.
void InstallSchemaModel();
// The SQL processor as the query of external references.
void InstallSqlQuery();
// The OQL processor behind the database's statements and the collections' selections, and its
// class contexts in the schema model.
void InstallOqlQuery();

}  // namespace tq
