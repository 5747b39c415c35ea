// The browser build's AdEventThread: one browser timer for the earliest job,
// so jobs run from the browser's event loop, between frames, in due order.
#include <emscripten/eventloop.h>

#include <chrono>

#include "platform/ads/AdEventThread.h"

namespace poromina::platform {

AdEventThread::AdEventThread() = default;

AdEventThread::~AdEventThread() { stop(); }

void AdEventThread::post_after(Clock::duration delay, Job job) {
  if (stopping_) return;
  jobs_.emplace(std::make_pair(Clock::now() + delay, next_order_++), std::move(job));
  schedule_next();
}

void AdEventThread::stop() {
  stopping_ = true;
  if (timer_ != 0) emscripten_clear_timeout(timer_);
  timer_ = 0;
  jobs_.clear();
}

void AdEventThread::on_timer(void* self) {
  auto* events = static_cast<AdEventThread*>(self);
  events->timer_ = 0;
  events->run_due();
  events->schedule_next();
}

void AdEventThread::run_due() {
  while (!stopping_ && !jobs_.empty() && jobs_.begin()->first.first <= Clock::now()) {
    Job job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    job();  // may post again
  }
}

void AdEventThread::schedule_next() {
  if (stopping_ || jobs_.empty()) return;
  const Clock::time_point due = jobs_.begin()->first.first;
  if (timer_ != 0 && timer_due_ <= due) return;
  if (timer_ != 0) emscripten_clear_timeout(timer_);
  const auto wait = std::chrono::duration<double, std::milli>(due - Clock::now()).count();
  timer_due_ = due;
  timer_ = emscripten_set_timeout(&AdEventThread::on_timer, wait > 0 ? wait : 0, this);
}

}  // namespace poromina::platform
