#pragma once
// The holes of the generated code filled for one node: a variable's slot (its name as a comment), a
// variable's first slot and sizes as numbers, a temporary's name, a user function's Pascal name.
#include <map>
#include <string>

#include <tq/gen/code.h>
#include <tq/gen/flat_model.h>

#include "pascal_expr.h"

namespace tq::gen {

class Flattener;
class FunctionUnit;

// The slot array of a kind ("R", "Iv", "Bv", "Sv").
const char* ArrayOf(SlotKind k);
// The Pascal type of a variable's value.
PasType PasOf(const FlatVar& v);
// A Pascal string literal of the text.
std::string Quoted(const std::string& s);
// "var" and one line per temporary ("  tr0: Double;"), or nothing.
std::string TempDeclarations(const Temps& temps);

class Filler {
 public:
  // functions may be null: a hole naming a function is then refused.
  Filler(const Flattener& flat, const FlatModel& model, FunctionUnit* functions)
      : flat_(flat), model_(model), functions_(functions) {}

  // The slot of the variable (of its representative), the variable's name as a comment.
  std::string Slot(int var, std::int32_t offset = 0) const;
  std::string Fill(int node, const Code& code) const;
  // The same where some variables are a function's own (their Pascal names by id).
  std::string Fill(int node, const Code& code, const std::map<TOID, std::string>& locals) const;

 private:
  std::string One(int node, const Ref& r, const std::map<TOID, std::string>* locals) const;

  const Flattener& flat_;
  const FlatModel& model_;
  FunctionUnit* functions_;
};

}  // namespace tq::gen
