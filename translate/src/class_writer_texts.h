#pragma once
// The source text of a function, as the class writer writes it, under the current name context.
//
// STAND-IN: the writer's private version of the function's source text (the header from the
// element display text, the comment, the locals, the body), kept to the form the writer relies on,
// until the environment's function class gives the source itself; the writer then calls that
// instead and this file goes.
#include <string>

#include <tq/base/oid.h>
#include <tq/base/strings_buffer.h>

namespace tq {

class d_Database;
class TVarProcessor;

namespace class_writer_texts {

// The source lines of the function stored at id, with scope as the class's name context (its
// formal parameters and locals are added to it meanwhile). A function never compiled gives none.
// Raises the base's errors.
TStrings FunctionSourceText(d_Database* db, TOID function, TVarProcessor& scope);

}  // namespace class_writer_texts
}  // namespace tq
