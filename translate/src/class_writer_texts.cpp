// STAND-IN source text of a function for the class writer (see class_writer_texts.h).
#include "class_writer_texts.h"

#include <memory>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/class_records.h>
#include <tq/model/equations.h>
#include <tq/model/instances.h>
#include <tq/model/schema_database.h>
#include <tq/model/ide_var.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/element_text.h>

namespace tq::class_writer_texts {
namespace {

template <class T>
std::vector<Owned<T>> LoadAll(d_Database* db, d_List& list) {
  std::vector<Owned<T>> out;
  // List positions start at 1, and the result keeps the list's order, which the header and the
  // declarations rely on.
  for (std::int32_t p = 1; p <= list.Count(); ++p) out.push_back(FetchSchemaAs<T>(db, list.GetOIDAt(p)));
  return out;
}

}  // namespace

TStrings FunctionSourceText(d_Database* db, TOID id, TVarProcessor& scope) {
  Owned<TFunction> f = FetchSchemaAs<TFunction>(db, id);
  TStrings out;
  // The result is empty both for a function that does not load and for one marked as not compiled.
  if (!f || static_cast<std::uint32_t>(f->Attribute()) == TFunction::NotCompiledMark) return out;
  const bool external = static_cast<std::uint32_t>(f->Attribute()) == TFunction::ExternalMark;
  VarProcessorScope context(&scope);
  std::vector<Owned<TFParam>> params = LoadAll<TFParam>(db, *f->Params());
  std::vector<Owned<TVariable>> locals = LoadAll<TVariable>(db, *f->Locals());
  // Declared after the context, so these local names are taken away before the scope stops being
  // the current one.
  std::vector<std::unique_ptr<LocalNameScope>> names;
  std::string header = TTreeObj::GetElementText(f.get());
  // The steps below cut or replace the closing semicolon, so a header without one is refused.
  if (header.empty() || header.back() != ';') throw Exception("The header of function " + f->NameText() + " cannot be made");
  if (f->Letter(7) == 'R') header = "private " + header;
  // An external header is cut before its last "external", as that clause follows the locals
  // further down. Otherwise the final ";" becomes a blank, and "is" completes the line.
  if (external)
    header = header.substr(0, header.rfind("external"));
  else
    header.back() = ' ';
  out.push_back(header + "is");
  // The scope's local names own their entries.
  for (auto& p : params) names.push_back(std::make_unique<LocalNameScope>(&scope, p.release()));
  if (f->Comment() != nullptr)
    for (const std::string& line : f->Comment()->Lines()) out.push_back("-- " + line);
  for (auto& l : locals) {
    // Ownership passes to the name scope; the plain pointer stays usable below because names lives
    // to the end of the function.
    TVariable* local = l.release();
    names.push_back(std::make_unique<LocalNameScope>(&scope, local));
    out.push_back("  " + TidePhaseVar::GetVarText(local));
  }
  if (external) {
    // Only the first line of the stored text is used, and the function ends here without "begin"
    // or a body.
    TStrings lib;
    d_SMemo::ReadLines(db, f->TextOid(), lib);
    out.push_back("  external " + (lib.empty() ? std::string() : lib[0]) + ";");
    return out;
  }
  out.push_back("begin");
  TAlgStmProc proc(&scope);
  for (std::string& line : proc.RenderList(f->Body(), 1)) out.push_back(std::move(line));
  out.push_back("end " + f->NameText() + ";");
  return out;
}

}  // namespace tq::class_writer_texts
