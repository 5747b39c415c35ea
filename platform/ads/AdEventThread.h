#pragma once
// The simulated provider's own thread: jobs run there in the order they fall
// due, as a real SDK reports from its own threads. Jobs still waiting when
// the thread stops are dropped.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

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
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  // Keyed by due time, then by posting order.
  std::map<std::pair<Clock::time_point, unsigned long long>, Job> jobs_;
  unsigned long long next_order_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace poromina::platform
