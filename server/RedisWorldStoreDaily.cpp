// The daily rankings on a Redis primary of their own. Every kill report adds
// to both rankings; with the daily one here, each primary takes one sorted-set
// increment a report. The writer sends each batch's daily kills after the
// world's parts, in numbered MULTI/EXEC parts with a last-applied number of
// this primary's own, so a batch sent again after either Redis failed counts
// once on both.
#include <algorithm>

#include "server/RedisWorldStore.h"

namespace poromina::server {
namespace {

constexpr std::size_t kReadsPerRoundTrip = 1000;

std::string daily_key(std::int32_t day) { return "{pm}:daily:" + std::to_string(day); }

bool is_text(const redisReply* r) { return r && r->type == REDIS_REPLY_STRING; }

std::string text_of(const redisReply* r) { return is_text(r) ? std::string(r->str, r->len) : std::string(); }

std::uint64_t rank_of(const redisReply* r) {
  return r && r->type == REDIS_REPLY_INTEGER && r->integer >= 0 ? static_cast<std::uint64_t>(r->integer) + 1 : 0;
}

// Daily ranks of (key, member) pairs, into the standings already read.
bool add_daily_ranks_of(RedisConnection& from, const std::string& daily,
                        const std::vector<std::pair<std::string, std::string>>& members,
                        std::unordered_map<std::string, SharedStanding>& standings, std::string* error) {
  for (std::size_t first = 0; first < members.size(); first += kReadsPerRoundTrip) {
    const std::size_t end = std::min(members.size(), first + kReadsPerRoundTrip);
    std::vector<std::vector<std::string>> commands;
    for (std::size_t i = first; i < end; ++i) commands.push_back({"ZREVRANK", daily, members[i].second});
    const auto replies = from.pipeline(commands, error);
    if (replies.size() != commands.size()) return false;
    for (std::size_t i = first; i < end; ++i) {
      const auto found = standings.find(members[i].first);
      if (found != standings.end()) found->second.daily_rank = rank_of(replies[i - first].get());
    }
  }
  return true;
}

}  // namespace

// A world that kept its daily rankings in the world's Redis until now:
// today's is copied over before this server adds to it, so naming the daily
// primary does not start the day afresh. Another server that copied it
// first, or wrote there already, wins.
bool RedisWorldStore::carry_daily_over(std::string* error) {
  const std::string key = daily_key(day_key(clock_.local_now()));
  const auto there = daily_connection_->command({"EXISTS", key}, error);
  if (!there) return false;
  if (there->integer != 0) return true;
  const auto dump = connection_->command({"DUMP", key}, error);
  if (!dump) return false;
  if (!is_text(dump.get())) return true;  // not in the world's Redis either
  const auto ttl = connection_->command({"PTTL", key}, error);
  if (!ttl) return false;
  const std::string keep_ms = std::to_string(ttl->integer > 0 ? ttl->integer : 172'800'000);
  std::string why;
  if (!daily_connection_->command({"RESTORE", key, keep_ms, text_of(dump.get())}, &why)) {
    if (why.rfind("BUSYKEY", 0) == 0) return true;
    if (error) *error = "the daily rankings' Redis: copying " + key + ": " + why;
    return false;
  }
  log_.log("store: " + key + " carried over from the world's Redis to the daily rankings' Redis");
  return true;
}

bool RedisWorldStore::apply_daily(const Batch& batch, std::string* error) {
  std::unordered_map<std::string, std::string> members;
  if (!daily_members(batch, members, error)) return false;
  std::uint64_t applied_before = 0;
  if (batch.attempts > 1) {
    const auto last = daily_connection_->command({"GET", "{pm}:applied:" + settings_.server_id}, error);
    if (!last) return false;
    applied_before = is_text(last.get()) ? std::strtoull(last->str, nullptr, 10) : 0;
  }
  for (const ApplyPart& part : daily_parts(batch, members)) {
    if (part.number <= applied_before) continue;
    if (!applied_whole(daily_connection_->pipeline(part.commands, error), error)) {
      if (error) *error = "the daily rankings' Redis: " + *error;
      return false;
    }
  }
  return true;
}

// The member of every player with daily kills: known here, or (a player
// written whole in a part sent before, whose script said nothing) read back.
bool RedisWorldStore::daily_members(const Batch& batch, std::unordered_map<std::string, std::string>& members,
                                    std::string* error) {
  std::vector<std::string> unknown;
  for (const PlayerKills& k : batch.changes.player_kills) {
    if (k.daily == 0) continue;
    const auto found = known_.find(k.key);
    if (found != known_.end() && !found->second.member.empty()) {
      members.emplace(k.key, found->second.member);
    } else {
      unknown.push_back(k.key);
    }
  }
  for (std::size_t first = 0; first < unknown.size(); first += kReadsPerRoundTrip) {
    const std::size_t end = std::min(unknown.size(), first + kReadsPerRoundTrip);
    std::vector<std::vector<std::string>> commands;
    for (std::size_t i = first; i < end; ++i) commands.push_back({"HGET", "{pm}:p:" + unknown[i], "m"});
    const auto replies = connection_->pipeline(commands, error);
    if (replies.size() != commands.size()) return false;
    for (std::size_t i = first; i < end; ++i) {
      if (is_text(replies[i - first].get())) members.emplace(unknown[i], text_of(replies[i - first].get()));
    }
  }
  return true;
}

// The batch's players in the same slices as its world parts, each with the
// same number: MULTI, their daily kills, the days' expiry, the number as the
// last applied here, EXEC. A slice without daily kills sends nothing.
std::vector<RedisWorldStore::ApplyPart> RedisWorldStore::daily_parts(
    const Batch& batch, const std::unordered_map<std::string, std::string>& members) const {
  const WorldChanges& c = batch.changes;
  std::unordered_map<std::string_view, const PlayerKills*> kills;
  for (const PlayerKills& k : c.player_kills) {
    if (k.daily > 0) kills.emplace(k.key, &k);
  }
  const std::size_t per_part = players_per_part(c.players.size());
  std::vector<ApplyPart> parts;
  for (std::size_t first = 0, part = 0; first < c.players.size(); first += per_part, ++part) {
    ApplyPart out{batch.number * 1000 + part, true, {{"MULTI"}}};
    std::vector<std::int32_t> days;
    for (std::size_t i = first; i < std::min(c.players.size(), first + per_part); ++i) {
      const auto k = kills.find(c.players[i].key);
      const auto member = members.find(c.players[i].key);
      if (k == kills.end() || member == members.end()) continue;
      out.commands.push_back({"ZINCRBY", daily_key(k->second->day), std::to_string(k->second->daily), member->second});
      if (std::find(days.begin(), days.end(), k->second->day) == days.end()) days.push_back(k->second->day);
    }
    if (days.empty()) continue;
    for (const std::int32_t day : days) out.commands.push_back({"EXPIRE", daily_key(day), "172800"});
    out.commands.push_back({"SET", "{pm}:applied:" + settings_.server_id, std::to_string(out.number), "EX", "86400"});
    out.commands.push_back({"EXEC"});
    parts.push_back(std::move(out));
  }
  return parts;
}

// Today's players and first rows from the daily primary, their names from
// the world's, and the daily rank of every standing in the view.
bool RedisWorldStore::read_daily(SharedView& view, std::string* error) {
  const std::string daily = daily_key(day_key(clock_.local_now()));
  const auto head = daily_connection_->pipeline(
      {{"ZCARD", daily},
       {"ZREVRANGE", daily, "0", std::to_string(std::max<std::size_t>(settings_.rules.ranking_rows, 1) - 1),
        "WITHSCORES"}},
      error);
  if (head.size() != 2) return false;
  view.daily_players = head[0]->type == REDIS_REPLY_INTEGER && head[0]->integer > 0
                           ? static_cast<std::uint64_t>(head[0]->integer)
                           : 0;
  const redisReply& rows = *head[1];
  std::vector<std::string> names{"HMGET", "{pm}:names"};
  for (std::size_t i = 0; rows.type == REDIS_REPLY_ARRAY && i + 1 < rows.elements; i += 2) {
    names.push_back(text_of(rows.element[i]));
  }
  view.top_daily.clear();
  if (names.size() > 2) {
    const auto named = connection_->command(names, error);
    if (!named) return false;
    for (std::size_t i = 0; i + 1 < rows.elements; i += 2) {
      const redisReply* name = named->type == REDIS_REPLY_ARRAY && i / 2 < named->elements ? named->element[i / 2]
                                                                                           : nullptr;
      view.top_daily.push_back(
          NamedRow{text_of(name), static_cast<std::uint64_t>(std::strtod(text_of(rows.element[i + 1]).c_str(), nullptr))});
    }
  }
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [key, standing] : view.standings) {
    const auto found = known_.find(key);
    if (found != known_.end() && !found->second.member.empty()) members.emplace_back(key, found->second.member);
  }
  if (add_daily_ranks_of(*daily_connection_, daily, members, view.standings, error)) return true;
  if (error) *error = "the daily rankings' Redis: " + *error;
  return false;
}

