/*
 * Carries numbered messages with two parameters through Qt's event system. PostMsg queues an event
 * for later, while SendMsg has it handled before it returns; both report false when there is no
 * target. On the receiving side, MsgTable picks the handler by message number, and the sinks
 * forward their calls to PostMsg.
 */
#include <tq/platform/msg_event.h>

#include <QCoreApplication>
#include <QObject>

namespace tq {

MsgEvent::MsgEvent(std::int32_t msg, std::int64_t wParam, std::int64_t lParam, std::unique_ptr<MsgPayload> payload)
    : QEvent(EventType()), msg_(msg), wParam_(wParam), lParam_(lParam), payload_(std::move(payload)) {}

QEvent::Type MsgEvent::EventType() {
  // The number is registered once, on first use, so senders and Dispatch agree on it.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostMsg(QObject* target, std::int32_t msg, std::int64_t wParam, std::int64_t lParam,
             std::unique_ptr<MsgPayload> payload) {
  if (target == nullptr) return false;
  // Qt owns the posted event and deletes it after delivery, payload included. True means queued,
  // not handled.
  QCoreApplication::postEvent(target, new MsgEvent(msg, wParam, lParam, std::move(payload)));
  return true;
}

bool PostMsg(WindowId target, std::int32_t msg, std::int64_t wParam, std::int64_t lParam,
             std::unique_ptr<MsgPayload> payload) {
  return PostMsg(FindWindow(target), msg, wParam, lParam, std::move(payload));
}

bool SendMsg(QObject* target, std::int32_t msg, std::int64_t wParam, std::int64_t lParam) {
  if (target == nullptr) return false;
  // sendEvent doesn't take ownership, so the event can live on the stack.
  MsgEvent event(msg, wParam, lParam);
  QCoreApplication::sendEvent(target, &event);
  return true;
}

bool SendMsg(WindowId target, std::int32_t msg, std::int64_t wParam, std::int64_t lParam) {
  return SendMsg(FindWindow(target), msg, wParam, lParam);
}

// A second handler for the same number replaces the first.
void MsgTable::On(std::int32_t msg, Handler handler) { handlers_[msg] = std::move(handler); }

bool MsgTable::Dispatch(QEvent* event) const {
  // This test is what makes the cast below valid.
  if (event == nullptr || event->type() != MsgEvent::EventType()) return false;
  auto* message = static_cast<MsgEvent*>(event);
  if (const auto it = handlers_.find(message->Msg()); it != handlers_.end() && it->second) it->second(*message);
  // A message without a handler still counts as dispatched; false is kept for other kinds of
  // event.
  return true;
}

void PostingMessageSink::PostToWindow(WindowId window, std::int32_t message, std::int64_t wParam, std::int64_t lParam) {
  PostMsg(window, message, wParam, lParam);
}

void PostingMessageSink::PostToMain(std::int32_t message, std::int64_t wParam, std::int64_t lParam) {
  PostMsg(main_, message, wParam, lParam);
}

bool PostingMessageSink::MainWindowExists() const { return FindWindow(main_) != nullptr; }

void PostingChangeSink::Post(std::int32_t message, std::int64_t wParam, std::int64_t lParam) {
  PostMsg(target_, message, wParam, lParam);
}

}  // namespace tq
