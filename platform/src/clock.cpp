/*
 * Thread pauses and event handling through Qt; a pause of zero or less returns before the unsigned
 * cast.
 */
#include <tq/platform/clock.h>

#include <QCoreApplication>
#include <QThread>

namespace tq {

void ThreadSleeper::Sleep(int milliseconds) {
  if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void QtEventPump::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace tq
