/*
 * Turns the user functions a model calls into the text of the Pascal units mdl_func and mdl_ext. A
 * caller asks NameOf for a name, which records a binding of function and node; Unit later works
 * through the recorded bindings and translates each one. Translation may record further bindings,
 * so the list grows while it is being read. External functions take a side path that also collects
 * text and libraries for mdl_ext, so ExternalUnit and Libraries are complete only after Unit has
 * run.
 */
#include "functions.h"

#include <algorithm>

#include <tq/base/list.h>
#include <tq/base/memos.h>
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

// Only references are kept, so the base, the flattener and the model must outlive this object.
FunctionUnit::FunctionUnit(TtqlBase& db, const Flattener& flat, const FlatModel& model)
    : db_(db), flat_(flat), model_(model) {}

// Searches outward from the calling node through its enclosing nodes, so the innermost class that
// holds the function wins. If node 7 lies in node 2 and only the class of node 2 has the function,
// the answer is 2. A start of -1 skips the walk and looks straight at the project's lists.
int FunctionUnit::BindingNodeOf(TOID function, int node) {
  for (int n = node; n >= 0; n = model_.nodes[n].enclosing) {
    // The entry is made before the class is fetched, so a class that cannot be had leaves an empty
    // list: it is not fetched again, and the walk goes on outward.
    auto [it, fresh] = classFunctions_.try_emplace(n);
    if (fresh) {
      Owned<TtqADOClass> cls = FetchSchemaAs<TtqADOClass>(&db_, model_.nodes[n].classId);
      if (cls)
        for (Owned<TFunction>& f : cls->GetFunctions(0)) it->second.push_back(f->Oid());
    }
    if (std::find(it->second.begin(), it->second.end(), function) != it->second.end()) return n;
  }
  // The project's functions, and those imported from packages.
  for (d_List* list : {db_.FPL(), db_.CCL()})
    for (TOID id : ElementIds(list))
      if (id == function) return -1;
  Refuse(msg::UnsupportedFunction, {"вне модели: " + OidToStr(function)});
}

// The key is the binding node, not the calling one: calls from different nodes that resolve to the
// same holder share one Pascal function, while the same class function held by two nodes gets two.
std::string FunctionUnit::NameOf(TOID function, int node) {
  const int binding = BindingNodeOf(function, node);
  // The stored index is the position the new binding is about to take, so bindings_ may only be
  // appended to. The first request gets index 0 and the name uf_1.
  auto [it, fresh] = index_.try_emplace({function, binding}, bindings_.size());
  if (fresh) bindings_.push_back({function, binding, "uf_" + std::to_string(bindings_.size() + 1)});
  return bindings_[it->second].name;
}

// Parameters are renamed p1, p2 and so on in declaration order, which keeps source names out of
// the Pascal text; locals maps each parameter's id to its new name for the body. The heading must
// stay on one line, because Unit cuts the translated text at the first line break.
std::string FunctionUnit::Heading(TFunction& f, const std::string& name, std::map<TOID, std::string>& locals,
                                  PasType* result) const {
  std::string params;
  int k = 0;
  for (TOID id : ElementIds(f.Params())) {
    Owned<TFParam> p = FetchSchemaAs<TFParam>(&db_, id);
    // A skipped parameter does not use up a number. TranslateExternal counts in the same way, and
    // the two must agree or the call would name the wrong parameters.
    if (!p) continue;
    const std::string pname = "p" + std::to_string(++k);
    locals[id] = pname;
    const char* mode = p->Mode() == 1 ? "out " : p->Mode() == 2 ? "var " : "";
    params += (params.empty() ? "" : "; ") + std::string(mode) + pname + ": " +
              PasTypeName(PasTypeOfCode(p->TypeCode(), p->NameText()));
  }
  // A result type code of 0 marks a procedure, reported to the caller as PasType::None.
  const bool procedure = f.ResultType() == 0;
  *result = procedure ? PasType::None : PasTypeOfCode(f.ResultType(), f.NameText());
  std::string heading = (procedure ? "procedure " : "function ") + name;
  if (!params.empty()) heading += "(" + params + ")";
  if (!procedure) heading += ": " + std::string(PasTypeName(*result));
  return heading + ";";
}

