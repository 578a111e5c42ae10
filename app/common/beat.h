#pragma once

#include "common/time_source.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace nestbay {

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
