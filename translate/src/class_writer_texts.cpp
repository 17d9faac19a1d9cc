// STAND-IN texts of the class writer (see class_writer_texts.h).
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
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>

namespace tq::class_writer_texts {
namespace {

std::string TypeText(int code) {
  switch (code) {
    case 1: return "double";
    case 2: return "integer";
    case 3: return "byte";
    case 4: return "short";
    case 5: return "boolean";
    case 6: return "string";
    case 7: return "char";
    case 9: return "vector";
    case 10: return "matrix";
    case 11: return "signal";
    case 12: return "";
    default: return "?";
  }
}

std::string ValueText(d_Database* db, TOID id) {
  Owned<TExpression> e = TExpression::LoadOwned(db, id);
  return e ? e->AsText() : "?";
}

const std::string* FirstLine(const d_SMemo* memo) {
  if (memo == nullptr || memo->Lines().empty()) return nullptr;
  return &memo->Lines()[0];
}

template <class T>
std::vector<Owned<T>> LoadAll(d_Database* db, d_List& list) {
  std::vector<Owned<T>> out;
  for (std::int32_t p = 1; p <= list.Count(); ++p) out.push_back(FetchSchemaAs<T>(db, list.GetOIDAt(p)));
  return out;
}

}  // namespace

std::string VariableText(TVariable& v) {
  try {
    std::string text = v.NameText() + ": " + TypeText(v.TypeCode());
    if (OidIsAssigned(v.InitOid())) text += " := " + ValueText(v.Database(), v.InitOid());
    text += ";";
    if (const std::string* line = FirstLine(v.Comment())) text += " -- " + *line;
    return text;
  } catch (const std::exception&) {
    return "";
  }
}

std::string ActivityText(TActiveDynObject& a) {
  try {
    d_Database* db = a.Database();
    std::string text;
    if (!a.NameText().empty()) text = a.NameText() + ": ";
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db, a.ClassRef()->GetTarget());
    if (!cls) return "?";
    text += cls->NameText();
    d_List& params = *a.ActualParams();
    if (params.Count() > 0) {
      text += "(";
      for (std::int32_t p = 1; p <= params.Count(); ++p) {
        Owned<TAParameter> ap = FetchSchemaAs<TAParameter>(db, params.GetOIDAt(p));
        Owned<d_Object> target = db->LoadOwned(ap->Parameter()->GetTarget());
        auto* named = dynamic_cast<TNamedObject*>(target.get());
        if (p > 1) text += ",";
        text += (named ? named->NameText() : std::string("?")) + "=" + ValueText(db, ap->ValueOid());
      }
      text += ")";
    }
    return text;
  } catch (const std::exception&) {
    return "?";
  }
}

TStrings FunctionSourceText(d_Database* db, TOID id, TVarProcessor& scope) {
  Owned<TFunction> f = FetchSchemaAs<TFunction>(db, id);
  TStrings out;
  if (!f || static_cast<std::uint32_t>(f->Attribute()) == TFunction::NotCompiledMark) return out;
  const bool external = static_cast<std::uint32_t>(f->Attribute()) == TFunction::ExternalMark;
  VarProcessorScope context(&scope);
  std::vector<Owned<TFParam>> params = LoadAll<TFParam>(db, *f->Params());
  std::vector<Owned<TVariable>> locals = LoadAll<TVariable>(db, *f->Locals());
  std::vector<std::unique_ptr<LocalNameScope>> names;
  std::string header = f->ResultType() != 0 ? "function " : "procedure ";
  header += f->NameText();
  if (!params.empty()) {
    header += "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
      static const char* const kModes[] = {"in ", "out ", "in out "};
      std::string decl = VariableText(*params[i]);
      if (i + 1 == params.size() && !decl.empty() && decl.back() == ';') decl.back() = ')';
      header += (i > 0 ? " " : "") + std::string(kModes[params[i]->Mode() < 3 ? params[i]->Mode() : 0]) + decl;
    }
  }
  if (f->ResultType() != 0) header += " return " + TypeText(f->ResultType());
  if (external) header += " external";
  header += ";";
  if (f->Letter(7) == 'R') header = "private " + header;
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
    TVariable* local = l.release();
    names.push_back(std::make_unique<LocalNameScope>(&scope, local));
    out.push_back("  " + VariableText(*local));
  }
  if (external) {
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
