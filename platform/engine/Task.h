/*
 * Gives a coroutine handle a single owner and supplies three awaiters that leave a wake condition
 * in the promise. A new coroutine starts suspended, which leaves time to set the promise's engine
 * pointer; the time and frame waits dereference it. After release() the caller must destroy the
 * handle.
 */
#pragma once
// Timed tasks: coroutines owned by a component and resumed by the engine on
// the main thread. A task waits in game time (wait_seconds), for the next
// frame (next_frame) or for an asynchronous operation (wait_for).

#include <coroutine>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/engine/AsyncOperation.h"

namespace poromina::engine {

class Engine;

class Task {
 public:
  struct promise_type {
    enum class Wake { Now, AtTime, NextFrame, Operation };

    Engine* engine = nullptr;
    // A task that has not waited yet counts as ready, so its first resume needs no condition.
    Wake wake = Wake::Now;
    float wake_time = 0.0f;
    std::uint64_t wake_after_frame = 0;
    std::shared_ptr<const AsyncOperation> operation;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Staying suspended at the end keeps the coroutine frame alive, so its owner can see that it
    // is done and destroy it. Otherwise the frame would free itself and reset() would destroy it a
    // second time.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    bool ready() const;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    // Without this check a self-move would destroy the coroutine it is meant to keep.
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  // The scheduler takes the coroutine over.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

struct WaitSeconds {
  float seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitOperation {
  std::shared_ptr<const AsyncOperation> operation;
  // With no operation, or a finished one, the task runs straight on without suspending.
  bool await_ready() const noexcept { return !operation || operation->is_done(); }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

inline WaitSeconds wait_seconds(float seconds) { return WaitSeconds{seconds}; }
inline NextFrame next_frame() { return NextFrame{}; }
inline WaitOperation wait_for(std::shared_ptr<const AsyncOperation> operation) {
  return WaitOperation{std::move(operation)};
}

}  // namespace poromina::engine
