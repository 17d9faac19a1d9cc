/*
 * Turns a flattened model into the Pascal sources of a simulation program, or into a readable
 * listing of its nodes, variables and blocks. Initial values, equation blocks and charts are
 * rendered as statements, which UnitWriter packs into numbered units of bounded size. A
 * description unit then ties slots, states, blocks, relations and delays to that code by tables.
 * One Filler and one RuntimeTables serve all the rendering, and filling holes may add entries to
 * the tables, so the description is written after everything else has been filled.
 */
#include "emit.h"

#include <algorithm>
#include <map>
#include <sstream>

#include <tq/base/memos.h>
#include <tq/gen/flat_model.h>
#include <tq/model/model_class.h>
#include <tq/model/schema_database.h>
#include <tq/project/project_base.h>

#include "emit_chart.h"
#include "filler.h"
#include "flatten.h"
#include "functions.h"
#include "gen_error.h"

namespace tq::gen {

namespace {

// A statement of a procedure (one or more lines, each ended by a line end).
using Statement = std::string;

// Procedures of at most so many statements, units of at most so many procedures.
class UnitWriter {
 public:
  UnitWriter(std::string prefix, std::string header, const EmitOptions& options, std::string temps)
      : prefix_(std::move(prefix)), header_(std::move(header)), options_(options), temps_(std::move(temps)) {}

  // The statements as procedures named after name; returns the names of the procedures, in order.
  std::vector<std::string> AddStatements(const std::string& name, const std::vector<Statement>& statements) {
    std::vector<std::string> names;
    // Cuts the list into runs: with 5 statements and a limit of 2 the procedures hold 2, 2 and 1
    // and end in _1, _2 and _3. The limit must be above zero, since the loop advances by it. An
    // empty list yields no procedure and no name.
    for (std::size_t at = 0; at < statements.size(); at += static_cast<std::size_t>(options_.statementsPerProcedure)) {
      const std::string proc = name + "_" + std::to_string(names.size() + 1);
      std::string body;
      const std::size_t end =
          std::min(statements.size(), at + static_cast<std::size_t>(options_.statementsPerProcedure));
      for (std::size_t k = at; k < end; ++k) body += statements[k];
      AddProcedure("procedure " + proc + ";", body);
      names.push_back(proc);
    }
    return names;
  }
  // locals: declarations of the procedure's own variables beside the temporaries.
  void AddProcedure(const std::string& heading, const std::string& body, const std::string& locals = "") {
    // A new unit is opened only when a procedure needs it, so a writer that gets none produces no
    // file. The equality test is enough because the counter grows by one per procedure.
    if (units_.empty() || units_.back().procedures == options_.proceduresPerUnit) units_.emplace_back();
    Unit& u = units_.back();
    u.interface += heading + "\n";
    // The real slots through a local pointer to the first: the compiler keeps it in a register for
    // the whole procedure, where it loads the global array anew (and spills it) at every slot. A
    // checked build keeps the array, and so its range checks.
    const bool slotPointer = !options_.checked && body.find("R[") != std::string::npos;
    // The local has the same name as the global array, so the slot texts in the body work
    // unchanged with either. That is also why the assignment below has to spell out tqrt_base.R.
    const std::string own = locals + (slotPointer ? "  R: PDouble;\n" : "");
    // temps_ is either empty or a section that already opens with its own "var", so the keyword is
    // added only when own declarations stand alone.
    const std::string declarations = own.empty() ? temps_ : (temps_.empty() ? "var\n" : temps_) + own;
    u.implementation += heading + "\n" + declarations + "begin\n" + (slotPointer ? "  R := @tqrt_base.R[0];\n" : "") +
                        body + "end;\n\n";
    ++u.procedures;
  }
  // Numbers the units from 1 by position, exactly as WriteTo does; the description unit lists
  // these names in its uses clause, so the two must stay in step.
  std::vector<std::string> UnitNames() const {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < units_.size(); ++k) names.push_back(prefix_ + std::to_string(k + 1));
    return names;
  }
  // The units call the user functions of mdl_func.
  void UseFunctions(bool on) { withFunctions_ = on; }
  // Reads the flag set by UseFunctions, which therefore has to be called before this.
  void WriteTo(std::vector<OutputFile>& out) const {
    for (std::size_t k = 0; k < units_.size(); ++k) {
      const std::string name = prefix_ + std::to_string(k + 1);
      out.push_back({name + ".pas",
                     "unit " + name + ";\n" + header_ + "\ninterface\n\nuses\n  tqrt_base;\n\n" + units_[k].interface +
                         "\nimplementation\n\nuses\n  tqrt_math, tqrt_mat, tqrt_chart, tqrt_delay, tqrt_run" +
                         (withFunctions_ ? ", mdl_func" : "") + ";\n\n" + units_[k].implementation + "end.\n"});
    }
  }

