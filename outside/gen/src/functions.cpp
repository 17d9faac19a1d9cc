#include "functions.h"

#include <algorithm>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/model_class.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/schema_database.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/project/project_base.h>

#include "class_system.h"
#include "filler.h"
#include "flatten.h"
#include "gen_error.h"
#include "statements.h"

namespace tq::gen {

FunctionUnit::FunctionUnit(TtqlBase& db, const Flattener& flat, const FlatModel& model)
    : db_(db), flat_(flat), model_(model) {}

int FunctionUnit::BindingNodeOf(TOID function, int node) {
  for (int n = node; n >= 0; n = model_.nodes[n].enclosing) {
    auto [it, fresh] = classFunctions_.try_emplace(n);
    if (fresh) {
      Owned<TtqADOClass> cls = FetchSchemaAs<TtqADOClass>(&db_, model_.nodes[n].classId);
      if (cls)
        for (Owned<TFunction>& f : cls->GetFunctions(0)) it->second.push_back(f->Oid());
    }
    if (std::find(it->second.begin(), it->second.end(), function) != it->second.end()) return n;
  }
  for (TOID id : ElementIds(db_.FPL()))
    if (id == function) return -1;
  Refuse(msg::UnsupportedFunction, {"вне модели: " + OidToStr(function)});
}

std::string FunctionUnit::NameOf(TOID function, int node) {
  const int binding = BindingNodeOf(function, node);
  auto [it, fresh] = index_.try_emplace({function, binding}, bindings_.size());
  if (fresh) bindings_.push_back({function, binding, "uf_" + std::to_string(bindings_.size() + 1)});
  return bindings_[it->second].name;
}

std::string FunctionUnit::Translate(Binding& b) {
  Owned<TFunction> f = FetchSchemaAs<TFunction>(&db_, b.function);
  if (!f) Refuse(msg::Internal, {"функция " + OidToStr(b.function) + " не читается"});
  const std::string name = f->NameText();
  if (f->IsExternal()) Refuse(msg::UnsupportedFunction, {name + " (внешняя)"});
  if (f->IsNotCompiled()) Refuse(msg::UnsupportedConstruct, {"функция " + name, "не откомпилирована"});
  std::unique_ptr<TVarProcessor> scope;
  if (b.node >= 0) {
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(&db_, model_.nodes[b.node].classId);
    scope = scopes_.MakeScope(*cls);
  } else {
    scope = std::make_unique<TprjVarProc>(&db_);
  }
  VarProcessorScope in(scope.get());
  std::map<TOID, std::string> locals;
  std::vector<std::string> loopVars;
  std::string params, declarations;
  int k = 0;
  for (TOID id : ElementIds(f->Params())) {
    Owned<TFParam> p = FetchSchemaAs<TFParam>(&db_, id);
    if (!p) continue;
    const std::string pname = "p" + std::to_string(++k);
    locals[id] = pname;
    const char* mode = p->Mode() == 1 ? "out " : p->Mode() == 2 ? "var " : "";
    params += (params.empty() ? "" : "; ") + std::string(mode) + pname + ": " +
              PasTypeName(PasTypeOfCode(p->TypeCode(), p->NameText()));
  }
  StatementWriter body(&db_, StatementWriter::Mode::Function, locals, loopVars);
  Code init;
  k = 0;
  for (TOID id : ElementIds(f->Locals())) {
    Owned<TVariable> l = FetchSchemaAs<TVariable>(&db_, id);
    if (!l) continue;
    const std::string lname = "l" + std::to_string(++k);
    locals[id] = lname;
    const PasType t = PasTypeOfCode(l->TypeCode(), l->NameText());
    declarations += "  " + lname + ": " + PasTypeName(t) + ";\n";
    if (OidIsAssigned(l->InitOid())) {
      Side v = body.Value(l->InitOid());
      init += v.pre + "  " + lname + " := " + ExprTranslator::Convert(v, t) + ";\n";
    }
  }
  const bool procedure = f->ResultType() == 0;
  if (!procedure) body.result = PasTypeOfCode(f->ResultType(), name);
  const Code statements = body.List(f->Body(), 0);
  for (const std::string& lv : loopVars) declarations += "  " + lv + ": LongInt;\n";
  std::string heading = (procedure ? "procedure " : "function ") + b.name;
  if (!params.empty()) heading += "(" + params + ")";
  if (!procedure) heading += ": " + std::string(PasTypeName(body.result));
  heading += ";";
  std::string temps = TempDeclarations(body.UsedTemps());
  if (!declarations.empty()) temps = (temps.empty() ? "var\n" : temps) + declarations;
  Filler fill(flat_, model_, this);
  std::string text = "{ " + name + (b.node >= 0 ? " of " + model_.nodes[b.node].Display() : std::string()) + " }\n" +
                     heading + "\n" + temps + "begin\n";
  if (!procedure) text += std::string("  Result := ") + (body.result == PasType::Str ? "''" : body.result == PasType::Bool ? "False" : "0") + ";\n";
  text += fill.Fill(b.node, init, locals) + fill.Fill(b.node, statements, locals) + "end;\n\n";
  return heading + "\n" + text;
}

std::string FunctionUnit::Unit(const std::string& header) {
  std::string interface, implementation;
  // Translating one function may ask for others: until every one asked for is done.
  for (std::size_t k = 0; k < bindings_.size(); ++k) {
    if (bindings_[k].done) continue;
    bindings_[k].done = true;
    Binding b = bindings_[k];
    const std::string both = Translate(b);
    const auto cut = both.find('\n');
    interface += both.substr(0, cut + 1);
    implementation += both.substr(cut + 1);
  }
  return "unit mdl_func;\n" + header + "\ninterface\n\nuses\n  tqrt_base, tqrt_mat;\n\n" + interface +
         "\nimplementation\n\nuses\n  tqrt_math, tqrt_run;\n\n" + implementation + "end.\n";
}

}  // namespace tq::gen
