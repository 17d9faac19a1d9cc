// The source text of a stored function, as the function editor and the text writers show it.
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/element_text.h>

namespace tq {

// The text is put together in order: the header up to "is", the comment, the declarations, then
// either one "external" line or the rendered body. Parameters and locals enter a single function
// scope as they are read, and that scope is current throughout, so the statements are rendered
// only after both are in it. A function that is not compiled gives an empty list.
TStrings TideAlgFunction::GetSourceText() {
  TStrings out;
  // A function the class window made and nobody compiled has a template, not a source.
  if (IsNotCompiled()) return out;
  std::unique_ptr<TideVarProc> scope = MakeFunctionScope(Database(), class_, nullptr, scopes_);
  VarProcessorScope context(scope.get());

  std::string header = TTreeObj::GetElementText(this);
  if (Letter(7) == 'R') header.insert(0, "private ");
  if (IsExternal()) {
    // The search runs from the end, so the same word earlier in the header is left alone. The
    // clause gets its own line further down.
    const std::size_t at = header.rfind("external");
    if (at != std::string::npos) header.erase(at);
  } else if (!header.empty() && header.back() == ';') {
    // The closing semicolon becomes the space before "is": "f(x);" ends up as "f(x) is".
    header.back() = ' ';
  }
  out.push_back(header + "is");

  d_List* params = Params();
  for (std::int32_t i = 1; i <= params->Count(); ++i)
    if (Owned<d_Object> p = params->GetObjectAt(i)) scope->AddLocal(p.release());
  for (const std::string& line : Comment()->Lines()) out.push_back("-- " + line);
  d_List* locals = Locals();
  for (std::int32_t i = 1; i <= locals->Count(); ++i) {
    Owned<d_Object> l = locals->GetObjectAt(i);
    if (!l) continue;
    d_Object* local = l.release();
    scope->AddLocal(local);
    // A local of another type still enters the scope but gets no declaration line.
    if (auto* v = dynamic_cast<TVariable*>(local)) out.push_back("  " + TidePhaseVar::GetVarText(v));
  }

  if (IsExternal()) {
    TStrings memo;
    d_SMemo::ReadLines(Database(), TextOid(), memo);
    out.push_back("  external " + (memo.empty() ? std::string() : memo.front()) + ";");
    return out;
  }
  out.push_back("begin");
  TAlgStmProc statements(scope.get());
  for (std::string& line : statements.RenderList(Body(), 1)) out.push_back(std::move(line));
  out.push_back("end " + NameText() + ";");
  return out;
}

}  // namespace tq
