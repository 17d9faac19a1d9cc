#pragma once
// The environment's view of stored variables and activity objects: the one-line declaration text
// of every variable ("x: double := 1; -- note"), the type texts, and the text of the activity that
// attaches a class to a chart state ("a: Cls(p=1)").
//
// The texts never raise: a variable whose text cannot be made gives an empty text, an activity "?".
// Values and sizes are written under the current name context, so a caller that wants references
// written as a class sees them makes that class's scope current first (GetTextIn).
#include <string>

#include <tq/model/instances.h>
#include <tq/model/variables.h>

namespace tq {

class TTypeDef;
class TVarProcessor;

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

 protected:
  ~TidePhaseVar() override = default;
};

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

 protected:
  ~TtqActiveDynObject() override = default;
};

}  // namespace tq
