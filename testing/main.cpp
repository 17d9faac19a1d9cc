// The main of every test program. It installs what the program's libraries need (InstallForTests),
// then runs the tests. A listener fails any test that leaves a class-wide switch
// changed (leaked global state makes results depend on the order of tests) and puts the switch
// back, so that the tests after it start clean.
#include <gtest/gtest.h>

#include <tq/base/switches.h>

namespace tq::testing {
// What the test program installs before its tests run (the libraries above base/ plug themselves
// into the object base through one explicit call each). Every test program defines it, in its
// tests folder.
void InstallForTests();
}  // namespace tq::testing

namespace {

class SwitchGuard : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { before_ = tq::SnapshotSwitches(); }

  void OnTestEnd(const ::testing::TestInfo&) override {
    const tq::SwitchSnapshot after = tq::SnapshotSwitches();
    for (const tq::SwitchState& b : before_) {
      for (const tq::SwitchState& a : after) {
        if (b.name == a.name && b.value != a.value)
          ADD_FAILURE() << "The test left the class-wide switch " << b.name << " changed: " << b.value << " -> "
                        << a.value;
      }
    }
    tq::RestoreSwitches(before_);
  }

 private:
  tq::SwitchSnapshot before_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tq::testing::InstallForTests();
  ::testing::UnitTest::GetInstance()->listeners().Append(new SwitchGuard);
  return RUN_ALL_TESTS();
}
