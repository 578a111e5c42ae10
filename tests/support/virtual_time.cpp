/*
 * Time is a millisecond counter that only advance() moves, jumping from one due timer to the next
 * and running each callback on the caller's stack. The wall clock is that counter added to a base,
 * so both move together. Deferred deletions are carried out after each callback, which also
 * cancels the timers of the owners deleted.
 */
#include "virtual_time.h"

#include <QCoreApplication>

namespace nestbay::testing {

VirtualTime::VirtualTime() : wallAtZero_(QDateTime(QDate(2026, 12, 15), QTime(9, 35, 38))) { setTimeSource(this); }

VirtualTime::~VirtualTime() {
  setTimeSource(nullptr);
  // Dropped timers destroy what waits on them, which may start no new timers here.
  auto timers = std::move(timers_);
  timers.clear();
}

TimeSource::TimerId VirtualTime::after(milliseconds delay, QObject* owner, std::function<void()> fn) {
  return add(delay.count(), 0, owner, std::move(fn));
}

TimeSource::TimerId VirtualTime::every(milliseconds period, QObject* owner, std::function<void()> fn) {
  return add(period.count(), period.count(), owner, std::move(fn));
}

TimeSource::TimerId VirtualTime::add(qint64 delay, qint64 period, QObject* owner, std::function<void()> fn) {
  const TimerId id = nextId_++;
  timers_[id] =
      Timer{nowMs_ + std::max<qint64>(delay, 0), period, std::make_shared<std::function<void()>>(std::move(fn))};
  if (owner != nullptr) {
    QObject::connect(owner, &QObject::destroyed, this, [this, id] { cancel(id); });
  }
  return id;
}

void VirtualTime::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    // The callback is moved out first, so what it captured is destroyed after the map entry has
    // gone and may itself call cancel().
    auto dropped = std::move(it->second);
    timers_.erase(it);
  }
}

void VirtualTime::advance(milliseconds by) {
  const qint64 target = nowMs_ + by.count();
  while (true) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // The strict comparison leaves a tie to the lower id, the timer created first.
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) {
        next = it;
      }
    }
    if (next == timers_.end()) {
      break;
    }
    nowMs_ = next->second.due;
    // Shared so that the function survives its own run, even if it cancels its timer.
    std::shared_ptr<std::function<void()>> fn = next->second.fn;
    if (next->second.period > 0) {
      // Counted from the due time: with a period of 100, advancing 250 from zero fires at 100 and
      // 200 and leaves 300 due.
      next->second.due += next->second.period;
    } else {
      timers_.erase(next);
    }
    runTimerEvent(*fn);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  nowMs_ = target;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void VirtualTime::setNow(const QDateTime& local) { wallAtZero_ = local.addMSecs(-nowMs_); }

QDateTime VirtualTime::now() const { return wallAtZero_.addMSecs(nowMs_); }

QDateTime VirtualTime::utcNow() const { return now().toUTC(); }

}  // namespace nestbay::testing
