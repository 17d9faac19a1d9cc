// The database's levels and undo steps, with the object space on, against the plain model: every
// record, Modified, the level count, and every shared instance held by a user once no level is open.
#include <map>

#include "level_property.h"
#include "space_fixture.h"

namespace tq::test {
namespace {

class DatabaseSubject : public LevelSubject {
 public:
  explicit DatabaseSubject(TestDb& db) : db_(db) {}

  bool Write(std::uint32_t id, std::int32_t v) override {
    bool r = db_.WriteRecord(nullptr, id, 9, 1, sizeof v, &v);
    // An editor working inside the level reads what it wrote, so its instance holds the level's
    // state until the level closes.
    if (auto it = held_.find(id); r && db_.Levels().Inside() && it != held_.end()) it->second->Load();
    return r;
  }
  std::uint32_t Create(std::int32_t v) override {
    TOID id = db_.CreateRecord(nullptr, NullOid, &v, 9, 1, sizeof v);
    Hold(id);
    return id;
  }
  bool Delete(std::uint32_t id) override { return db_.DeleteRecord(nullptr, id, 9, 1); }
  void OpenLevel() override { db_.Levels().Open(); }
  void CloseLevel(bool keep) override {
    if (keep)
      db_.Levels().Save();
    else
      db_.Levels().Drop();
  }
  void NextUndo(int owner) override { db_.Levels().NextUndo(owner); }
  void ExecUndo(int owner) override { db_.Levels().ExecUndo(owner); }
  int CloseUndo(int owner) override { return db_.Levels().CloseUndo(owner); }
  std::optional<std::int32_t> Read(std::uint32_t id) override {
    std::int32_t v = 0;
    if (!db_.ReadRecord(nullptr, id, 9, 1, &v, sizeof v)) return std::nullopt;
    return v;
  }

  // Shared instances, as a window would hold them.
  void Hold(TOID id) {
    if (id == NullOid || held_.count(id) || held_.size() >= 6) return;
    Owned<TRec> r = OwnedCast<TRec>(db_.FetchOwned(id));
    if (r) held_.emplace(id, std::move(r));
  }

  std::string Check(const LevelModel& model) override {
    if (db_.Modified() != model.modified) return "Modified is " + std::to_string(db_.Modified());
    if (db_.Levels().Depth() != model.Depth() || db_.Levels().Inside() != (model.Depth() > 0))
      return "level count " + std::to_string(db_.Levels().Depth());
    if (model.Depth() > 0) return {};
    for (auto& [id, r] : held_) {
      auto it = model.records.find(id);
      if (it == model.records.end()) continue;  // deleted: the instance keeps its last state
      if (r->value != it->second)
        return "instance " + std::to_string(id) + " holds " + std::to_string(r->value) + ", record " +
               std::to_string(it->second);
    }
    return {};
  }

 private:
  TestDb& db_;
  std::map<TOID, Owned<TRec>> held_;
};

TEST(DatabaseLevelsProperty, RandomSequencesAgreeWithModel) {
  kernel::test::TempDir dir;
  std::string path = dir / "p.tqb";
  ASSERT_TRUE(kernel::CreateTQBase(path));
  std::vector<std::uint32_t> initial;
  LevelModel model;
  {
    TestDb db;
    db.Open(path);
    for (std::int32_t v = 1; v <= 4; ++v) {
      TOID id = db.CreateRecord(nullptr, NullOid, &v, 9, 1, sizeof v);
      initial.push_back(id);
      model.records[id] = v;
    }
    db.Close();
  }
  TestDb db;
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    db.Open(path);
    db.SetDependence(true);
    db.SetModified(false);
    {
      DatabaseSubject subject(db);
      for (TOID id : initial) subject.Hold(id);
      std::string bad = RunLevelSequence(subject, seed, 40, initial, model);
      ASSERT_EQ(bad, "") << "seed " << seed;
    }
    db.CloseFile(false);
  }
}

}  // namespace
}  // namespace tq::test
