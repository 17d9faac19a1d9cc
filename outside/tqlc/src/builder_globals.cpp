// The package's constants (P3: every record, then every value, so that values may name constants
// written after them) and functions (P4: every header, then every body, so that a body may call a
// function written after it).
#include <unordered_map>

#include <tq/model/ide_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/translate/fun_compiler.h>

#include "builder.h"
#include "part_scanner.h"

namespace tq::tqlc {

namespace {
// The kind letters of a project constant; letter 7 'R' for a private one.
constexpr const char* kProjectConstant = "GN     ";
// The kind letters a new function gets; its compile sets letter 7.
constexpr const char* kNewFunction = "L     R";
}  // namespace

void Builder::Constants() {
  std::vector<std::vector<TOID>> made(package_.constants.size());
  {
    TprjVarProc scope(&db_);
    for (std::size_t k = 0; k < package_.constants.size(); ++k) {
      const Declaration& d = package_.constants[k];
      if (report_.Full()) return;
      try {
        PartScanner scanner(source_, d.declaration, source_.Part(d.declaration) + ";");
        std::vector<Owned<TVariable>> vars;
        Reading(scanner, [&] {
          VarProcessorScope current(&scope);
          TVarDefProc parser(&db_, &scanner);
          scanner.GetLexem();
          // Read as parameters, whose value may come later, then made constants.
          vars = parser.ParseVariables(TParameter::StaticClass());
        });
        for (Owned<TVariable>& parsed : vars) {
          if (parsed->TypeCode() == 11) Fail(d.declaration.begin, TVarDefProc::MessageText(2));
          Owned<TConstant> c = MakeOwned<TConstant>(&db_);
          c->SetNameText(parsed->NameText());
          c->SetTypeCode(parsed->TypeCode());
          c->SetTypeDefOid(parsed->TypeDefOid());
          c->SetKindCode(kProjectConstant);
          c->Comment()->Lines() = TtqStringList(d.comments);
          if (d.isPrivate) c->SetLetter(7, 'R');
          ClaimProjectName(*c, d.names.front().at);
          c->Insert();
          db_.CNL()->Append(c.get());
          made[k].push_back(c->Oid());
          scope.AddLocal(c.release());
        }
      } catch (const Fault&) {}
    }
  }
  // The values, in a scope that holds every constant; its own loaded copies take them.
  TprjVarProc scope(&db_);
  std::unordered_map<TOID, TVariable*> loaded;
  for (d_Object* o : scope.Locals())
    if (auto* v = dynamic_cast<TVariable*>(o)) loaded.emplace(v->Oid(), v);
  for (std::size_t k = 0; k < package_.constants.size(); ++k) {
    const Declaration& d = package_.constants[k];
    if (made[k].empty() || report_.Full()) continue;
    try {
      if (d.value.Empty()) Fail(d.semicolon, TVarDefProc::MessageText(14));
      std::vector<TVariable*> vars;
      for (TOID id : made[k]) vars.push_back(loaded.at(id));
      StoreValue(scope, d, vars);
    } catch (const Fault&) {}
  }
}

void Builder::Functions() {
  // Every header first, in one project scope holding the constants; the bodies then in a scope that
  // also holds every function.
  {
    TprjVarProc scope(&db_);
    for (const FunctionText& f : package_.functions) {
      if (report_.Full()) return;
      Owned<TFunction> function = MakeOwned<TFunction>(&db_);
      function->SetKindCode(kNewFunction);
      try {
        PartScanner scanner(source_, f.text, kFunctionScanner);
        Reading(scanner, [&] {
          TFunCompiler compiler(nullptr, function.get());
          compiler.SetVarProc(&scope);
          compiler.ReadDeclaration(scanner);
        });
        ClaimProjectName(*function, f.name.at);
        db_.FPL()->Append(function.get());
        functions_.push_back(std::move(function));
      } catch (const Fault&) {
        functions_.push_back(nullptr);
      }
    }
  }
  TprjVarProc scope(&db_);
  for (std::size_t k = 0; k < package_.functions.size(); ++k) {
    if (!functions_[k] || report_.Full()) continue;
    const FunctionText& f = package_.functions[k];
    PartScanner scanner(source_, f.text, kFunctionScanner);
    try {
      Reading(scanner, [&] {
        TFunCompiler compiler(nullptr, functions_[k].get());
        compiler.SetVarProc(&scope);
        compiler.ReadBody(scanner);
      });
    } catch (const Fault&) {}
  }
}

}  // namespace tq::tqlc
