/*
 * Decides when a suspended task may run again. Each awaiter writes its wake condition into the
 * promise, and ready() later checks it against the engine's clock, its frame count or the
 * operation.
 */
#include "platform/engine/Task.h"

#include <cstdio>
#include <exception>

#include "platform/engine/Engine.h"

namespace poromina::engine {

void Task::promise_type::unhandled_exception() noexcept {
  // Game code returns its errors; an exception escaping a task is a bug.
  std::fputs("poromina: exception escaped a timed task\n", stderr);
  std::terminate();
}

bool Task::promise_type::ready() const {
  switch (wake) {
    case Wake::Now:
      return true;
    case Wake::AtTime:
      return engine->time() >= wake_time;
    case Wake::NextFrame:
      // Strictly greater, so a task that waits in frame 10 is not ready again until frame 11,
      // however often it is asked in frame 10.
      return engine->frame_count() > wake_after_frame;
    case Wake::Operation:
      return operation == nullptr || operation->is_done();
  }
  return true;
}

void WaitSeconds::await_suspend(Task::Handle h) const noexcept {
  auto& p = h.promise();
  p.wake = Task::promise_type::Wake::AtTime;
  p.wake_time = p.engine->time() + seconds;
}

void NextFrame::await_suspend(Task::Handle h) const noexcept {
  auto& p = h.promise();
  p.wake = Task::promise_type::Wake::NextFrame;
  p.wake_after_frame = p.engine->frame_count();
}

void WaitOperation::await_suspend(Task::Handle h) const noexcept {
  auto& p = h.promise();
  p.wake = Task::promise_type::Wake::Operation;
  p.operation = operation;
}

}  // namespace poromina::engine
