#pragma once
// The project-level name scope: the project's global constants are its local names and the
// project's global functions its functions. Also here: the look-ups over the project's imports that
// two-part names go through (the library list "LL" and the imported elements "CCL"), the project's
// name, the check of a new project element's name and the cycle check of the global constants'
// initial values.
#include <string>
#include <string_view>
#include <vector>

#include <tq/model/ide_varproc.h>

namespace tq {

class TNamedObject;
class TTQP;

// The project's name: the name in its header, else the base's name (the upper-cased file base name).
std::string ProjectNameOf(TTQP* project);
// True when the text before the first "|" of an entry of the library list begins with prefix, letter
// case ignored (ASCII letters). An empty prefix matches nothing.
bool LibraryListHasPrefix(TTQP* project, std::string_view prefix);
// The id of the imported constant (function) of the imported-elements list named exactly fullName
// ("package.name"); null when none. Elements of other classes are passed over.
TOID FindImportedConstantOid(TTQP* project, std::string_view fullName);
TOID FindImportedFunctionOid(TTQP* project, std::string_view fullName);

class TprjVarProc : public TideVarProc {
 public:
  // Over the project base: its global constants and functions, loaded with tag 0. A base that is
  // no project base gives an empty scope over it.
  explicit TprjVarProc(d_Database* db);

  // New lists of the loaded elements of the project's constant ("CNL") and function ("FPL") lists,
  // tag 0, in list order.
  static std::vector<Owned<d_Object>> LoadGlobalConstants(TTQP* project);
  static std::vector<Owned<d_Object>> LoadGlobalFunctions(TTQP* project);

  // May the object's name be given to a new project element: it must be an identifier ("Неверный
  // идентификатор: " and the name) and no element of the project's class, constant, function and
  // fourth ("TL") lists with another id may carry it exactly ("Идентификатор уже используется: "
  // and the name). The message is emptied first and holds the reason on refusal.
  static bool CheckNewName(TTQP* project, TNamedObject* object, std::string& message);

  // True when the initial values of the global constants are defined in a cycle; the message is
  // then "Начальные присваивания содержат цикл: " and the names along the cycle joined by " => ".
  // False with an empty message otherwise. Raises TideException when no loop finder is installed.
  static bool CheckConstantCycles(TTQP* project, std::string& message);
};

}  // namespace tq
