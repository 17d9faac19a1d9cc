// The display line of a stored model element.
#include <tq/translate/element_text.h>

#include <tq/base/list.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/chart.h>
#include <tq/model/default_scope.h>
#include <tq/model/equations.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/texts.h>

namespace tq {

namespace {

// Stands both for an element of none of the classes tested in TextOf and for one whose rendering
// throws.
constexpr const char* kUnknownText = "???";

// A mode outside 0 to 2 gives no prefix, so the parameter then reads like a plain variable.
const char* ModePrefix(std::uint8_t mode) {
  switch (mode) {
    case 0: return "in ";
    case 1: return "out ";
    case 2: return "in out ";
    default: return "";
  }
}

std::string VariableText(TVariable* v) {
  std::string text = TidePhaseVar::GetVarText(v);
  if (auto* p = dynamic_cast<TFParam*>(v)) text = ModePrefix(p->Mode()) + text;
  return text;
}

// A result type of 0 means a procedure, which has no return part, so a type definition is loaded
// only for a function.
std::string FunctionText(TFunction& f) {
  const bool procedure = f.ResultType() == 0;
  std::string text = (procedure ? "procedure " : "function ") + f.NameText() + TTreeObj::GetParamListText(f);
  if (!procedure) {
    TypeDefPtr def = TideVarProc::LoadTypeDef(f.Database(), f.ResultTypeDefOid());
    text += " return " + TideVar::GetTypeText(f.ResultType(), def.get());
  }
  if (f.IsExternal()) text += " external";
  return text + ";";
}

// Only the first rendered line is kept, so a statement that spans several lines shows just its
// head.
std::string StatementText(TStatement* statement) {
  TAlgStmProc processor;
  TStmStringList lines;
  processor.RenderStatement(lines, statement, 0);
  return lines.empty() ? std::string() : lines.front();
}

// The first matching cast decides. The general named-object test stands last, or it could take
// elements that have a text of their own.
std::string TextOf(d_Object* element) {
  if (auto* v = dynamic_cast<TVariable*>(element)) return VariableText(v);
  if (auto* f = dynamic_cast<TFunction*>(element)) return FunctionText(*f);
  if (auto* s = dynamic_cast<TStatement*>(element)) return StatementText(s);
  if (auto* e = dynamic_cast<TEquation*>(element)) return TideEquation(*e).GetText();
  if (auto* l = dynamic_cast<TLink*>(element)) return translatetext::LinkPrefix + l->NameText();
  if (dynamic_cast<TBehavChart*>(element) != nullptr) return translatetext::ChartText;
  if (dynamic_cast<TEquationsSet*>(element) != nullptr) return translatetext::EquationsText;
  if (auto* n = dynamic_cast<TNamedObject*>(element)) return n->NameText();
  return kUnknownText;
}

}  // namespace

std::string TTreeObj::GetParamListText(TFunction& function) {
  d_List* params = function.Params();
  if (params->Count() == 0) return {};
  std::string text = "(";
  for (std::int32_t p = 1; p <= params->Count(); ++p) {
    if (p > 1) text += " ";
    Owned<d_Object> param = params->GetObjectAt(p);
    // A parameter's comment would swallow the rest of the header line: the list leaves it out.
    std::string one = GetElementText(param.get());
    // Cutting at at + 1 keeps the semicolon: "x; -- note" becomes "x;".
    if (std::size_t at = one.find("; -- "); at != std::string::npos) one.resize(at + 1);
    text += one;
  }
  // The text holds at least the opening bracket, so back() is valid here.
  if (text.back() == ';') text.pop_back();
  return text + ")";
}

std::string TTreeObj::GetElementText(d_Object* element) {
  if (element == nullptr) return {};
  try {
    DefaultProjectScope scope(element->Database());
    return TextOf(element);
  } catch (...) {
    return kUnknownText;
  }
}

}  // namespace tq
