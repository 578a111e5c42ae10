/*
 * A polling thread reads the start time and number that each Input publishes, and signals the
 * constructing thread once an input passes the limit. The handler prints the stack from inside
 * that thread, which then resumes. One start time is shared, so inputs must not overlap.
 */
#include "fuzz_watchdog.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <execinfo.h>
#include <unistd.h>

// Present when the program is built with a sanitizer: symbolised frames.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace nestbay::fuzz {
namespace {

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs on the UI thread, interrupted wherever it hangs.
void printStack(int) {
  const char heading[] = "==watchdog== an input has run for 5 s; the UI thread is at:\n";
  // stdio is not async-signal-safe, so this writes directly, leaving out the terminating zero.
  [[maybe_unused]] const auto written = write(STDERR_FILENO, heading, sizeof heading - 1);
  if (__sanitizer_print_stack_trace != nullptr) {
    __sanitizer_print_stack_trace();
  } else {
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  }
}

}  // namespace

Watchdog::Watchdog() : uiThread_(pthread_self()) {
  struct sigaction action {};
  action.sa_handler = printStack;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // Installed before the thread starts, as an unhandled SIGUSR2 would end the process.
  sigaction(SIGUSR2, &action, nullptr);
  thread_ = std::thread([this] { watch(); });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

Watchdog::Input::Input(Watchdog& dog) : dog_(dog) {
  // Counted before the start is stored, so a watcher that sees the start also sees the new number.
  dog_.inputs_.fetch_add(1);
  dog_.startedNs_.store(steadyNs());
}

Watchdog::Input::~Input() { dog_.startedNs_.store(0); }

void Watchdog::watch() {
  std::uint64_t reported = 0;
  std::unique_lock lock(mutex_);
  // Times out every 100 ms, so an overrun is noticed after about 5.0 to 5.1 s.
  while (!stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
    const std::int64_t started = startedNs_.load();
    const std::uint64_t input = inputs_.load();
    if (started == 0 || input == reported || steadyNs() - started < std::chrono::nanoseconds(kLimit).count()) {
      continue;
    }
    reported = input;
    overruns_.fetch_add(1);
    pthread_kill(uiThread_, SIGUSR2);
  }
}

}  // namespace nestbay::fuzz
