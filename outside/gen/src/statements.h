#pragma once
// Stored statement lists as Pascal with holes: the bodies of user functions (whose assignments may
// set only the function's own variables) and the actions of behaviour charts (which set the model's
// variables, send signals and read INPUTVAR values). The statements map one to one onto Pascal's.
#include <map>
#include <string>
#include <vector>

#include <tq/base/oid.h>
#include <tq/gen/code.h>

#include "pascal_expr.h"

namespace tq {
class d_Database;
class d_List;
class TAssignStm;
class TStatement;
}  // namespace tq

namespace tq::gen {

// The Pascal type of a variable's type code (scalars only).
PasType PasTypeOfCode(int typeCode, const std::string& name);

class StatementWriter {
 public:
  enum class Mode : std::uint8_t { Function, Actions };
  // locals: the Pascal names of the function's own variables (and of the loop variables, added as
  // loops are met); loopVars collects those loop variables' names.
  StatementWriter(d_Database* db, Mode mode, std::map<TOID, std::string>& locals, std::vector<std::string>& loopVars,
                  TranslateContext context = {});

  Code List(d_List* list, int depth = 0);
  Side Value(TOID id);
  Temps& UsedTemps() { return tr_.UsedTemps(); }
  // The result type of the function whose body is written (for RETURN).
  PasType result = PasType::None;

 private:
  std::string LocalName(TOID id, const std::string& what);
  Code Assignment(TAssignStm* a);
  Code One(TStatement* s, int depth);

  d_Database* db_;
  Mode mode_;
  std::map<TOID, std::string>& locals_;
  std::vector<std::string>& loopVars_;
  ExprTranslator tr_;
};

}  // namespace tq::gen