 private:
  struct Unit {
    // Headings and full procedures are gathered apart because a Pascal unit declares in one
    // section and defines in the other.
    std::string interface, implementation;
    int procedures = 0;
  };
  std::string prefix_, header_;
  EmitOptions options_;
  std::string temps_;
  std::vector<Unit> units_;
  bool withFunctions_ = false;
};

// What assigns value to the whole of var (a matrix through its slots).
std::string Assignment(const Filler& fill, const FlatModel& model, int var, const std::string& pre,
                       const std::string& valueText) {
  // Slot, type and shape come from the representative, the variable that stands for the others
  // equal to it. A 2 by 3 matrix at slot 10 becomes MatToSlots(value, 10, 2, 3). The statements in
  // pre go first because the value may depend on them.
  const FlatVar& v = model.vars[model.vars[var].representative];
  const PasType t = PasOf(v);
  if (t == PasType::Mat)
    return pre + "  MatToSlots(" + valueText + ", " + std::to_string(v.slot) + ", " + std::to_string(v.rows) + ", " +
           std::to_string(v.cols) + ");\n";
  return pre + "  " + fill.Slot(var) + " := " + valueText + ";\n";
}

// A block whose unknown the activities of states define, one definition per state: the definition of
// the active one; none active, a derivative is 0 (its state holds) and any other unknown keeps its
// value.
Statement ModeBlock(const Filler& fill, const Flattener& flat, const FlatModel& model, const Block& b) {
  // Builds one if / else if chain over ActOn, so if several activities were active the first in
  // definition order would win. No branch ends in a semicolon, since Pascal forbids one before
  // else; the tail after the loop closes the chain.
  Statement out;
  const std::vector<int>& defs = b.definitions[0];
  for (std::size_t k = 0; k < defs.size(); ++k) {
    // The guard of each equation is the index into ActOn, and its holes are filled for its own
    // node, as the definitions may come from different nodes.
    const FlatEquation& e = model.equations[static_cast<std::size_t>(defs[k])];
    const EquationTemplate& t = flat.TemplateOf(e);
    const Side& value = t.ExplicitValue();
    out += std::string(k ? "  else if" : "  if") + " ActOn[" + std::to_string(e.guard) + "] then begin  " +
           Commented(model.nodes[static_cast<std::size_t>(e.node)].Display() + ": " + e.text) + "\n" +
           Assignment(fill, model, e.unknown, fill.Fill(e.node, value.pre),
                      fill.Fill(e.node, ExprTranslator::Convert(value, t.unknownType))) +
           "  end\n";
  }
  const FlatVar& u =
      model.vars[static_cast<std::size_t>(model.vars[static_cast<std::size_t>(b.unknowns[0])].representative)];
  // An order above zero marks a derivative. All slots of the representative are zeroed, so a
  // matrix derivative stops as a whole; for other unknowns a lone semicolon ends the chain.
  if (u.order > 0)
    out += "  else\n    ZeroSlots(" + std::to_string(u.slot) + ", " + std::to_string(u.Size()) + ");\n";
  else
    out += "  ;\n";
  return out;
}

// The bytes of the model class's icon (its own, else the nearest ancestor's); none without one.
std::vector<std::uint8_t> ModelIcon(const Flattener& flat, const FlatModel& model) {
  // The first node supplies the class whose icon is used. A model without nodes, a class that
  // cannot be fetched and a class without an icon all give an empty result, which the caller takes
  // as "no icon".
  if (model.nodes.empty()) return {};
  Owned<TtqADOClass> cls = FetchSchemaAs<TtqADOClass>(&flat.Db(), model.nodes.front().classId);
  if (!cls) return {};
  try {
    Owned<TtqbIcon> icon = cls->GetIcon(0);
    if (icon && icon->Icon()) return icon->Icon()->bytes;
  } catch (const IconError&) {
    // A damaged icon is no reason to refuse the model: it is built without one.
  }
  return {};
}

}  // namespace

