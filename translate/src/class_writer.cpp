// The modeling-language writer of a class: the header, the declarations, the structure, the
// functions, and the chart or the equation section.
#include <tq/translate/class_writer.h>

#include <algorithm>
#include <memory>

#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/model/ide_var.h>
#include <tq/model/schema_database.h>
#include <tq/model/statements.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/texts.h>

#include "class_writer_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TtqlADOClass, TtqADOClass, TtqADOClass::kCode)
TQ_DEFINE_STORED_CLASS(TtqlPhaseVar, TVariable, TVariable::kCode)
TQ_DEFINE_STORED_CLASS(TtqlItfComp, TtqlPhaseVar, TVariable::kCode)

namespace {

// Local classes nest inside the text of their enclosing class; a chain deeper than this (or one that
// comes back to a class already being written, in a damaged base) fails the export.
constexpr std::size_t kMaxLocalClassDepth = 64;

const char* const kNoScopes = "The class writer needs the scopes of classes";
const char* const kNoFunctionHeader = "The header of a function cannot be made: ";
const char* const kFunctionPartMissing = "A part of the function is not stored: ";

}  // namespace

Owned<TtqADOClass> TtqlADOClass::MakeModelClass(d_Database* db) const {
  return Owned<TtqADOClass>(MakeOwned<TtqlADOClass>(db).release());
}

void WriteClassText(d_Database* db, TOID classId, TTextWriter& text, const ClassWriterContext& context) {
  Owned<TtqlADOClass> cls = FetchSchemaAs<TtqlADOClass>(db, classId);
  if (!cls) db->RaiseErrorAt(tqberr::SchemaRecord, classId);
  cls->SetWriterContext(context);
  cls->WriteText(text, context.settings.pragma ? &text : nullptr);
}

namespace {

// A class whose export fails leaves the writers as they were at its start (a line it began ended,
// its levels undone), so that the package writer goes on with the next class where it was.
class WriterLevels {
 public:
  WriterLevels(TTextWriter& text, TTextWriter* layout) : text_(text), layout_(layout) {
    textLevel_ = text.Indentation();
    if (layout_ != nullptr) layoutLevel_ = layout_->Indentation();
  }
  void Restore() {
    Back(text_, textLevel_);
    if (layout_ != nullptr && layout_ != &text_) Back(*layout_, layoutLevel_);
  }

 private:
  static void Back(TTextWriter& w, int level) {
    if (w.Column() > 0) w.NewLine();
    while (w.Indentation() > level && w.Indentation() > 1) w.Unindent();
  }
  TTextWriter& text_;
  TTextWriter* layout_;
  int textLevel_ = 0, layoutLevel_ = 0;
};

}  // namespace

void TtqlADOClass::WriteText(TTextWriter& text, TTextWriter* layout) {
  if (context_.scopes == nullptr) throw Exception(kNoScopes);
  WriterLevels levels(text, layout);
  try {
    WriteClass(text, layout);
  } catch (...) {
    levels.Restore();
    throw;
  }
}

void TtqlADOClass::WriteClass(TTextWriter& text, TTextWriter* layout) {
  std::unique_ptr<TVarProcessor> scope = context_.scopes->MakeScope(*this);
  VarProcessorScope current(scope.get());

  WriteHeader(text);
  WriteCommentLines(Comment(), text);
  WriteClassPragmas(text, layout);

  text.Indent();
  WriteParameters(text, layout);
  WritePorts(text, layout);
  WriteVariables(text, layout);
  WriteConstants(text, layout);
  if (IsComposite()) WriteStructure(*Structure(), text, layout, *this);
  WriteFunctions(text, layout);
  // Local classes go with every class: a continuous class may hold its components' classes too,
  // and a text without them could not be compiled back.
  d_List& locals = *LocalClasses();
  for (std::int32_t p = 1; p <= locals.Count(); ++p) {
    const TOID id = locals.GetOIDAt(p);
    if (std::find(enclosing_.begin(), enclosing_.end(), id) != enclosing_.end() || id == Oid() ||
        enclosing_.size() >= kMaxLocalClassDepth)
      throw TClassWriterError(translatetext::LocalClassLoop + NameText(), id);
    Owned<TtqlADOClass> local = FetchSchemaAs<TtqlADOClass>(Database(), id);
    local->SetWriterContext(context_);
    local->enclosing_ = enclosing_;
    local->enclosing_.push_back(Oid());
    local->WriteText(text, layout);
  }
  if (IsHybrid()) {
    text.WriteLn("bchart {");
    text.Indent();
    WriteChart(text, layout);
    text.Unindent();
    text.WriteLn("};");
  } else {
    WriteEquations(text, layout);
  }
  text.Unindent();
  text.WriteLn("end " + NameText() + ";");
}

