/*
 * Lets programs reach each other's windows through local sockets in a port folder. SendPortMessage
 * writes three numbers as one line to the socket named after the target window; the WindowPort
 * listening there parses the line and posts it to its window. InstanceLock uses the same listening
 * step on one fixed name to learn whether another instance answers. An empty folder name switches
 * sending and listening off.
 */
#include <tq/shell/window_port.h>

#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include <QLocalServer>
#include <QLocalSocket>

#include <tq/platform/messages.h>
#include <tq/platform/msg_event.h>
#include <tq/platform/temp_folder.h>

namespace tq {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The whole text must be one number: "12x" stops before the end and is refused, as are an empty
// text, a leading blank and a value beyond 64 bits.
bool ParseNumber(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

enum class Listen { Listening, Taken, Failed };

// Listens at the path unless somebody answers there (Taken); a socket file left there by a program
// that ended is removed first. The port folder is private, so the socket needs no access options of
// its own, and binding never replaces a socket that is there.
Listen ListenAt(QLocalServer& server, const QString& path) {
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(500)) return Listen::Taken;
  if (server.listen(path)) return Listen::Listening;
  // Only an address in use can be cured by removing the file; after another error the file is left
  // alone.
  if (server.serverError() != QAbstractSocket::AddressInUseError) return Listen::Failed;
  QLocalServer::removeServer(path);
  return server.listen(path) ? Listen::Listening : Listen::Failed;
}

}  // namespace

std::string PortDir() {
  // A folder set here is final: if PrivateFolder gives nothing for it, the other places are not
  // tried. A failing runtime folder, in contrast, falls through to the one under /tmp, whose name
  // carries the user id.
  if (const std::string set = Env("TQW_PORT_DIR"); !set.empty()) return PrivateFolder(set);
  if (const std::string runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty()) {
    if (const std::string dir = PrivateFolder(runtime + "/tqwendor"); !dir.empty()) return dir;
  }
  return PrivateFolder("/tmp/tqwendor-" + std::to_string(::getuid()));
}

std::string PortPath(const std::string& portDir, WindowId window) {
  return portDir + "/port-" + std::to_string(window);
}

// Takes exactly three numbers parted by single blanks, the first being MsgDdeTerminate. With M for
// that number, "M 7 -2\r" loses its "\r" and gives M, 7 and -2. "M 7" ends too early, "M  7 -2"
// has an empty second field, and "M 7 -2 5" leaves "5" over; all three give nullopt.
std::optional<PortMessage> ParsePortLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::int64_t parts[3] = {0, 0, 0};
  for (std::int64_t& part : parts) {
    const std::size_t blank = line.find(' ');
    const std::string_view field = line.substr(0, blank);
    if (!ParseNumber(field, part)) return std::nullopt;
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (&part != &parts[2] && blank == std::string_view::npos) return std::nullopt;
  }
  if (!line.empty() || parts[0] != MsgDdeTerminate) return std::nullopt;
  return PortMessage{static_cast<std::int32_t>(parts[0]), parts[1], parts[2]};
}

std::string PortLine(const PortMessage& message) {
  return std::to_string(message.msg) + " " + std::to_string(message.wParam) + " " + std::to_string(message.lParam) +
         "\n";
}

bool SendPortMessage(const std::string& portDir, WindowId window, const PortMessage& message, int timeoutMs) {
  if (portDir.empty() || window == NoWindow) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(PortPath(portDir, window)));
  if (!socket.waitForConnected(timeoutMs)) return false;
  const std::string line = PortLine(message);
  socket.write(line.data(), static_cast<qint64>(line.size()));
  // write only fills the socket's buffer, so it is emptied before disconnecting. The timeout holds
  // for each wait, not for the whole call, and true means the line was sent, not that the window
  // acted on it.
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  return true;
}

WindowPort::WindowPort(const std::string& portDir, WindowId window, QObject* parent)
    : QObject(parent), window_(window), server_(new QLocalServer(this)) {
  if (portDir.empty() || window == NoWindow) return;
  path_ = PortPath(portDir, window);
  // The port then stays silent for good; Listening tells the owner.
  if (ListenAt(*server_, QString::fromStdString(path_)) != Listen::Listening) return;
  connect(server_, &QLocalServer::newConnection, this, &WindowPort::Accept);
}

WindowPort::~WindowPort() { server_->close(); }

bool WindowPort::Listening() const { return server_->isListening(); }

void WindowPort::Accept() {
  // One signal may stand for several waiting connections, so all of them are taken.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    // The signal may come while Read still uses the socket, so the deletion is put off.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A line may already be waiting.
    Read(socket);
  }
}

void WindowPort::Read(QLocalSocket* socket) {
  while (socket->canReadLine()) {
    // Two bytes beyond MaxLine leave room for "\r\n". A longer line comes back without its "\n"
    // and ends the connection.
    const QByteArray line = socket->readLine(MaxLine + 2);
    if (!line.endsWith('\n')) {
      socket->abort();
      return;
    }
    const std::optional<PortMessage> message = ParsePortLine(std::string_view(line.constData(), line.size() - 1));
    if (!message) {
      socket->abort();
      return;
    }
    PostMsg(window_, message->msg, message->wParam, message->lParam);
  }
  // What remains is an unfinished line. It waits for more data, but not beyond MaxLine bytes,
  // which bounds what a sender can pile up.
  if (socket->bytesAvailable() > MaxLine) socket->abort();
}

InstanceLock::InstanceLock(std::string portDir) : path_(portDir.empty() ? "" : portDir + "/main") {}

InstanceLock::~InstanceLock() {
  if (server_) server_->close();
}

bool InstanceLock::Acquire() {
  if (path_.empty()) return true;
  // Without this a second call would probe the lock's own socket, or replace its server.
  if (server_ && server_->isListening()) return true;
  server_ = std::make_unique<QLocalServer>();
  const Listen result = ListenAt(*server_, QString::fromStdString(path_));
  if (result != Listen::Listening) server_.reset();
  // Only an answering instance gives false. If listening fails for another reason the program may
  // still start, though without holding the lock.
  return result != Listen::Taken;
}

}  // namespace tq
