#include "server/RedisWorldStore.h"

#include <algorithm>
#include <utility>

#include "server/RedisScripts.h"
#include "server/WorldStoreBatch.h"

namespace poromina::server {
namespace {

constexpr int kFlushAttempts = 3;

std::string reply_text(const redisReply* r) {
  if (r == nullptr) return {};
  if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) return std::string(r->str, r->len);
  if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
  return {};
}

std::uint64_t reply_number(const redisReply* r) {
  if (r == nullptr) return 0;
  if (r->type == REDIS_REPLY_INTEGER) return r->integer < 0 ? 0 : static_cast<std::uint64_t>(r->integer);
  const std::string text = reply_text(r);
  return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

RedisWorldStore::RedisWorldStore(RedisStoreSettings settings, Logger& log, const Clock& clock)
    : settings_(std::move(settings)), log_(log), clock_(clock), backoff_(settings_.first_backoff) {}

std::unique_ptr<RedisWorldStore> RedisWorldStore::open(RedisStoreSettings settings, Logger& log, const Clock& clock,
                                                       std::string* error) {
  std::unique_ptr<RedisWorldStore> store(new RedisWorldStore(std::move(settings), log, clock));
  store->connection_ = RedisConnection::open(store->settings_.address, store->settings_.timeout, error);
  if (!store->connection_) return nullptr;
  store->connection_->set_observer(store->settings_.observer);
  store->chat_feed_ = std::make_unique<RedisChatFeed>(store->settings_.address, store->settings_.server_id, log,
                                                      [raw = store.get()] { raw->announce(); });
  store->writer_ = std::thread([raw = store.get()] { raw->write_loop(); });
  store->reader_ = std::thread([raw = store.get()] { raw->read_loop(); });
  log.log("store: world in " + to_string(store->settings_.address) + " as server " + store->settings_.server_id);
  return store;
}

RedisWorldStore::~RedisWorldStore() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  {
    const std::lock_guard lock(reads_mutex_);
    reads_stopping_ = true;
  }
  reads_wake_.notify_all();
  if (reader_.joinable()) reader_.join();
}

// Only what this server needs before its first view: the counters, the
// recent chat and the area totals. Players' records stay in Redis.
std::optional<WorldSnapshot> RedisWorldStore::load(std::string* error) {
  std::unique_lock lock(mutex_);
  writing_ = true;  // the writer keeps off the connection meanwhile
  lock.unlock();
  WorldSnapshot out;
  std::string why;
  bool ok = connected(&why);
  if (ok) {
    auto w = connection_->command({"HMGET", "{pm}:world", "lap", "population"}, &why);
    ok = w != nullptr;
    if (ok && w->elements == 2 && w->element[0]->type != REDIS_REPLY_NIL) {
      out.counters = WorldCounters{static_cast<std::int16_t>(reply_number(w->element[0])),
                                   reply_number(w->element[1])};
    }
  }
  if (ok) {
    auto chat = connection_->command(
        {"LRANGE", "{pm}:chat", "0", std::to_string(std::max<std::size_t>(settings_.rules.chat_lines, 1) - 1)}, &why);
    ok = chat != nullptr;
    for (std::size_t i = chat ? chat->elements : 0; i > 0; --i) {
      auto line = unpack_chat(reply_text(chat->element[i - 1]), nullptr);
      if (!line) continue;
      line->seq = out.chat.size() + 1;
      out.chat.push_back(std::move(*line));
    }
  }
  lock.lock();
  writing_ = false;
  lock.unlock();
  wake_.notify_all();
  if (!ok) {
    if (error) *error = "reading the world from Redis: " + why;
    return std::nullopt;
  }
  return out;
}

std::optional<WorldChanges> RedisWorldStore::take_written() {
  const std::lock_guard lock(mutex_);
  return written_batch_.take();
}

bool RedisWorldStore::save(WorldChanges changes, std::string* error) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      if (error) *error = "the store is closing";
      return false;
    }
    fold_into_backlog(std::move(changes));
  }
  wake_.notify_one();
  return true;
}

