#pragma once
// Where the moderation list is kept: beside the world, in its SQLite file or
// in the shared Redis. Every call blocks on the store, so none of them is
// made on the game thread: the admin console's thread makes them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Logger.h"
#include "server/Moderation.h"
#include "server/ServerConfig.h"
#include "server/StoreObserver.h"

namespace poromina::server {

struct ModerationChange {
  enum class Kind { Mute, Ban, BanRange };
  Kind kind = Kind::Mute;
  std::string value;  // a player key, or a canonical range
  bool add = true;    // false: lift it
};

class ModerationStore {
 public:
  virtual ~ModerationStore() = default;
  virtual std::optional<ModerationList> load(std::string* error) = 0;
  // false with a reason when the store could not take it (nothing changed then).
  virtual bool change(const ModerationChange& change, std::string* error) = 0;
  virtual bool set_words(const std::vector<std::string>& words, std::string* error) = 0;
  // A shared store calls `changed` (on a thread of its own) when another
  // server has changed the list; a store of one server never does.
  virtual void watch(std::function<void(ModerationList)> changed) { (void)changed; }
};

// The store that goes with the world's: SQLite in data_dir, or Redis.
// Everything `from` holds added to `to` (`--migrate` brings a world's list
// along into Redis). false with a reason; what was added stays.
bool copy_moderation(ModerationStore& from, ModerationStore& to, std::size_t* copied, std::string* error);

// For SQLite the world's store must be open already.
std::unique_ptr<ModerationStore> open_moderation_store(const ServerConfig& config, StoreObserver* observer, Logger& log,
                                                       std::string* error);

}  // namespace poromina::server
