#include "common/beat.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace nestbay {

// The timer's function holds a guard that says when the timer is gone: cancelled, or dropped with
// its time source (tests put in a new one), so the next follower starts a new one.
struct SharedClock::TimerGuard {
  TimerGuard(SharedClock* c, std::uint64_t g) : clock(c), generation(g) {}
  TimerGuard(const TimerGuard&) = delete;
  TimerGuard& operator=(const TimerGuard&) = delete;
  SharedClock* clock;
  std::uint64_t generation;
  ~TimerGuard() {
    if (clock->generation_ == generation) {
      clock->timer_ = 0;
    }
  }
};

SharedClock::Id SharedClock::join(QObject* owner, std::function<void()> fn) {
  const Id id = nextId_++;
  Follower& follower = followers_[id];
  follower.fn = std::make_shared<std::function<void()>>(std::move(fn));
  follower.gone = connect(owner, &QObject::destroyed, this, [this, id] { leave(id); });
  if (timer_ == 0) {
    start();
  }
  return id;
}

void SharedClock::leave(Id id) {
  const auto found = followers_.find(id);
  if (found == followers_.end()) {
    return;
  }
  disconnect(found->second.gone);
  followers_.erase(found);
  if (followers_.empty() && timer_ != 0) {
    cancelTimer(std::exchange(timer_, 0));
  }
}

void SharedClock::start() {
  auto guard = std::make_shared<TimerGuard>(this, ++generation_);
  timer_ = every(period_, this, [this, guard] { tick(); });
}

// A follower may join or leave, itself or others, while it is called: those that joined wait for
// the next tick, those that left are not called.
void SharedClock::tick() {
  std::vector<Id> ids;
  ids.reserve(followers_.size());
  for (const auto& [id, follower] : followers_) {
    ids.push_back(id);
  }
  for (const Id id : ids) {
    const auto found = followers_.find(id);
    if (found != followers_.end()) {
      const std::shared_ptr<std::function<void()>> fn = found->second.fn;
      runTimerEvent(*fn);
    }
  }
}

namespace {

// Lives as long as the process: followers leave it, it never goes.
SharedClock& clock() {
  static SharedClock* const instance = new SharedClock(Beat::kInterval);
  return *instance;
}

}  // namespace

Beat::Id Beat::join(QObject* owner, std::function<void()> fn) { return clock().join(owner, std::move(fn)); }

void Beat::leave(Id id) {
  if (id != 0) {
    clock().leave(id);
  }
}

int Beat::followers() { return clock().followers(); }

}  // namespace nestbay
