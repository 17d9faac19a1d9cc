#pragma once
// Algorithmic functions and procedures as the environment sees them: the scope a function is read
// in (a class, a behaviour chart of a class, or the project), its check, its source text for the
// function editor and the text writers, the variables it depends on, and the delete of what it
// owns.
//
// A function of a class is read in the class scope (TideClassVarProc), one of a behaviour chart in
// the chart scope (TideBehavVarProc); without a class the project scope (TprjVarProc) over the
// function's base is used: the project's global constants are its names and the project's global
// functions its functions. An IFunctionScopes the caller sets makes the class and chart scopes
// instead (tests give scopes of their own).
#include <memory>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>
#include <tq/model/diagnostics.h>
#include <tq/model/equations.h>

namespace tq {

class TActiveDynObjectClass;
class TBehav;
class TideVarProc;

// Makes the name scope of a class, or of a behaviour of a class.
class IFunctionScopes {
 public:
  virtual ~IFunctionScopes() = default;
  // behaviour is nullptr for a function of the class itself.
  virtual std::unique_ptr<TideVarProc> MakeScope(TActiveDynObjectClass& cls, TBehav* behaviour) = 0;
};

// The project scope (TprjVarProc) over a base: the global constants of a project base as local
// names (tag 0), its global functions as functions; an empty scope over any other base.
std::unique_ptr<TideVarProc> MakeProjectScope(d_Database* db);
// The scope of a function of cls and behaviour, or of the project when cls is nullptr: the one
// scopes makes when it is given and makes one, else the class or chart scope of cls (a model class
// not stored yet is borrowed, a stored class is loaded anew). A class that does not load as a model
// class raises TideException "Некорректный класс".
std::unique_ptr<TideVarProc> MakeFunctionScope(d_Database* db, TActiveDynObjectClass* cls, TBehav* behaviour,
                                               IFunctionScopes* scopes);

class TideAlgFunction : public TFunction {
  TQ_STORED_CLASS(TideAlgFunction)

 public:
  explicit TideAlgFunction(d_Database* db) : TFunction(db) {}

  // The inherited load; the kind letters padded with blanks to seven.
  void Load() override;
  // DeleteBody, then the inherited delete.
  void Delete() override;
  // Deletes the formal parameters and the local variables (nodes and elements), the argument and
  // choice lists of every statement of the body, and the body's statements.
  void DeleteBody();

  // The context of the function (both nullptr: the project); borrowed.
  void SetContext(TActiveDynObjectClass* cls, TBehav* behaviour) {
    class_ = cls;
    behaviour_ = behaviour;
  }
  TActiveDynObjectClass* ContextClass() const { return class_; }
  TBehav* ContextBehaviour() const { return behaviour_; }
  // The factory of class and chart scopes that overrides the environment's (borrowed; nullptr: none).
  void SetScopes(IFunctionScopes* scopes) { scopes_ = scopes; }

  // The local variables' initial values by the variables' check (TideVar::CheckInitialValue, with
  // the creation flag set when the context class is global: a local's value must then be one the
  // scope can work out, "Выражение не определено на момент создания объекта" otherwise), then, when
  // all of them pass, the body. On failure one item for the function,
  // with nested items (element, message) or the exception's message, is appended to items. Never
  // raises.
  bool Check(TErrorList& items);

  // The source text as the function editor shows it: the header line, the comment, the local
  // declarations and the body (or the library clause of an external function). A function that
  // was never compiled has none.
  TStrings GetSourceText();

  // The distinct variables the function refers to: those of its local variables' initial values,
  // then those of its body, through the bodies of the functions it calls. The function's own
  // formal parameters, local variables and loop variables (and those of the functions it calls)
  // are not among them: they are nothing outside a call. The caller owns the objects.
  static std::vector<Owned<d_Object>> CollectVars(TFunction* function);

 protected:
  ~TideAlgFunction() override = default;

 private:
  TActiveDynObjectClass* class_ = nullptr;
  TBehav* behaviour_ = nullptr;
  IFunctionScopes* scopes_ = nullptr;
};

}  // namespace tq
