// The project-level name scope and the look-ups over a project's imports.
#include <tq/model/prj_varproc.h>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/text.h>
#include <tq/base/values.h>
#include <tq/lang/scanner.h>
#include <tq/model/diagnostics.h>
#include <tq/model/equations.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>

#include <tq/model/element_ids.h>
#include <tq/model/texts.h>

#include "stored_of_class.h"

namespace tq {

namespace {

// The name of the named object at id; empty when the record is not a named object of the schema.
std::string StoredName(d_Database& db, TOID id) {
  if (!schema::IsStoredOfClass(db, id, TNamedObject::kCode)) return {};
  return FetchSchemaAs<TNamedObject>(&db, id)->NameText();
}

// The id of the first element of the list of the class code named exactly name.
TOID FindNamedOfClass(d_List* list, std::string_view name, std::uint8_t code) {
  // A missing list and a list without a match both give NullOid, so callers cannot tell them
  // apart.
  if (list == nullptr) return NullOid;
  d_Database& db = list->Db();
  for (TOID id : ElementIds(list)) {
    if (!schema::IsStoredOfClass(db, id, code)) continue;
    // The comparison is exact, case included, unlike the prefix test in LibraryListHasPrefix. The
    // class check before it has to stay first, because the record is fetched as a TNamedObject.
    if (FetchSchemaAs<TNamedObject>(&db, id)->NameText() == name) return id;
  }
  return NullOid;
}

// The text of a stored string element; empty for anything else.
std::string StoredText(d_Database& db, TOID id) {
  // The loaded object is freed on return, so the text leaves as a copy. A null result fails both
  // casts and ends as empty text.
  Owned<d_Object> o = Own(db.LoadObject(id));
  if (auto* s = dynamic_cast<d_ChStr*>(o.get())) return s->Value();
  if (auto* s = dynamic_cast<d_String*>(o.get())) return s->Value();
  return {};
}

std::vector<Owned<d_Object>> LoadList(d_List* list) {
  std::vector<Owned<d_Object>> out;
  TideVarProc::AppendStoredList(list, out, 0);
  return out;
}

}  // namespace

// --- The project's imports ----------------------------------------------------------------------------

std::string ProjectNameOf(TTQP* project) {
  if (project == nullptr) return {};
  // The header's name wins only when it is not empty; a project whose header has no name is called
  // by its base name.
  if (TProject* header = project->PrjH(); header != nullptr && !header->Name()->Value().empty())
    return header->Name()->Value();
  return project->BaseName();
}

// Only the part of an entry before the first bar is compared. For the entry "Motors|x" the package
// is "Motors", so the prefix "mot" matches, while "motors|" is longer than the package and does
// not.
bool LibraryListHasPrefix(TTQP* project, std::string_view prefix) {
  if (project == nullptr || prefix.empty() || project->LL() == nullptr) return false;
  d_Database& db = project->LL()->Db();
  for (TOID id : ElementIds(project->LL())) {
    if (OidIsNull(id)) continue;
    const std::string entry = StoredText(db, id);
    // Without a bar, find returns npos and the whole entry is the package. The view points into
    // entry, which must outlive it.
    const std::string_view package = std::string_view(entry).substr(0, entry.find('|'));
    if (package.size() >= prefix.size() && AsciiEqualNoCase(package.substr(0, prefix.size()), prefix)) return true;
  }
  return false;
}

// Constants and functions are both looked up in the CCL list, and the class code keeps a function
// of the same name from being returned here.
TOID FindImportedConstantOid(TTQP* project, std::string_view fullName) {
  if (project == nullptr) return NullOid;
  return FindNamedOfClass(project->CCL(), fullName, TConstant::kCode);
}

TOID FindImportedFunctionOid(TTQP* project, std::string_view fullName) {
  if (project == nullptr) return NullOid;
  return FindNamedOfClass(project->CCL(), fullName, TFunction::kCode);
}

// --- The scope ------------------------------------------------------------------------------------------

TprjVarProc::TprjVarProc(d_Database* db) : TideVarProc(db) {
  // A database that is not a project, or a project not yet open, adds no globals to the scope.
  // Globals are read only here, so the project must be open before the scope is made.
  auto* project = dynamic_cast<TTQP*>(db);
  if (project == nullptr || !project->IsOpen()) return;
  // After release the vector no longer frees the object; the scope has to take it over.
  for (Owned<d_Object>& c : LoadGlobalConstants(project)) AddLocal(c.release());
  for (Owned<d_Object>& f : LoadGlobalFunctions(project)) AddFunction(f.release());
}

std::vector<Owned<d_Object>> TprjVarProc::LoadGlobalConstants(TTQP* project) {
  return project != nullptr ? LoadList(project->CNL()) : std::vector<Owned<d_Object>>{};
}

std::vector<Owned<d_Object>> TprjVarProc::LoadGlobalFunctions(TTQP* project) {
  return project != nullptr ? LoadList(project->FPL()) : std::vector<Owned<d_Object>>{};
}

// True means the name may be used. A null object gives false with an empty message, so a caller
// cannot count on a text for each refusal. Without a project only the spelling is checked.
bool TprjVarProc::CheckNewName(TTQP* project, TNamedObject* object, std::string& message) {
  message.clear();
  if (object == nullptr) return false;
  const std::string& name = object->NameText();
  if (!TScaner::IsIdentifier(name)) {
    message = modeltext::BadIdentifier + name;
    return false;
  }
  if (project == nullptr) return true;
  // The four lists form one name space: a constant may not take the name of a function, for
  // example. The comparison is exact, so names that differ only in case do not clash here.
  for (d_List* list : {project->CL(), project->CNL(), project->FPL(), project->TL()}) {
    if (list == nullptr) continue;
    d_Database& db = list->Db();
    for (TOID id : ElementIds(list)) {
      // The object may already be in a list, and its own name must not count as a clash. The
      // database is compared too, because the same id in another database is another object.
      if (OidIsNull(id) || (&db == object->Database() && id == object->Oid())) continue;
      if (StoredName(db, id) == name) {
        message = modeltext::UsedIdentifier + name;
        return false;
      }
    }
  }
  return true;
}

// True means a loop was found, the opposite sense to CheckNewName. A missing finder throws even
// when there is no project, since it is tested first.
bool TprjVarProc::CheckConstantCycles(TTQP* project, std::string& message) {
  message.clear();
  FormulaCycleFinder* finder = InstalledFormulaCycleFinder();
  if (finder == nullptr) throw TideException("The loop finder is not installed");
  if (project == nullptr || project->CNL() == nullptr) return false;
  std::vector<Owned<d_Object>> constants = LoadGlobalConstants(project);
  std::vector<CycleFormula> formulas;
  for (const Owned<d_Object>& c : constants) {
    auto* v = dynamic_cast<TVariable*>(c.get());
    // A constant without an initial formula refers to nothing and so cannot be a link in a loop.
    if (v == nullptr || OidIsNull(v->InitOid())) continue;
    // The formulas borrow raw pointers from constants, so that vector must live until the finder
    // is done.
    formulas.push_back({v, v->Oid(), v->InitOid()});
  }
  std::vector<d_Object*> path;
  if (!finder->FindCycle(formulas, path)) return false;
  message = std::string(modeltext::CycleMessage) + ": ";
  // A path of a, b and a gives "a => b => a" after the colon; an object without a name shows as
  // "?".
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) message += " => ";
    auto* named = dynamic_cast<TNamedObject*>(path[i]);
    message += named != nullptr ? named->NameText() : std::string("?");
  }
  return true;
}

}  // namespace tq
