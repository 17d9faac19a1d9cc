// The shared layer of the outside programs stores nothing in bases: nothing to install.
namespace tq::testing {
void InstallForTests() {}
}  // namespace tq::testing
