#pragma once
// The holes of the generated code filled for one node: a variable's slot (its name as a comment), a
// variable's first slot and sizes as numbers, a temporary's name, a user function's Pascal name, the
// built-in names, and what the runtime keeps for the model (the stored value of a relation whose
// operands are continuous, the delay line of a variable, the route of a signal).
// Those are numbered as the code that needs them is filled.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tq/gen/code.h>
#include <tq/gen/flat_model.h>

#include "pascal_expr.h"

namespace tq::gen {

class Flattener;
class FunctionUnit;
struct Warning;

// The slot array of a kind ("R", "Iv", "Bv", "Sv").
const char* ArrayOf(SlotKind k);
// The Pascal type of a variable's value.
PasType PasOf(const FlatVar& v);
// A Pascal string literal of the text.
std::string Quoted(const std::string& s);
// A text of the model as a comment of the generated code (a brace in it would end the comment).
std::string Commented(const std::string& text);
// "var" and one line per temporary ("  tr0: Double;"), or nothing.
std::string TempDeclarations(const Temps& temps);

// What the filled code asks the runtime to keep, in the order it was asked for.
struct RuntimeTables {
  struct Crossing {
    int node;
    const RelationTemplate* relation;
  };
  std::vector<Crossing> crossings;
  std::map<std::pair<int, const RelationTemplate*>, int> crossingOf;
  // The delayed variables (representatives), by their line.
  std::vector<int> delays;
  std::map<int, int> delayOf;
  // Where warnings of the filling go (a real equality that makes no event), once per relation.
  std::vector<Warning>* warnings = nullptr;
  std::set<std::pair<int, const RelationTemplate*>> warned;
};

class Filler {
 public:
  // functions may be null: a hole naming a function is then refused.
  Filler(const Flattener& flat, const FlatModel& model, FunctionUnit* functions, RuntimeTables* tables = nullptr)
      : flat_(flat), model_(model), functions_(functions), tables_(tables) {}

  // The slot of the variable (of its representative), the variable's name as a comment.
  std::string Slot(int var, std::int32_t offset = 0) const;
  std::string Fill(int node, const Code& code) const;
  // The same where some variables are a function's own (their Pascal names by id).
  std::string Fill(int node, const Code& code, const std::map<TOID, std::string>& locals) const;
  // The statements that set the crossing function z[index] and the size s[index] of relation index
  // of the tables, and how the relation follows from it (roStrict, roNonStrict).
  std::string Crossing(int index) const;
  std::uint8_t CrossingOp(int index) const;

 private:
  std::string One(int node, const Ref& r, const std::map<TOID, std::string>* locals) const;
  std::string FinalizedCode(int node, const Ref& r) const;
  std::string DelayLine(int node, const Ref& r, const std::map<TOID, std::string>* locals) const;
  std::string RelationCode(int node, const Ref& r, const std::map<TOID, std::string>* locals) const;
  std::string Comparison(int node, const RelationTemplate& t, const std::map<TOID, std::string>* locals) const;
  std::string Side(int node, const Code& c, const std::map<TOID, std::string>* locals) const;

  const Flattener& flat_;
  const FlatModel& model_;
  FunctionUnit* functions_;
  RuntimeTables* tables_;
};

}  // namespace tq::gen
