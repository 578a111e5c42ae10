/*
 * Shares one job between the calling thread and kept helper threads. PaintCrew::run publishes the
 * job under mutex_ with a new round number, wakes the helpers and works on the job itself. The
 * last helper to finish wakes run, which waits for that because job_ points at the caller's
 * function.
 */
#include "packages/whiteboards/paint_crew.h"

#include <algorithm>
#include <system_error>

namespace nestbay {

PaintCrew& PaintCrew::instance() {
  static PaintCrew crew;
  return crew;
}

bool PaintCrew::run(int helpers, const std::function<void()>& job) {
  std::unique_lock busy(busy_, std::try_to_lock);
  if (!busy.owns_lock()) {
    return false;
  }
  {
    const std::lock_guard lock(mutex_);
    while (static_cast<int>(threads_.size()) < helpers) {
      try {
        threads_.emplace_back(&PaintCrew::serve, this, static_cast<int>(threads_.size()));
      } catch (const std::system_error&) {
        break;  // no thread to be had: fewer help
      }
    }
    taking_ = std::min(helpers, static_cast<int>(threads_.size()));
    running_ = taking_;
    job_ = &job;
    ++round_;
  }
  wake_.notify_all();
  job();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
  return true;
}

PaintCrew::~PaintCrew() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void PaintCrew::serve(int index) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) {
      return;
    }
    // Noted even by a thread that sits the round out, or its wait would end again at once. With
    // taking_ at 2, threads 0 and 1 work and thread 2 goes back to waiting.
    seen = round_;
    if (index >= taking_) {
      continue;
    }
    const std::function<void()>& job = *job_;
    lock.unlock();
    job();
    lock.lock();
    if (--running_ == 0) {
      done_.notify_one();
    }
  }
}

}  // namespace nestbay
