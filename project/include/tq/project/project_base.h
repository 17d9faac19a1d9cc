#pragma once
// The project base of the environment: the project database extended with what the environment
// needs across bases. It re-binds references to objects of other bases (library bases, packages)
// by queries, finds classes, constants and functions by plain or package-qualified name, checks the
// name of a new project element, answers whether a package is connected, and changes the stored
// class of an object in place.
//
// Names in CCL are qualified ("<package>.<name>", the package being GetProjectName of the base the
// element came from); the project's own elements in CL, CNL and FPL carry plain names. The library
// list LL holds one short string per connected package: its name, "|", the package file's date.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/switches.h>
#include <tq/base/values.h>
#include <tq/model/project_database.h>

namespace tq {

class ProgressSink;
class TActiveDynObjectClass;
class TConstant;
class TideADOClass;
class TideAlgFunction;
class TideVarProc;
class TNamedObject;
class TtqbExtObj;
class TtqADOClass;
class UserNotice;

// The message for a text that cannot name a new element: "\"<text>\" - это ключевое слово" for a
// keyword of the current set (this wins), "\"<text>\" - это не идентификатор" for a text that is no
// identifier of the scanner; empty otherwise.
std::string IdentifierProblem(std::string_view text);

// True for a name that may be written between apostrophes into a query text: an identifier, or
// identifiers joined by dots (a qualified name).
bool IsQueryableName(std::string_view name);

class TtqlBase : public TTQP {
 public:
  // The root device class of the system library, in the library base of that name.
  static constexpr std::string_view RootLibrary = "DuvUvo";
  static constexpr std::string_view RootClassName = "CDevice";

  TtqlBase();
  // Ends a progress display still running.
  ~TtqlBase() override;
  std::unique_ptr<d_Database> NewSameClass() const override { return std::make_unique<TtqlBase>(); }

  // The id under which this base refers to an object: its own id when it lives here; for an object
  // of another base, an external reference found by a query in the context of the owner (an
  // external reference of this base, or the owner's class in the other base, which is re-bound
  // first). Only constants, inputs, outputs, states and parameters, version-3 charts and continuous
  // functions, chart nodes and component instances can be re-bound; the null id for anything else,
  // for an owner that cannot be re-bound, and for a name that is not an identifier (dots allowed):
  // such a name is never written into a query.
  TOID RefOid(d_Object* context, d_Object* object) override;
  // The external reference (borrowed, held by this base) through which this base reaches the owner
  // of objects of another base: for a class, one found by name in the other base's class list; for
  // a version-3 chart or continuous function, one for the class that owns it. Nil for anything else.
  TtqbExtObj* ExternalRefOfOwner(d_Object* object);
  // The external reference to the root class "CDevice" of the library base "DuvUvo"; null when that
  // base is not in the search folders.
  TOID FindRootClassOid();

  // Changes the stored class code of the object at id in place; in dependence mode with the object
  // space following changes, loaded instances that no longer fit are detached (their viewers are
  // told). Raises the database error of the kernel when the change fails.
  void ChangeObjectClass(TOID id, std::uint8_t classIndex);

  // The schema declaration of the root list becomes a list of user objects of the schema class:
  // the root's variable record in the base's schema records names that class's definition. Raises
  // a database error when the base has no schema records, or they hold no such root or class.
  void SetRootElementClass(std::string_view root, std::string_view schemaClass);

  // --- Look-ups (exact names, list order, first match; null when nothing is found) --------------
  // A dotted name goes to FindLibraryClassOid; "Model" gives the model class of the header; any
  // other name is searched in CL.
  TOID FindClassOid(std::string_view name);
  TOID FindLibraryClassOid(std::string_view qualifiedName);
  TOID FindLibraryConstantOid(std::string_view qualifiedName);
  TOID FindLibraryFunctionOid(std::string_view qualifiedName);

  // After the interface of a class lost ports: every other project class, then the model class,
  // removes from its instances of that class the port records whose port no longer exists.
  void PurgeInstancePorts(TtqADOClass& changed);

  // True when an entry of LL names the package (the text before the first "|"; both upper-cased
  // when case is ignored).
  bool IsLibraryConnected(std::string_view name, bool ignoreCase);
  // IdentifierProblem's message; else "Элемент проекта \"<name>\" уже существует" when the name is
  // "Model" or names a class, constant or function of the project; else empty.
  std::string CheckNewElementName(std::string_view name);
  // The name of the project header; when empty, the base name (file name without extension, upper
  // case).
  std::string GetProjectName();

