// The import of a package's specifications: its global constants and functions copied into the
// project's imported elements (CCL) under the package's name, in two passes so that they may name
// each other, and the package's entry when it is connected; and the copies of single constants and functions the export makes.
#include <exception>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/list.h>
#include <tq/base/temp_level.h>
#include <tq/base/values.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/named.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/project/project_base.h>
#include <tq/project/texts.h>
#include <tq/translate/alg_function.h>

#include "import_copy.h"
#include "stored_objects.h"

namespace tq {

namespace {

// The ids of the list's elements, null entries passed over.
std::vector<TOID> StoredIds(d_List* list) {
  std::vector<TOID> ids = ElementIds(list);
  std::erase_if(ids, [](TOID id) { return OidIsNull(id); });
  return ids;
}

// The second pass over the package's elements and their copies, one progress step each: pass runs
// on each pair while it has answered true, and its last answer is the result.
template <class Element, class Pass>
bool SecondPass(TtqlBase& base, TtqlBase& package, d_List* list, const std::vector<TOID>& copies, Pass pass) {
  bool ok = true;
  const std::vector<TOID> sources = StoredIds(list);
  for (std::size_t i = 0; i < sources.size() && i < copies.size(); ++i) {
    if (ok) {
      Owned<Element> source = FetchSchemaAs<Element>(&package, sources[i]);
      ok = pass(*source, copies[i]);
    }
    base.StepProgress(1);
  }
  return ok;
}

}  // namespace

Owned<d_ChStr> TtqlBase::ConnectPackage(TtqlBase& package, const std::string& path) {
  TempLevel level(this);
  if (!ImportPackageSpecs(package)) return nullptr;
  Owned<d_ChStr> entry = MakeOwned<d_ChStr>(this);
  // A short string holds at most 255 characters.
  entry->SetValue((FileBaseName(path) + "|" + FileDateTimeText(path)).substr(0, 255));
  entry->Insert();
  LL()->Append(entry.get());
  level.Keep();
  return entry;
}

bool TtqlBase::ImportPackageSpecs(TtqlBase& package) {
  const std::string name = package.GetProjectName();
  TideVarProc scope(this);
  std::vector<TOID> constants, functions;
  BeginProgress(projecttext::PackageImportCaption + ("\"" + name + "\""),
                2 * (package.CNL()->Count() + package.FPL()->Count()));
  struct EndProgressScope {
    TtqlBase& base;
    ~EndProgressScope() { base.EndProgress(); }
  } end{*this};
  try {
    SetRootElementClass("CCL", "TNamedObject");
    // The copies are named after the package's project name, and so are the earlier ones taken out
    // here, so that a second import always replaces the first.
    RemovePackageSpecs(name);
    CopyPackageConstants(package, constants, scope);
    CopyPackageFunctions(package, functions, scope);
    bool ok = CopyPackageConstantValues(package, constants, scope);
    ok = CompilePackageFunctions(package, functions, scope) && ok;
    for (const std::vector<TOID>* copies : {&constants, &functions})
      for (TOID id : *copies) {
        Owned<TNamedObject> copy = FetchSchemaAs<TNamedObject>(this, id);
        copy->SetNameText(name + "." + copy->NameText());
        copy->Update();
      }
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

void TtqlBase::RemovePackageSpecs(std::string_view packageName) {
  d_List& list = *CCL();
  const std::string prefix = std::string(packageName) + ".";
  bool marked = false;
  for (std::int32_t p = 1; p <= list.Count(); ++p) {
    const TOID id = list.GetOIDAt(p);
    // Imported classes come one by one and stay: only the specifications are replaced.
    if (!IsStoredOf(*this, id, TConstant::StaticClass()) && !IsStoredOf(*this, id, TFunction::StaticClass())) continue;
    Owned<TNamedObject> element = FetchSchemaAs<TNamedObject>(this, id);
    if (element->NameText().compare(0, prefix.size(), prefix) != 0) continue;
    list.Seek(p);
    list.MarkCurrent();
    marked = true;
  }
  if (marked) list.RemoveMarked();
}

void TtqlBase::CopyPackageConstants(TtqlBase& package, std::vector<TOID>& copies, TideVarProc& scope) {
  for (TOID id : StoredIds(package.CNL())) {
    Owned<TConstant> constant = FetchSchemaAs<TConstant>(&package, id);
    copies.push_back(CopyConstant(*constant, scope, CCL()));
    StepProgress(1);
  }
}

void TtqlBase::CopyPackageFunctions(TtqlBase& package, std::vector<TOID>& copies, TideVarProc& scope) {
  for (TOID id : StoredIds(package.FPL())) {
    Owned<TideAlgFunction> function = FetchSchemaAs<TideAlgFunction>(&package, id);
    copies.push_back(CopyFunctionHeader(*function, scope, CCL()));
    StepProgress(1);
  }
}

bool TtqlBase::CopyPackageConstantValues(TtqlBase& package, const std::vector<TOID>& copies, TideVarProc& scope) {
  return SecondPass<TConstant>(*this, package, package.CNL(), copies,
                               [&](TConstant& c, TOID copy) { return CopyConstantValue(c, copy, scope); });
}

bool TtqlBase::CompilePackageFunctions(TtqlBase& package, const std::vector<TOID>& copies, TideVarProc& scope) {
  return SecondPass<TideAlgFunction>(*this, package, package.FPL(), copies,
                                     [&](TideAlgFunction& f, TOID copy) { return CopyFunctionBody(f, copy, scope); });
}

TOID TtqlBase::CopyConstant(TConstant& constant, TideVarProc& scope, d_List* target) {
  Owned<TConstant> copy = MakeOwned<TConstant>(this);
  import_copy::CopyNamedFields(constant, *copy);
  copy->SetX(constant.X());
  copy->SetY(constant.Y());
  copy->SetTypeCode(constant.TypeCode());
  if (OidIsAssigned(constant.TypeDefOid()))
    copy->SetTypeDefOid(import_copy::CopyTypeDef(constant.Db(), constant.TypeDefOid(), *this));
  copy->Insert();
  target->Append(copy.get());
  scope.AddLocal(FetchSchemaAs<TConstant>(this, copy->Oid()).release());
  return copy->Oid();
}

bool TtqlBase::CopyConstantValue(TConstant& source, TOID copyId, TideVarProc& scope) {
  if (OidIsNull(source.InitOid())) return false;
  Owned<TConstant> copy = FetchSchemaAs<TConstant>(this, copyId);
  d_Database& from = source.Db();
  copy->SetInitOid(import_copy::CopyExpression(&scope, from, source.InitOid(), &scope, *this));
  import_copy::RebindSizes(from, source.TypeDefOid(), &scope, *this, copy->TypeDefOid(), &scope);
  copy->Update();
  return true;
}

TOID TtqlBase::CopyFunctionHeader(TideAlgFunction& function, TideVarProc& scope, d_List* target) {
  Owned<TideAlgFunction> copy = MakeOwned<TideAlgFunction>(this);
  copy->SetNameText(function.NameText());
  copy->SetKindCode(function.KindCode());
  // A function nobody compiled has no text to read: it stays such a function, of the same name.
  if (function.IsNotCompiled()) copy->SetAttribute(function.Attribute());
  copy->Insert();
  if (!function.IsNotCompiled()) import_copy::ReadFunctionText(*copy, nullptr, function.GetSourceText(), &scope, false);
  target->Append(copy.get());
  scope.AddFunction(FetchSchemaAs<TideAlgFunction>(this, copy->Oid()).release());
  return copy->Oid();
}

bool TtqlBase::CopyFunctionBody(TideAlgFunction& source, TOID copyId, TideVarProc& scope) {
  if (source.IsNotCompiled()) return true;
  Owned<TideAlgFunction> copy = FetchSchemaAs<TideAlgFunction>(this, copyId);
  import_copy::ReadFunctionText(*copy, nullptr, source.GetSourceText(), &scope, true);
  return true;
}

}  // namespace tq
