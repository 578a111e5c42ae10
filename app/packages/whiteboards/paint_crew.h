#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nestbay {

// Threads that help paint long drawings, started at the first such painting and kept: starting
// them anew for every painting costs up to a millisecond where cores are busy.
class PaintCrew {
 public:
  static PaintCrew& instance();

  PaintCrew(const PaintCrew&) = delete;
  PaintCrew& operator=(const PaintCrew&) = delete;

  // Runs job on this thread and on up to `helpers` kept threads at once, and returns when every
  // one of them has returned. False, having run nothing, while another painting has the crew.
  bool run(int helpers, const std::function<void()>& job);

 private:
  PaintCrew() = default;
  ~PaintCrew();

  void serve(int index);

  std::mutex busy_;  // held by the painting that has the crew
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* job_ = nullptr;
  std::uint64_t round_ = 0;  // one more for every job handed out
  int taking_ = 0;           // the threads that take part in this round: those numbered below
  int running_ = 0;          // of them, those not yet done
  bool stop_ = false;
};

}  // namespace nestbay
