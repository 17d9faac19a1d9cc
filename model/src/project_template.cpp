/*
 * Writes an empty project base to disk: the version signature, a header, one empty list for each
 * other root name, and the schema records. A file already at the path is deleted first. After a
 * failure in filling the base, it is closed unsaved, its file is removed and the exception goes on
 * to the caller.
 */
#include <tq/model/project_template.h>

#include <cstdio>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_records_writer.h>

namespace tq {

void WriteProjectTemplate(const std::string& path) {
  std::remove(path.c_str());
  if (!kernel::CreateTQBase(path)) throw Exception("The template base " + path + " cannot be created");
  // A schema database and not the project one: the base has no signature yet.
  TSchemaDatabase db;
  db.Open(path);
  try {
    const auto& signature = ProjectSignatureBytes();
    const TOID version = db.CreateRecord(nullptr, NullOid, signature.data(), kinds::BinaryMemo, 0,
                                         static_cast<std::uint32_t>(signature.size()));
    if (OidIsNull(version) ||
        !kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::ProjectVersion, version))
      throw Exception("The version record of " + path + " cannot be written");

    Owned<TProject> header = MakeOwned<TProject>(&db);
    header->SetVersionMajor(ProjectVersionMajor);
    header->SetVersionMinor(ProjectVersionMinor);
    header->SetNoBuild(false);
    header->RootInstance()->SetNameText("model");
    // Insert gives the header its id, so it must come before the root is named; the lists below
    // follow the same order.
    header->Insert();
    if (!db.Roots().Add(ProjectRootNames[0], header->Oid()))
      throw Exception("The root PrjH of " + path + " cannot be named");
    // Index 0 is the header, named above.
    for (std::size_t i = 1; i < ProjectRootCount; ++i) {
      Owned<d_List> list = MakeOwned<d_List>(&db);
      list->Insert();
      if (!db.Roots().Add(ProjectRootNames[i], list->Oid()))
        throw Exception(std::string("The root ") + ProjectRootNames[i] + " of " + path + " cannot be named");
    }
    // The base describes its own classes and roots, so that queries can name them.
    WriteProjectSchemaRecords(db);
    db.CloseBase(true);
  } catch (...) {
    // The failure may come from the saving close itself, hence the test. The base is closed before
    // its file is removed.
    if (db.IsOpen()) db.CloseBase(false);
    std::remove(path.c_str());
    throw;
  }
}

}  // namespace tq
