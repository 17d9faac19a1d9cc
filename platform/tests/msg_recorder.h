#pragma once
// A window that keeps every message it is given: its number and parameters, in order.
#include <cstdint>
#include <tuple>
#include <vector>

#include <QObject>

#include <tq/platform/msg_event.h>

namespace tq::testing {

class MsgRecorder : public QObject {
 public:
  using Record = std::tuple<std::int32_t, std::int64_t, std::int64_t>;
  bool event(QEvent* e) override {
    if (e->type() != MsgEvent::EventType()) return QObject::event(e);
    const auto* m = static_cast<MsgEvent*>(e);
    received.emplace_back(m->Msg(), m->WParam(), m->LParam());
    return true;
  }
  std::vector<Record> received;
};

}  // namespace tq::testing
