/*
 * Carries stored elements from one base to another, sending expressions and statements through
 * text: each is rendered with the source scope and parsed again with the destination scope, so its
 * names bind to the destination's elements instead of carrying ids across. Plain fields, memo
 * bytes and type shapes are copied directly. Type definitions take two passes: CopyTypeDef stores
 * the shape with its computed sizes open, and RebindSizes fills those in once the names they use
 * can be found in the target scope. The routines that return a new id have already inserted the
 * object behind it.
 */
#include "import_copy.h"

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/layouts.h>
#include <tq/model/named.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/fun_compiler.h>

namespace tq::import_copy {

namespace {

// A declared signal keeps its parameters as variables (they name the signal they belong to).
bool HasParameterMembers(const TTypeDef& def) {
  // One parameter variable is enough: CopyTypeDef then takes over just the value type and name of
  // the definition.
  for (d_Object* m : def.Members())
    if (dynamic_cast<TSParam*>(m) != nullptr) return true;
  return false;
}

}  // namespace

void CopyNamedFields(TNamedObject& from, TNamedObject& to) {
  to.SetNameText(from.NameText());
  to.SetAttribute(from.Attribute());
  to.SetKindCode(from.KindCode());
  to.Comment()->Lines() = from.Comment()->Lines();
}

void CopyBlockLayout(TDevClassEdInf& from, TDevClassEdInf& to) {
  to.SetTop(from.Top());
  to.SetLeft(from.Left());
  to.SetHeight(from.Height());
  to.SetWidth(from.Width());
  to.SetIconX(from.IconX());
  to.SetIconY(from.IconY());
}

void ReadFunctionText(TFunction& function, TActiveDynObjectClass* cls, const TStrings& text, TideVarProc* scope,
                      bool body) {
  TStringArrayScaner scanner(kTextScanner);
  scanner.SetSource(text);
  TFunCompiler compiler(cls, &function);
  compiler.SetVarProc(scope);
  if (body)
    compiler.ReadBody(scanner);
  else
    compiler.ReadDeclaration(scanner);
}

Owned<d_Object> LoadThrough(d_Database& db, TOID id) {
  if (OidIsNull(id) || OidIsVirtual(id)) return nullptr;
  d_Database* base = &db;
  TOID target = id;
  // The mask drops the top bit of the kind before comparing, so a reference is recognised with or
  // without it. On success Target fills in both the id and the base it belongs to.
  if ((db.GetKind(id) & 0x7F) == kinds::ExternalRef && !db.Externals().Target(id, target, base)) return nullptr;
  // Kind 0 means nothing is stored under the id, so a dangling reference ends here instead of in a
  // load.
  if (base == nullptr || OidIsNull(target) || base->GetKind(target) == 0) return nullptr;
  return base->LoadOwned(target);
}

std::string NameThrough(d_Database& db, TOID id) {
  Owned<d_Object> object = LoadThrough(db, id);
  // The cast of a null object gives null as well, so an id that leads nowhere also yields the
  // empty name.
  auto* named = dynamic_cast<TNamedObject*>(object.get());
  return named != nullptr ? named->NameText() : std::string();
}

std::string ExpressionText(TVarProcessor* scope, d_Database& db, TOID id) {
  VarProcessorScope current(scope);
  Owned<TExpression> tree = TExpression::LoadOwned(&db, id);
  if (!tree) db.RaiseErrorAt(tqberr::SchemaRecord, id);
  return tree->AsText();
}

Owned<TExpression> StoredExpression(TVarProcessor* scope, d_Database& db, const std::string& text) {
  VarProcessorScope current(scope);
  const TStrings lines{text};
  TStringArrayScaner scanner(kTextScanner);
  scanner.SetSource(lines);
  TExpProcessor parser(&db);
  Owned<TExpression> tree = parser.ParseOwned(scanner, epf::AllowFor);
  if (!tree) throw TideException(parser.Message());
  // The parser stops where the expression ends. For "a + b c" it has read a + b and the lexeme c
  // is still waiting, which rejects the whole text.
  if (scanner.GetLexem().kind != lkEnd) throw TideException("Неверное выражение: " + text);
  // Inserted only after both checks, so a rejected tree is not stored.
  tree->Insert();
  return tree;
}

TOID CopyExpression(TVarProcessor* fromScope, d_Database& from, TOID id, TVarProcessor* toScope, d_Database& to) {
  if (OidIsNull(id)) return NullOid;
  return StoredExpression(toScope, to, ExpressionText(fromScope, from, id))->Oid();
}

void CopyStatements(TVarProcessor* fromScope, d_List& from, TVarProcessor* toScope, d_List& to) {
  if (from.Count() == 0) return;
  TStmStringList lines;
  {
    VarProcessorScope current(fromScope);
    TAlgStmProc render(fromScope);
    lines = render.RenderList(&from, 0);
  }
  TStringArrayScaner scanner(kTextScanner);
  scanner.SetSource(lines);
  TAlgStmProc parser(toScope);
  parser.SetWholeText(true);
  if (!parser.Parse(&to, &scanner)) throw TAlgException(parser.Message());
}

TOID CopyBinaryMemo(d_Database& from, TOID id, d_Database& to) {
  if (OidIsNull(id)) return NullOid;
  Owned<d_AMemo> source = MakeOwned<d_AMemo>(&from);
  source->SetOid(id);
  source->Load();
  Owned<d_AMemo> copy = MakeOwned<d_AMemo>(&to);
  copy->Subtype = source->Subtype;
  copy->SetData(source->GetData(), source->GetSize());
  copy->Insert();
  return copy->Oid();
}

TOID CopyTypeDef(d_Database& from, TOID id, d_Database& to) {
  TypeDefPtr shape = TideVarProc::LoadTypeDef(&from, id);
  if (!shape) from.RaiseErrorAt(tqberr::SchemaRecord, id);
  TypeDefPtr copy = MakeTypeDef(&to, shape->GetExpType());
  if (HasParameterMembers(*shape)) {
    copy->SetName(shape->Name());
  } else {
    // The loaded definition is this routine's own: leaving its size expressions out of it keeps
    // the copy from holding trees that name the other base's elements.
    if (shape->Rows() < 0 || shape->RowsExpr() != nullptr) {
      shape->SetRowsExpr(nullptr);
      shape->SetRows(0);
    }
    if (shape->Cols() < 0 || shape->ColsExpr() != nullptr) {
      shape->SetColsExpr(nullptr);
      shape->SetCols(0);
    }
    shape->CopyTo(copy.get());
  }
  copy->Insert();
  return copy->Oid();
}

void RebindSizes(d_Database& from, TOID theirs, TVarProcessor* fromScope, d_Database& to, TOID own,
                 TVarProcessor* toScope) {
  if (OidIsNull(theirs) || OidIsNull(own)) return;
  TypeDefPtr source = TideVarProc::LoadTypeDef(&from, theirs);
  // Zero or positive counts are constant or open sizes with nothing to read again.
  if (!source || (source->Rows() >= 0 && source->Cols() >= 0)) return;
  TypeDefPtr copy = TideVarProc::LoadTypeDef(&to, own);
  if (!copy) to.RaiseErrorAt(tqberr::SchemaRecord, own);
  auto size = [&](std::int32_t count) -> d_Object* {
    // A count of -42 stands for the expression stored at id 42. Each dimension is handled alone:
    // with rows -42 and columns 3, only the rows are parsed again and the 3 from CopyTypeDef
    // stays.
    const TOID expression = static_cast<TOID>(-count);
    return StoredExpression(toScope, to, ExpressionText(fromScope, from, expression)).release();
  };
  if (source->Rows() < 0) copy->SetRowsExpr(size(source->Rows()));
  if (source->Cols() < 0) copy->SetColsExpr(size(source->Cols()));
  copy->Update();
}

}  // namespace tq::import_copy
