#pragma once
// Random sequences of record changes, temporary levels and undo steps by two owners, run against a
// subject and the plain model side by side. After every operation each record the sequence has
// seen must read as the model says.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "level_model.h"

namespace tq::test {

// What a property run needs from the thing under test.
class LevelSubject {
 public:
  virtual ~LevelSubject() = default;
  virtual bool Write(std::uint32_t id, std::int32_t value) = 0;
  virtual std::uint32_t Create(std::int32_t value) = 0;
  virtual bool Delete(std::uint32_t id) = 0;
  virtual void OpenLevel() = 0;
  virtual void CloseLevel(bool keep) = 0;
  virtual void NextUndo(int owner) = 0;
  virtual void ExecUndo(int owner) = 0;
  virtual int CloseUndo(int owner) = 0;
  virtual std::optional<std::int32_t> Read(std::uint32_t id) = 0;
  // Further checks of the subject's own (flags, shared instances); an empty text when all agree.
  virtual std::string Check(const LevelModel&) { return {}; }
};

// One sequence of `steps` operations from `seed`; gives the trace of the first disagreement, or
// an empty text.
inline std::string RunLevelSequence(LevelSubject& subject, std::uint32_t seed, int steps,
                                    const std::vector<std::uint32_t>& initial, LevelModel model) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> ids = initial;  // every id the sequence has seen, deleted ones too
  std::ostringstream trace;
  auto pick = [&]() -> std::uint32_t {
    if (ids.empty()) return 1;
    return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
  };
  for (int step = 0; step < steps; ++step) {
    int op = std::uniform_int_distribution<int>(0, 99)(rng);
    std::int32_t value = std::uniform_int_distribution<std::int32_t>(-1000000, 1000000)(rng);
    int owner = 1 + std::uniform_int_distribution<int>(0, 1)(rng);
    if (op < 30) {
      std::uint32_t id = pick();
      bool got = subject.Write(id, value), want = model.Write(id, value);
      trace << "write " << id << "=" << value << "; ";
      if (got != want) return trace.str() + " -> write result differs";
    } else if (op < 42) {
      std::uint32_t id = subject.Create(value);
      trace << "create " << id << "=" << value << "; ";
      if (id == 0 || model.Exists(id)) return trace.str() + " -> bad new id";
      model.Create(id, value);
      ids.push_back(id);
    } else if (op < 50) {
      std::uint32_t id = pick();
      bool got = subject.Delete(id), want = model.Delete(id);
      trace << "delete " << id << "; ";
      if (got != want) return trace.str() + " -> delete result differs";
    } else if (op < 62) {
      if (model.Depth() >= 4) continue;
      trace << "level; ";
      subject.OpenLevel();
      model.OpenLevel();
    } else if (op < 70) {
      if (model.Depth() == 0 && op % 4 != 0) continue;  // now and then with no level open
      trace << "keep; ";
      subject.CloseLevel(true);
      model.CloseLevel(true);
    } else if (op < 78) {
      if (model.Depth() == 0 && op % 4 != 0) continue;
      trace << "drop; ";
      subject.CloseLevel(false);
      model.CloseLevel(false);
    } else if (op < 88) {
      trace << "step " << owner << "; ";
      subject.NextUndo(owner);
      model.NextUndo(owner);
    } else if (op < 97) {
      trace << "undo " << owner << "; ";
      subject.ExecUndo(owner);
      model.ExecUndo(owner);
    } else {
      trace << "close-undo " << owner << "; ";
      int got = subject.CloseUndo(owner), want = model.CloseUndo(owner);
      if (got != want) return trace.str() + " -> close-undo count " + std::to_string(got);
    }
    for (std::uint32_t id : ids) {
      std::optional<std::int32_t> got = subject.Read(id);
      std::optional<std::int32_t> want;
      if (auto it = model.records.find(id); it != model.records.end()) want = it->second;
      if (got != want) {
        trace << " -> record " << id << " holds " << (got ? std::to_string(*got) : "<absent>") << ", model "
              << (want ? std::to_string(*want) : "<absent>");
        return trace.str();
      }
    }
    if (std::string bad = subject.Check(model); !bad.empty()) return trace.str() + " -> " + bad;
  }
  return {};
}

}  // namespace tq::test