// Returns the files in memory, as pairs of name and content. A block it cannot express is passed
// to Refuse with the names of its unknowns.
std::vector<OutputFile> EmitPascal(const Flattener& flat, const FlatModel& model, const EmitOptions& options,
                                   std::vector<Warning>& warnings) {
  FunctionUnit functions(flat.Db(), flat, model);
  RuntimeTables tables;
  tables.warnings = &warnings;
  Filler fill(flat, model, &functions, &tables);
  // A checked build turns on range and overflow checks in each unit that gets this header; it is
  // the same option that makes UnitWriter keep the global array.
  const std::string header = std::string("\n{$mode objfpc}{$H+}") + (options.checked ? "{$R+}{$Q+}" : "") + "\n";
  // The same temporaries are declared in every procedure, because a procedure may mix statements
  // from nodes of different classes.
  const std::string temps = TempDeclarations(flat.AllTemps());
  UnitWriter init("mdl_init", header, options, temps), eqs("mdl_eqs", header, options, temps),
      chart("mdl_chart", header, options, temps);

  // --- Initial values ---------------------------------------------------------------------------
  auto initStatements = [&](const std::vector<InitValue>& values) {
    // Gives one statement per value, skipping entries without one. Holes are filled for fillNode,
    // the node the value is to be read in, while the target is named by iv.var.
    std::vector<Statement> out;
    for (const InitValue& iv : values) {
      if (iv.value == nullptr) continue;
      const FlatVar& v = model.vars[iv.var];
      const int node = iv.fillNode;
      out.push_back(Assignment(fill, model, iv.var, fill.Fill(node, iv.value->pre),
                               fill.Fill(node, ExprTranslator::Convert(*iv.value, PasOf(v)))));
    }
    return out;
  };
  const std::vector<std::string> initP = init.AddStatements("InitP", initStatements(flat.ParameterInits()));
  const std::vector<std::string> initV = init.AddStatements("InitV", initStatements(flat.VariableInits()));

  // --- Blocks -------------------------------------------------------------------------------------
  std::vector<Statement> evaluate;
  // One entry per block that the runtime is called for. Its position in solved is the number
  // written into the generated call and also its row in BlockTable, so entries must not be
  // reordered or dropped.
  struct Solved {
    std::int32_t size;
    std::string residual;  // the procedure's name ("nil" for an affine block)
    std::vector<std::int32_t> slots;
    std::string names;
  };
  std::vector<Solved> solved;
  // The statements keep the order of model.blocks, and the Eval procedures are later called in
  // that order too.
  for (const Block& b : model.blocks) {
    std::string names;
    for (int u : b.unknowns) names += (names.empty() ? "" : ", ") + model.vars[u].name;
    bool modes = false;
    // A guard of zero or more ties an equation to an activity; one such equation makes the whole
    // block modal.
    for (int k : b.Equations()) modes = modes || model.equations[k].guard >= 0;
    if (b.form == BlockForm::Explicit && modes) {
      evaluate.push_back(ModeBlock(fill, flat, model, b));
      continue;
    }
    // Guarded equations have a translation only in explicit form, so an affine or Newton block
    // that contains one is refused.
    if (modes) Refuse(msg::UnsupportedConstruct, {"блок уравнений деятельностей", names});
    if (b.form == BlockForm::Explicit) {
      const FlatEquation& e = model.equations[b.definitions[0][0]];
      const EquationTemplate& t = flat.TemplateOf(e);
      const Side& value = t.ExplicitValue();
      evaluate.push_back("  " + Commented(model.nodes[e.node].Display() + ": " + e.text) + "\n" +
                         Assignment(fill, model, e.unknown, fill.Fill(e.node, value.pre),
                                    fill.Fill(e.node, ExprTranslator::Convert(value, t.unknownType))));
      continue;
    }
    const int index = static_cast<int>(solved.size());
    // The residual is a*u + b, with b left out when it is zero. For a = 2 and no b, as the first
    // entry of solved, the call is AffineSolve(2, 0.0, 0). The entry has size 0, no slots and a
    // nil residual, and still takes up a number.
    if (b.form == BlockForm::Affine) {
      const FlatEquation& e = model.equations[b.definitions[0][0]];
      const EquationTemplate& t = flat.TemplateOf(e);
      solved.push_back({0, "nil", {}, names});
      evaluate.push_back("  " + Commented(model.nodes[e.node].Display() + ": " + e.text) + "\n  " +
                         fill.Slot(e.unknown) + " := AffineSolve(" + fill.Fill(e.node, *t.a) + ", " +
                         (t.b ? fill.Fill(e.node, *t.b) : std::string("0.0")) + ", " + std::to_string(index) + ");\n");
      continue;
    }
    // Any other form gets a residual procedure: it copies the trial vector z into the slots of the
    // unknowns, then stores left minus right of each equation in F.
    Solved s{b.size, "Res_" + std::to_string(index + 1), {}, names};
    std::string body;
    std::int32_t z = 0;
    for (int u : b.unknowns) {
      const FlatVar& v = model.vars[u];
      for (std::int32_t k = 0; k < v.Size(); ++k) {
        // Slots are recorded in the order z is read. A two-element unknown at slot 7 followed by a
        // scalar at slot 3 gives slots 7, 8, 3 for z[0], z[1], z[2]; the runtime's slot table
        // relies on this match.
        s.slots.push_back(v.slot + k);
        body += "  R[" + std::to_string(v.slot + k) + "] := z[" + std::to_string(z++) + "];\n";
      }
    }
    std::int32_t f = 0;
    for (int k : b.Equations()) {
      const FlatEquation& e = model.equations[k];
      const EquationTemplate& t = flat.TemplateOf(e);
      body += "  " + Commented(model.nodes[e.node].Display() + ": " + e.text) + "\n";
      // The preparing statements of both sides come before the residual, because either side's
      // expression may use what they compute.
      body += fill.Fill(e.node, t.left.pre) + fill.Fill(e.node, t.right.pre);
      const FlatVar& u = model.vars[e.unknown];
      if (t.unknownType == PasType::Mat) {
        body += "  ResidualMat(F, " + std::to_string(f) + ", MatSub(" +
                fill.Fill(e.node, ExprTranslator::Convert(t.left, PasType::Mat)) + ", " +
                fill.Fill(e.node, ExprTranslator::Convert(t.right, PasType::Mat)) + "));\n";
      } else {
        body += "  F[" + std::to_string(f) +
                "] := " + fill.Fill(e.node, ExprTranslator::Convert(t.left, PasType::Real)) + " - " +
                fill.Fill(e.node, ExprTranslator::Convert(t.right, PasType::Real)) + ";\n";
      }
      // An equation contributes as many residuals as its unknown has elements, so the next one
      // starts that much further on: after a 2 by 2 matrix equation at 0, f is 4.
      f += u.Size();
    }
    // A block needs as many residuals as it has unknown elements; a mismatch would leave parts of
    // F unset or write past the block's size.
    if (f != b.size)
      Refuse(msg::Internal, {"невязки блока " + names + ": " + std::to_string(f) + " из " + std::to_string(b.size)});
    // Being added to a unit, the procedure is also declared in its interface, which lets the
    // description take its address.
    eqs.AddProcedure("procedure " + s.residual + "(const z: TRealVector; var F: TRealVector);", body);
    evaluate.push_back("  SolveBlock(" + std::to_string(index) + ");  " + Commented(names) + "\n");
    solved.push_back(std::move(s));
  }
  const std::vector<std::string> eval = eqs.AddStatements("Eval", evaluate);

  // --- The charts -------------------------------------------------------------------------------------
  const ChartCode charts = EmitCharts(flat, model, fill, [&](const std::vector<InitValue>& values) {
    std::string body;
    for (const Statement& st : initStatements(values)) body += st;
    return body;
  });
  for (const ChartCode::Procedure& p : charts.procedures) chart.AddProcedure(p.heading, p.body, p.locals);

  // --- The crossing functions of the relations the equations read ----------------------------------
  // (filling one may locate more: a relation inside an operand of another)
  std::string crossings;
  // The size is read again on each pass, so relations appended while a crossing is filled get
  // their own crossing function as well.
  for (std::size_t k = 0; k < tables.crossings.size(); ++k) crossings += fill.Crossing(static_cast<int>(k));
  // Added even when there are no relations, since the description always takes the address of
  // Crossings.
  eqs.AddProcedure("procedure Crossings(var z, s: TRealVector);", crossings);

  std::vector<OutputFile> out;
  // Asked only now, when equations, charts and crossings have all been filled and the functions
  // they use are known. The three writers must learn of it before WriteTo runs.
  if (!functions.Empty()) {
    out.push_back({"mdl_func.pas", functions.Unit(header)});
    if (const std::string ext = functions.ExternalUnit(header); !ext.empty()) out.push_back({"mdl_ext.pas", ext});
    init.UseFunctions(true);
    eqs.UseFunctions(true);
    chart.UseFunctions(true);
  }
  init.WriteTo(out);
  eqs.WriteTo(out);
  chart.WriteTo(out);

  // --- The description ------------------------------------------------------------------------------
  std::ostringstream d;
  d << "unit mdl_desc;\n"
    << header << "\ninterface\n\nuses\n  tqrt_base;\n\n"
    << "procedure ModelDescription(var D: TModelDescription);\n\nimplementation\n\nuses\n  tqrt_run";
  for (const std::string& u : init.UnitNames()) d << ", " << u;
  for (const std::string& u : eqs.UnitNames()) d << ", " << u;
  for (const std::string& u : chart.UnitNames()) d << ", " << u;
  d << ";\n\n";
  // Pascal array bounds are inclusive, so 3 rows give 0..2. No rows also gives 0..0, since an
  // array needs at least one element; a placeholder row then fills it, and the separate count
  // constant stays 0.
  auto count = [](std::size_t n) { return std::to_string(n == 0 ? 0 : n - 1); };
  d << "const\n  VarCount = " << model.vars.size() << ";\n  VarTable: array[0.." << count(model.vars.size())
    << "] of TVarDesc = (\n";
  if (model.vars.empty()) d << "    (Name: ''; Kind: 0; Slot: 0; Rows: 0; Cols: 0; Role: 0; Column: False; Act: -1)";
  for (std::size_t k = 0; k < model.vars.size(); ++k) {
    const FlatVar& v = model.vars[k];
    // Needs a variable owned by a node, not a derivative, declared 'S' or 'O' and not a string.
    const bool column =
        v.node >= 0 && v.order == 0 && (v.declared == 'S' || v.declared == 'O') && v.kind != SlotKind::Str;
    d << (k ? ",\n" : "") << "    (Name: " << Quoted(v.name) << "; Kind: " << static_cast<int>(v.kind)
      << "; Slot: " << v.slot << "; Rows: " << v.rows << "; Cols: " << v.cols << "; Role: " << static_cast<int>(v.role)
      << "; Column: " << (column ? "True" : "False") << "; Act: " << v.act << ")";
  }
  // Counts slots rather than variables: a scalar state and a three-element one make 4 rows.
  std::size_t stateCount = 0;
  for (int s : model.states) stateCount += static_cast<std::size_t>(model.vars[s].Size());
  d << ");\n  StateCount = " << stateCount << ";\n  StateTable: array[0.." << count(stateCount)
    << "] of TStateDesc = (\n";
  if (stateCount == 0) d << "    (Slot: 0; Derivative: 0)";
  {
    bool first = true;
    for (int s : model.states) {
      const FlatVar& v = model.vars[s];
      // The derivative's slot is taken from its representative, because a derivative equal to
      // another variable has its value there. State and derivative elements are then paired one by
      // one.
      const FlatVar& dv = model.vars[model.vars[v.derivative].representative];
      for (std::int32_t k = 0; k < v.Size(); ++k) {
        d << (first ? "" : ",\n") << "    (Slot: " << v.slot + k << "; Derivative: " << dv.slot + k << ")";
        first = false;
      }
    }
  }
  // The slots of all blocks in one list, where First is the offset of a block's own part. Blocks
  // of size 2 and 3 start at 0 and 2.
  std::vector<std::int32_t> blockSlots;
  d << ");\n  BlockCount = " << solved.size() << ";\n  BlockTable: array[0.." << count(solved.size())
    << "] of TBlockDesc = (\n";
  if (solved.empty()) d << "    (Size: 0; Residual: nil; First: 0; Names: '')";
  for (std::size_t k = 0; k < solved.size(); ++k) {
    d << (k ? ",\n" : "") << "    (Size: " << solved[k].size
      << "; Residual: " << (solved[k].residual == "nil" ? "nil" : "@" + solved[k].residual)
      << "; First: " << blockSlots.size() << "; Names: " << Quoted(solved[k].names) << ")";
    // Appended after First has been written, so that the offset points at the start of this
    // block's slots. An affine block appends nothing.
    blockSlots.insert(blockSlots.end(), solved[k].slots.begin(), solved[k].slots.end());
  }
  d << ");\n  BlockSlotCount = " << blockSlots.size() << ";\n  BlockSlotTable: array[0.." << count(blockSlots.size())
    << "] of LongInt = (";
  if (blockSlots.empty()) d << "0";
  for (std::size_t k = 0; k < blockSlots.size(); ++k) d << (k ? ", " : "") << blockSlots[k];
  d << ");\n";
  // Writes a procedure that calls the numbered ones in order, hiding the split from the runtime.
  // With no procedures the body is empty but its address can still be taken.
  auto calls = [&](const std::string& name, const std::vector<std::string>& procs) {
    d << "procedure " << name << ";\nbegin\n";
    for (const std::string& p : procs) d << "  " << p << ";\n";
    d << "end;\n\n";
  };
  d << "  RelationCount = " << tables.crossings.size() << ";\n  RelationTable: array[0.."
    << count(tables.crossings.size()) << "] of TRelationDesc = (\n";
  if (tables.crossings.empty()) d << "    (Op: 0; Text: '')";
  // Rows follow the order of the crossing functions, so a row's index is the relation's number.
  for (std::size_t k = 0; k < tables.crossings.size(); ++k) {
    const RuntimeTables::Crossing& c = tables.crossings[k];
    const FlatNode& n = model.nodes[static_cast<std::size_t>(c.node)];
    // The node's path tells apart the same relation in several instances: path "tank" and text "h
    // > 2" give "tank: h > 2". A node with an empty path adds no prefix.
    d << (k ? ",\n" : "") << "    (Op: " << static_cast<int>(fill.CrossingOp(static_cast<int>(k)))
      << "; Text: " << Quoted((n.path.empty() ? "" : n.path + ": ") + c.relation->text) << ")";
  }
  d << ");\n  DelayCount = " << tables.delays.size() << ";\n  DelayTable: array[0.." << count(tables.delays.size())
    << "] of TDelayDesc = (\n";
  if (tables.delays.empty()) d << "    (Name: ''; Slot: 0; Size: 0)";
  for (std::size_t k = 0; k < tables.delays.size(); ++k) {
    const FlatVar& v = model.vars[static_cast<std::size_t>(tables.delays[k])];
    d << (k ? ",\n" : "") << "    (Name: " << Quoted(v.name) << "; Slot: " << v.slot << "; Size: " << v.Size() << ")";
  }
  d << ");\n" << charts.tables << "\n";
  // These come after the last table because a procedure ends the const section that the tables
  // above are part of.
  calls("InitParameters", initP);
  calls("InitVariables", initV);
  calls("Evaluate", eval);
  // Hands the tables and procedure addresses to the runtime. The chart setup is pasted inside the
  // body, so it must consist of complete statements.
  d << "procedure ModelDescription(var D: TModelDescription);\nbegin\n"
    << "  D.Name := " << Quoted(flat.ProjectName()) << ";\n"
    << "  D.RealCount := " << model.slotCount[0] << ";\n  D.IntCount := " << model.slotCount[1]
    << ";\n  D.BoolCount := " << model.slotCount[2] << ";\n  D.StrCount := " << model.slotCount[3] << ";\n"
    << "  SetVarTable(D, VarTable, VarCount);\n  SetStateTable(D, StateTable, StateCount);\n"
    << "  SetBlockTable(D, BlockTable, BlockCount, BlockSlotTable, BlockSlotCount);\n"
    << "  D.InitParameters := @InitParameters;\n  D.InitVariables := @InitVariables;\n  D.Evaluate := @Evaluate;\n"
    << "  SetRelationTable(D, RelationTable, RelationCount);\n  D.Crossings := @Crossings;\n"
    << "  SetDelayTable(D, DelayTable, DelayCount);\n"
    << charts.setup << "end;\n\nend.\n";
  out.push_back({"mdl_desc.pas", d.str()});
  // One library per line; the file is produced even when there are none.
  std::string libraries;
  for (const std::string& line : functions.Libraries()) libraries += line + "\n";
  out.push_back({"dll.tmp", libraries});
  // The model's icon, which the resource step turns into the program's resource.
  const std::vector<std::uint8_t> icon = ModelIcon(flat, model);
  // The icon and its resource script are added together or not at all, and model.dpr names the
  // compiled resource under the same condition, so a model without an icon never asks for a
  // missing file.
  if (!icon.empty()) {
    out.push_back({"modimage.ico", std::string(icon.begin(), icon.end())});
    out.push_back({"modimage.rc", "MAINICON ICON \"modimage.ico\"\n"});
  }
  // Both projects over the same units: the environment compiles the one its model kind asks for.
  out.push_back(
      {"tqw_hmod.dpr", "library tqw_hmod;\n" + header +
                           "\nuses\n  tqrt_lib, mdl_desc;\n\nexports\n"
                           "  tqw_Version, tqw_Open, tqw_ParamCount, tqw_ParamName, tqw_SetParam, tqw_Run, tqw_Value,\n"
                           "  tqw_LastError, tqw_Close;\n\nbegin\n  TqrtLibInit(@ModelDescription);\nend.\n"});
  out.push_back({"model.dpr", "program model;\n" + header + (icon.empty() ? "" : "\n{$R modimage.res}\n") +
                                  "\nuses\n  tqrt_run, mdl_desc;\n\nbegin\n  TqrtMain(@ModelDescription);\nend.\n"});
  return out;
}

