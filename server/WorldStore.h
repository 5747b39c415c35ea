#pragma once
// Where the world is kept between runs. The server loads once at start and
// saves batches of changes; another store (shared between server processes)
// plugs in here without the world noticing.

#include <optional>
#include <string>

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

}  // namespace poromina::server