namespace {

// The library and the entry's name of an external function's clause ("lib.dll" [name "Entry"]):
// its quoted texts in order.
std::pair<std::string, std::string> LibraryClause(d_Database& db, TOID memo) {
  TStrings lines;
  d_SMemo::ReadLines(&db, memo, lines);
  std::vector<std::string> quoted;
  const std::string text = lines.empty() ? std::string() : lines.front();
  // Collects at most two quoted texts and stops at a quote that is never closed. From "lib.dll"
  // name "Entry" it takes lib.dll, then Entry; the words between are ignored.
  for (std::size_t at = text.find('"'); at != std::string::npos && quoted.size() < 2;) {
    const std::size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    quoted.push_back(text.substr(at + 1, end - at - 1));
    at = text.find('"', end + 1);
  }
  // Keeps quoted[0] valid when nothing was quoted; the caller refuses the empty library name.
  if (quoted.empty()) quoted.emplace_back();
  return {quoted[0], quoted.size() > 1 ? quoted[1] : std::string()};
}

// The type of a value crossing to C: booleans as C's int, strings as pointers to their characters.
std::string CTypeName(PasType t) {
  switch (t) {
    case PasType::Bool: return "LongBool";
    case PasType::Str: return "PChar";
    default: return PasTypeName(t);
  }
}

}  // namespace

// Writes two layers. For uf_3, the function in mdl_func calls xf_3 in mdl_ext, which keeps the
// entry's address in the variable ef_3 of type Txf_3. That variable starts as nil and is filled by
// the first call, so a library's entry is not looked for until it is needed.
std::string FunctionUnit::TranslateExternal(TFunction& f, const Binding& b) {
  const std::string name = f.NameText();
  auto [library, entry] = LibraryClause(db_, f.TextOid());
  if (library.empty()) Refuse(msg::UnsupportedConstruct, {"функция " + name, "не указана библиотека"});
  // A copy imported from a package is named "<package>.<name>"; its library lies beside the package.
  std::string line = library, plain = name;
  const std::vector<TOID> imported = ElementIds(db_.CCL());
  const auto dot = name.find('.');
  // The dot alone does not prove an import, so the function must also be bound to the project and
  // stand in the imported list. An imported "pkg.calc" with library "m.dll" gives the line
  // "pkg|m.dll" and the plain name "calc".
  if (b.node < 0 && dot != std::string::npos &&
      std::find(imported.begin(), imported.end(), b.function) != imported.end()) {
    line = name.substr(0, dot) + "|" + library;
    plain = name.substr(dot + 1);
  }
  if (entry.empty()) entry = plain;
  if (std::find(libraries_.begin(), libraries_.end(), line) == libraries_.end()) libraries_.push_back(line);

  std::map<TOID, std::string> locals;
  PasType result = PasType::None;
  const std::string heading = Heading(f, b.name, locals, &result);
  const std::string x = "x" + b.name.substr(1);  // uf_3 -> xf_3
  std::string cParams, args;
  int k = 0;
  for (TOID id : ElementIds(f.Params())) {
    Owned<TFParam> p = FetchSchemaAs<TFParam>(&db_, id);
    if (!p) continue;
    const PasType t = PasTypeOfCode(p->TypeCode(), p->NameText());
    const std::string pname = "p" + std::to_string(++k);
    // Pascal wants a variable passed by reference to have exactly the parameter's type. Booleans
    // and strings change type on the way to C, so just numbers can be output parameters.
    if (p->Mode() != 0 && t != PasType::Real && t != PasType::Int)
      Refuse(msg::UnsupportedFunction, {name + " (внешняя, выходной параметр " + p->NameText() + ")"});
    cParams += (cParams.empty() ? "" : "; ") + std::string(p->Mode() != 0 ? "var " : "") + pname + ": " + CTypeName(t);
    args += (args.empty() ? "" : ", ") + (t == PasType::Str ? "PChar(" + pname + ")" : pname);
  }
  if (result == PasType::Str) Refuse(msg::UnsupportedFunction, {name + " (внешняя, строковое значение)"});
  const bool procedure = result == PasType::None;
  const std::string type = "T" + x, pointer = "e" + x.substr(1);
  std::map<TOID, std::string> same;
  // The second heading numbers the parameters just as the first did, so the same args text serves
  // both bodies; the map it fills is not used.
  const std::string xHeading = Heading(f, x, same, &result);
  externalInterface_ += xHeading + "\n";
  externalImplementation_ += "type\n  " + type + " = " + (procedure ? "procedure" : "function") +
                             (cParams.empty() ? "" : "(" + cParams + ")") +
                             (procedure ? "" : ": " + CTypeName(result)) + "; cdecl;\nvar\n  " + pointer + ": " + type +
                             " = nil;\n\n" + Commented(name) + "\n" + xHeading + "\nbegin\n  if not Assigned(" +
                             pointer + ") then\n    " + pointer + " := " + type + "(ExternalEntry(" + Quoted(library) +
                             ", " + Quoted(entry) + ", " + Quoted(name) + "));\n  " + (procedure ? "" : "Result := ") +
                             pointer + (args.empty() ? "" : "(" + args + ")") + ";\nend;\n\n";
  return heading + "\n" + Commented(name) + "\n" + heading + "\nbegin\n  " + (procedure ? "" : "Result := ") + x +
         (args.empty() ? "" : "(" + args + ")") + ";\nend;\n\n";
}

