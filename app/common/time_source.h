#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>

namespace nestbay {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Every wait, timer and "now" of the program goes through this interface, so tests drive the
// program on virtual time. A timer with an owner is dropped, unfired, when the owner goes; its
// function is destroyed then (a waiting coroutine is destroyed with it).
class TimeSource {
 public:
  using TimerId = std::uint64_t;

  virtual ~TimeSource() = default;

  virtual TimerId after(milliseconds delay, QObject* owner, std::function<void()> fn) = 0;
  virtual TimerId every(milliseconds period, QObject* owner, std::function<void()> fn) = 0;
  // Cancelling an unknown, fired or dropped timer does nothing.
  virtual void cancel(TimerId id) = 0;

  virtual QDateTime now() const = 0;  // local wall time
  virtual QDateTime utcNow() const = 0;
};

TimeSource& timeSource();
// Installs a time source (tests); nullptr restores the production one.
void setTimeSource(TimeSource* source);

inline TimeSource::TimerId after(milliseconds delay, QObject* owner, std::function<void()> fn) {
  return timeSource().after(delay, owner, std::move(fn));
}
inline TimeSource::TimerId every(milliseconds period, QObject* owner, std::function<void()> fn) {
  return timeSource().every(period, owner, std::move(fn));
}
inline void cancelTimer(TimeSource::TimerId id) { timeSource().cancel(id); }
inline QDateTime now() { return timeSource().now(); }
inline QDateTime utcNow() { return timeSource().utcNow(); }

// Runs a timer's function as the top of an event: an error that nothing caught is logged and the
// program goes on.
void runTimerEvent(const std::function<void()>& fn);

// Production: QTimer and the system clock.
class QtTimeSource : public QObject, public TimeSource {
 public:
  TimerId after(milliseconds delay, QObject* owner, std::function<void()> fn) override;
  TimerId every(milliseconds period, QObject* owner, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  QDateTime utcNow() const override { return QDateTime::currentDateTimeUtc(); }

 private:
  TimerId start(milliseconds interval, bool repeat, QObject* owner, std::function<void()> fn);
  TimerId nextId_ = 1;
  QHash<TimerId, QObject*> timers_;
};

}  // namespace nestbay