// Called with mutex_ held.
void RedisWorldStore::fold_into_backlog(WorldChanges&& changes) {
  if (!backlog_) {
    backlog_ = std::move(changes);
    return;
  }
  if (backlog_->players.size() >= settings_.max_backlog_players) {
    // Keep what is cheap and shared by all: the population and the online list.
    backlog_->population_kills += changes.population_kills;
    backlog_->counters = changes.counters;
    backlog_->online_keys = std::move(changes.online_keys);
    backlog_->online_count = changes.online_count;
    if (!bound_logged_) {
      bound_logged_ = true;
      log_.warn("store: Redis backlog holds " + std::to_string(backlog_->players.size()) +
               " players' changes, the bound; newer players' kills are dropped until Redis is back");
    }
    return;
  }
  merge_later_changes(*backlog_, std::move(changes));
}

bool RedisWorldStore::flush(std::string* error) {
  std::unique_lock lock(mutex_);
  const int failures_before = failures_in_a_row_;
  wake_.notify_one();
  written_.wait(lock, [&] { return idle() || failures_in_a_row_ - failures_before >= kFlushAttempts; });
  if (idle()) return true;
  if (error) *error = last_error_;
  return false;
}

void RedisWorldStore::set_public_address(std::string address) {
  const std::lock_guard lock(mutex_);
  presence_address_ = std::move(address);
}

void RedisWorldStore::set_news_handler(std::function<void()> handler) {
  const std::lock_guard lock(mutex_);
  news_ = std::move(handler);
}

std::optional<SharedView> RedisWorldStore::take_view() {
  const std::lock_guard lock(mutex_);
  std::optional<SharedView> out = std::move(view_);
  view_.reset();
  return out;
}

std::size_t RedisWorldStore::backlog_players() const {
  const std::lock_guard lock(mutex_);
  return (backlog_ ? backlog_->players.size() : 0) + (in_flight_ ? in_flight_->changes.players.size() : 0);
}

void RedisWorldStore::announce() {
  std::function<void()> news;
  {
    const std::lock_guard lock(mutex_);
    news = news_;
  }
  if (news) news();
}

void RedisWorldStore::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!in_flight_ && backlog_ && !writing_) {
      in_flight_ = Batch{next_batch_++, std::move(*backlog_)};
      backlog_.reset();
      bound_logged_ = false;
    }
    if (!in_flight_ || writing_) {
      if (stopping_ && !writing_) return;
      wake_.wait(lock);
      continue;
    }
    writing_ = true;
    lock.unlock();
    std::optional<SharedView> view;
    std::string why;
    const auto write_started = std::chrono::steady_clock::now();
    const bool ok = write(*in_flight_, view, &why);
    if (settings_.observer) settings_.observer->saved("redis", std::chrono::steady_clock::now() - write_started, ok);
    lock.lock();
    writing_ = false;
    if (ok) {
      written_batch_.keep(std::move(in_flight_->changes));
      in_flight_.reset();
      failures_in_a_row_ = 0;
      backoff_ = settings_.first_backoff;
      if (down_) log_.log("store: Redis is back; the backlog is written");
      down_ = false;
      if (view) view_ = std::move(view);
    } else {
      ++failures_in_a_row_;
      last_error_ = why;
      connection_.reset();
      if (!down_) log_.warn("store: writing to Redis failed, keeping the changes and retrying: " + why);
      down_ = true;
    }
    written_.notify_all();
    if (ok) {
      lock.unlock();
      announce();
      lock.lock();
      continue;
    }
    if (stopping_) {
      log_.error("store: stopping with changes not written to Redis: " + why);
      return;
    }
    // A growing pause, so a Redis that is away is not hammered.
    wake_.wait_for(lock, backoff_, [&] { return stopping_; });
    backoff_ = std::min(backoff_ * 2, settings_.max_backoff);
  }
}

bool RedisWorldStore::connected(std::string* error) {
  if (connection_ && !connection_->failed()) return true;
  connection_ = RedisConnection::open(settings_.address, settings_.timeout, error);
  if (connection_) connection_->set_observer(settings_.observer);
  return connection_ != nullptr;
}

