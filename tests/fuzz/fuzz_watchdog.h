#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace nestbay::fuzz {

// Watches the UI thread from a thread of its own: an input it has not finished within 5 s of real
// time gets the UI thread's stack printed once to standard error, and the input runs on. A hang
// that a replay does not reproduce still shows where it was.
class Watchdog {
 public:
  static constexpr std::chrono::milliseconds kLimit{5000};

  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Marks one input as running on the calling thread while it lives.
  class Input {
   public:
    explicit Input(Watchdog& dog);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

   private:
    Watchdog& dog_;
  };

  // Inputs that ran over the limit so far.
  int overruns() const { return overruns_.load(); }

 private:
  void watch();

  std::atomic<std::int64_t> startedNs_{0};  // 0 while no input runs
  std::atomic<std::uint64_t> inputs_{0};
  std::atomic<int> overruns_{0};
  pthread_t uiThread_{};
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace nestbay::fuzz
