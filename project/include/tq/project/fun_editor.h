#pragma once
// The editor of one algorithmic procedure or function: the function's source shown in the
// environment's text editor, compiled when the user accepts a changed text, and after a change the
// parts of the project that use it checked again (a change they refuse is rolled back by the
// compiler). It is the function compiler with the check of the users filled in.
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>
#include <tq/translate/fun_compiler.h>

namespace tq {

// What the function editor reads of the environment's configuration and the project's options.
struct FunEditorOptions {
  // The installation folder: its help file is "Help/ide.hlp" there.
  std::string installFolder;
  // The configuration's editor font.
  std::string editorFont;
  // The project option of full checking: off, a change is taken without checking its users.
  bool fullCheck = true;
};

class TFunEditor : public TFunCompiler {
 public:
  using TFunCompiler::TFunCompiler;

  void SetOptions(FunEditorOptions options) { options_ = std::move(options); }
  const FunEditorOptions& Options() const { return options_; }

  // The four lines of a new function named name.
  static TStrings NewFunctionTemplate(std::string_view name);

  // The function's source lines in its class or behaviour's scope; none for a function not stored
  // yet (or never compiled).
  TStrings GetText();
  // Opens the installed text editor (none installed: false) on the function's text, or on the
  // template of a new function of its name, captioned "Алгоритмическая процедура или функция", with
  // the help topic "HELPID_DEFFUN", the editor font and smart tabs; every changed text the user
  // accepts is compiled into the function. True when a text compiled and the editor closed with OK.
  bool Edit();
  // With full checking on, the users of the changed function checked again through the check driver:
  // the chart (a chart function) or the equation section (a section function) it belongs to, else
  // its class, else (a project function) the whole project of the environment's base. Without full
  // checking, true.
  bool CheckUsers() override;

 private:
  FunEditorOptions options_;
};

}  // namespace tq
