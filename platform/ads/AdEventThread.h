#pragma once
// The simulated provider's own thread: jobs run there in the order they fall
// due, as a real SDK reports from its own threads. Jobs still waiting when
// the thread stops are dropped. The browser build has no threads: there the
// jobs run from the browser's event loop between frames, in the same order
// (AdEventTimers.cpp).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace poromina::platform {

class AdEventThread {
 public:
  using Job = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  AdEventThread();
  AdEventThread(const AdEventThread&) = delete;
  AdEventThread& operator=(const AdEventThread&) = delete;
  ~AdEventThread();

  // Runs `job` on the thread once `delay` has passed; jobs due at the same
  // time run in the order posted.
  void post_after(Clock::duration delay, Job job);
  void post(Job job) { post_after(Clock::duration::zero(), std::move(job)); }
  void stop();

 private:
  // Keyed by due time, then by posting order.
  std::map<std::pair<Clock::time_point, unsigned long long>, Job> jobs_;
  unsigned long long next_order_ = 0;
  bool stopping_ = false;
#ifdef __EMSCRIPTEN__
  static void on_timer(void* self);
  void run_due();
  void schedule_next();

  long timer_ = 0;  // the browser's timer for the earliest job; 0 when none
  Clock::time_point timer_due_{};
#else
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
#endif
};

}  // namespace poromina::platform
