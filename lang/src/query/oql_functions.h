#pragma once
// The seven query functions of OQL conditions, shared by the statement's context and the class
// contexts of the schema model.
#include <string>

#include <tq/base/object.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/typeptr.h>

namespace tq {

class d_Database;

// The element of a stored collection at id as an object of its own; none when it does not load.
Owned<d_Object> FetchElement(d_Database* db, TOID id);

class OqlFunctions {
 public:
  enum Code { None = 0, Count, Like, DAddr, Avg, Sum, Min, Max };
  explicit OqlFunctions(d_Database* db);
  // The function of that name (compared upper-cased), or nullptr.
  d_Object* Find(const std::string& name) const;
  // The function an object of these stands for, or None.
  Code CodeOf(d_Object* object) const;
  // "COUNT" .. "MAX"; "" for no function of these.
  static const char* Name(Code code);
  static TExpType Type(Code code);
  static TFormalParamList Params(Code code);
  // The value of the call: no value for another number of arguments. Raises ToqlError for an
  // argument that holds no collection, and message 25 for an element that is no stored number.
  static ValuePtr Eval(Code code, const TArgList& args);

 private:
  Owned<d_Object> functions_[7];
};

}  // namespace tq
