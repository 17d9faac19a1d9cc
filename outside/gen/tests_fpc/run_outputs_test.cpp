// What a run leaves besides its values: the same results file from two runs, and the end line on the
// socket of the window that started it, carrying how the run ended.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>

#include "reference_models.h"
#include "simulation.h"

namespace tq::testing {
namespace {

// A listening socket where the environment's window would listen, named in TQW_PORT_DIR while it lives.
class PortServer {
 public:
  explicit PortServer(int window) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_ / ("port-" + std::to_string(window));
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    ::setenv("TQW_PORT_DIR", dir_.path().c_str(), 1);
  }
  ~PortServer() {
    ::unsetenv("TQW_PORT_DIR");
    ::close(fd_);
  }
  // What one connection wrote, when one came within the wait.
  std::optional<std::string> Receive(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1) return std::nullopt;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return std::nullopt;
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(c);
    return text;
  }

 private:
  TempDir dir_{"tq-port"};
  int fd_ = -1;
};

TEST_F(SimulationTest, TwoRunsWriteTheSameResults) {
  BuildRC(*build);
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=5"}), 0);
  const std::string first = TempDir::Read(ResultsPath());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=5"}), 0);
  EXPECT_EQ(TempDir::Read(ResultsPath()), first);
  EXPECT_GT(first.size(), 10000u);
}

struct EndCase {
  const char* name;
  bool failingModel;  // x*x = -1 has no real solution
  std::vector<std::string> settings;
  int status;
};

class EndLine : public SimulationTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndLine, CarriesTheEndStatus) {
  if (GetParam().failingModel) {
    const TOID m = build->Class("NoRoot");
    build->Declare(m, ModelBuilder::Kind::State, {"x: double := 1;"});
    build->Equations(m, {"x*x = -1;", "unknown x;"});
    build->SetModel(m);
  } else {
    BuildRC(*build);
  }
  ASSERT_TRUE(Build());
  PortServer server(4711);
  EXPECT_EQ(Run(GetParam().settings, {"-H", "4711"}), GetParam().status);
  EXPECT_EQ(server.Receive(5000), "993 1 " + std::to_string(GetParam().status) + "\n");
  // Without a window, no line.
  Run(GetParam().settings);
  EXPECT_EQ(server.Receive(200), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndLine,
    ::testing::Values(EndCase{"normal", false, {"[MODEL]", "StopTime=1"}, 0},
                      EndCase{"runtime_error", true, {"[MODEL]", "StopTime=1"}, 1},
                      EndCase{"settings_error", false, {"[MODEL]", "RelTol=abc"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq::testing
