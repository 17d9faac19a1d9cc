/*
 * Replaces the holes of code templates with Pascal text for one node of the flat model. Fill
 * passes through Side, which hands each hole to One; One answers by the hole's kind, and the texts
 * of relations go back through Side for the holes in their operands. When tables_ is set, filling
 * also has an effect: relations and delayed variables get their numbers at first use. The order of
 * filling therefore decides the numbering, and Crossing and CrossingOp accept just the numbers
 * already given out.
 */
#include "filler.h"

#include <algorithm>

#include <tq/lang/op_result.h>

#include "flatten.h"
#include "functions.h"
#include "gen_error.h"

namespace tq::gen {

const char* ArrayOf(SlotKind k) {
  switch (k) {
    case SlotKind::Real: return "R";
    case SlotKind::Int: return "Iv";
    case SlotKind::Bool: return "Bv";
    case SlotKind::Str: return "Sv";
  }
  return "R";
}

// The array test comes first, because a matrix also carries the kind of its elements.
PasType PasOf(const FlatVar& v) {
  if (v.array) return PasType::Mat;
  switch (v.kind) {
    case SlotKind::Real: return PasType::Real;
    case SlotKind::Int: return PasType::Int;
    case SlotKind::Bool: return PasType::Bool;
    case SlotKind::Str: return PasType::Str;
  }
  return PasType::Real;
}

// An apostrophe is doubled, as Pascal requires: it's becomes 'it''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// The index into temps.count is the number of the PasType. The word var is written while the
// result is still empty, so it appears once, and with no temporaries nothing is written at all.
std::string TempDeclarations(const Temps& temps) {
  std::string out;
  for (int t = 0; t < static_cast<int>(temps.count.size()); ++t)
    for (std::int32_t k = 0; k < temps.count[t]; ++k)
      out += (out.empty() ? "var\n" : "") + std::string("  ") + TempName(static_cast<PasType>(t), k) + ": " +
             PasTypeName(static_cast<PasType>(t)) + ";\n";
  return out;
}

// The offset counts elements from the variable's first slot and is not checked against its size. A
// Real variable at slot 12 with offset 2 gives R[14].
std::string Filler::Slot(int var, std::int32_t offset) const {
  const FlatVar& v = model_.vars[model_.vars[var].representative];
  return std::string(ArrayOf(v.kind)) + "[" + std::to_string(v.slot + offset) + "] {" + model_.vars[var].name + "}";
}

std::string Filler::Fill(int node, const Code& code) const { return Side(node, code, nullptr); }

// Passing a map, even an empty one, also makes RelationCode compare in place instead of using
// stored relation values.
std::string Filler::Fill(int node, const Code& code, const std::map<TOID, std::string>& locals) const {
  return Side(node, code, &locals);
}

std::string Filler::One(int node, const Ref& r, const std::map<TOID, std::string>* locals) const {
  switch (r.kind) {
    case Ref::Kind::Temp: return TempName(static_cast<PasType>(r.column), r.row);
    case Ref::Kind::Function:
      if (functions_ == nullptr) Refuse(msg::Internal, {"вызов функции вне модели"});
      return functions_->NameOf(r.variable, node);
    case Ref::Kind::Time: return "SimTime";
    case Ref::Kind::LocalTime:
      // in a chart: the time since the chart's state was entered
      if (r.row != 0 && model_.nodes[static_cast<std::size_t>(node)].chart >= 0)
        return "LocalTimeOf(" + std::to_string(model_.nodes[static_cast<std::size_t>(node)].chart) + ")";
      // Also the answer inside a chart when the hole's row is 0, and for a node without a chart.
      return "(SimTime - SimStart)";
    case Ref::Kind::Relation: return RelationCode(node, r, locals);
    case Ref::Kind::Delay: return DelayLine(node, r, locals);
    case Ref::Kind::Finalized: return FinalizedCode(node, r);
    case Ref::Kind::Route: {
      // a SEND takes the route of its signal, numbered as the signal is
      const int var = flat_.Resolve(node, r.Target());
      const int sig = model_.vars[static_cast<std::size_t>(var)].signalIndex;
      if (sig < 0) Refuse(msg::UnsupportedConstruct, {"SEND", model_.vars[static_cast<std::size_t>(var)].name});
      return std::to_string(sig) + " " + Commented(model_.vars[static_cast<std::size_t>(var)].name);
    }
    default: break;
  }
  if (locals != nullptr && r.kind == Ref::Kind::Variable && r.order == 0)
    if (auto it = locals->find(r.variable); it != locals->end()) {
      // A function's own variable is a plain Pascal variable without slots, so a base, a size or
      // an index of it has no meaning here.
      if (r.part != Ref::Part::Slot || r.row != 0)
        Refuse(msg::UnsupportedConstruct, {"индекс", "переменная функции " + it->second});
      return it->second;
    }
  // Slots and sizes are taken from the representative v, names from var itself, so comments and
  // messages show the variable the model's text mentions.
  const int var = flat_.Resolve(node, r);
  const FlatVar& v = model_.vars[model_.vars[var].representative];
  switch (r.part) {
    case Ref::Part::Base: return std::to_string(v.slot);
    case Ref::Part::Rows: return std::to_string(v.rows);
    case Ref::Part::Cols: return std::to_string(v.cols);
    case Ref::Part::Input:
      // the arguments of the runtime's InputVar: the slot array, the slot, the name its values go by
      if (v.array || v.kind == SlotKind::Str) Refuse(msg::UnsupportedConstruct, {"INPUTVAR", model_.vars[var].name});
      return std::to_string(static_cast<int>(v.kind)) + ", " + std::to_string(v.slot) + ", " +
             Quoted(model_.vars[var].name);
    case Ref::Part::Slot: break;
  }
  // Row 0 means that no index was written, which suits a scalar; an array has to come here with an
  // index.
  if (r.row == 0) {
    if (v.array) Refuse(msg::Internal, {"вектор без индекса: " + model_.vars[var].name});
    return Slot(var);
  }
  // Column 0 marks an index of one number. It counts as column 1 for the slot, but is accepted
  // just for an array of one column.
  const std::int32_t column = std::max(r.column, 1);
  const std::string index =
      "[" + std::to_string(r.row) + (r.column > 0 ? "," + std::to_string(r.column) : std::string()) + "]";
  if (!v.array || r.row > v.rows || column > v.cols || (r.column == 0 && v.cols != 1))
    Refuse(msg::UnsupportedConstruct, {"индекс", model_.vars[var].name + index});
  // Matrices lie column by column. With first slot 10 and 3 rows, element [2,3] is at 10 + 1 + 2 *
  // 3 = 17.
  return std::string(ArrayOf(v.kind)) + "[" + std::to_string(v.slot + (r.row - 1) + (column - 1) * v.rows) + "] {" +
         model_.vars[var].name + index + "}";
}

// The delay line of the variable, numbered as the lines are first asked for: a line keeps the past of
// the variable's slots, which a function's own variables have none of.
std::string Filler::DelayLine(int node, const Ref& r, const std::map<TOID, std::string>* locals) const {
  const Ref target = r.Target();
  if (tables_ == nullptr || (locals != nullptr && target.kind == Ref::Kind::Variable && locals->count(target.variable)))
    Refuse(msg::UnsupportedFunction, {"DELAY"});
  const int var = flat_.Resolve(node, target);
  const int rep = model_.vars[static_cast<std::size_t>(var)].representative;
  const FlatVar& v = model_.vars[static_cast<std::size_t>(rep)];
  if (v.kind != SlotKind::Real || v.slot < 0)
    Refuse(msg::UnsupportedConstruct, {"DELAY", model_.vars[static_cast<std::size_t>(var)].name});
  // Keyed by the representative, so variables joined by links share one line. emplace keeps an
  // existing number; a new one equals the size of delays before the push.
  auto [it, added] = tables_->delayOf.emplace(rep, static_cast<int>(tables_->delays.size()));
  if (added) tables_->delays.push_back(rep);
  return std::to_string(it->second) + " " + Commented(model_.vars[static_cast<std::size_t>(var)].name);
}

// FINALIZED(): whether the chart inside the activity of the transition's state is in a final state;
// FINALIZED(a): whether the chart of component a is. False where there is no such chart.
std::string Filler::FinalizedCode(int node, const Ref& r) const {
  // Stays -1 when any step of the search fails: no chart in the node, no such state, no activity
  // in it, or no chart held by that activity.
  int chart = -1;
  if (r.row == 1 && model_.nodes[static_cast<std::size_t>(node)].chart >= 0) {
    const int c = model_.nodes[static_cast<std::size_t>(node)].chart, state = flat_.StateOf(node, r.instance);
    if (const int a = model_.ActivityOf(c, state); a >= 0) chart = model_.ChartHeldBy(a);
  } else if (r.row == 0) {
    for (const FlatNode& n : model_.nodes)
      if (n.parent == node && n.instance == r.instance) chart = n.chart;
  }
  return chart < 0 ? "False" : "ChartFinal(" + std::to_string(chart) + ")";
}

// A relation of continuous operands is the stored value the run keeps, which changes only at the
// events where its crossing function changes sign; an equality of reals, which no crossing locates,
// and a relation of integers are worked out from the current values.
std::string Filler::RelationCode(int node, const Ref& r, const std::map<TOID, std::string>* locals) const {
  const std::vector<RelationTemplate>& relations = flat_.SystemOf(node).relations;
  if (r.row < 0 || r.row >= static_cast<std::int32_t>(relations.size()))
    Refuse(msg::Internal, {"отношение без номера"});
  const RelationTemplate& t = relations[static_cast<std::size_t>(r.row)];
  const bool ordered = t.op == op::Less || t.op == op::Greater || t.op == op::LessEq || t.op == op::GreaterEq;
  const bool continuous = t.left.type == PasType::Real;
  if (tables_ != nullptr && continuous && locals == nullptr) {
    // The template belongs to the class and is shared by its nodes, so the node is part of the
    // key: one relation in two instances gets two crossings. The template's address is the other
    // part, so the relations must stay in place while the tables are in use.
    const auto key = std::make_pair(node, &t);
    if (ordered) {
      auto [it, added] = tables_->crossingOf.emplace(key, static_cast<int>(tables_->crossings.size()));
      if (added) tables_->crossings.push_back({node, &t});
      return "Rel[" + std::to_string(it->second) + "] " + Commented(t.text);
    }
    // Warned once per node and relation however often it is filled; the code then falls through to
    // the direct comparison.
    if (tables_->warnings != nullptr && tables_->warned.insert(key).second)
      tables_->warnings->push_back(
          {model_.nodes[static_cast<std::size_t>(node)].Display(), Message(msg::RealEquality, {t.text})});
  }
  return Comparison(node, t, locals);
}

std::string Filler::Comparison(int node, const RelationTemplate& t, const std::map<TOID, std::string>* locals) const {
  const char* op = " = ";
  switch (t.op) {
    case op::Less: op = " < "; break;
    case op::Greater: op = " > "; break;
    case op::LessEq: op = " <= "; break;
    case op::GreaterEq: op = " >= "; break;
    case op::NotEqual: op = " <> "; break;
    default: break;
  }
  // The parentheses are needed because Pascal's and, or and not bind tighter than comparisons.
  return "(" + Side(node, t.left.value, locals) + op + Side(node, t.right.value, locals) + ")";
}

std::string Filler::Side(int node, const Code& c, const std::map<TOID, std::string>* locals) const {
  return c.Fill([&](const Ref& h) { return One(node, h, locals); });
}

// For < and <= the operands are swapped, so that the first one passed is the greater when the
// relation holds: x < 5 passes 5, x and x > 5 passes x, 5.
std::string Filler::Crossing(int index) const {
  const RuntimeTables::Crossing& c = tables_->crossings[static_cast<std::size_t>(index)];
  const RelationTemplate& t = *c.relation;
  const std::string a = Side(c.node, t.left.value, nullptr), b = Side(c.node, t.right.value, nullptr);
  const bool less = t.op == op::Less || t.op == op::LessEq;
  return "  " + Commented(model_.nodes[static_cast<std::size_t>(c.node)].Display() + ": " + t.text) + "\n" +
         Side(c.node, t.left.pre, nullptr) + "  SetCrossing(z, s, " + std::to_string(index) + ", " +
         (less ? b + ", " + a : a + ", " + b) + ");\n";
}

// 1 for the relations that also hold at equality, 0 for the strict ones.
std::uint8_t Filler::CrossingOp(int index) const {
  const std::uint8_t o = tables_->crossings[static_cast<std::size_t>(index)].relation->op;
  return o == op::LessEq || o == op::GreaterEq ? 1 : 0;
}

std::string Commented(const std::string& text) {
  std::string out = "{ ";
  for (char c : text) out += c == '}' ? ')' : c == '{' ? '(' : c;
  return out + " }";
}

}  // namespace tq::gen
