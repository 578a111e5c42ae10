/*
 * Hands out one process-wide clock: the installed one, or a QTimer-based fallback while none is
 * installed. One-shot and repeating timers share a single start step, which gives each an id and a
 * QTimer. The id map drops an entry when its timer is destroyed, so cancel only finds timers that
 * still exist.
 */
#include "common/time_source.h"

#include "common/log.h"

#include <QTimer>

namespace nestbay {
namespace {

TimeSource*& installed() {
  static TimeSource* source = nullptr;
  return source;
}

}  // namespace

TimeSource& timeSource() {
  if (installed() == nullptr) {
    static QtTimeSource production;
    return production;
  }
  return *installed();
}

void setTimeSource(TimeSource* source) { installed() = source; }

void runTimerEvent(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    logError(e);
  }
}

TimeSource::TimerId QtTimeSource::after(milliseconds delay, QObject* owner, std::function<void()> fn) {
  return start(delay, false, owner, std::move(fn));
}

TimeSource::TimerId QtTimeSource::every(milliseconds period, QObject* owner, std::function<void()> fn) {
  return start(period, true, owner, std::move(fn));
}

TimeSource::TimerId QtTimeSource::start(milliseconds interval, bool repeat, QObject* owner, std::function<void()> fn) {
  const TimerId id = nextId_++;
  // Parenting the timer to its owner is what drops it, with its function, when the owner goes.
  auto* timer = new QTimer(owner != nullptr ? owner : this);
  timer->setSingleShot(!repeat);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(interval);
  timers_.insert(id, timer);
  QObject::connect(timer, &QObject::destroyed, this, [this, id] { timers_.remove(id); });
  QObject::connect(timer, &QTimer::timeout, timer, [timer, repeat, fn = std::move(fn)] {
    // A fired one-shot is deleted on a later turn, because its function is stored in the
    // connection and is about to run.
    if (!repeat) {
      timer->deleteLater();
    }
    runTimerEvent(fn);
  });
  timer->start();
  return id;
}

void QtTimeSource::cancel(TimerId id) {
  // Taking the id out makes a second cancel do nothing.
  if (QObject* timer = timers_.take(id)) {
    static_cast<QTimer*>(timer)->stop();
    timer->deleteLater();
  }
}

}  // namespace nestbay
