/*
 * Edits a function as source text in a modal editor and checks the code around it. Edit starts
 * from the stored source, or from a template if there is none, and gives the editor a callback
 * that compiles the text. CheckUsers picks one scope to check, trying the behaviour first, then
 * the class, then the project.
 */
#include <tq/project/fun_editor.h>

#include <filesystem>

#include <tq/base/database.h>
#include <tq/model/chart.h>
#include <tq/model/chart_services.h>
#include <tq/model/class_records.h>
#include <tq/model/equations.h>
#include <tq/model/ide_base.h>
#include <tq/model/schema_database.h>
#include <tq/project/check_driver.h>
#include <tq/project/ide_class.h>
#include <tq/project/text_editor.h>
#include <tq/project/texts.h>
#include <tq/project/tide_base.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

namespace tq {

// The name stands in both the heading and the closing line, so F starts with "function F(" and
// finishes with "end F;".
TStrings TFunEditor::NewFunctionTemplate(std::string_view name) {
  const std::string n(name);
  return {"function " + n + "(in X: double) return double is", "begin", "  return 0;", "end " + n + ";"};
}

TStrings TFunEditor::GetText() {
  TFunction* function = Function();
  // A function not yet stored has no source; the empty result makes Edit offer the template.
  if (function == nullptr || OidIsNull(function->Oid())) return {};
  Owned<TideAlgFunction> f = FetchSchemaAs<TideAlgFunction>(function->Database(), function->Oid());
  // The context must be set before the source is asked for.
  f->SetContext(Class(), Behaviour());
  return f->GetSourceText();
}

bool TFunEditor::Edit() {
  TextEditorService* editor = TextEditorSwitch::Get();
  if (editor == nullptr || Function() == nullptr) return false;
  TStrings lines = GetText();
  if (lines.empty()) lines = NewFunctionTemplate(Function()->NameText());
  TextEditorSetup setup;
  setup.owner = OwnerWindow();
  setup.caption = projecttext::FunctionEditorCaption;
  setup.helpFile = (std::filesystem::path(options_.installFolder) / "Help" / "ide.hlp").string();
  setup.helpTopic = projecttext::FunctionHelpContext;
  setup.font = options_.editorFont;
  setup.smartTab = true;
  return editor->EditModal(lines, setup,
                           [this](TStrings& text, std::string& message) { return Compile(text, message); });
}

// True means no objection, which includes full checking being switched off. With it on, a function
// must be set, since its base is read at once.
bool TFunEditor::CheckUsers() {
  if (!options_.fullCheck) return true;
  d_Database* db = Function()->Database();
  if (TBehav* behaviour = Behaviour()) {
    if (behaviour->Class()->InheritsFrom(&TBehavChart::StaticClass())) {
      Owned<TBehavChart> chart = FetchSchemaAs<TBehavChart>(db, behaviour->Oid());
      return RunCheck([&](TErrorList& items) { return chartServices().Check(*chart, items); });
    }
    if (behaviour->Class()->InheritsFrom(&TEquationsSet::StaticClass())) {
      TideClassScopes scopes;
      TideContinuous section(db, behaviour->Owner()->GetTarget(), scopes);
      return RunCheck([&](TErrorList& items) { return section.Check(items); });
    }
    // A behaviour that is neither a chart nor an equation set has no check here and passes; the
    // class is not tried instead.
    return true;
  }
  if (TActiveDynObjectClass* cls = Class()) {
    Owned<TideADOClass> loaded = FetchSchemaAs<TideADOClass>(db, cls->Oid());
    return RunCheck([&](TErrorList& items) { return loaded->Check(items); });
  }
  // The environment's base is preferred; the function's own base serves only if that one is no
  // TideBase.
  auto* project = dynamic_cast<TideBase*>(ideBase());
  if (project == nullptr) project = dynamic_cast<TideBase*>(db);
  if (project == nullptr) return true;
  return RunCheck([&](TErrorList& items) { return project->CheckProject(items); });
}

}  // namespace tq