  // --- Class import and export (class_import.cpp) ------------------------------------------------
  // The class of this base that stands for cls, a class of any base: cls itself when it lies here.
  // A name beginning with "$" asks for an ordinary project class (CL) of the plain name: one of that
  // name already there is the answer, after the warning "Класс <name> уже существует" ("Внимание !").
  // Any other name is a library class (CCL) under its qualified name (a plain name gets the project
  // name of its base and "." in front): one of that name already in CCL is the answer. Otherwise a
  // copy is made (TLibDevClass, the Imported byte set) with the global names of its texts qualified,
  // inside a temporary level kept on success. A failed copy gives none, the base's records as they
  // were, and its reason goes to the prompter as the error "Класс <name> не импортирован: <reason>"
  // ("Ошибка"). The source class is never changed. Usable without any window: the prompter may be
  // null.
  Owned<TideADOClass> ImportClass(TActiveDynObjectClass* cls, UserNotice* prompter = nullptr);
  // ImportClass for the imports a copy makes of the classes it builds on: a plain name becomes a
  // project class when asProjectClass is on (as a "$" name would). Raises what the copy raises.
  Owned<TideADOClass> ImportClassAs(TActiveDynObjectClass& cls, bool asProjectClass, UserNotice* prompter);
  // Exports a class, constant or function of this project into the other project (opened by the
  // caller as a project base): refused with the error "Проект <name> недоступен для записи" when it
  // cannot be written; the question "Вы действительно хотите экспортировать компоненту данного
  // проекта <component> в проект <name>?" ("Подтвердите"), No gives false (without a prompter
  // nothing is shown and nothing asked). The other project is then
  // written through a base of its own and saved; the caller's object is closed meanwhile and opened
  // again on the same file read-only (in dependence mode) however the export ends. A failed copy
  // raises, the other project unsaved. False for a component of any other kind.
  bool ExportComponent(TNamedObject* component, TtqlBase& other, UserNotice* prompter);
  // A copy of the class as an ordinary class of the other base (the Imported byte clear), the classes
  // it builds on imported as project classes; refused with the error "Класс <base>.<name> уже
  // существует" ("Ошибка") when the other's CL has one of that name. A failed copy raises, the other
  // base as it was.
  bool ExportClass(TActiveDynObjectClass* cls, TtqlBase& other, UserNotice* prompter);

  // --- Package import (package_import.cpp) ---------------------------------------------------------
  // Copies the global constants and functions of the package into CCL under the package's name
  // ("<package>.<name>"), inside the caller's temporary level (kept on true): the earlier copies of
  // that package's constants and functions leave CCL first; the headers of every constant and
  // function are copied before any value or body, so that they may name each other. Progress:
  // "Импорт спецификаций из пакета \"<package>\"", 2 x (constants + functions) steps. False on any
  // failure (a value or body that does not read, a constant without a value); never raises.
  bool ImportPackageSpecs(TtqlBase& package);
  // Connects the package opened from the file at path: its specifications imported and its entry
  // "<file base name>|<the file's date and time>" appended to LL, both in one temporary level that
  // is kept only when the import succeeded. The new entry (stored), or null on failure, the base
  // as it was.
  Owned<d_ChStr> ConnectPackage(TtqlBase& package, const std::string& path);
  // The constants and functions of CCL named "<package>." and more leave the list (their records
  // stay: texts may still name them).
  void RemovePackageSpecs(std::string_view packageName);
  // The first passes, one progress step per element: each copy appended to copies and to CCL.
  void CopyPackageConstants(TtqlBase& package, std::vector<TOID>& copies, TideVarProc& scope);
  void CopyPackageFunctions(TtqlBase& package, std::vector<TOID>& copies, TideVarProc& scope);
  // The second passes, one progress step per element; after the first false the rest are passed over.
  bool CopyPackageConstantValues(TtqlBase& package, const std::vector<TOID>& copies, TideVarProc& scope);
  bool CompilePackageFunctions(TtqlBase& package, const std::vector<TOID>& copies, TideVarProc& scope);
  // A new constant of this base with the constant's name, coordinates, attribute, kind letters, type
  // code, type definition and comment, appended to target and added to the scope's names; its id.
  TOID CopyConstant(TConstant& constant, TideVarProc& scope, d_List* target);
  // The source's initial value read again into the copy in the scope (its sizes too); false when the
  // source has none. Raises the parser's message.
  bool CopyConstantValue(TConstant& source, TOID copy, TideVarProc& scope);
  // A new function of this base from the function's source text, its header read in the scope, appended
  // to target and added to the scope's functions; its id. A function never compiled stays such a
  // function of the same name. Raises the compiler's message.
  TOID CopyFunctionHeader(TideAlgFunction& function, TideVarProc& scope, d_List* target);
  // The whole text of the source read into the copy in the scope; true (a never-compiled function
  // has nothing to read). Raises the compiler's message.
  bool CopyFunctionBody(TideAlgFunction& source, TOID copy, TideVarProc& scope);

  // --- Progress of a long operation ---------------------------------------------------------------
  // The step count becomes 0; the installed progress display (ProgressDisplaySwitch), when there is
  // one, is begun with the caption and total.
  void BeginProgress(const std::string& caption, int total);
  void StepProgress(int steps);
  void EndProgress();
  int ProgressCount() const { return steps_; }

 private:
  TOID FindInList(d_List* list, std::string_view name, const ClassInfo* cls);

  int steps_ = 0;
  ProgressSink* progress_ = nullptr;
};

// The progress display of long operations of the project base; none (off) at start.
struct ProgressDisplaySwitch {
  using Type = ProgressSink*;
  static constexpr std::string_view Name = "progressDisplay";
  static Type Get();
  static void Set(Type sink) noexcept;
};

// The environment's project base as a TtqlBase; nullptr when none is installed or it is another kind.
TtqlBase* ideProjectBase();

}  // namespace tq
