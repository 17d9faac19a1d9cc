// The Pascal steps store nothing in bases: nothing to install.
namespace tq::testing {
void InstallForTests() {}
}  // namespace tq::testing
