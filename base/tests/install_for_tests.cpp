// The object base needs nothing installed: its own stored kinds are in the registry from the start.
namespace tq::testing {
void InstallForTests() {}
}  // namespace tq::testing
