#pragma once
// The texts the class writer takes from the environment's elements: a variable's declaration line,
// an activity's text and a function's source. They are written under the current name context.
//
// STAND-IN: these are the writer's private versions, kept to the forms the writer relies on, until
// the environment's own texts (the variable and activity texts, the element display texts and the
// function source) are in the tree; the writer then calls those instead and this file goes.
#include <string>

#include <tq/base/oid.h>
#include <tq/base/strings_buffer.h>

namespace tq {

class d_Database;
class TVariable;
class TActiveDynObject;
class TtqADOClass;
class TVarProcessor;

namespace class_writer_texts {

// Name, ": ", the type text, " := " and the value's text when there is a value, ";", and " -- " with
// the first comment line when there is one. "" when the text cannot be made.
std::string VariableText(TVariable& variable);
// "name: " when named, the class's name, "(" each actual parameter "p=value" joined by "," ")"
// when there are any. "?" when the text cannot be made.
std::string ActivityText(TActiveDynObject& activity);
// The source lines of the function stored at id, with scope as the class's name context (its
// formal parameters and locals are added to it meanwhile). A function never compiled gives none.
// Raises the base's errors.
TStrings FunctionSourceText(d_Database* db, TOID function, TVarProcessor& scope);

}  // namespace class_writer_texts
}  // namespace tq