// Script calls one after the other, not pipelined: Redis runs everything a
// client has sent before it turns to the next client, so a pipeline of
// slices would hold other servers' ranking reads behind all of them.
std::vector<RedisReply> RedisWorldStore::one_by_one(const std::vector<std::vector<std::string>>& calls,
                                                    std::string* error) {
  std::vector<RedisReply> replies;
  for (const auto& call : calls) {
    auto reply = connection_->command(call, error);
    if (!reply) return {};
    replies.push_back(std::move(reply));
  }
  return replies;
}

bool RedisWorldStore::write(const Batch& batch, std::optional<SharedView>& view, std::string* error) {
  if (!connected(error)) return false;
  const auto parts = one_by_one(apply_calls(batch), error);
  if (parts.empty()) return false;
  const redisReply* applied = parts.front().get();
  std::vector<AddressSpend> spent_elsewhere;
  if (applied->type == REDIS_REPLY_ARRAY && applied->elements == 4) {
    spent_elsewhere = others_spending(*applied->element[3], batch.changes.address_spend);
  }
  if (applied->type == REDIS_REPLY_ARRAY && applied->elements >= 3 && applied->element[0]->integer > 0) {
    // Only the server whose batch ended the lap says so: one line per lap change.
    log_.log("store: lap " + std::to_string(applied->element[1]->integer) + " started");
  }
  // The online players' ranks in slices, each its own script call, so other
  // servers' commands and this server's ranking reads run in between.
  constexpr std::size_t kPlayersPerRead = 200;
  const auto& keys = batch.changes.online_keys;
  std::vector<std::vector<std::string>> reads;
  for (std::size_t first = 0; first == 0 || first < keys.size(); first += kPlayersPerRead) {
    reads.push_back(view_args(keys, first, std::min(kPlayersPerRead, keys.size() - first)));
  }
  const auto replies = one_by_one(reads, error);
  if (replies.empty()) return false;
  view = parse_view(*replies.front());
  view->through_batch = batch.changes.batch_number;
  view->spent_elsewhere = std::move(spent_elsewhere);
  for (std::size_t i = 1; i < replies.size(); ++i) add_standings(*replies[i], *view);
  return true;
}

// The sums in Redis less what they were at this server's last batch and
// less what this batch added are what the other servers spent meanwhile.
// For an address first seen here, all the others spent in the sums' life
// counts (at most an hour of it): stricter than the bounds' own windows,
// once, rather than a fresh allowance on every server.
std::vector<AddressSpend> RedisWorldStore::others_spending(const redisReply& sums,
                                                          const std::vector<AddressSpend>& own) {
  std::unordered_map<std::string, const AddressSpend*> mine;
  for (const AddressSpend& s : own) mine.emplace(s.address, &s);
  const auto less = [](std::uint64_t now, std::uint64_t before, std::uint64_t added) {
    return now > before + added ? now - before - added : 0;
  };
  std::vector<AddressSpend> out;
  for (std::size_t i = 0; sums.type == REDIS_REPLY_ARRAY && i + 3 < sums.elements; i += 4) {
    AddressSpend now{reply_text(sums.element[i]), reply_number(sums.element[i + 1]), reply_number(sums.element[i + 2]),
                     reply_number(sums.element[i + 3])};
    const auto own_found = mine.find(now.address);
    const AddressSpend none{};
    const AddressSpend& added = own_found == mine.end() ? none : *own_found->second;
    const auto seen = address_sums_.find(now.address);
    const AddressSpend& before = seen == address_sums_.end() ? none : seen->second;
    AddressSpend other{now.address, less(now.new_players, before.new_players, added.new_players),
                       less(now.kills, before.kills, added.kills), less(now.chat_lines, before.chat_lines, added.chat_lines)};
    if (other.new_players > 0 || other.kills > 0 || other.chat_lines > 0) out.push_back(std::move(other));
    address_sums_[now.address] = std::move(now);
  }
  // Addresses gone quiet here are forgotten now and then; they start afresh.
  if (address_sums_.size() > kMostAddressSums) address_sums_.clear();
  return out;
}

