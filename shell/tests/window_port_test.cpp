// The message ports: the lines programs write, the windows they reach, and the mark of the running
// copy of the environment.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QObject>
#include <QTest>

#include <tq/platform/messages.h>
#include <tq/platform/msg_event.h>
#include <tq/shell/window_port.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

// One line as it arrives at a port and what the parser must make of it; nullopt means the line is
// refused.
struct LineCase {
  const char* line;
  std::optional<PortMessage> message;
};

class PortLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PortLineTest, OnlyTheEndMessageOfThreeNumbersIsTaken) {
  EXPECT_EQ(ParsePortLine(GetParam().line), GetParam().message) << GetParam().line;
}

// Accepted lines hold 993 and two more numbers parted by single blanks; a trailing carriage return
// is tolerated and the last number may be negative. Too few or too many numbers, a double blank, a
// word, an empty line and a number too large for 64 bits are all refused.
INSTANTIATE_TEST_SUITE_P(Lines, PortLineTest,
                         ::testing::Values(LineCase{"993 1 0", PortMessage{993, 1, 0}},
                                           LineCase{"993 2 0\r", PortMessage{993, 2, 0}},
                                           LineCase{"993 65451 0", PortMessage{993, 65451, 0}},
                                           LineCase{"993 1 -4", PortMessage{993, 1, -4}},
                                           LineCase{"993 1", std::nullopt}, LineCase{"993 1 0 7", std::nullopt},
                                           LineCase{"993  1 0", std::nullopt}, LineCase{"993 x 0", std::nullopt},
                                           LineCase{"", std::nullopt},
                                           // Only the end message comes from outside: no other message can be sent in.
                                           LineCase{"1031 0 0", std::nullopt}, LineCase{"1035 1 0", std::nullopt},
                                           LineCase{"993 99999999999999999999 0", std::nullopt}));

// A window that keeps the messages it receives.
class Receiver : public QObject {
 public:
  std::vector<PortMessage> received;
  // The type is compared first because the cast to MsgEvent holds only for that type; other events
  // keep their usual handling. The three values are copied out since Qt deletes a posted event
  // once it is delivered.
  bool event(QEvent* e) override {
    if (e->type() != MsgEvent::EventType()) return QObject::event(e);
    auto* m = static_cast<MsgEvent*>(e);
    received.push_back({m->Msg(), m->WParam(), m->LParam()});
    return true;
  }
};

// Polls every 10 ms for up to ms milliseconds. The waiting is done by qWait, which keeps the event
// loop turning; a plain sleep would stop the sockets and posted events of this thread from being
// served. The condition is tested once more at the end, so a success during the last wait still
// counts.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  for (int waited = 0; waited < ms && !done(); waited += 10) QTest::qWait(10);
  return done();
}

class WindowPortTest : public ::testing::Test {
 protected:
  TempDir dir{"tq-ports"};
  Receiver window;
  // Members are initialised in the order they are declared, so the window must stand above the id
  // that is made from its address.
  WindowId id = RegisterWindow(&window);
};

TEST_F(WindowPortTest, AProgramsEndLineIsPostedToTheWindowInOrder) {
  WindowPort port(dir.path(), id);
  ASSERT_TRUE(port.Listening());
  // The path is made of the folder and the window's id, the same two values a sender passes to
  // SendPortMessage.
  EXPECT_EQ(port.Path(), dir / ("port-" + std::to_string(id)));
  ASSERT_TRUE(SendPortMessage(dir.path(), id, {MsgDdeTerminate, EndOfModel, 0}));
  ASSERT_TRUE(SendPortMessage(dir.path(), id, {MsgDdeTerminate, EndOfOptimizer, 3}));
  // The messages reach the window through the event loop, so both must be waited for before their
  // order can be checked.
  ASSERT_TRUE(WaitFor([&] { return window.received.size() == 2; }));
  // The plain numbers pin the values behind the names: 993 for the message, 1 for the model's end
  // and 2 for the optimiser's.
  EXPECT_EQ(window.received[0], (PortMessage{993, 1, 0}));
  EXPECT_EQ(window.received[1], (PortMessage{993, 2, 3}));
}

