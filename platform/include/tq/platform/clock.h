#pragma once
// Time, waiting and the event pump, behind interfaces so that tests neither wait nor depend on the
// hour: the clock gives the local date and time, the sleeper pauses the GUI thread as the original
// did between polls, the pump lets pending window events run (the original's ProcessMessages).
#include <QDateTime>

namespace tq {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime Now() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void Sleep(int milliseconds) = 0;
};

class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessEvents() = 0;
};

class SystemClock : public Clock {
 public:
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

class ThreadSleeper : public Sleeper {
 public:
  void Sleep(int milliseconds) override;
};

class QtEventPump : public EventPump {
 public:
  void ProcessEvents() override;
};

}  // namespace tq
