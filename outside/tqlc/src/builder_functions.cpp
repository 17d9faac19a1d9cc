// The functions of the classes (P10): every header of every class first, then every body, so that a
// body may call a function of its class, of a superclass or of an enclosing class written after it.
#include <tq/model/class_varproc.h>
#include <tq/translate/fun_compiler.h>

#include "builder.h"
#include "part_scanner.h"

namespace tq::tqlc {

namespace {
// The kind letters a new function gets; its compile sets letter 7.
constexpr const char* kNewFunction = "L     R";
}  // namespace

void Builder::ClassFunctionHeaders(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  if (c.text->functions.empty()) return;
  // A scope of the headers' own: the compiler marks what a scope holds as global while it reads.
  TideClassVarProc scope(*c.cls);
  for (const FunctionText& f : c.text->functions) {
    if (report_.Full()) return;
    Owned<TFunction> function = MakeOwned<TFunction>(&db_);
    function->SetKindCode(kNewFunction);
    PartScanner scanner(source_, f.text, kFunctionScanner);
    try {
      Reading(scanner, [&] {
        TFunCompiler compiler(c.cls.get(), function.get());
        compiler.SetVarProc(&scope);
        compiler.ReadDeclaration(scanner);
      });
    } catch (const Fault&) {
      // The other functions of the class are still read, so that one run names every fault.
      c.failed = true;
      c.functions.push_back(nullptr);
      continue;
    }
    c.cls->Functions()->Append(function.get());
    Remember(function->Oid(), f.name.at);
    c.functions.push_back(std::move(function));
  }
  c.cls->Update();
  if (c.failed) throw Fault{};
}

void Builder::ClassFunctionBodies(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  if (c.functions.empty()) return;
  // Every function of the class, its superclasses and its enclosing classes is known by now.
  TideClassVarProc scope(*c.cls);
  for (std::size_t k = 0; k < c.functions.size(); ++k) {
    if (report_.Full()) return;
    const FunctionText& f = c.text->functions[k];
    PartScanner scanner(source_, f.text, kFunctionScanner);
    try {
      Reading(scanner, [&] {
        TFunCompiler compiler(c.cls.get(), c.functions[k].get());
        compiler.SetVarProc(&scope);
        compiler.ReadBody(scanner);
      });
    } catch (const Fault&) {
      c.failed = true;
    }
  }
  if (c.failed) throw Fault{};
}

}  // namespace tq::tqlc