TEST_F(WindowPortTest, GarbageEndsTheConnectionAndReachesNobody) {
  WindowPort port(dir.path(), id);
  QLocalSocket junk;
  junk.connectToServer(QString::fromStdString(port.Path()));
  ASSERT_TRUE(junk.waitForConnected(2000));
  // 5000 bytes come without a line end, followed by a well-formed end line on the same connection.
  junk.write(QByteArray(5000, 'x'));
  junk.write("\n993 1 0\n");
  junk.flush();
  // The test never closes this socket itself, so the unconnected state means that the port hung
  // up.
  ASSERT_TRUE(WaitFor([&] { return junk.state() == QLocalSocket::UnconnectedState; }));
  QLocalSocket other;
  other.connectToServer(QString::fromStdString(port.Path()));
  ASSERT_TRUE(other.waitForConnected(2000));
  // This line has the right form of three numbers but another message number, and it too must cost
  // the sender its connection.
  other.write("1031 0 0\n");
  other.flush();
  ASSERT_TRUE(WaitFor([&] { return other.state() == QLocalSocket::UnconnectedState; }));
  // The port still serves a program that writes a proper line.
  ASSERT_TRUE(SendPortMessage(dir.path(), id, {MsgDdeTerminate, EndOfModel, 0}));
  ASSERT_TRUE(WaitFor([&] { return !window.received.empty(); }));
  EXPECT_EQ(window.received, (std::vector<PortMessage>{{993, 1, 0}}));
}

TEST_F(WindowPortTest, NobodyListeningMeansTheMessageIsNotDelivered) {
  // The window is registered, but no WindowPort was made for it, so there is nothing to connect to
  // and the send reports false. An empty folder name gives the same answer.
  EXPECT_FALSE(SendPortMessage(dir.path(), id, {MsgDdeTerminate, 1, 0}, 200));
  EXPECT_FALSE(SendPortMessage("", id, {MsgDdeTerminate, 1, 0}, 200));
}

TEST_F(WindowPortTest, OneCopyHoldsTheMarkAndAStaleMarkIsTakenOver) {
  {
    // The block ends the life of both locks before the stale mark is tried, so the later lock does
    // not compete with a living holder.
    InstanceLock first(dir.path());
    ASSERT_TRUE(first.Acquire());
    InstanceLock second(dir.path());
    EXPECT_FALSE(second.Acquire()) << "a second copy finds the first";
  }
  // A copy killed without cleaning up leaves its socket file; nobody answers there.
  { std::ofstream(dir / "main") << ""; }
  // An ordinary file named main now stands where the mark belongs; its mere presence must not
  // count as a running copy.
  InstanceLock next(dir.path());
  EXPECT_TRUE(next.Acquire());
  InstanceLock nowhere("");
  EXPECT_TRUE(nowhere.Acquire()) << "without a port folder nothing can be known";
}

TEST(PortDir, IsPrivateToItsOwner) {
  TempDir dir("tq-portdir");
  const std::string wanted = dir / "ports";
  // The old value is copied into a string because the pointer from getenv may no longer be valid
  // after setenv.
  const std::string kept = std::getenv("TQW_PORT_DIR") != nullptr ? std::getenv("TQW_PORT_DIR") : "";
  setenv("TQW_PORT_DIR", wanted.c_str(), 1);
  // The ports folder does not exist yet in the new temporary folder, so PortDir has to create it
  // as well as name it.
  const std::string got = PortDir();
  setenv("TQW_PORT_DIR", kept.c_str(), 1);
  EXPECT_EQ(got, wanted);
  const auto perms = std::filesystem::status(got).permissions();
  // The mask keeps just the read, write and execute bits; they must equal 0700, with nothing for
  // group or others.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace tq::testing
