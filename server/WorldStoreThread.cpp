/*
 * Moves saving onto a writer thread through a small queue. save() puts a batch into waiting_ or
 * folds it into the last one; write_loop() takes a failed batch or the oldest one, folds the rest
 * into it, and writes the result with one call. mutex_ guards the queue and its flags, while
 * inner_mutex_ guards the real store and is held for the whole write, so the two stay separate and
 * queuing never waits for the disk.
 */
#include "server/WorldStoreThread.h"

#include <utility>

#include "server/WorldStoreBatch.h"

namespace poromina::server {

WorldStoreThread::WorldStoreThread(WorldStore& inner, Logger& log, StoreThreadSettings settings)
    : inner_(inner), log_(log), settings_(settings), writer_([this] { write_loop(); }) {}

WorldStoreThread::~WorldStoreThread() {
  {
    // Set under the lock, or the writer could test stopping_, miss the change and the wake-up, and
    // sleep on while join() waits.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_writer_.notify_all();
  writer_.join();
}

std::optional<WorldSnapshot> WorldStoreThread::load(std::string* error) {
  const std::lock_guard lock(inner_mutex_);
  return inner_.load(error);
}

bool WorldStoreThread::save(WorldChanges changes, std::string* error) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      if (error) *error = "the store is closing";
      return false;
    }
    ++stats_.batches_taken;
    // With a limit of 8, the ninth waiting batch is merged into the eighth, and the queue stays at
    // 8.
    if (waiting_.size() < settings_.max_waiting_batches) {
      waiting_.push_back(std::move(changes));
    } else {
      merge_later_changes(waiting_.back(), std::move(changes));
      ++stats_.folded_batches;
      if (!behind_logged_) {
        behind_logged_ = true;
        log_.log("store: the writer is behind; " + std::to_string(waiting_.size()) +
                 " batches waiting, newer ones are folded into the last");
      }
    }
  }
  wake_writer_.notify_one();
  return true;
}

std::optional<WorldChanges> WorldStoreThread::take_written() {
  const std::lock_guard lock(mutex_);
  return written_batch_.take();
}

bool WorldStoreThread::flush(std::string* error) {
  std::unique_lock lock(mutex_);
  // Failures from before the call do not count: after 5 in a row, with flush_attempts at 3,
  // waiting ends at 8.
  const int failures_before = failures_in_a_row_;
  wake_writer_.notify_one();
  written_.wait(lock, [&] {
    return nothing_to_write() || failures_in_a_row_ - failures_before >= settings_.flush_attempts ||
           (stopping_ && !writing_);
  });
  if (nothing_to_write()) return true;
  if (error) *error = last_error_;
  return false;
}

StoreThreadStats WorldStoreThread::stats() const {
  const std::lock_guard lock(mutex_);
  return stats_;
}

// Holds only the store's lock, so save() still queues meanwhile. `use` must not call load() or
// run_alone() here, which would lock the same mutex again, nor flush(), which may wait for the
// blocked writer.
void WorldStoreThread::run_alone(const std::function<void()>& use) {
  const std::lock_guard store_lock(inner_mutex_);
  use();
}

void WorldStoreThread::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Only stopping ends this pause early; a new batch or a flush() does not.
    if (retry_ && !stopping_) {
      // A failing disk is not hammered; new batches still queue meanwhile.
      wake_writer_.wait_for(lock, settings_.retry_pause, [&] { return stopping_; });
    } else {
      wake_writer_.wait(lock, [&] { return stopping_ || !waiting_.empty() || retry_; });
    }
    if (waiting_.empty() && !retry_) {
      if (stopping_) return;
      continue;
    }
    WorldChanges batch;
    // The failed batch is older than the waiting ones, so it must be the base they fold into for
    // the later records to win.
    if (retry_) {
      batch = std::move(*retry_);
      retry_.reset();
    } else {
      batch = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Folded without the lock: the game thread hands over the next batch
    // meanwhile instead of waiting for this one.
    auto later = std::move(waiting_);
    waiting_.clear();
    // The batch is now in neither waiting_ nor retry_; this flag keeps flush() from reporting it
    // as written.
    writing_ = true;
    lock.unlock();
    for (auto& changes : later) merge_later_changes(batch, std::move(changes));
    std::string why;
    bool ok = false;
    {
      const std::lock_guard store_lock(inner_mutex_);
      const auto started = std::chrono::steady_clock::now();
      // Passed as a copy, because the original is needed afterwards for a retry or for
      // take_written().
      ok = inner_.save(batch, &why);
      if (StoreObserver* observer = observer_.load()) observer->saved("sqlite", std::chrono::steady_clock::now() - started, ok);
    }
    lock.lock();
    writing_ = false;
    ++stats_.writes;
    if (ok) {
      failures_in_a_row_ = 0;
      written_batch_.keep(std::move(batch));
      if (behind_logged_ && waiting_.empty()) {
        behind_logged_ = false;
        log_.log("store: the writer has caught up");
      }
    } else {
      ++stats_.failed_writes;
      ++failures_in_a_row_;
      last_error_ = why;
      // Problems, not events: an operator who logs only warnings hears of
      // them, once and then once a minute of tries rather than every second.
      if (failures_in_a_row_ == 1 || failures_in_a_row_ % 60 == 0 || stopping_) {
        log_.error("store: saving the world failed (" + std::to_string(failures_in_a_row_) +
                   (failures_in_a_row_ == 1 ? " try" : " tries in a row") + "), will retry: " + why);
      }
      // A failure while stopping drops the batch instead of setting retry_, so the loop can end
      // even if the disk never recovers.
      if (stopping_) {
        log_.error("store: stopping with " + std::to_string(batch.players.size()) + " players' changes unsaved");
      } else {
        retry_ = std::move(batch);
      }
    }
    written_.notify_all();
    if (stopping_ && waiting_.empty() && !retry_) return;
  }
}

}  // namespace poromina::server
