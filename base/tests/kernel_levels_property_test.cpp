// The kernel's levels and undo steps against the plain model, straight through the kernel calls.
#include <cstring>

#include "kernel_fixture.h"
#include "level_property.h"

namespace tq::kernel::test {
namespace {

// Drives a base on disk through seeded sequences of record changes, levels and undo steps, and
// expects them to agree with a plain model. The subject turns each abstract operation into one
// kernel call on an open handle, storing every value as a four-byte record of kind 24, class 0.
// The test saves four records first, then opens the base anew for each seed.
class KernelSubject : public tq::test::LevelSubject {
 public:
  explicit KernelSubject(const Handle& b) : b_(b) {}
  bool Write(std::uint32_t id, std::int32_t v) override { return WriteTQBObj(b_.h1, b_.h2, id, 24, 0, 4, &v); }
  std::uint32_t Create(std::int32_t v) override { return CreateTQBObj(b_.h1, b_.h2, &v, 24, 0, 4); }
  bool Delete(std::uint32_t id) override { return DelTQBObj(b_.h1, b_.h2, id, 24, 0); }
  void OpenLevel() override { NextTQBTempLevel(b_.h1, b_.h2); }
  void CloseLevel(bool keep) override {
    if (keep)
      SaveTQBTempLevel(b_.h1, b_.h2);
    else
      DelTQBTempLevel(b_.h1, b_.h2);
  }
  void NextUndo(int owner) override { tqbNextUndo(b_.h1, b_.h2, owner); }
  void ExecUndo(int owner) override { tqbExecUndo(b_.h1, b_.h2, owner); }
  int CloseUndo(int owner) override { return tqbCloseUndo(b_.h1, b_.h2, owner); }
  std::optional<std::int32_t> Read(std::uint32_t id) override {
    std::int32_t v = 0;
    // A failed read becomes no value, so an absent record is told apart from one holding 0.
    if (!ReadTQBObj(b_.h1, b_.h2, id, 24, 0, &v, 4)) return std::nullopt;
    return v;
  }

 private:
  // Not owned: the handle must outlive the subject.
  const Handle& b_;
};

TEST(KernelLevelsProperty, RandomSequencesAgreeWithModel) {
  TempDir dir;
  std::string path = dir / "p.tqb";
  ASSERT_TRUE(CreateTQBase(path));
  std::vector<std::uint32_t> initial;
  tq::test::LevelModel model;
  {
    Handle b(path);
    for (std::int32_t v = 1; v <= 4; ++v) {
      TOID id = CreateTQBObj(b.h1, b.h2, &v, 24, 0, 4);
      initial.push_back(id);
      model.records[id] = v;
    }
    ASSERT_TRUE(b.Save());
  }
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    // The subject never saves, so each seed starts from the saved values 1 to 4, matching the
    // model.
    Handle b(path);
    ASSERT_TRUE(b.ok());
    KernelSubject subject(b);
    std::string bad = tq::test::RunLevelSequence(subject, seed, 40, initial, model);
    ASSERT_EQ(bad, "") << "seed " << seed;
  }
}

}  // namespace
}  // namespace tq::kernel::test
