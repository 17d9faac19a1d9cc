#pragma once
// The database of a project base. It opens a base only when the base carries the schema signature,
// binds the seven named roots of a project and keeps them loaded for its whole life, and keeps the
// roots in step with temporary levels and undo: dropping a level gives every root back the id it had
// when the level was opened, however deep the levels are nested.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/model/project.h>
#include <tq/model/project_signature.h>
#include <tq/model/schema_database.h>

namespace tq {

// The roots of a project in root order, with the names under which the base keeps them.
enum class ProjectRoot : std::uint8_t { PrjH, CL, CNL, FPL, TL, LL, CCL };
inline constexpr std::size_t ProjectRootCount = 7;
inline constexpr std::array<const char*, ProjectRootCount> ProjectRootNames = {"PrjH", "CL", "CNL", "FPL",
                                                                               "TL",   "LL", "CCL"};

// The version bytes of the header of a current project base.
inline constexpr std::uint8_t ProjectVersionMajor = 4;
inline constexpr std::uint8_t ProjectVersionMinor = 0;

class TTQP : public TSchemaDatabase {
 public:
  using RootIds = std::array<TOID, ProjectRootCount>;

  // Closed, with the header and the six lists bound to this database under the null id.
  TTQP();
  ~TTQP() override;
  TTQP(const TTQP&) = delete;
  TTQP& operator=(const TTQP&) = delete;
  std::unique_ptr<d_Database> NewSameClass() const override { return std::make_unique<TTQP>(); }

  // The inherited open, then the signature check: a version record that is missing, of another
  // length or differs in any byte raises the database error 81 and leaves the base open, refused
  // (it is never written: a save or a close with saving writes nothing). Then the roots are bound in
  // root order; a root that is missing or does not load raises "StartWork error", the base open.
  bool OpenBase(const std::string& path, const std::string& keyword) override;
  // A refused base is closed without saving whatever save says.
  void CloseBase(bool save) override;
  bool Save() override;
  // True from a failed signature check to the close.
  bool Refused() const { return refused_; }

  void TempLevelOpened(std::int32_t level) override;
  void TempLevelSaved(std::int32_t level) override;
  void TempLevelDropped(std::int32_t level) override;
  void AfterUndo() override;

  // --- The roots -----------------------------------------------------------------------------------
  TProject* PrjH() const { return header_.get(); }
  d_List* CL() const { return List(ProjectRoot::CL); }
  d_List* CNL() const { return List(ProjectRoot::CNL); }
  d_List* FPL() const { return List(ProjectRoot::FPL); }
  d_List* TL() const { return List(ProjectRoot::TL); }
  d_List* LL() const { return List(ProjectRoot::LL); }
  d_List* CCL() const { return List(ProjectRoot::CCL); }
  d_Object* Root(ProjectRoot root) const;
  // The ids of the seven roots now, in root order.
  RootIds CurrentRootIds() const;
  // The row kept for a temporary level (1 for the outermost); all null for a level never opened.
  RootIds RootIdsOfLevel(std::int32_t level) const;

 private:
  d_List* List(ProjectRoot root) const { return lists_[static_cast<std::size_t>(root) - 1].get(); }
  void BindRoots();
  // Gives every root its id in ids and loads those whose id is not null; the first failure passes
  // on once every root has been tried.
  void RestoreRoots(const RootIds& ids);

  Owned<TProject> header_;
  std::array<Owned<d_List>, ProjectRootCount - 1> lists_;
  // Row L - 1 holds the root ids as they were when level L was opened; grows with the deepest level.
  std::vector<RootIds> rootIds_;
  bool refused_ = false;
};

}  // namespace tq
