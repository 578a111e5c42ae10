#pragma once

#include "common/time_source.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace nestbay {

// A timer of one period that its followers share: they are called in the same instants, in the
// order they joined. It runs on the program's time source, and only while someone follows it.
// Beat is the one that steps movers; the day lists' paging turns on another.
class SharedClock : public QObject {
 public:
  using Id = std::uint64_t;
  explicit SharedClock(milliseconds period) : period_(period) {}

  // Calls fn every period until leave(id) or until the owner goes. When the clock was idle it
  // starts now, so the first call comes a period later; a follower joining a running clock is
  // called first at its next tick, sooner than that.
  Id join(QObject* owner, std::function<void()> fn);
  // Leaving with an id that has left already, or with 0, does nothing.
  void leave(Id id);
  int followers() const { return static_cast<int>(followers_.size()); }
  bool isRunning() const { return timer_ != 0; }

 private:
  struct Follower {
    std::shared_ptr<std::function<void()>> fn;
    QMetaObject::Connection gone;
  };
  struct TimerGuard;

  void start();
  void tick();

  milliseconds period_;
  std::map<Id, Follower> followers_;
  Id nextId_ = 1;
  TimeSource::TimerId timer_ = 0;
  std::uint64_t generation_ = 0;
};

// One step clock for everything on screen that moves in steps: the weather line, the cakes, fades
// and reveals. The software renderer walks the whole scene for every frame, however small the
// change, so movers that each kept a timer of their own cost a frame each at their own phase;
// movers on one beat share a frame. Every frame costs about the same whatever moved, so the beat's
// rate is the idle cost of anything moving: twelve and a half steps a second move a line in steps of
// two pixels (a classic marquee stepped about as often, six pixels at a time). The beat runs on the
// program's time source, and only while something follows it.
class Beat {
 public:
  using Id = std::uint64_t;
  static constexpr milliseconds kInterval{80};

  // Calls fn at every beat until leave(id) or until the owner goes. When the beat was idle it
  // starts now, so the first call comes kInterval later; a follower joining a running beat is
  // called first at its next beat, sooner than that.
  static Id join(QObject* owner, std::function<void()> fn);
  // Leaving with an id that has left already, or with 0, does nothing.
  static void leave(Id id);
  static int followers();
};

}  // namespace nestbay