// Lists the flattened model as plain text from the same data the Pascal is made of, so slots shown
// here match those in the generated code.
std::string Listing(const Flattener& flat, const FlatModel& model, const std::vector<Warning>& warnings) {
  std::ostringstream o;
  o << "model " << flat.ProjectName() << "\n\nnodes\n";
  for (const FlatNode& n : model.nodes) {
    o << "  " << n.Display() << ": " << n.className;
    if (n.enclosing >= 0) o << " (in " << model.nodes[n.enclosing].Display() << ")";
    o << "\n";
  }
  o << "\nvariables\n";
  // The longest bare name sets the column. A dimension suffix is not counted, so a name that
  // outgrows the column is followed by a single space.
  std::size_t width = 0;
  for (const FlatVar& v : model.vars) width = std::max(width, v.name.size());
  for (std::size_t k = 0; k < model.vars.size(); ++k) {
    const FlatVar& v = model.vars[k];
    // Shows the inclusive range of slots: a variable of size 6 at slot 4 ends in [4..9], a scalar
    // there in [4].
    std::string slot = std::string(ArrayOf(v.kind)) + "[" + std::to_string(v.slot) +
                       (v.Size() > 1 ? ".." + std::to_string(v.slot + v.Size() - 1) : std::string()) + "]";
    std::string name = v.name;
    if (v.array)
      name += v.cols == 1 ? "[" + std::to_string(v.rows) + "]"
                          : "[" + std::to_string(v.rows) + "," + std::to_string(v.cols) + "]";
    o << "  " << slot << std::string(slot.size() < 12 ? 12 - slot.size() : 1, ' ') << name
      << std::string(name.size() < width + 2 ? width + 2 - name.size() : 1, ' ');
    // A variable represented by another shows only whose value it shares; role and derivative are
    // printed for the representative.
    if (v.representative != static_cast<int>(k)) {
      o << "= " << model.vars[v.representative].name << "\n";
      continue;
    }
    o << RoleName(v.role);
    if (v.role == Role::State) o << ", derivative " << model.vars[v.derivative].name;
    o << "\n";
  }
  o << "\nblocks\n";
  for (std::size_t k = 0; k < model.blocks.size(); ++k) {
    const Block& b = model.blocks[k];
    o << "  " << k + 1 << " " << BlockFormName(b.form);
    // Only a Newton block prints its size.
    if (b.form == BlockForm::Newton) o << " " << b.size;
    o << ":";
    for (int u : b.unknowns) o << " " << model.vars[u].name;
    o << "\n";
    for (int e : b.Equations())
      o << "      " << model.nodes[model.equations[e].node].Display() << ": " << model.equations[e].text << "\n";
  }
  if (!warnings.empty()) {
    o << "\nwarnings\n";
    for (const Warning& w : warnings) o << "  " << w.where << ": " << w.message << "\n";
  }
  return o.str();
}

}  // namespace tq::gen