// The batch's players in slices, each its own script call in one pipeline,
// so Redis runs other servers' commands and ranking reads in between. The
// first part also carries the population, the areas and the chat.
std::vector<std::vector<std::string>> RedisWorldStore::apply_calls(const Batch& batch) const {
  constexpr std::size_t kMaxParts = 999;  // part numbers are batch * 1000 + part
  const WorldChanges& c = batch.changes;
  const std::size_t per_part = std::max<std::size_t>(200, (c.players.size() + kMaxParts - 1) / kMaxParts);
  std::string presence;
  {
    const std::lock_guard lock(mutex_);
    presence = std::to_string(std::max(c.online_count, c.online_keys.size())) + " " + presence_address_;
  }
  std::unordered_map<std::string, const PlayerKills*> kills;
  for (const auto& k : c.player_kills) kills.emplace(k.key, &k);
  std::vector<std::vector<std::string>> calls;
  for (std::size_t first = 0, part = 0; first == 0 || first < c.players.size(); first += per_part, ++part) {
    const bool lead = part == 0;
    std::vector<std::string> a{"EVAL",   redis_script::kApply, "0", settings_.server_id,
                               std::to_string(batch.number * 1000 + part), presence,
                               std::to_string(settings_.presence_ttl.count()),
                               std::to_string(lead ? c.population_kills : 0)};
    for (const auto lap : settings_.rules.lap_population) a.push_back(std::to_string(lap));
    a.push_back(std::to_string(std::max<std::size_t>(settings_.rules.chat_lines, 1)));
    const std::size_t last = std::min(c.players.size(), first + per_part);
    a.push_back(std::to_string(last - first));
    for (std::size_t i = first; i < last; ++i) {
      const PlayerRecord& p = c.players[i];
      const auto found = kills.find(p.key);
      const PlayerKills none{p.key, 0, 0, p.daily_day};
      const PlayerKills& k = found == kills.end() ? none : *found->second;
      a.insert(a.end(), {p.key, p.name, std::to_string(p.prefecture), std::to_string(p.country),
                         std::to_string(k.total), std::to_string(k.day), std::to_string(k.daily)});
    }
    for (const auto* areas : {&c.prefecture_kills, &c.country_kills}) {
      a.push_back(std::to_string(lead ? areas->size() : 0));
      for (std::size_t i = 0; lead && i < areas->size(); ++i) {
        a.push_back(std::to_string((*areas)[i].number));
        a.push_back(std::to_string((*areas)[i].points));
      }
    }
    a.push_back(std::to_string(lead ? c.new_chat.size() : 0));
    for (std::size_t i = 0; lead && i < c.new_chat.size(); ++i) a.push_back(pack_chat(settings_.server_id, c.new_chat[i]));
    a.push_back(std::to_string(lead ? c.address_spend.size() : 0));
    for (std::size_t i = 0; lead && i < c.address_spend.size(); ++i) {
      const AddressSpend& s = c.address_spend[i];
      a.insert(a.end(), {s.address, std::to_string(s.new_players), std::to_string(s.kills), std::to_string(s.chat_lines)});
    }
    calls.push_back(std::move(a));
  }
  return calls;
}

std::vector<std::string> RedisWorldStore::view_args(const std::vector<std::string>& keys, std::size_t first,
                                                   std::size_t count) const {
  std::vector<std::string> a{"EVAL",
                             redis_script::kView,
                             "0",
                             std::to_string(first == 0 ? settings_.rules.ranking_rows : 0),
                             std::to_string(kPeripheralAbove),
                             "0",  // peripheral rows are read when asked for
                             std::to_string(day_key(clock_.local_now()))};
  a.insert(a.end(), keys.begin() + static_cast<std::ptrdiff_t>(first),
           keys.begin() + static_cast<std::ptrdiff_t>(first + count));
  return a;
}

}  // namespace poromina::server
