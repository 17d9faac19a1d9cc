#pragma once
// The writer of a whole project as one modeling-language package text: the package frame with the
// project's imports, constants and functions, then every class by the class writer, the model
// class and the top-level instance. The outside text compiler reads the file; the export command
// and the rebuild of a project through its text write it, and so does the class window when a
// class's superclass changes.
//
// Writing reads the project in its own scope and inside a temporary level of the base that is
// dropped at the end, so nothing the writing may store stays in the base.
#include <memory>
#include <string>

#include <tq/base/text_writer.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/class_writer.h>
#include <tq/translate/writer_settings.h>

namespace tq {

class TActiveDynObjectClass;
class TtqlBase;

// The class named className is written with " extends " and newSuperclass in the next package text,
// even before the base holds the change. The pair serves that one generation (it is cleared when the
// generation ends) and goes when the project closes (ClearRenamedSuperclass).
void SetRenamedSuperclass(std::string newSuperclass, std::string className);
void ClearRenamedSuperclass();

class TTQLGen {
 public:
  // The writer of the base's package text into the file at path, deleted first when it exists, the
  // settings passed on to the class writer (with pragmas on the text writer is the layout writer
  // too). The package is named after projectPath (the base's file when empty): its file name up to
  // the first dot.
  TTQLGen(TtqlBase& base, const std::string& path, WriterSettings settings, std::string projectPath = {});
  ~TTQLGen();
  TTQLGen(const TTQLGen&) = delete;
  TTQLGen& operator=(const TTQLGen&) = delete;

  // Writes the package: "package <N> is", "-- <header name>" when there is one, the imports, the
  // constants ("private " before a private one), the functions, every class of the project, the
  // model class and the top-level instance, "end <N>;"; N between double quotes when it is no
  // identifier. False when the file could not be made, a class or the instance could not be
  // written (the others are), or the writing failed on the way (the file then holds what was
  // written up to there). Never raises.
  bool Generate();
  // One class by the class writer, with the renamed superclass when it is the pair's class; false
  // for none or when the class writer raises.
  bool WriteClass(TOID cls);

  // The package name as the first line writes it.
  std::string PackageName() const;

 private:
  TtqlBase& base_;
  std::unique_ptr<TFileTextWriter> writer_;
  TTextWriter* pragma_ = nullptr;
  std::string projectPath_;
  TideClassScopes classScopes_;
  TideChartScopes chartScopes_;
  ClassWriterContext context_;
};

}  // namespace tq
