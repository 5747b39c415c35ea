#pragma once
// Copying a one-process world (SQLite) into a Redis that several servers
// will share. Registration numbers, totals, today's kills, area totals and
// the recent chat come along; the copy is refused when Redis holds a world.

#include <string>

#include "server/Clock.h"
#include "server/RedisAddress.h"
#include "server/WorldRecords.h"

namespace poromina::server {

struct MigrationResult {
  std::size_t players = 0;
  std::size_t chat_lines = 0;
};

// false with a reason; a partial copy is possible only when Redis fails midway.
// `daily`, when given, is the primary that keeps the daily rankings apart.
bool copy_world_to_redis(const WorldSnapshot& world, const RedisAddress& address, const RedisAddress* daily,
                         std::int32_t today, MigrationResult& result, std::string* error);

}  // namespace poromina::server
