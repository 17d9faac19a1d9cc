/*
 * Writes a project base out as the text of one package. Generate drives the work in a fixed order:
 * header, imports, constants, functions, classes, the model class with the root instance, and the
 * end line. The constructor opens the writer, and each later step needs it. A superclass
 * replacement can be set beforehand in a global pair, which WriteClass consults and Generate
 * clears when it ends.
 */
#include <tq/project/package_writer.h>

#include <exception>
#include <filesystem>
#include <utility>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/temp_level.h>
#include <tq/base/values.h>
#include <tq/lang/ambient.h>
#include <tq/lang/scanner.h>
#include <tq/model/element_ids.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/schema_database.h>
#include <tq/project/project_base.h>
#include <tq/translate/alg_function.h>

namespace tq {

namespace {

struct RenamedSuperclass {
  std::string superclass, className;
};
// Shared by all generators, so it must be set before the Generate it is meant for. An empty
// className means that nothing is replaced.
RenamedSuperclass g_renamed;

// The generation's pair goes with it, however it ends.
struct RenamedSuperclassScope {
  ~RenamedSuperclassScope() { ClearRenamedSuperclass(); }
};

}  // namespace

void SetRenamedSuperclass(std::string newSuperclass, std::string className) {
  g_renamed = {std::move(newSuperclass), std::move(className)};
}

void ClearRenamedSuperclass() { g_renamed = {}; }

TTQLGen::TTQLGen(TtqlBase& base, const std::string& path, WriterSettings settings, std::string projectPath)
    : base_(base), projectPath_(projectPath.empty() ? base.tqbPath() : std::move(projectPath)) {
  std::error_code ec;
  // An existing file is removed before the writer is created; a failure here is ignored.
  std::filesystem::remove(path, ec);
  writer_ = TFileTextWriter::Create(path);
  if (writer_ && settings.pragma) pragma_ = writer_.get();
  // The context points at members of this object and is valid only as long as the object lives.
  context_ = ClassWriterContext{&classScopes_, settings, nullptr, &chartScopes_, nullptr};
}

TTQLGen::~TTQLGen() = default;

std::string TTQLGen::PackageName() const {
  std::string name = std::filesystem::path(projectPath_).filename().string();
  // Cut at the first dot, not the last: "tank.v2.tqb" gives "tank". A name the scanner does not
  // accept as an identifier is written in quotes.
  name = name.substr(0, name.find('.'));
  return TScaner::IsIdentifier(name) ? name : "\"" + name + "\"";
}

bool TTQLGen::WriteClass(TOID cls) {
  // A null id or a writer that could not be created counts as a failure, as does an exception
  // further down.
  if (OidIsNull(cls) || !writer_) return false;
  try {
    Owned<TtqlADOClass> c = FetchSchemaAs<TtqlADOClass>(&base_, cls);
    c->SetWriterContext(context_);
    if (!g_renamed.className.empty() && c->NameText() == g_renamed.className)
      c->SetReplacementSuperName(g_renamed.superclass);
    c->WriteText(*writer_, pragma_);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TTQLGen::Generate() {
  // Stands before the writer check, so the pair is cleared on that early return too.
  RenamedSuperclassScope renamedOnce;
  if (!writer_) return false;
  TTextWriter& w = *writer_;
  bool ok = true;
  try {
    TprjVarProc scope(&base_);
    VarProcessorScope current(&scope);
    TempLevel level(&base_);
    const std::string name = PackageName();
    w.WriteLn("package " + name + " is");
    if (const std::string& header = base_.PrjH()->Name()->Value(); !header.empty()) w.WriteLn("-- " + header);

    if (base_.LL()->Count() > 0) {
      w.Indent();
      std::string imports;
      for (TOID id : ElementIds(base_.LL())) {
        if (OidIsNull(id)) continue;
        Owned<d_Object> entry = base_.LoadOwned(id);
        auto* value = dynamic_cast<d_Value*>(entry.get());
        if (value == nullptr) continue;
        const std::string text = value->GetVariant().AsString();
        // Only the part before "|" is a name: the entries "A|1" and "B|2" give "import A,B;".
        imports += (imports.empty() ? "" : ",") + text.substr(0, text.find('|'));
      }
      w.WriteLn("import " + imports + ";");
      w.Unindent();
    }

    if (base_.CNL()->Count() > 0) {
      w.NewLine();
      w.Indent();
      for (TOID id : ElementIds(base_.CNL())) {
        if (OidIsNull(id)) continue;
        Owned<TtqlPhaseVar> constant = FetchSchemaAs<TtqlPhaseVar>(&base_, id);
        constant->WriteDecl(w, pragma_, constant->Letter(7) == 'R' ? "private constant " : "constant ", context_);
      }
      w.Unindent();
    }

    if (base_.FPL()->Count() > 0) {
      w.NewLine();
      w.Indent();
      for (TOID id : ElementIds(base_.FPL())) {
        if (OidIsNull(id)) continue;
        Owned<TideAlgFunction> function = FetchSchemaAs<TideAlgFunction>(&base_, id);
        const TStrings lines = function->GetSourceText();
        w.WriteLines(&lines);
        w.NewLine();
      }
      w.Unindent();
    }

    w.Indent();
    w.NewLine();
    bool first = true;
    for (TOID id : ElementIds(base_.CL())) {
      if (OidIsNull(id)) continue;
      if (!first) w.NewLine();
      first = false;
      // WriteClass stands first in the condition, so the remaining classes are still written after
      // one has failed.
      ok = WriteClass(id) && ok;
    }
    w.NewLine();

    if (const TOID model = base_.PrjH()->ModelClass()->GetTarget(); OidIsAssigned(model)) {
      ok = WriteClass(model) && ok;
      w.NewLine();
      // Caught here so that a failing instance still lets the end line be written; the result is
      // false all the same.
      try {
        WriteInstance(*base_.PrjH()->RootInstance(), w, pragma_, context_);
      } catch (const std::exception&) {
        ok = false;
      }
    }
    w.NewLine();
    w.Unindent();
    w.WriteLn("end " + name + ";");
  } catch (const std::exception&) {
    // What was written before the exception is not removed here; only the result tells that the
    // text is incomplete.
    ok = false;
  }
  return ok;
}

}  // namespace tq
