#pragma once
// Where the world is kept between runs. The server loads once at start and
// saves batches of changes; another store (shared between server processes)
// plugs in here without the world noticing.

#include <optional>
#include <string>
#include <utility>

#include "server/WorldRecords.h"

namespace poromina::server {

class WorldStore {
 public:
  virtual ~WorldStore() = default;

  virtual std::optional<WorldSnapshot> load(std::string* error) = 0;
  // All of `changes` or nothing; false leaves the stored state as it was.
  // Taken by value so a store that writes later (WorldStoreThread) can keep
  // the batch without copying it.
  virtual bool save(WorldChanges changes, std::string* error) = 0;
  // A batch already written, handed back so that its records' memory holds
  // the next one: a batch freed and made anew costs a malloc and a free per
  // changed player, thousands a second. None from a store that keeps none.
  virtual std::optional<WorldChanges> take_written() { return std::nullopt; }
};

// What a store with a writer thread keeps for take_written(): the batch it
// wrote last (of two not yet taken, the larger, which holds more records).
// Not freed on the writer thread: its strings would go back to the game
// thread's malloc arena under that arena's lock, stalling the game thread.
// The store's own lock guards it.
class WrittenBatch {
 public:
  void keep(WorldChanges&& batch) {
    if (!batch_ || batch_->players.size() < batch.players.size()) batch_ = std::move(batch);
  }
  std::optional<WorldChanges> take() {
    std::optional<WorldChanges> out = std::move(batch_);
    batch_.reset();
    return out;
  }

 private:
  std::optional<WorldChanges> batch_;
};

}  // namespace poromina::server
