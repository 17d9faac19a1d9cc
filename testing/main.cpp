// The main of every test program. It installs what the program's libraries need (InstallForTests),
// then runs the tests. A listener fails any test that leaves a class-wide switch
// changed (leaked global state makes results depend on the order of tests) and puts the switch
// back, so that the tests after it start clean.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
    std::vector<std::pair<std::string, std::string>> after = tq::SnapshotSwitches();
    for (const auto& [name, value] : before_) {
      for (const auto& [name2, value2] : after) {
        if (name == name2 && value != value2)
          ADD_FAILURE() << "The test left the class-wide switch " << name << " changed: " << value << " -> "
                        << value2;
      }
    }
    tq::RestoreSwitches(before_);
  }

 private:
  std::vector<std::pair<std::string, std::string>> before_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tq::testing::InstallForTests();
  ::testing::UnitTest::GetInstance()->listeners().Append(new SwitchGuard);
  return RUN_ALL_TESTS();
}
