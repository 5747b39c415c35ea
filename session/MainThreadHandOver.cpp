/*
 * Swaps the queue out under the lock and runs it unlocked, so work that itself calls post does not
 * deadlock.
 */
#include "session/MainThreadHandOver.h"

namespace poromina {

void MainThreadHandOver::post(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

void MainThreadHandOver::run_pending() {
  std::vector<std::function<void()>> batch;
  {
    const std::lock_guard lock(mutex_);
    batch.swap(pending_);
  }
  for (auto& work : batch) work();
}

}  // namespace poromina