// For the reader thread: the daily ranks of the players a view script
// answered for, {.., {key, total, rank, daily rank, rows, member}...} at 10.
bool RedisWorldStore::add_daily_ranks(const redisReply& view_reply, SharedView& found) {
  if (view_reply.type != REDIS_REPLY_ARRAY || view_reply.elements <= 10) return true;
  const redisReply& here = *view_reply.element[10];
  std::vector<std::pair<std::string, std::string>> members;
  for (std::size_t i = 0; here.type == REDIS_REPLY_ARRAY && i < here.elements; ++i) {
    const redisReply& p = *here.element[i];
    if (p.type == REDIS_REPLY_ARRAY && p.elements >= 6 && is_text(p.element[0]) && is_text(p.element[5])) {
      members.emplace_back(text_of(p.element[0]), text_of(p.element[5]));
    }
  }
  if (members.empty()) return true;
  std::string why;
  if (!daily_read_connection_ || daily_read_connection_->failed()) {
    daily_read_connection_ = RedisConnection::open(*settings_.daily_address, settings_.timeout, &why);
    if (!daily_read_connection_) return false;
    daily_read_connection_->set_observer(settings_.observer);
  }
  const bool ok = add_daily_ranks_of(*daily_read_connection_, daily_key(day_key(clock_.local_now())), members,
                                     found.standings, &why);
  if (!ok) daily_read_connection_.reset();
  return ok;
}

}  // namespace poromina::server
