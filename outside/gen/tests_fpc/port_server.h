#pragma once
// A listening socket where the environment's window would listen, for the end line of a run.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "gen_fixture.h"

namespace tq::testing {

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

}  // namespace tq::testing
