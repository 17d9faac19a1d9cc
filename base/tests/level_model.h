#pragma once
// A deliberately plain model of what every record must hold under temporary levels and undo steps
// by owner: levels are whole snapshots, undo steps are logs of every change with its before-image.
// The kernel keeps first-touch maps instead; the two must agree after any sequence of operations.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tq::test {

class LevelModel {
 public:
  using Id = std::uint32_t;
  std::map<Id, std::int32_t> records;
  bool modified = false;

  bool Exists(Id id) const { return records.count(id) != 0; }
  std::size_t Depth() const { return levels_.size(); }

  bool Write(Id id, std::int32_t value) {
    if (!Exists(id)) return false;
    Change(id, value);
    modified = true;
    return true;
  }
  void Create(Id id, std::int32_t value) {
    Change(id, value);
    modified = true;
  }
  bool Delete(Id id) {
    if (!Exists(id)) return false;
    Change(id, std::nullopt);
    modified = true;
    return true;
  }

  void OpenLevel() {
    levels_.push_back(Level{records, seq_, modified});
    modified = false;
  }
  // False when no level is open.
  bool CloseLevel(bool keep) {
    if (levels_.empty()) return false;
    Level lv = levels_.back();
    levels_.pop_back();
    if (keep) {
      modified = lv.modified || modified;
    } else {
      records = lv.snapshot;
      // What was logged inside the dropped level never happened.
      for (Step& s : steps_) std::erase_if(s.log, [&](const Entry& e) { return e.seq > lv.seqAtOpen; });
      modified = lv.modified;
    }
    return true;
  }

  void NextUndo(int owner) {
    steps_.push_back(Step{owner, ++serial_, {}});
    current_ = serial_;
  }
  int StepCount(int owner) const {
    int n = 0;
    for (const Step& s : steps_) n += s.owner == owner;
    return n;
  }
  // Undoes the owner's last step: every record it touched gets the state before its first change
  // in that step. The restores belong to no step.
  void ExecUndo(int owner) {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      if (it->owner != owner) continue;
      Step step = *it;
      steps_.erase(std::next(it).base());
      if (current_ == step.serial) current_ = 0;
      std::map<Id, std::optional<std::int32_t>> first;
      for (const Entry& e : step.log) first.try_emplace(e.id, e.before);
      std::uint64_t keep = current_;
      current_ = 0;
      for (auto& [id, before] : first) Change(id, before);
      current_ = keep;
      return;
    }
  }
  int CloseUndo(int owner) {
    int n = 0;
    std::erase_if(steps_, [&](const Step& s) {
      if (s.owner != owner) return false;
      if (s.serial == current_) current_ = 0;
      ++n;
      return true;
    });
    return n;
  }

 private:
  struct Entry {
    std::uint64_t seq;
    Id id;
    std::optional<std::int32_t> before;
  };
  struct Step {
    int owner;
    std::uint64_t serial;
    std::vector<Entry> log;
  };
  struct Level {
    std::map<Id, std::int32_t> snapshot;
    std::uint64_t seqAtOpen;
    bool modified;
  };

  void Change(Id id, std::optional<std::int32_t> value) {
    std::optional<std::int32_t> before;
    if (auto it = records.find(id); it != records.end()) before = it->second;
    for (Step& s : steps_)
      if (s.serial == current_) s.log.push_back(Entry{++seq_, id, before});
    if (value)
      records[id] = *value;
    else
      records.erase(id);
  }

  std::vector<Level> levels_;
  std::vector<Step> steps_;
  std::uint64_t current_ = 0;
  std::uint64_t serial_ = 0;
  std::uint64_t seq_ = 0;
};

}  // namespace tq::test
