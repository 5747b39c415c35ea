#pragma once
// Saving off the game thread. save() only queues the batch (a move), and a
// writer thread of its own hands it to the real store, so no player waits for
// the disk. Batches are written in the order given; while one write runs the
// next ones wait, and a write takes everything waiting as one batch. Past
// `max_waiting_batches` the newest are folded into the last waiting one, so
// memory stays bounded by the size of the world. A failed write keeps its
// batch and is tried again, ahead of anything newer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Logger.h"
#include "server/StoreObserver.h"
#include "server/WorldStore.h"

namespace poromina::server {

struct StoreThreadSettings {
  std::size_t max_waiting_batches = 8;
  std::chrono::milliseconds retry_pause{1000};
  int flush_attempts = 3;  // failed writes in a row before flush() gives up
};

struct StoreThreadStats {
  std::uint64_t batches_taken = 0;
  std::uint64_t writes = 0;
  std::uint64_t failed_writes = 0;
  std::uint64_t folded_batches = 0;  // merged because the writer was behind
};

class WorldStoreThread final : public WorldStore {
 public:
  WorldStoreThread(WorldStore& inner, Logger& log, StoreThreadSettings settings = {});
  // Writes what is still waiting (one try), then stops the writer.
  ~WorldStoreThread() override;
  WorldStoreThread(const WorldStoreThread&) = delete;
  WorldStoreThread& operator=(const WorldStoreThread&) = delete;

  std::optional<WorldSnapshot> load(std::string* error) override;
  // Queues the batch; true unless the writer has stopped.
  bool save(WorldChanges changes, std::string* error) override;
  std::optional<WorldChanges> take_written() override;
  // Waits until everything given so far is written; false with the last
  // error once `flush_attempts` writes in a row have failed.
  bool flush(std::string* error);
  StoreThreadStats stats() const;
  // Runs `use` with the real store while no write is under way (a backup
  // copies a whole batch or none of it); the writer waits meanwhile.
  void run_alone(const std::function<void()>& use);
  // Told of every write from now on (before the first save).
  void set_observer(StoreObserver* observer) { observer_ = observer; }

 private:
  void write_loop();
  bool nothing_to_write() const { return waiting_.empty() && !retry_ && !writing_; }

  WorldStore& inner_;
  Logger& log_;
  StoreThreadSettings settings_;

  mutable std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::condition_variable written_;
  std::deque<WorldChanges> waiting_;
  std::optional<WorldChanges> retry_;  // a failed batch, older than everything waiting
  WrittenBatch written_batch_;  // 15 ms a second of the game thread at 20,000 players when freed here
  bool writing_ = false;
  bool stopping_ = false;
  bool behind_logged_ = false;
  int failures_in_a_row_ = 0;
  std::string last_error_;
  StoreThreadStats stats_;
  std::atomic<StoreObserver*> observer_{nullptr};
  std::mutex inner_mutex_;  // the real store is used by one thread at a time
  std::thread writer_;      // last: starts once everything above is ready
};

}  // namespace poromina::server
