/*
 * Runs delayed jobs one at a time on its own thread: post_after files them by due time and run
 * takes the earliest. mutex_ guards the map and stopping_ while the thread lives, and wake_ makes
 * run look at both again.
 */
#include "platform/ads/AdEventThread.h"

namespace poromina::platform {

AdEventThread::AdEventThread() : thread_([this] { run(); }) {}

AdEventThread::~AdEventThread() { stop(); }

void AdEventThread::post_after(Clock::duration delay, Job job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.emplace(std::make_pair(Clock::now() + delay, next_order_++), std::move(job));
  }
  wake_.notify_one();
}

void AdEventThread::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // Joining waits for a running job to end, so a job must not call stop() itself.
  if (thread_.joinable()) thread_.join();
  jobs_.clear();
}

void AdEventThread::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto due = jobs_.begin()->first.first;
    if (Clock::now() < due) {
      // A job posted meanwhile ends this wait early, so an earlier one is not kept waiting.
      wake_.wait_until(lock, due);
      continue;
    }
    Job job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    // Unlocked: the job may post again, and what it holds goes before the lock is taken back.
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace poromina::platform
