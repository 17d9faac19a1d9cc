#pragma once
// The environment's view of stored variables and activity objects: the one-line declaration text
// of every variable ("x: double := 1; -- note"), the type texts, and the text of the activity that
// attaches a class to a chart state ("a: Cls(p=1)").
//
// The texts never raise: a variable whose text cannot be made gives an empty text, an activity "?".
// Values and sizes are written under the current name context, so a caller that wants references
// written as a class sees them makes that class's scope current first (GetTextIn).
#include <string>
#include <vector>

#include <tq/model/instances.h>
#include <tq/model/variables.h>

namespace tq {

class d_List;
class TExpression;
class UserNotice;
class TTypeDef;
class TVarProcessor;
class TActiveDynObjectClass;
class TtqADOClass;

// The holder of the name check of new and renamed elements.
class TideNamedObject : public TNamedObject {
  TQ_STORED_CLASS(TideNamedObject)

 public:
  explicit TideNamedObject(d_Database* db) : TNamedObject(db) {}

  // The caption of the box that shows a refused name.
  static constexpr const char* kNameCaption = "Неверное имя элемента";

  // The object's name must be an identifier ("Неверный идентификатор: " and the name), and no other
  // element of the list may have exactly that name ("Идентификатор уже используется: " and the
  // name); keywords are not tested here. The message is "" on acceptance. A refusal is also shown
  // through the prompter when one is given. An entry counts as another element when it has
  // another id, or when either has none and it is another object.
  static bool CheckName(TNamedObject* object, const std::vector<TNamedObject*>& list, std::string& message,
                        UserNotice* prompter = nullptr);
  // The same against the elements of a stored list.
  static bool CheckName(TNamedObject* object, d_List* list, std::string& message, UserNotice* prompter = nullptr);

 protected:
  ~TideNamedObject() override = default;
};

// A variable fetched under this class gives its declaration text. Any stored variable kind loads as
// it (parameters, ports, states, constants, formal parameters, locals, signal parameters).
class TideVar : public TVariable {
  TQ_STORED_CLASS(TideVar)

 public:
  explicit TideVar(d_Database* db) : TVariable(db) {}

  // Name, ": ", the type text, " := " and the value's text when the variable has a value, ";",
  // then " -- " and the first comment line when the comment has lines. A value that does not load
  // shows as "?". Any failure gives "".
  std::string AsText() override;
  // The same with scope as the current name context meanwhile (nullptr: the current one).
  std::string GetTextIn(TVarProcessor* scope);

  // The type text of a type code and its definition (nullptr when the type has none):
  // "double", "integer", "byte", "short", "boolean", "string", "char"; an enumeration "(a,b)";
  // "vector" and "matrix" followed by their bracketed sizes (nothing when open); "signal", followed
  // for a signal with parameters by " (" each "name: type" joined by "; " and ")"; "" for code 12,
  // "?" for any other code.
  static std::string GetTypeText(int typeCode, TTypeDef* typeDef);
  // The type text of a variable, its stored definition loaded.
  static std::string TypeTextOf(TVariable& variable);

  // The caption of the box that shows a refused value or type.
  static constexpr const char* kValueCaption = "Неверное значение";

  // The checks of a variable's initial value and of its stored type; each gives its verdict and a
  // message, shows a failure through the prompter when one is given, and never raises. They run
  // under the current scope (a project scope over the variable's base when none is current).
  //
  // A signal passes at once with the message left as it was. Otherwise the message is cleared;
  // with a value: it must pass its own check ("Неверное выражение"), fit the variable's type
  // ("Значение переменной несовместимо с ее типом"), be static for a constant or a parameter
  // ("Должно быть статическое выражение"), and with creation set, for anything but a function's
  // local variable, evaluate to a value ("Выражение не определено на момент создания объекта").
  // Without a value: a value id that does not load fails ("Неверное начальное значение"), a
  // constant fails ("Константа должна иметь значение"), anything else passes. An exception fails
  // with its message.
  static bool CheckInitialValue(TVariable* variable, bool creation, std::string& message,
                                UserNotice* prompter = nullptr);
  // The same, keeping the value's tree in loaded when it loaded under the name context current at
  // the call (so that a later walk over it, such as the class's cycle check, need not load it again);
  // loaded is none otherwise.
  static bool CheckInitialValue(TVariable* variable, bool creation, std::string& message, Owned<TExpression>& loaded);
  // Vectors and matrices: every size given by an expression is static and of an integer type, and
  // when neither size is open both sizes are non-zero; else "Неверное определение типа". Other
  // types pass. The message is "" on a pass.
  static bool CheckTypeDefinition(TVariable* variable, std::string& message, UserNotice* prompter = nullptr);

 protected:
  ~TideVar() override = default;
};

// The holder of the kind conversions and of the text of any variable.
class TidePhaseVar : public TVariable {
  TQ_STORED_CLASS(TidePhaseVar)

 public:
  explicit TidePhaseVar(d_Database* db) : TVariable(db) {}

  // The declaration text of the variable as stored, fetched anew as a TideVar; a variable not
  // stored yet gives the text of the object itself. "" on any failure.
  static std::string GetVarText(TVariable* variable);

  // The variable converted to newClass under the same id, or nullptr when the conversion is not
  // allowed (then nothing changes). The first rule that fits decides:
  //   the same class                         a copy
  //   a state or a parameter to a port      a copy of the new class; an input on the left side (4),
  //                                         an output on the right (2)
  //   anything to a state                   a copy of the new class
  //   a port to a port                      a copy of the new class with side and displacement
  //   anything to a parameter or constant   a copy of the new class
  // A copy takes the name and comment records, attribute, reference, type code, type definition
  // and initial value (a copy of the same class keeps side and displacement too); the stored class
  // of the id is changed and the copy written, all in one temporary level of the base. The list
  // the variable stands in is the caller's business, as is the object passed in, which still
  // holds the records the copy now shares.
  static Owned<TVariable> ChangeKind(TVariable* variable, const ClassInfo& newClass);

 protected:
  ~TidePhaseVar() override = default;
};

// The class that an instance's class reference names, through an external reference to a library
// base when it is one, loaded as a model class; none when it names no stored class.
Owned<TtqADOClass> ClassNamedBy(const d_Ref& classRef);

// The activity of a chart state: an optional name, the class it instantiates and the actual
// parameters of that class.
class TtqActiveDynObject : public TActiveDynObject {
  TQ_STORED_CLASS(TtqActiveDynObject)

 public:
  explicit TtqActiveDynObject(d_Database* db) : TActiveDynObject(db) {}

  // "name: " when the activity has a name, the class name, then when there are actual parameters
  // "(" each as what it sets (the variable's name, the derivative's text, else "?"), "=" and the
  // value's text ("?" when it does not load), joined by ",", and ")". Any failure gives "?".
  std::string AsText() override;

  // The tests of the referenced class (false when it does not load).
  bool IsContinuous();
  bool IsHybrid();
  bool IsCompositeBlockDiagram();
  // The referenced class loaded as a model class; none when it names no stored class.
  Owned<TtqADOClass> GetClass();
  // True when the class reference names a stored class and every actual parameter sets a
  // variable or a derivative and has a value that passes its check; any failure gives false.
  bool CheckParams();

  // A new activity referring to the class, stored at once.
  static Owned<TtqActiveDynObject> CreateForClassOID(d_Database* db, TOID classId);
  static Owned<TtqActiveDynObject> CreateForClass(TActiveDynObjectClass* cls);

 protected:
  ~TtqActiveDynObject() override = default;
};

}  // namespace tq
