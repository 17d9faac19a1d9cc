#pragma once
// The pieces of InstallLanguage, one in the source of what each installs.

namespace tq {

// The kind-18 hooks of the database.
void InstallExpressionHooks();
// The database's loader of type definitions from binary memos of subtype 6.
void InstallTypeDefLoader();
// The factory of the schema records of a base (kinds 10 to 14).
void InstallSchemaRecords();
// The factory of the schema model a base builds on demand.
void InstallSchemaModel();
// The SQL processor as the query of external references.
void InstallSqlQuery();
// The OQL processor behind the database's statements and the collections' selections.
void InstallOqlQuery();

}  // namespace tq
