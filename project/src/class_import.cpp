// The project base's class import (a class of any base brought into this one) and the export of a
// component of this project into another project.
#include <exception>
#include <string>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/notice.h>
#include <tq/base/temp_level.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/project/lib_dev_class.h>
#include <tq/project/project_base.h>
#include <tq/project/texts.h>
#include <tq/translate/alg_function.h>

namespace tq {

namespace {

// The name of a class's project: its base's GetProjectName, or for a base that is no project base
// its base name.
std::string ProjectNameOfBase(d_Database* db) {
  if (auto* project = dynamic_cast<TTQP*>(db)) return ProjectNameOf(project);
  return db != nullptr ? db->BaseName() : std::string();
}

// Opens the file of a base again read-only, as external bases are opened: the kernel's read-only
// mode for the next open, then the base marked read-only and made to follow its objects.
void ReopenReadOnly(TtqlBase& base, const std::string& path, const std::string& folders) {
  base.SetSearchFolders(folders);
  kernel::SetTQBaseMode(-1, 0, kernel::ModeReadOnly, 1);
  base.Open(path);
  base.SetReadOnly(true);
  base.SetDependence(true);
}

}  // namespace

Owned<TideADOClass> TtqlBase::ImportClass(TActiveDynObjectClass* cls, UserNotice* prompter) {
  if (cls == nullptr) return nullptr;
  try {
    return ImportClassAs(*cls, false, prompter);
  } catch (const std::exception& e) {
    if (prompter != nullptr)
      prompter->Error(projecttext::FailureCaption,
                      projecttext::ClassPrefix + cls->NameText() + projecttext::ImportFailed + MessageOf(e));
    return nullptr;
  }
}

Owned<TideADOClass> TtqlBase::ImportClassAs(TActiveDynObjectClass& cls, bool asProjectClass, UserNotice* prompter) {
  if (cls.Database() == this) return FetchSchemaAs<TideADOClass>(this, cls.Oid());
  // The source is never changed: its name is read, and the mode passed on.
  std::string name = cls.NameText();
  bool projectClass = false;
  if (!name.empty() && name.front() == '$') {
    name.erase(0, 1);
    projectClass = true;
  } else if (name.find('.') == std::string::npos) {
    // A class that is a library class of its own base keeps its qualified name.
    projectClass = asProjectClass;
    if (!projectClass) name = ProjectNameOfBase(cls.Database()) + "." + name;
  }
  if (projectClass) {
    if (const TOID existing = FindClassOid(name); OidIsAssigned(existing)) {
      if (prompter != nullptr)
        prompter->Warning(projecttext::AttentionCaption, projecttext::ClassPrefix + name + projecttext::AlreadyExists);
      return FetchSchemaAs<TideADOClass>(this, existing);
    }
  }
  if (const TOID existing = FindLibraryClassOid(name); OidIsAssigned(existing))
    return FetchSchemaAs<TideADOClass>(this, existing);

  Owned<TideADOClass> source = FetchSchemaAs<TideADOClass>(cls.Database(), cls.Oid());
  TempLevel level(this);
  QualifyGlobalsScope qualify(true);
  Owned<TLibDevClass> copy = MakeOwned<TLibDevClass>(this);
  copy->SetNameText(name);
  copy->SetAsProjectClass(projectClass);
  copy->SetPrompter(prompter);
  copy->Insert();
  (projectClass ? CL() : CCL())->Append(copy.get());
  copy->Import(*source, true);
  level.Keep();
  return FetchSchemaAs<TideADOClass>(this, copy->Oid());
}

bool TtqlBase::ExportClass(TActiveDynObjectClass* cls, TtqlBase& other, UserNotice* prompter) {
  if (cls == nullptr) return false;
  const std::string& name = cls->NameText();
  if (OidIsAssigned(other.FindInList(other.CL(), name, &TActiveDynObjectClass::StaticClass()))) {
    if (prompter != nullptr)
      prompter->Error(projecttext::FailureCaption,
                      projecttext::ClassPrefix + other.BaseName() + "." + name + projecttext::AlreadyExists);
    return false;
  }
  Owned<TideADOClass> source = FetchSchemaAs<TideADOClass>(cls->Database(), cls->Oid());
  TempLevel level(&other);
  Owned<TLibDevClass> copy = MakeOwned<TLibDevClass>(&other);
  copy->SetNameText(name);
  copy->Insert();
  other.CL()->Append(copy.get());
  copy->SetAsProjectClass(true);
  copy->SetPrompter(prompter);
  if (!copy->Import(*source, false)) return false;
  level.Keep();
  return true;
}

bool TtqlBase::ExportComponent(TNamedObject* component, TtqlBase& other, UserNotice* prompter) {
  if (component == nullptr) return false;
  const std::string otherName = other.BaseName();
  if (!other.Writable() || other.ReadOnly()) {
    if (prompter != nullptr)
      prompter->Error(projecttext::FailureCaption, projecttext::ProjectPrefix + otherName + projecttext::NotWritable);
    return false;
  }
  // Anything but No goes on; a program without a prompter has decided already.
  if (prompter != nullptr && prompter->Show(UserNotice::Kind::Question, projecttext::ConfirmCaption,
                                            projecttext::ExportQuestion + component->NameText() +
                                                projecttext::ExportQuestionProject + otherName + "?",
                                            UserNotice::Buttons::YesNo) == UserNotice::Answer::No)
    return false;

  // The other project is written through a base of its own, the caller's object of it closed
  // meanwhile and opened again read-only afterwards, however the export ends.
  const std::string path = other.tqbPath();
  const std::string folders = other.SearchFolderText();
  TtqlBase target;
  target.SetSearchFolders(folders);
  other.CloseBase(false);
  bool result = false;
  try {
    target.Open(path);
    d_Database& db = component->Db();
    // By what is stored: the caller may have read the component through a base class.
    const ClassInfo* kind = db.ClassOfOid(component->Oid());
    if (kind == nullptr) kind = component->Class();
    if (kind->InheritsFrom(&TActiveDynObjectClass::StaticClass())) {
      Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(&db, component->Oid());
      result = ExportClass(cls.get(), target, prompter);
    } else if (kind->InheritsFrom(&TConstant::StaticClass())) {
      TideVarProc scope(&target);
      Owned<TConstant> source = FetchSchemaAs<TConstant>(&db, component->Oid());
      const TOID copy = target.CopyConstant(*source, scope, target.CNL());
      result = target.CopyConstantValue(*source, copy, scope);
    } else if (kind->InheritsFrom(&TFunction::StaticClass())) {
      TideVarProc scope(&target);
      Owned<TideAlgFunction> source = FetchSchemaAs<TideAlgFunction>(&db, component->Oid());
      const TOID copy = target.CopyFunctionHeader(*source, scope, target.FPL());
      result = target.CopyFunctionBody(*source, copy, scope);
    }
    target.CloseBase(true);
  } catch (...) {
    if (target.IsOpen()) target.CloseBase(false);
    ReopenReadOnly(other, path, folders);
    throw;
  }
  ReopenReadOnly(other, path, folders);
  return result;
}

}  // namespace tq
