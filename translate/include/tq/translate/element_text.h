#pragma once
// The one line of text by which the project tree, the class window's tree, the errors window and
// the function texts show a stored model element.
#include <string>

namespace tq {

class d_Object;
class TFunction;

class TTreeObj {
 public:
  // The first kind that fits decides:
  //   a variable of any kind     its declaration line, the variable read anew from its base; a
  //                              formal parameter with "in ", "out " or "in out " in front
  //   a function with a result   "function " name, the parameter list, " return " the result type,
  //                              " external" for an external one, ";"
  //   a procedure                "procedure " name, the parameter list, " external" when external, ";"
  //   a statement                the first line of its text
  //   an equation                its text
  //   a link                     "связь " and its name
  //   a behaviour chart          "Карта поведения"
  //   an equation system         "Уравнения"
  //   another named element      its name
  //   anything else              "???"; nil gives "".
  // Names inside values are written as the current scope sees them; without a scope of the
  // environment current, as the project names them. Never raises: a variable whose text cannot be
  // made gives "", any other element "???".
  static std::string GetElementText(d_Object* element);
  // The parameter list of a function: "" without parameters, else "(" the parameters' texts
  // separated by one blank, the last one's ";" replaced by ")".
  static std::string GetParamListText(TFunction& function);
};

}  // namespace tq
