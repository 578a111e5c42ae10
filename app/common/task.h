#pragma once

// A tiny coroutine task for step sequences on the UI thread ("wait 500 ms, show the overlay, ...").
//
// - A Task starts at once and runs until its first wait; whoever calls it may co_await it or drop
//   it (fire and forget).
// - A coroutine that is a member function of a QObject is owned by that object: when the object is
//   gone, the coroutine is destroyed at its next resumption instead of resuming.
// - A wait whose event can no longer come (its timer's owner went, its callback was dropped) destroys
//   the waiting coroutine, and with it every coroutine that awaits it.
// - An error that escapes a dropped task is logged, like any error that ends an event.
//
// g++ 12 miscompiles a co_await inside a condition or a larger expression, and destroys temporaries
// of a co_await expression twice. So: co_await only as a statement of its own or as the initializer
// of a local (`const bool up = co_await ws().connect();`), awaitables with state as named locals,
// and no string literal temporaries in the awaited call.

#include "common/log.h"
#include "common/time_source.h"

#include <QObject>
#include <QPointer>

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace nestbay {

template <class T = void>
class Task;

namespace detail {

struct OwnerGuard {
  QPointer<QObject> owner;
  bool hasOwner = false;
  bool alive() const { return !hasOwner || !owner.isNull(); }
  QObject* timerOwner() const { return hasOwner ? owner.data() : nullptr; }
};

struct StateBase {
  bool done = false;
  bool awaited = false;
  bool dropped = false;
  std::exception_ptr error;
  std::coroutine_handle<> continuation;
  OwnerGuard continuationGuard;
};

template <class T>
struct State : StateBase {
  std::optional<T> value;
};

template <>
struct State<void> : StateBase {};

inline void reportDropped(StateBase& state) {
  if (state.error && state.dropped && !state.awaited) {
    logError(std::exchange(state.error, nullptr));
  }
}

// Resumes a suspended coroutine once, or destroys it if its owner is gone or the event never comes.
class Resumer {
 public:
  Resumer(std::coroutine_handle<> handle, OwnerGuard guard) : handle_(handle), guard_(std::move(guard)) {}
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;
  ~Resumer() {
    if (handle_) {
      std::exchange(handle_, nullptr).destroy();
    }
  }

  void resume() {
    if (!handle_) {
      return;
    }
    auto handle = std::exchange(handle_, nullptr);
    if (guard_.alive()) {
      handle.resume();
    } else {
      handle.destroy();
    }
  }

 private:
  std::coroutine_handle<> handle_;
  OwnerGuard guard_;
};

template <class T>
struct PromiseBase {
  std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
  OwnerGuard guard;

  PromiseBase() = default;
  // A member coroutine sees its object as the first argument: a QObject becomes the owner.
  template <class First, class... Rest>
  explicit PromiseBase(First& first, Rest&&...) {
    if constexpr (std::is_base_of_v<QObject, std::remove_cvref_t<First>>) {
      guard.owner = &first;
      guard.hasOwner = true;
    }
  }

  ~PromiseBase() {
    // Destroyed before finishing: whoever awaited us can never resume.
    if (!state->done && state->continuation) {
      std::exchange(state->continuation, nullptr).destroy();
    }
  }

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) noexcept {
      // Everything needed after the frame is gone is copied out of it first.
      std::shared_ptr<State<T>> st = state;
      st->done = true;
      self.destroy();
      if (st->continuation) {
        auto next = std::exchange(st->continuation, nullptr);
        if (st->continuationGuard.alive()) {
          return next;
        }
        next.destroy();
        return std::noop_coroutine();
      }
      reportDropped(*st);
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
    std::shared_ptr<State<T>> state;
  };

  FinalAwaiter final_suspend() noexcept { return FinalAwaiter{state}; }
  void unhandled_exception() { state->error = std::current_exception(); }
};

template <class T>
struct ReturnValue : PromiseBase<T> {
  using PromiseBase<T>::PromiseBase;
  template <class U>
  void return_value(U&& value) {
    this->state->value.emplace(std::forward<U>(value));
  }
};

template <>
struct ReturnValue<void> : PromiseBase<void> {
  using PromiseBase<void>::PromiseBase;
  void return_void() {}
};

template <class P>
OwnerGuard guardOf(std::coroutine_handle<P> handle) {
  if constexpr (requires { handle.promise().guard; }) {
    return handle.promise().guard;
  } else {
    return {};
  }
}

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::ReturnValue<T> {
    using detail::ReturnValue<T>::ReturnValue;
    Task get_return_object() { return Task(this->state); }
  };

  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  ~Task() { drop(); }

  bool done() const { return state_ && state_->done; }

  auto operator co_await() && { return awaiter(); }
  auto operator co_await() & { return awaiter(); }

  // Lets the task run on without anyone waiting for it.
  void detach() && {
    drop();
    state_.reset();
  }

 private:
  explicit Task(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

  void drop() {
    if (state_ && !state_->dropped) {
      state_->dropped = true;
      if (state_->done) {
        detail::reportDropped(*state_);
      }
    }
  }

  struct Awaiter {
    std::shared_ptr<detail::State<T>> state;
    bool await_ready() const noexcept { return state->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
      state->continuation = handle;
      state->continuationGuard = detail::guardOf(handle);
    }
    T await_resume() {
      if (state->error) {
        std::rethrow_exception(std::exchange(state->error, nullptr));
      }
      if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
      }
    }
  };

  Awaiter awaiter() {
    state_->awaited = true;
    return Awaiter{state_};
  }

  std::shared_ptr<detail::State<T>> state_;
};

// co_await wait(500ms): resumes after the delay on the time source; with a QObject owner the wait
// is dropped (and the coroutine destroyed) when the owner goes.
struct wait {
  milliseconds delay;
  explicit wait(milliseconds d) : delay(d) {}

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    auto guard = detail::guardOf(handle);
    auto resumer = std::make_shared<detail::Resumer>(handle, guard);
    after(delay, guard.timerOwner(), [resumer] { resumer->resume(); });
  }
  void await_resume() const noexcept {}
};

// co_await untilCalled<T>([](auto done) { startSomething(done); }): resumes with the value passed to
// `done`. When every copy of `done` is dropped uncalled, the waiting coroutine is destroyed.
template <class T>
struct untilCalled {
  using Done = std::function<void(T)>;
  std::function<void(Done)> start;
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();

  explicit untilCalled(std::function<void(Done)> s) : start(std::move(s)) {}

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    auto resumer = std::make_shared<detail::Resumer>(handle, detail::guardOf(handle));
    start([resumer, result = result](T value) {
      if (!result->has_value()) {
        result->emplace(std::move(value));
        resumer->resume();
      }
    });
  }
  T await_resume() { return std::move(**result); }
};

}  // namespace nestbay
