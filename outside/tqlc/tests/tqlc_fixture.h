#pragma once
// A private installation (the template and the system library in its Lib folder) and the text
// compiler run in-process on texts written into a private folder; the base it writes opened for
// the model API, and its classes written back by the project's class writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/lang/ambient.h>
#include <tq/model/class_records.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/outside/diagnostics.h>
#include <tq/project/package_writer.h>
#include <tq/project/project_base.h>
#include <tq/testing/integrity.h>
#include <tq/testing/temp_dir.h>
#include <tq/tqlc/compiler.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/class_writer.h>

namespace tq::tqlc::testing {

using tq::testing::IntegrityOf;

struct Outcome {
  int exitCode = -1;
  std::string diagnostics;  // the lines, each ended by "\n"
};

class TqlcTest : public ::testing::Test {
 protected:
  TqlcTest() {
    std::filesystem::create_directories(install / "Lib");
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, install / "Lib/new.tqb");
    std::filesystem::copy_file(TQ_LIBRARY_BASE, install / "Lib/DuvUvo.tqb");
  }
  ~TqlcTest() override { Close(); }

  // The text written to work/<name> and compiled with the switches' meaning given.
  Outcome Compile(const std::string& text, bool strict = false, bool tolerant = false,
                  const std::string& name = "t.tql") {
    Close();
    textFile = work.Write(name, text);
    CompileRequest request{textFile, libraries, strict, tolerant};
    outside::DiagnosticList list;
    Outcome run;
    run.exitCode = tqlc::Compile(request, outside::InstallLayout(install.path()), list);
    // The lines name the file as the tests write it, without the private folder.
    run.diagnostics = list.Text();
    for (std::size_t at; (at = run.diagnostics.find(work.path() + "/")) != std::string::npos;)
      run.diagnostics.erase(at, work.path().size() + 1);
    return run;
  }
  // Compiled (strictly unless told), expected to succeed; its base opened. False otherwise.
  [[nodiscard]] bool Build(const std::string& text, bool strict = true) {
    const Outcome run = Compile(text, strict);
    EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
    if (run.exitCode != 0) return false;
    Open();
    return db != nullptr;
  }
  void Open() {
    const std::string path = textFile + ".tqb";
    ASSERT_EQ(IntegrityOf(path), "ok");
    db = std::make_unique<TtqlBase>();
    db->SetSearchFolders(install / "Lib");
    db->Open(path);
  }
  void Close() {
    if (db && db->IsOpen()) db->CloseBase(false);
    db.reset();
  }

  // A class of CL (or the model class) by name.
  TOID ClassId(const std::string& name) {
    if (name == "Model") return db->PrjH()->ModelClass()->GetTarget();
    for (std::int32_t p = 1; p <= db->CL()->Count(); ++p) {
      Owned<TActiveDynObjectClass> c = db->FetchOwnedAs<TActiveDynObjectClass>(db->CL()->GetOIDAt(p));
      if (c && c->NameText() == name) return c->Oid();
    }
    ADD_FAILURE() << "no class " << name;
    return NullOid;
  }
  template <class T>
  Owned<T> Get(TOID id) {
    return db->FetchOwnedAs<T>(id);
  }
  Owned<TActiveDynObjectClass> Class(const std::string& name) { return Get<TActiveDynObjectClass>(ClassId(name)); }
  // The class written back by the class writer, with pragmas and icons, lines ended by "\n".
  std::string Written(TOID id) {
    LanguageScope language("TQLKW", '"');
    TStringsTextWriter writer;
    TideClassScopes scopes;
    WriteClassText(db.get(), id, writer, ClassWriterContext{&scopes, WriterSettings{true, true}});
    std::string out;
    for (const std::string& line : writer.Lines())
      if (!line.empty() || &line != &writer.Lines().back()) out += line + "\n";
    return out;
  }
  std::string Written(const std::string& name) { return Written(ClassId(name)); }
  // The whole base as the environment's package writer writes it for a rebuild: the package named
  // as given, its lines ended by "\n".
  std::string PackageWritten(const std::string& package) {
    LanguageScope language("TQLKW", '"');
    const std::string path = work / (package + ".written.tql");
    TTQLGen gen(*db, path, WriterSettings{true, true}, package + ".tqb");
    EXPECT_TRUE(gen.Generate());
    std::string out = tq::testing::TempDir::Read(path);
    std::erase(out, '\r');
    return out;
  }
  // The element of a list at a 1-based position.
  template <class T>
  Owned<T> At(d_List* list, std::int32_t position) {
    return Get<T>(list->GetOIDAt(position));
  }

  tq::testing::TempDir install{"tq-tqlc-install"};
  tq::testing::TempDir work{"tq-tqlc-work"};
  std::string textFile;
  std::string libraries;  // the "/L" folders
  std::unique_ptr<TtqlBase> db;
  OwnElementsScope ownElements{true};
};

}  // namespace tq::tqlc::testing

// The text is compiled and its base opened, or the test ends.
#define ASSERT_BUILDS(...) ASSERT_TRUE(Build(__VA_ARGS__))