void TtqlADOClass::WriteHeader(TTextWriter& text) {
  std::string header;
  if (IsLocal())
    header = "local ";
  else if (IsPrivate())
    header = "private ";
  else if (IsPublic())
    // A public class is offered in other projects' trees: a rebuild through the text keeps it so.
    header = "public ";
  header += IsHybrid() ? "hybrid " : "continuous ";
  header += "class " + NameText();
  if (OidIsAssigned(Reference()->GetTarget())) {
    std::string super = replacementSuper_;
    if (super.empty()) {
      Owned<TtqADOClass> s = GetSuperclass();
      if (!s) throw TClassWriterError(translatetext::SuperclassMissing + NameText(), Oid());
      super = s->NameText();
    }
    header += " extends " + super;
  }
  text.WriteLn(header + " is");
}

void TtqlADOClass::WriteClassPragmas(TTextWriter& text, TTextWriter* layout) {
  if (layout != nullptr) {
    const bool edInf = OidIsAssigned(LayoutOid()) && EdInf() != nullptr;
    layout->Indent();
    layout->Indent();
    if (edInf)
      WriteRectPragma("class", NameText(), "", layout, EdInf()->Top(), EdInf()->Left(), EdInf()->Height(),
                      EdInf()->Width());
    if (OidIsAssigned(IconOid())) {
      WriteIconPragma("class", NameText(), Database(), layout, IconOid(), context_.settings.iconsAsText);
      if (edInf) WriteIconPointPragma("class", NameText(), EdInf()->IconX(), layout, EdInf()->IconY());
    }
    layout->Unindent();
    layout->Unindent();
  }
  // Own equations or unknowns replacing the inherited ones are no layout: they go with the text
  // whether pragmas are written or not, or a rebuild through the text would merge what the class
  // replaced.
  const bool equations = (Attribute() & TideContinuous::EquationsOverrideBit) != 0;
  const bool unknowns = (Attribute() & TideContinuous::UnknownsOverrideBit) != 0;
  if (!equations && !unknowns) return;
  text.Indent();
  text.Indent();
  if (equations) text.WriteLn("pragma class(" + NameText() + ") equations override;");
  if (unknowns) text.WriteLn("pragma class(" + NameText() + ") unknowns override;");
  text.Unindent();
  text.Unindent();
}

void TtqlADOClass::WriteDeclarations(TTextWriter& text, TTextWriter* layout, d_List* list, std::string_view prefix,
                                     bool ports) {
  for (std::int32_t p = 1; p <= list->Count(); ++p) {
    const TOID id = list->GetOIDAt(p);
    if (ports) {
      Owned<TtqlItfComp> v = FetchSchemaAs<TtqlItfComp>(Database(), id);
      v->WriteDecl(text, layout, prefix, context_);
    } else {
      Owned<TtqlPhaseVar> v = FetchSchemaAs<TtqlPhaseVar>(Database(), id);
      v->WriteDecl(text, layout, prefix, context_);
    }
  }
}

void TtqlADOClass::WriteParameters(TTextWriter& text, TTextWriter* layout) {
  WriteDeclarations(text, layout, PL(), "parameter ", false);
}

void TtqlADOClass::WritePorts(TTextWriter& text, TTextWriter* layout) {
  WriteDeclarations(text, layout, IL(), "input ", true);
  WriteDeclarations(text, layout, OL(), "output ", true);
}

void TtqlADOClass::WriteVariables(TTextWriter& text, TTextWriter* layout) {
  WriteDeclarations(text, layout, SL(), "", false);
}

void TtqlADOClass::WriteConstants(TTextWriter& text, TTextWriter* layout) {
  WriteDeclarations(text, layout, CL(), "constant ", false);
}