std::string FunctionUnit::Translate(Binding& b) {
  Owned<TFunction> f = FetchSchemaAs<TFunction>(&db_, b.function);
  if (!f) Refuse(msg::Internal, {"функция " + OidToStr(b.function) + " не читается"});
  const std::string name = f->NameText();
  if (f->IsExternal()) return TranslateExternal(*f, b);
  if (f->IsNotCompiled()) Refuse(msg::UnsupportedConstruct, {"функция " + name, "не откомпилирована"});
  // Names in the body are looked up in the scope of the class that holds the function, or in the
  // project's scope for a binding node of -1.
  std::unique_ptr<TVarProcessor> scope;
  if (b.node >= 0) {
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(&db_, model_.nodes[b.node].classId);
    scope = scopes_.MakeScope(*cls);
  } else {
    scope = std::make_unique<TprjVarProc>(&db_);
  }
  // Declared after scope so that it is destroyed first: it works with a raw pointer to the object
  // scope owns.
  VarProcessorScope in(scope.get());
  std::map<TOID, std::string> locals;
  std::vector<std::string> loopVars;
  std::string declarations;
  PasType result = PasType::None;
  const std::string heading = Heading(*f, b.name, locals, &result);
  StatementWriter body(&db_, StatementWriter::Mode::Function, locals, loopVars);
  Code init;
  int k = 0;
  for (TOID id : ElementIds(f->Locals())) {
    Owned<TVariable> l = FetchSchemaAs<TVariable>(&db_, id);
    if (!l) continue;
    const std::string lname = "l" + std::to_string(++k);
    locals[id] = lname;
    const PasType t = PasTypeOfCode(l->TypeCode(), l->NameText());
    declarations += "  " + lname + ": " + PasTypeName(t) + ";\n";
    // Initial values become assignments placed ahead of the body, in declaration order, each
    // preceded by the statements its value needs.
    if (OidIsAssigned(l->InitOid())) {
      Side v = body.Value(l->InitOid());
      init += v.pre + "  " + lname + " := " + ExprTranslator::Convert(v, t) + ";\n";
    }
  }
  const bool procedure = result == PasType::None;
  body.result = result;
  // Loop variables and temporaries are known only once the body has been written, so the
  // declarations are completed after this call.
  const Code statements = body.List(f->Body(), 0);
  for (const std::string& lv : loopVars) declarations += "  " + lv + ": LongInt;\n";
  std::string temps = TempDeclarations(body.UsedTemps());
  if (!declarations.empty()) temps = (temps.empty() ? "var\n" : temps) + declarations;
  Filler fill(flat_, model_, this);
  std::string text = "{ " + name + (b.node >= 0 ? " of " + model_.nodes[b.node].Display() : std::string()) + " }\n" +
                     heading + "\n" + temps + "begin\n";
  if (!procedure)
    text += std::string("  Result := ") +
            (body.result == PasType::Str    ? "''"
             : body.result == PasType::Bool ? "False"
                                            : "0") +
            ";\n";
  text += fill.Fill(b.node, init, locals) + fill.Fill(b.node, statements, locals) + "end;\n\n";
  return heading + "\n" + text;
}

std::string FunctionUnit::Unit(const std::string& header) {
  std::string interface, implementation;
  // Translating one function may ask for others: until every one asked for is done.
  for (std::size_t k = 0; k < bindings_.size(); ++k) {
    if (bindings_[k].done) continue;
    bindings_[k].done = true;
    // A copy, because translation can append to bindings_, and a reallocation would leave a
    // reference into it dangling. The loop goes by index for the same reason.
    Binding b = bindings_[k];
    const std::string both = Translate(b);
    const auto cut = both.find('\n');
    interface += both.substr(0, cut + 1);
    implementation += both.substr(cut + 1);
  }
  // mdl_ext is used only if some library was recorded; ExternalUnit tests the same list, so the
  // clause never names a unit that comes out empty.
  return "unit mdl_func;\n" + header + "\ninterface\n\nuses\n  tqrt_base, tqrt_mat;\n\n" + interface +
         "\nimplementation\n\nuses\n  tqrt_math, tqrt_run" + (libraries_.empty() ? "" : ", mdl_ext") + ";\n\n" +
         implementation + "end.\n";
}

std::string FunctionUnit::ExternalUnit(const std::string& header) const {
  if (libraries_.empty()) return {};
  return "unit mdl_ext;\n" + header + "\ninterface\n\n" + externalInterface_ +
         "\nimplementation\n\nuses\n  tqrt_ext;\n\n" + externalImplementation_ + "end.\n";
}

}  // namespace tq::gen
