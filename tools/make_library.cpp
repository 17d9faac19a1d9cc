// Writes the system library base that holds the root device class: make_library <template> <path>.
// The base is the template with one class "CDevice" in its class list: continuous, elementary,
// global, isolated ("CEGI"), whose chart has one state "Init".
#include <cstdio>
#include <exception>
#include <filesystem>

#include <tq/base/list.h>
#include <tq/lang/install.h>
#include <tq/model/class_records.h>
#include <tq/model/option_letters.h>
#include <tq/model/project_database.h>

namespace {

void WriteLibrary(const std::string& templatePath, const std::string& path) {
  std::filesystem::copy_file(templatePath, path, std::filesystem::copy_options::overwrite_existing);
  tq::OwnElementsScope ownElements{true};
  tq::TTQP db;
  db.Open(path);
  tq::Owned<tq::TActiveDynObjectClass> root = tq::MakeOwned<tq::TActiveDynObjectClass>(&db);
  root->SetNameText("CDevice");
  root->SetKindCode(tq::options::NewClass);
  root->Insert();
  root->Equations()->Owner()->SetTarget(root->Oid());
  root->Chart()->Owner()->SetTarget(root->Oid());
  root->Structure()->Owner()->SetTarget(root->Oid());
  tq::Owned<tq::TBChartNode> init = tq::MakeOwned<tq::TBChartNode>(&db);
  init->SetNameText("Init");
  init->SetKindCode("O");
  init->Insert();
  root->Chart()->NL()->Append(init.get());
  root->Update();
  db.CL()->Append(root.get());
  db.CloseBase(true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <template base> <library base>\n", argv[0]);
    return 2;
  }
  tq::InstallLanguage();
  try {
    WriteLibrary(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