namespace {

// The source of the function stored at id in the class's scope. Raises when it cannot be made: the
// function does not load, or its header cannot be made (the display text of a function always ends
// with ";", which the source's header turns into " is").
TStrings FunctionSource(TtqlADOClass& cls, TOID id, IFunctionScopes* scopes) {
  Owned<TideAlgFunction> f = FetchSchemaAs<TideAlgFunction>(cls.Database(), id);
  if (!f) cls.Database()->RaiseErrorAt(tqberr::SchemaRecord, id);
  // The source text passes over elements that do not load (a parameter, a local or a statement
  // whose record is gone), which would write the function with a part of it missing.
  for (d_List* part : {f->Params(), f->Locals(), f->Body()})
    for (std::int32_t p = 1; p <= part->Count(); ++p) {
      Owned<d_Object> element = part->GetObjectAt(p);
      const bool fits = part == f->Body() ? dynamic_cast<TStatement*>(element.get()) != nullptr ||
                                                dynamic_cast<d_String*>(element.get()) != nullptr
                                          : dynamic_cast<TVariable*>(element.get()) != nullptr;
      if (!fits) throw Exception(kFunctionPartMissing + OidToStr(part->GetOIDAt(p)));
    }
  f->SetContext(&cls, nullptr);
  f->SetScopes(scopes);
  TStrings lines = f->GetSourceText();
  if (!lines.empty() && (lines.front().size() < 2 || lines.front().compare(lines.front().size() - 2, 2, "is") != 0 ||
                         lines.front().find("???") != std::string::npos))
    throw Exception(kNoFunctionHeader + f->NameText());
  return lines;
}

}  // namespace

void TtqlADOClass::WriteFunctions(TTextWriter& text, TTextWriter* /*layout*/) {
  d_List& list = *Functions();
  for (std::int32_t p = 1; p <= list.Count(); ++p) {
    const TOID id = list.GetOIDAt(p);
    TStrings lines;
    try {
      lines = FunctionSource(*this, id, context_.functionScopes);
    } catch (const Exception& e) {
      std::string name;
      try {
        if (Owned<TNamedObject> f = FetchSchemaAs<TNamedObject>(Database(), id)) name = f->NameText();
      } catch (const Exception&) {}
      class_writer::LeaveOut(context_, kFunctionNotWritten, class_writer::NameOrId(name, id), id, e.what());
      continue;
    }
    text.WriteLines(&lines);
  }
}

void TtqlADOClass::WriteEquations(TTextWriter& text, TTextWriter* /*layout*/) {
  TideContinuous section(Database(), Oid(), *context_.scopes);
  section.Load();
  TStrings lines;
  {
    EquationWriterModeScope writerMode;
    lines = section.GetText();
  }
  text.WriteLn("equations {");
  text.Indent();
  text.WriteLines(&lines);
  text.WriteLn("unknown " + section.GetUnknownsText() + ";");
  text.Unindent();
  text.WriteLn("};");
  if (section.Section().Initials()->Count() > 0) {
    text.WriteLn("initial {");
    text.Indent();
    for (const std::string& line : section.GetInitialText()) text.WriteLn(line + ";");
    text.Unindent();
    text.WriteLn("};");
  }
}

void TtqlADOClass::WriteChart(TTextWriter& text, TTextWriter* layout) {
  Owned<TtqlBChart> chart = FetchSchemaAs<TtqlBChart>(Database(), Chart()->Oid());
  if (chart) chart->WriteText(text, layout, *this);
}

// --- Declarations ---------------------------------------------------------------------------------

bool TtqlPhaseVar::WriteDecl(TTextWriter& text, TTextWriter* /*layout*/, std::string_view prefix,
                             const ClassWriterContext& context) {
  std::string decl = TidePhaseVar::GetVarText(this);
  if (decl.empty()) {
    class_writer::LeaveOut(context, kDeclarationNotWritten, class_writer::NameOrId(NameText(), Oid()), Oid(), "");
    return false;
  }
  const TStrings& lines = Comment()->Lines();
  const std::size_t comment = decl.find("--");
  if (lines.size() == 1 && comment == std::string::npos) decl += " -- " + lines[0];
  if (lines.size() > 1 && comment != std::string::npos) decl.erase(comment);
  text.Write(prefix);
  text.WriteLn(decl);
  if (lines.size() > 1) {
    text.Indent();
    for (const std::string& line : lines) text.WriteLn("-- " + line);
    text.Unindent();
  }
  return true;
}

bool TtqlItfComp::WriteDecl(TTextWriter& text, TTextWriter* layout, std::string_view prefix,
                            const ClassWriterContext& context) {
  if (!TtqlPhaseVar::WriteDecl(text, layout, prefix, context)) return false;
  WritePortPragmas(nullptr, *this, layout);
  return true;
}

}  // namespace tq
