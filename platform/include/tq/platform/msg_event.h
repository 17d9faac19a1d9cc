#pragma once
// Messages between the windows of the environment: one posted event that carries the message
// number and its two parameters (<tq/platform/messages.h>), and optionally an object whose ownership
// passes to the receiver. Posted messages are delivered in the order they were posted, on the GUI
// thread; a sent message is handled before the call returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QEvent>

#include <tq/base/notice.h>
#include <tq/platform/window_ids.h>
#include <tq/project/editor_services.h>

class QObject;

namespace tq {

// What a message hands over (an equation editor's caller, for example). An undelivered message frees
// it with itself.
class MsgPayload {
 public:
  virtual ~MsgPayload() = default;
};

class MsgEvent : public QEvent {
 public:
  MsgEvent(std::int32_t msg, std::int64_t wParam, std::int64_t lParam, std::unique_ptr<MsgPayload> payload = nullptr);

  // The event type of every message, registered once.
  static QEvent::Type EventType();

  std::int32_t Msg() const { return msg_; }
  std::int64_t WParam() const { return wParam_; }
  std::int64_t LParam() const { return lParam_; }
  MsgPayload* Payload() const { return payload_.get(); }
  // The receiver takes the payload over.
  std::unique_ptr<MsgPayload> TakePayload() { return std::move(payload_); }

 private:
  std::int32_t msg_;
  std::int64_t wParam_, lParam_;
  std::unique_ptr<MsgPayload> payload_;
};

// Posts the message to the window; false when there is no such window (the payload is freed then).
bool PostMsg(QObject* target, std::int32_t msg, std::int64_t wParam = 0, std::int64_t lParam = 0,
             std::unique_ptr<MsgPayload> payload = nullptr);
bool PostMsg(WindowId target, std::int32_t msg, std::int64_t wParam = 0, std::int64_t lParam = 0,
             std::unique_ptr<MsgPayload> payload = nullptr);
// Hands the message to the window at once; false when there is no such window.
bool SendMsg(QObject* target, std::int32_t msg, std::int64_t wParam = 0, std::int64_t lParam = 0);
bool SendMsg(WindowId target, std::int32_t msg, std::int64_t wParam = 0, std::int64_t lParam = 0);

// The message handlers of one window by number. A window's event() passes every event through
// Dispatch: a message with a handler is handled; a message without one is taken and changes nothing.
class MsgTable {
 public:
  using Handler = std::function<void(MsgEvent&)>;
  void On(std::int32_t msg, Handler handler);
  // True for every message (handled or not), false for any other event.
  bool Dispatch(QEvent* event) const;

 private:
  std::unordered_map<std::int32_t, Handler> handlers_;
};

// The messages of the editor windows' base, posted to the windows of their ids and to the main
// window.
class PostingMessageSink : public WindowMessageSink {
 public:
  explicit PostingMessageSink(WindowId mainWindow) : main_(mainWindow) {}
  void PostToWindow(WindowId window, std::int32_t message, std::int64_t wParam, std::int64_t lParam) override;
  void PostToMain(std::int32_t message, std::int64_t wParam, std::int64_t lParam) override;
  bool MainWindowExists() const override;

 private:
  WindowId main_;
};

// Where a project base posts its changed-state notice: a message to one window.
class PostingChangeSink : public ChangeSink {
 public:
  explicit PostingChangeSink(WindowId target) : target_(target) {}
  void Post(std::int32_t message, std::int64_t wParam, std::int64_t lParam) override;

 private:
  WindowId target_;
};

}  // namespace tq
