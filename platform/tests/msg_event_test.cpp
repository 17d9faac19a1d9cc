// Window ids and the messages between windows: ids that never collide with the small numbers of
// outside programs, posted messages in order, payloads that are never lost nor leaked, sent
// messages handled at once, and the handler table that lets unknown numbers pass.
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimerEvent>

#include "msg_recorder.h"

#include <tq/platform/messages.h>

namespace tq::testing {
namespace {

// Checks how windows get their numbers and how messages reach them. A QObject is registered under
// an id, and PostMsg and SendMsg accept either the id or the object. Posted messages wait in Qt's
// queue until sendPostedEvents hands them to the window's event method, so the tests call it
// before they look at the result; sent ones need no such call. The numbering is shared by the
// whole process, so tests compare ids with each other or with the lower bound and never expect an
// exact one.
TEST(WindowIds, StartAt1000AreUniqueAndGoWithTheirWindow) {
  std::set<WindowId> ids;
  // The windows stay alive through the loop, so all 50 ids are in use at once. The pointers keep
  // each object at its address while the vector grows.
  std::vector<std::unique_ptr<QObject>> windows;
  for (int i = 0; i < 50; ++i) {
    windows.push_back(std::make_unique<QObject>());
    const WindowId id = RegisterWindow(windows.back().get());
    EXPECT_GE(id, FirstWindowId);
    EXPECT_EQ(RegisterWindow(windows.back().get()), id) << "registered twice, the same id";
    EXPECT_EQ(FindWindow(id), windows.back().get());
    EXPECT_EQ(WindowIdOf(windows.back().get()), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
  const WindowId first = WindowIdOf(windows.front().get());
  // Destroying the object is enough to end its registration, without a call to UnregisterWindow.
  windows.front().reset();
  EXPECT_EQ(FindWindow(first), nullptr) << "a destroyed window is no longer found";
  const WindowId second = WindowIdOf(windows[1].get());
  // This window is still alive, so both directions of the lookup must forget it.
  UnregisterWindow(second);
  EXPECT_EQ(FindWindow(second), nullptr);
  EXPECT_EQ(WindowIdOf(windows[1].get()), NoWindow);
  EXPECT_EQ(FindWindow(NoWindow), nullptr);
  EXPECT_EQ(FindWindow(EndOfModel), nullptr);
  EXPECT_EQ(RegisterWindow(nullptr), NoWindow);
}

TEST(WindowIds, AnEditorWindowKeepsTheNumberItsDeskGaveIt) {
  QObject editorWindow, other, another;
  const WindowId deskNumber = NewWindowId();  // as the editor windows' desk numbers its windows
  EXPECT_GE(deskNumber, FirstWindowId);
  // A chosen number is accepted when number and window are both free, or already belong to each
  // other. Any other pairing is refused and changes nothing, which is why other can still be
  // registered below.
  EXPECT_TRUE(RegisterWindowAs(&editorWindow, deskNumber));
  EXPECT_EQ(FindWindow(deskNumber), &editorWindow);
  EXPECT_TRUE(RegisterWindowAs(&editorWindow, deskNumber)) << "again, the same";
  EXPECT_FALSE(RegisterWindowAs(&other, deskNumber)) << "the number names a window";
  EXPECT_FALSE(RegisterWindowAs(&editorWindow, deskNumber + 1)) << "the window has its number";
  EXPECT_FALSE(RegisterWindowAs(&another, NoWindow));
  const WindowId next = RegisterWindow(&other);
  EXPECT_GT(next, deskNumber) << "one numbering for every window";
  EXPECT_GT(NewWindowId(), next);
}

TEST(MsgEvents, PostedMessagesArriveInOrderWithTheirParameters) {
  MsgRecorder window;
  const WindowId id = RegisterWindow(&window);
  EXPECT_TRUE(PostMsg(id, MsgApplyCommandStates));
  EXPECT_TRUE(PostMsg(&window, MsgRebuildProject, 1, 0));
  EXPECT_TRUE(PostMsg(id, MsgDdeTerminate, EndOfModel, -7));
  // Posting only queues, so the receiver has seen nothing yet.
  EXPECT_TRUE(window.received.empty());
  QCoreApplication::sendPostedEvents();
  // Each record is the number, WParam and LParam. Messages posted by id and by pointer share one
  // order, parameters left out arrive as 0, and -7 keeps its sign.
  EXPECT_EQ(window.received, (std::vector<MsgRecorder::Record>{{1033, 0, 0}, {1035, 1, 0}, {993, 1, -7}}));
}

TEST(MsgEvents, SentMessagesAreHandledBeforeTheCallReturns) {
  MsgRecorder window;
  const WindowId id = RegisterWindow(&window);
  EXPECT_TRUE(SendMsg(id, MsgApplyCommandStates, 2, 3));
  EXPECT_EQ(window.received, (std::vector<MsgRecorder::Record>{{1033, 2, 3}}));
  EXPECT_FALSE(SendMsg(id + 100000, MsgApplyCommandStates));
  // The cast picks the overload that takes an object, since a bare nullptr does not say so.
  EXPECT_FALSE(SendMsg(static_cast<QObject*>(nullptr), MsgApplyCommandStates));
}

class CountedPayload : public MsgPayload {
 public:
  // The counter is held by reference and changed again by the destructor, so it must outlive the
  // payload.
  explicit CountedPayload(int& alive) : alive_(alive) { ++alive_; }
  ~CountedPayload() override { --alive_; }

 private:
  int& alive_;
};

// Takes the payload of the one message it handles.
class TakingWindow : public QObject {
 public:
  bool event(QEvent* e) override {
    // The cast below is valid only for this event type. Other events go on to QObject, which needs
    // them for its own work.
    if (e->type() != MsgEvent::EventType()) return QObject::event(e);
    // The payload now belongs to the window, so the event has nothing left to free when it is
    // deleted.
    taken = static_cast<MsgEvent*>(e)->TakePayload();
    return true;
  }
  std::unique_ptr<MsgPayload> taken;
};

TEST(MsgEvents, APayloadGoesToItsReceiverOrIsFreedWithItsMessage) {
  int alive = 0;
  {
    TakingWindow window;
    PostMsg(&window, MsgOpenEqEditor, 0, 0, std::make_unique<CountedPayload>(alive));
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(window.taken, nullptr);
    // Qt has deleted the delivered event by now, and the payload lives on because the window took
    // it.
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
  {
    auto window = std::make_unique<TakingWindow>();
    PostMsg(window.get(), MsgOpenEqEditor, 0, 0, std::make_unique<CountedPayload>(alive));
    EXPECT_EQ(alive, 1);
    window.reset();  // the window goes before the message is delivered
    QCoreApplication::sendPostedEvents();
    // Qt deletes the events still queued for a destroyed object, and the payload goes with its
    // event.
    EXPECT_EQ(alive, 0);
  }
  // The payload was moved into the call, so the caller could no longer free it after the refusal.
  EXPECT_FALSE(PostMsg(WindowId{999999}, MsgOpenEqEditor, 0, 0, std::make_unique<CountedPayload>(alive)));
  EXPECT_EQ(alive, 0) << "no such window: the payload is freed at once";
}

TEST(MsgEvents, TheTableHandlesKnownNumbersAndTakesUnknownOnesUnchanged) {
  MsgTable table;
  std::vector<std::int64_t> handled;
  table.On(MsgApplyCommandStates, [&](MsgEvent& m) { handled.push_back(m.WParam()); });
  MsgEvent known(MsgApplyCommandStates, 5, 0);
  MsgEvent unknown(MsgUnused, 6, 0);
  QTimerEvent other(1);
  // A true result means that the event was a message, not that a handler ran: the unknown number
  // gives true as well, yet only 5 is recorded. False leaves the event to the caller, as with the
  // timer event.
  EXPECT_TRUE(table.Dispatch(&known));
  EXPECT_TRUE(table.Dispatch(&unknown));
  EXPECT_FALSE(table.Dispatch(&other));
  EXPECT_FALSE(table.Dispatch(nullptr));
  EXPECT_EQ(handled, (std::vector<std::int64_t>{5}));
}

TEST(MsgEvents, TheEditorWindowsMessagesArePostedToTheirWindows) {
  auto mainWindow = std::make_unique<MsgRecorder>();
  MsgRecorder editor;
  // The sink is given an id and not a pointer, so it can outlive the main window and still ask
  // whether it exists.
  PostingMessageSink sink(RegisterWindow(mainWindow.get()));
  const WindowId editorId = RegisterWindow(&editor);
  EXPECT_TRUE(sink.MainWindowExists());
  sink.PostToWindow(editorId, MsgRefresh, 0, 0);
  sink.PostToMain(MsgApplyCommandStates, 0, 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(editor.received, (std::vector<MsgRecorder::Record>{{1025, 0, 0}}));
  EXPECT_EQ(mainWindow->received, (std::vector<MsgRecorder::Record>{{1033, 0, 0}}));
  // The window is held by a pointer so that it can go while the sink is still in use.
  mainWindow.reset();
  EXPECT_FALSE(sink.MainWindowExists());
  sink.PostToMain(MsgApplyCommandStates, 0, 0);  // to no window: nothing happens
  QCoreApplication::sendPostedEvents();
}

TEST(MsgEvents, TheBasesChangedNoticeIsPostedToItsWindow) {
  MsgRecorder window;
  PostingChangeSink sink(RegisterWindow(&window));
  sink.Post(MsgBaseChanged, 0, 0);
  // The notice is queued, not sent, so the window gets it only after Post has returned.
  EXPECT_TRUE(window.received.empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window.received, (std::vector<MsgRecorder::Record>{{1032, 0, 0}}));
}

TEST(MsgEvents, TheNumbersOfTheMessages) {
  // The tests above expect some of these numbers as plain literals, so a changed number shows
  // there too: 0x3E1 is the 993 of the posting test.
  EXPECT_EQ(MsgRefresh, 1025);
  EXPECT_EQ(MsgEndNameEdit, 1027);
  EXPECT_EQ(MsgEditElement, 1028);
  EXPECT_EQ(MsgShowElement, 1029);
  EXPECT_EQ(MsgBaseChanged, 1032);
  EXPECT_EQ(MsgApplyCommandStates, 1033);
  EXPECT_EQ(MsgProjectChanged, 1039);
  EXPECT_EQ(MsgDdeTerminate, 0x3E1);
  EXPECT_EQ(MsgDdeInitiate, 992);
  EXPECT_EQ(MsgDdeExecute, 1000);
}

}  // namespace
}  // namespace tq::testing
