/*
 * Copies a moderation list from one store into another and picks the store a server runs on. The
 * copy loads the source once, then writes mutes, bans and ranges one change at a time and the
 * words as a single set. SQLite is chosen when no Redis is configured.
 */
#include "server/ModerationStore.h"

#include "server/RedisCredentials.h"
#include "server/RedisModeration.h"
#include "server/SqliteModeration.h"

namespace poromina::server {

bool copy_moderation(ModerationStore& from, ModerationStore& to, std::size_t* copied, std::string* error) {
  const auto list = from.load(error);
  if (!list) return false;
  std::size_t n = 0;
  const auto add = [&](ModerationChange::Kind kind, const std::set<std::string>& values) {
    for (const auto& value : values) {
      if (!to.change({kind, value, true}, error)) return false;
      ++n;
    }
    return true;
  };
  // The chain stops at the first group that fails, so `error` keeps that reason. An empty word
  // list is not written, which leaves the words `to` already has.
  const bool ok = add(ModerationChange::Kind::Mute, list->muted) && add(ModerationChange::Kind::Ban, list->banned) &&
                  add(ModerationChange::Kind::BanRange, list->banned_ranges) &&
                  (list->words.empty() || to.set_words(list->words, error));
  if (copied) *copied = n + list->words.size();
  return ok;
}

std::unique_ptr<ModerationStore> open_moderation_store(const ServerConfig& config, StoreObserver* observer, Logger& log,
                                                       std::string* error) {
  if (config.redis.empty()) return SqliteModeration::open(config.data_dir / "world.sqlite3", error);
  const auto address = shared_store_address(config, error);
  if (!address) return nullptr;
  return RedisModeration::open(*address, observer, log, error);
}

}  // namespace poromina::server
