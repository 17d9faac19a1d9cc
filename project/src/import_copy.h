#pragma once
// The steps the class import, the package import and the export share when they copy elements from
// one base into another: reading what a stored id leads to (through an external reference too),
// rendering a stored text in one scope and reading it again in another, and copying memos and the
// shape of type definitions.
#include <cstdint>
#include <string>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typeptr.h>

namespace tq {

class d_Database;
class d_List;
class TActiveDynObjectClass;
class TDevClassEdInf;
class TExpression;
class TFunction;
class TideVarProc;
class TNamedObject;
class TVarProcessor;

namespace import_copy {

// Texts are read as the declarations and equations are: letters above 0x7F, comments as tokens.
inline constexpr std::uint16_t kTextScanner = soCyrillic | soComments;

// The name, attribute word, kind letters and comment of a named element.
void CopyNamedFields(TNamedObject& from, TNamedObject& to);
// The block of a class or instance: its place, size and icon point.
void CopyBlockLayout(TDevClassEdInf& from, TDevClassEdInf& to);
// A function's source text read into the function by the compiler for cls (none: a project
// function) over the scope (none: the one the compiler makes): its header, or the whole function.
// Raises the compiler's message.
void ReadFunctionText(TFunction& function, TActiveDynObjectClass* cls, const TStrings& text, TideVarProc* scope,
                      bool body);

// The object the id of db leads to, an external reference followed to its target in the other
// base; none for the null id and for what does not load or resolve.
Owned<d_Object> LoadThrough(d_Database& db, TOID id);
// The name of what the id leads to; empty when it is no named element.
std::string NameThrough(d_Database& db, TOID id);

// The text of the stored expression at id of db, written with the scope current.
std::string ExpressionText(TVarProcessor* scope, d_Database& db, TOID id);
// The text read as one expression with the scope current and stored in db; the parser's message
// when it does not read, "Неверное выражение: " and the text when text is left after it.
Owned<TExpression> StoredExpression(TVarProcessor* scope, d_Database& db, const std::string& text);
// The stored expression at id of from read again into to: its text in fromScope, parsed in toScope.
// The new tree's id; null for the null id.
TOID CopyExpression(TVarProcessor* fromScope, d_Database& from, TOID id, TVarProcessor* toScope, d_Database& to);
// The statements of one list rendered in fromScope and read into the other list in toScope; raises
// the statement language's message when they do not read. Nothing for an empty list.
void CopyStatements(TVarProcessor* fromScope, d_List& from, TVarProcessor* toScope, d_List& to);

// A new binary memo of to with the subtype and bytes of the one at id of from; null for the null id.
TOID CopyBinaryMemo(d_Database& from, TOID id, d_Database& to);

// A new stored type definition of to with the shape of the one at id of from: the value type, the
// name, constant sizes, enumeration literals and bare parameter types. A size given by an expression
// is left open (0): it names elements of the source and is read again where the copy's names are
// known (RebindSizes). Declared signal parameters (variables) are left to the caller, which makes
// them for the copy's own signal. Raises SchemaRecord when the definition does not load.
TOID CopyTypeDef(d_Database& from, TOID id, d_Database& to);
// The size expressions of the definition at theirs (in from) read again into the definition at own
// (in to): each rendered in fromScope and parsed in toScope. Nothing when theirs has none.
void RebindSizes(d_Database& from, TOID theirs, TVarProcessor* fromScope, d_Database& to, TOID own,
                 TVarProcessor* toScope);

}  // namespace import_copy
}  // namespace tq
