#pragma once
// Bases of version 3 (the kept test bases the build writes, or made in the test) in a private
// folder, beside a copy of the empty base of the current version, with a small installation folder
// holding the real base copier, the empty base and the system library; helpers that read the
// converted model.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/element_ids.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

namespace tq::testing {

class V3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(install / "bin");
    fs::create_directories(install / "Lib");
    fs::create_symlink(TQ_DBCOPY_PROGRAM, install / "bin/dbcopy.exe");
    fs::copy_file(TQ_TEMPLATE_BASE, install / "Lib/tqp4.tqb");
    fs::copy_file(TQ_LIBRARY_BASE, install / "Lib/DuvUvo.tqb");
  }
  void TearDown() override {
    if (base && base->IsOpen()) base->CloseBase(false);
  }

  // The kept version-3 base of that name copied to the project path.
  void Project(const std::string& kept) {
    std::filesystem::copy_file(std::string(TQ_V3_BASES) + "/" + kept, project,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The copy of the empty base, as the project manager makes it before the copier runs.
  void FreshCopy() {
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, copy, std::filesystem::copy_options::overwrite_existing);
  }
  // The base at path open as a project of the environment, the system library in reach.
  TideBase& Open(const std::string& path, bool withLibrary = true) {
    if (base && base->IsOpen()) base->CloseBase(false);
    base = std::make_unique<TideBase>();
    if (withLibrary) base->SetSearchFolders(Lib());
    base->Open(path);
    return *base;
  }
  std::string Lib() const { return install / "Lib"; }

  std::vector<std::string> Names(d_List* list) {
    std::vector<std::string> out;
    for (TOID id : ElementIds(list)) {
      Owned<TNamedObject> n = OwnedCast<TNamedObject>(base->LoadOwned(id));
      out.push_back(n ? n->NameText() : "?");
    }
    return out;
  }
  Owned<TideADOClass> Class(TOID id) { return FetchSchemaAs<TideADOClass>(base.get(), id); }
  Owned<TideADOClass> Named(d_List* list, const std::string& name) {
    for (TOID id : ElementIds(list)) {
      Owned<TNamedObject> n = OwnedCast<TNamedObject>(base->LoadOwned(id));
      if (n && n->NameText() == name) return Class(id);
    }
    return nullptr;
  }
  TStrings Equations(TOID cls) {
    TideContinuous section(base.get(), cls, scopes);
    return section.GetText();
  }
  // The findings of the class check, one message a line ("" when it passes without any).
  std::string CheckFindings(TOID id) {
    TErrorList items;
    const bool ok = Class(id)->Check(items);
    std::string out = ok ? "" : "failed:";
    std::vector<std::pair<const TErrorInfo*, int>> stack;
    for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back({it->get(), 0});
    while (!stack.empty()) {
      auto [item, depth] = stack.back();
      stack.pop_back();
      out += "\n" + std::string(static_cast<std::size_t>(depth), '>') + item->Message();
      for (auto it = item->Items().rbegin(); it != item->Items().rend(); ++it) stack.push_back({it->get(), depth + 1});
    }
    return out;
  }

  TempDir dir{"tq-v3"};
  TempDir install{"tq-install"};
  std::string project = dir / "plant.tqb";
  std::string copy = dir / "plant_xxx.tqb";
  std::unique_ptr<TideBase> base;
  TideClassScopes scopes;
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
};

}  // namespace tq::testing
