#pragma once
// A library base LIB.tqb in the folder lib/ beside the project, found through the search folders
// when the project is opened again, and the external query that names a library's root.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/external_query.h>
#include <tq/base/notice.h>
#include <tq/model/project_database.h>
#include <tq/testing/recording_notice.h>

namespace tq::testing {

// Finds the root of the queried name; finds nothing while failing.
struct RootQuery : ExternalQuery {
  std::vector<TOID> Execute(d_Database& base, d_Object*, const std::string& text) override {
    if (failing) return {};
    const TOID id = base.Roots().Find(text);
    return OidIsNull(id) ? std::vector<TOID>{} : std::vector<TOID>{id};
  }
  bool failing = false;
};

// Base is a project fixture with dir, path and db.
template <class Base>
class WithLibraryBase : public Base {
 protected:
  // The folder lib/ with a fresh copy of the template base at libPath, to be filled and closed.
  void CopyLibraryTemplate() {
    std::filesystem::create_directory(libDir);
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, libPath);
  }
  // The project saved and opened again, searching lib/ for the bases it refers to.
  void OpenWithLibrary() {
    this->db->CloseBase(true);
    this->db = std::make_unique<TTQP>();
    this->db->SetSearchFolders(libDir);
    this->db->Open(this->path);
  }

  InstalledNotice notices;  // the warnings of the bases, kept instead of shown
  RootQuery query;
  ExternalQueryScope installed{&query};
  std::string libDir = this->dir / "lib";
  std::string libPath = this->dir / "lib/LIB.tqb";
};

}  // namespace tq::testing
