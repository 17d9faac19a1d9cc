#pragma once
// A project base copied from the template base that the build writes, opened through the project
// database, with lists owning their elements as in the running environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "schema_fixture.h"

namespace tq::testing {

inline std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
    db = std::make_unique<TTQP>();
    db->Open(path);
  }
  void TearDown() override {
    if (db && db->IsOpen()) db->CloseBase(false);
  }
  void Reopen() {
    db->CloseBase(true);
    db = std::make_unique<TTQP>();
    db->Open(path);
  }

  // A stored class with its chart owned by it, named name, with the superclass super.
  Owned<TActiveDynObjectClass> NewClass(const std::string& name, TOID super = NullOid) {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(db.get());
    cls->SetNameText(name);
    cls->Reference()->SetTarget(super);
    cls->Insert();
    cls->Chart()->Owner()->SetTarget(cls->Oid());
    cls->Update();
    return cls;
  }
  TOID AddState(TActiveDynObjectClass& cls, const std::string& name) {
    Owned<TBChartNode> node = MakeOwned<TBChartNode>(db.get());
    node->SetNameText(name);
    node->SetKindCode("O");
    node->Insert();
    cls.Chart()->NL()->Append(node.get());
    return node->Oid();
  }
  TOID AddTransition(TActiveDynObjectClass& cls, const std::string& name, const std::string& kind, TOID from) {
    Owned<TTransition> t = MakeOwned<TTransition>(db.get());
    t->SetNameText(name);
    t->SetKindCode(kind);
    t->FromNode()->SetTarget(from);
    t->Insert();
    cls.Chart()->Transitions()->Append(t.get());
    return t->Oid();
  }
  // The chart of the stored class at id, as the lookups take it.
  Owned<TBehavChart> ChartOf(TOID classId) {
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(db.get(), classId);
    return FetchSchemaAs<TBehavChart>(db.get(), cls->Chart()->Oid());
  }
  std::vector<TOID> Ids(d_List* list) {
    std::vector<TOID> ids;
    for (std::int32_t p = 1; p <= list->Count(); ++p) ids.push_back(list->GetOIDAt(p));
    return ids;
  }

  ModelTempDir dir;
  std::string path = dir / "project.tqb";
  OwnElementsScope ownElements{true};
  std::unique_ptr<TTQP> db;
};

}  // namespace tq::testing
