/*
 * Copies a world snapshot into Redis, with today's ranking going to a database of its own when one
 * is given. Both targets are checked for existing data before the first write. Players are then
 * sent in pipelined batches, followed by the id counter, areas and chat, with the lap and
 * population at the end. A failure returns false and leaves what was already written in place.
 */
#include "server/WorldMigration.h"

#include <cstdio>
#include <optional>

#include "server/RedisChatFeed.h"
#include "server/RedisConnection.h"

namespace poromina::server {
namespace {

// The key layout the shared store's scripts use (see RedisScripts.cpp).
std::string member_of(std::uint64_t id) {
  char text[16] = {};
  // Redis orders equal scores by member text, so the id is turned round: id 1 gives 999999999998
  // and id 2 gives 999999999997, and a ranking read from the highest down lists the lower id first
  // on a tie. The zero padding makes text order match number order. Ids must not exceed
  // 999999999999.
  std::snprintf(text, sizeof text, "%012llu", static_cast<unsigned long long>(999'999'999'999ULL - id));
  return text;
}

std::string area_member(std::int16_t number) {
  char text[8] = {};
  // The same reversal for areas: number 1 gives 32766 and number 13 gives 32754.
  std::snprintf(text, sizeof text, "%05d", 32767 - number);
  return text;
}

// Sends the commands in one pipeline and reads every answer.
class Pipeline {
 public:
  explicit Pipeline(RedisConnection& c) : c_(c) {}
  void add(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    // hiredis copies the arguments into its output buffer, so the caller's strings may go away
    // before finish(); the explicit lengths let names and chat hold any byte.
    redisAppendCommandArgv(c_.context(), static_cast<int>(argv.size()), argv.data(), lengths.data());
    ++waiting_;
  }
  bool finish(std::string* error) {
    bool ok = true;
    for (; waiting_ > 0; --waiting_) {
      void* raw = nullptr;
      if (redisGetReply(c_.context(), &raw) != REDIS_OK) {
        if (error) *error = c_.context()->errstr;
        // The connection has failed, so no further replies can be read from it.
        return false;
      }
      RedisReply reply(static_cast<redisReply*>(raw));
      // The first error is kept and reading goes on, so that the replies left do not get matched
      // to later commands.
      if (reply->type == REDIS_REPLY_ERROR && ok) {
        ok = false;
        if (error) *error = std::string(reply->str, reply->len);
      }
    }
    return ok;
  }
  std::size_t waiting() const { return waiting_; }

 private:
  RedisConnection& c_;
  std::size_t waiting_ = 0;
};

}  // namespace

bool copy_world_to_redis(const WorldSnapshot& world, const RedisAddress& address, const RedisAddress* daily,
                         std::int32_t today, MigrationResult& result, std::string* error) {
  const std::string today_key = "{pm}:daily:" + std::to_string(today);
  auto c = RedisConnection::open(address, std::chrono::milliseconds(10'000), error);
  if (!c) return false;
  // {pm}:world is written last, so a copy cut short after some players is recognised by {pm}:total
  // and refused too.
  auto exists = c->command({"EXISTS", "{pm}:world", "{pm}:total"}, error);
  if (!exists) return false;
  if (exists->integer != 0) {
    if (error) *error = to_string(address) + " already holds a world; copy into an empty database";
    return false;
  }
  std::unique_ptr<RedisConnection> d;
  if (daily) {
    d = RedisConnection::open(*daily, std::chrono::milliseconds(10'000), error);
    if (!d) return false;
    auto held = d->command({"EXISTS", today_key}, error);
    if (!held) return false;
    if (held->integer != 0) {
      if (error) *error = to_string(*daily) + " already holds today's ranking; copy into an empty database";
      return false;
    }
  }
  constexpr std::size_t kPerRoundTrip = 1000;
  Pipeline p(*c);
  std::optional<Pipeline> own_daily;
  if (d) own_daily.emplace(*d);
  Pipeline& daily_p = own_daily ? *own_daily : p;
  std::uint64_t last_id = 0;
  for (const PlayerRecord& r : world.players) {
    const std::string member = member_of(r.id);
    // Kills of an earlier day stay in the player's hash but do not enter today's ranking.
    const bool today_counts = r.daily_day == today && r.daily > 0;
    p.add({"HSET", "{pm}:p:" + r.key, "m", member, "id", std::to_string(r.id), "name", r.name, "prefecture",
           std::to_string(r.prefecture), "country", std::to_string(r.country), "total", std::to_string(r.total),
           "daily", std::to_string(r.daily), "day", std::to_string(r.daily_day)});
    p.add({"ZADD", "{pm}:total", std::to_string(r.total), member});
    p.add({"HSET", "{pm}:names", member, r.name});
    if (today_counts) daily_p.add({"ZADD", today_key, std::to_string(r.daily), member});
    last_id = std::max(last_id, r.id);
    // With one shared pipeline its count is added twice: 125 players with kills today make 500
    // commands, which reach 1000 here. The second finish() then has nothing to read and returns
    // true.
    if (p.waiting() + daily_p.waiting() >= kPerRoundTrip && !(p.finish(error) && daily_p.finish(error))) return false;
  }
  // Two days in seconds. It follows the ZADDs because Redis sets an expiry only on a key that
  // exists; with no kills today it just answers 0.
  daily_p.add({"EXPIRE", today_key, "172800"});
  if (!daily_p.finish(error)) return false;
  // The highest id in use, not the one after it; 0 when there are no players.
  p.add({"SET", "{pm}:next_id", std::to_string(last_id)});
  for (const AreaTotal& a : world.prefectures) p.add({"ZADD", "{pm}:prefectures", std::to_string(a.points), area_member(a.number)});
  for (const AreaTotal& a : world.countries) p.add({"ZADD", "{pm}:countries", std::to_string(a.points), area_member(a.number)});
  // Each LPUSH goes to the head, so the last line of world.chat ends up first in the list.
  for (const ChatLine& line : world.chat) p.add({"LPUSH", "{pm}:chat", pack_chat("migrated", line)});
  // Last, so servers that start meanwhile see no half-copied world as a fresh one.
  const WorldCounters counters = world.counters.value_or(WorldCounters{});
  if (world.counters) {
    p.add({"HSET", "{pm}:world", "lap", std::to_string(counters.lap), "population",
           std::to_string(counters.population)});
  }
  if (!p.finish(error)) return false;
  result.players = world.players.size();
  result.chat_lines = world.chat.size();
  return true;
}

}  // namespace poromina::server
