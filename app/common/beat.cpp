#include "common/beat.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace nestbay {
namespace {

class BeatClock : public QObject {
 public:
  Beat::Id join(QObject* owner, std::function<void()> fn) {
    const Beat::Id id = nextId_++;
    Follower& follower = followers_[id];
    follower.fn = std::make_shared<std::function<void()>>(std::move(fn));
    follower.gone = connect(owner, &QObject::destroyed, this, [this, id] { leave(id); });
    if (timer_ == 0) {
      start();
    }
    return id;
  }

  void leave(Beat::Id id) {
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

  int size() const { return static_cast<int>(followers_.size()); }

 private:
  struct Follower {
    std::shared_ptr<std::function<void()>> fn;
    QMetaObject::Connection gone;
  };

  // The timer's function holds a guard that says when the timer is gone: cancelled, or dropped
  // with its time source (tests put in a new one), so the next follower starts a new one.
  struct TimerGuard {
    TimerGuard(BeatClock* c, std::uint64_t g) : clock(c), generation(g) {}
    TimerGuard(const TimerGuard&) = delete;
    TimerGuard& operator=(const TimerGuard&) = delete;
    BeatClock* clock;
    std::uint64_t generation;
    ~TimerGuard() {
      if (clock->generation_ == generation) {
        clock->timer_ = 0;
      }
    }
  };

  void start() {
    auto guard = std::make_shared<TimerGuard>(this, ++generation_);
    timer_ = every(Beat::kInterval, this, [this, guard] { tick(); });
  }

  // A follower may join or leave, itself or others, while it is called: those that joined wait
  // for the next beat, those that left are not called.
  void tick() {
    std::vector<Beat::Id> ids;
    ids.reserve(followers_.size());
    for (const auto& [id, follower] : followers_) {
      ids.push_back(id);
    }
    for (const Beat::Id id : ids) {
      const auto found = followers_.find(id);
      if (found != followers_.end()) {
        const std::shared_ptr<std::function<void()>> fn = found->second.fn;
        runTimerEvent(*fn);
      }
    }
  }

  std::map<Beat::Id, Follower> followers_;
  Beat::Id nextId_ = 1;
  TimeSource::TimerId timer_ = 0;
  std::uint64_t generation_ = 0;
};

// Lives as long as the process: followers leave it, it never goes.
BeatClock& clock() {
  static BeatClock* const instance = new BeatClock;
  return *instance;
}

}  // namespace

Beat::Id Beat::join(QObject* owner, std::function<void()> fn) { return clock().join(owner, std::move(fn)); }

void Beat::leave(Id id) {
  if (id != 0) {
    clock().leave(id);
  }
}

int Beat::followers() { return clock().size(); }

}  // namespace nestbay
