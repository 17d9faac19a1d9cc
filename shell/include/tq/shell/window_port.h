#pragma once
// The message ports of the environment: local sockets in a private folder through which programs
// outside the process reach a window by its id. The model program and the optimiser report their
// end this way, and another copy of the environment answers a version query; each connects to the
// window's port "<port folder>/port-<id>" and writes one line "993 <wParam> <lParam>". The port of
// one copy of the environment, "<port folder>/main", tells a second copy that one already runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include <tq/platform/window_ids.h>

class QLocalServer;
class QLocalSocket;

namespace tq {

// The folder of the ports, as the programs the environment starts find it too: TQW_PORT_DIR when
// set, else "tqwendor" in the user's runtime folder (XDG_RUNTIME_DIR), else "/tmp/tqwendor-<user
// id>"; made when missing, and entered by its owner only. "" when no such folder can be had (the
// name is taken by something that is not a folder of this user).
std::string PortDir();
// The port of a window in that folder.
std::string PortPath(const std::string& portDir, WindowId window);

// A message as a port line carries it.
struct PortMessage {
  std::int32_t msg = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
  bool operator==(const PortMessage&) const = default;
};
// The line's message: three decimal integers separated by blanks (a CR before the line end is
// dropped); none for anything else, and for any message but 993, the only one an outside program
// sends.
std::optional<PortMessage> ParsePortLine(std::string_view line);
std::string PortLine(const PortMessage& message);

// Writes the message to the window's port and waits until it is written; false when nobody listens
// there or the write does not finish within the time.
bool SendPortMessage(const std::string& portDir, WindowId window, const PortMessage& message, int timeoutMs = 2000);

// The port of one window: every line a program writes to it is posted to the window as a message
// (<tq/platform/msg_event.h>). Lines are read as they come; a line longer than a message can be, or
// a line that is no message, is dropped, and so is the connection that sent it.
class WindowPort : public QObject {
  Q_OBJECT

 public:
  static constexpr int MaxLine = 80;

  // Listens at the window's port (a stale socket left there by an ended program is replaced).
  WindowPort(const std::string& portDir, WindowId window, QObject* parent = nullptr);
  ~WindowPort() override;

  bool Listening() const;
  const std::string& Path() const { return path_; }

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  WindowId window_;
  std::string path_;
  QLocalServer* server_;
};

// The mark of the running copy of the environment: the port "main" in the port folder.
class InstanceLock {
 public:
  explicit InstanceLock(std::string portDir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when no other copy runs: this one then holds the mark until it is destroyed. False when
  // another copy holds it. A mark left by a copy that ended is taken over. Without a port folder
  // (or when the mark cannot be made) nothing can be known, and the answer is true.
  bool Acquire();

 private:
  std::string path_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace tq
