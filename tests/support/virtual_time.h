#pragma once

#include "common/task.h"
#include "common/time_source.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace nestbay::testing {

// A time source that moves only when the test says so. advance() fires every due timer in order of
// its due time (then of creation), including timers scheduled while advancing. Installs itself.
class VirtualTime : public QObject, public TimeSource {
 public:
  VirtualTime();
  ~VirtualTime() override;

  void advance(milliseconds by);
  qint64 elapsedMs() const { return nowMs_; }
  // Sets the local wall time that now() reports at this moment.
  void setNow(const QDateTime& local);
  int pendingTimers() const { return static_cast<int>(timers_.size()); }

  TimerId after(milliseconds delay, QObject* owner, std::function<void()> fn) override;
  TimerId every(milliseconds period, QObject* owner, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  QDateTime now() const override;
  QDateTime utcNow() const override;

 private:
  struct Timer {
    qint64 due = 0;
    qint64 period = 0;  // 0 for a one-shot timer
    std::shared_ptr<std::function<void()>> fn;
  };

  TimerId add(qint64 delay, qint64 period, QObject* owner, std::function<void()> fn);

  qint64 nowMs_ = 0;
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  QDateTime wallAtZero_;
};

// Runs a task on and stores its result when it ends. (A capturing lambda coroutine would outlive
// its captures.)
template <class T>
Task<void> storeResult(Task<T> task, T* result) {
  *result = co_await task;
}

}  // namespace nestbay::testing
