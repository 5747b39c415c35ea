#include "server/RedisWorldStore.h"

#include <algorithm>
#include <utility>

#include "server/RedisScripts.h"
#include "server/WorldStoreBatch.h"

namespace poromina::server {
namespace {

constexpr int kFlushAttempts = 3;

// Nil, error, array and missing replies all give an empty text, which reply_number() turns into 0.
// The length is passed along, so a value with zero bytes inside is not cut short.
std::string reply_text(const redisReply* r) {
  if (r == nullptr) return {};
  if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) return std::string(r->str, r->len);
  if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
  return {};
}

// Redis returns hash fields as strings and script numbers as integers, so both are accepted: "42"
// and 42 each give 42. A negative integer becomes 0 instead of wrapping round to a huge unsigned
// value.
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
  ChatPublisherSettings chat;
  chat.lines_kept = store->settings_.rules.chat_lines;
  chat.timeout = store->settings_.timeout;
  store->chat_publisher_ = std::make_unique<RedisChatPublisher>(store->settings_.address, store->settings_.server_id,
                                                                chat, log);
  store->connection_->set_observer(store->settings_.observer);
  store->chat_feed_ = std::make_unique<RedisChatFeed>(store->settings_.address, store->settings_.server_id, log,
                                                      [raw = store.get()] { raw->announce(); });
  store->writer_ = std::thread([raw = store.get()] { raw->write_loop(); });
  store->reader_ = std::thread([raw = store.get()] { raw->read_loop(); });
  const auto& daily = store->settings_.daily_address;
  log.log("store: world in " + to_string(store->settings_.address) +
          (daily ? ", daily rankings in " + to_string(*daily) : std::string()) + " as server " +
          store->settings_.server_id);
  return store;
}

// The writer finishes what it can before it returns: with stopping_ set it still sends the batch
// in flight and then the backlog, and gives up at the first failure. Each flag is set under the
// mutex its thread waits with, so the wake-up cannot slip between that thread's check and its
// sleep. The joinable() checks cover a store whose open() failed.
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
  if (ok && daily_apart()) ok = carry_daily_over(&why);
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

// True means only that the changes are queued in memory, not that Redis has them; flush() waits
// for that. After the destructor has begun, changes are refused.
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
  // The bound is checked before merging, so one merge can take the backlog past it. Kills add up
  // across batches, while the counters and online list are snapshots, so the later ones replace
  // the earlier.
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
  if (!idle()) {
    if (error) *error = last_error_;
    return false;
  }
  lock.unlock();
  // The chat lines said so far; as long as three writes would have taken.
  if (!chat_publisher_->flush(kFlushAttempts * settings_.timeout)) {
    if (error) *error = "chat lines still wait for Redis";
    return false;
  }
  return true;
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
  // Moving from an optional leaves it engaged with a moved-from value, so without the reset the
  // next call would return an empty-looking view.
  view_.reset();
  return out;
}

// A player with changes both in the backlog and in the batch in flight is counted twice.
std::size_t RedisWorldStore::backlog_players() const {
  const std::lock_guard lock(mutex_);
  return (backlog_ ? backlog_->players.size() : 0) + (in_flight_ ? in_flight_->changes.players.size() : 0);
}

// The handler is copied under the lock and called outside it, so it can call take_view() or
// take_written(), which lock the same mutex.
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
      in_flight_ = Batch{next_batch_++, std::move(*backlog_), 0};
      backlog_.reset();
      bound_logged_ = false;
    }
    if (!in_flight_ || writing_) {
      if (stopping_ && !writing_) return;
      wake_.wait(lock);
      continue;
    }
    writing_ = true;
    ++in_flight_->attempts;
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
      daily_connection_.reset();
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
  if (!connection_ || connection_->failed()) {
    known_.clear();  // the Redis behind the address may be another one now
    connection_ = RedisConnection::open(settings_.address, settings_.timeout, error);
    if (!connection_) return false;
    connection_->set_observer(settings_.observer);
  }
  if (!daily_apart() || (daily_connection_ && !daily_connection_->failed())) return true;
  std::string why;
  daily_connection_ = RedisConnection::open(*settings_.daily_address, settings_.timeout, &why);
  if (!daily_connection_) {
    if (error) *error = "the daily rankings' Redis: " + why;
    return false;
  }
  daily_connection_->set_observer(settings_.observer);
  return true;
}

// Script calls one after the other, not pipelined: Redis runs everything a
// client has sent before it turns to the next client, so a pipeline of
// slices would hold other servers' ranking reads behind all of them.
std::vector<RedisReply> RedisWorldStore::one_by_one(const std::vector<std::vector<std::string>>& calls,
                                                    std::string* error) {
  // An empty result stands for failure, so callers must pass at least one call. Calls before the
  // failed one may already have taken effect in Redis; the batch is then sent again whole, with
  // the same part numbers.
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
  std::vector<RedisReply> parts;
  if (!apply(batch, parts, error)) return false;
  if (batch.number % kRecordsRewrittenEvery == 0) {
    for (auto& [key, known] : known_) known.record_written = false;
  }
  const redisReply* applied = parts.front().get();
  std::vector<AddressSpend> spent_elsewhere;
  if (applied->type == REDIS_REPLY_ARRAY && applied->elements >= 4) {
    spent_elsewhere = others_spending(*applied->element[3], batch.changes.address_spend);
  }
  if (applied->type == REDIS_REPLY_ARRAY && applied->elements >= 3 && applied->element[0]->integer > 0) {
    // Only the server whose batch ended the lap says so: one line per lap change.
    log_.log("store: lap " + std::to_string(applied->element[1]->integer) + " started");
  }
  view.emplace();
  if (!read_view(batch, *view, error)) return false;
  view->through_batch = batch.changes.batch_number;
  view->spent_elsewhere = std::move(spent_elsewhere);
  return true;
}

// The parts one after the other; `scripts` gets the script parts' replies,
// the lead part's first. A plain part carries no check of its own. A batch
// is sent again only on a new connection, which forgets the known players,
// so its parts then go as scripts that check their numbers; should a plain
// part be sent again all the same, one Redis took already (its number is at
// most the last applied for this server) is skipped here. The daily
// rankings' parts, when they have a primary of their own, follow there.
bool RedisWorldStore::apply(const Batch& batch, std::vector<RedisReply>& scripts, std::string* error) {
  std::uint64_t applied_before = 0;
  if (batch.attempts > 1) {
    const auto last = connection_->command({"GET", "{pm}:applied:" + settings_.server_id}, error);
    if (!last) return false;
    applied_before = reply_number(last.get());
  }
  for (const ApplyPart& part : apply_parts(batch)) {
    if (!part.plain) {
      auto reply = connection_->command(part.commands.front(), error);
      if (!reply) return false;
      scripts.push_back(std::move(reply));
      continue;
    }
    if (part.number <= applied_before) continue;
    if (!applied_whole(connection_->pipeline(part.commands, error), error)) return false;
  }
  if (scripts.empty()) return false;
  for (const auto& part : scripts) {
    if (part->type == REDIS_REPLY_ARRAY && part->elements == 5) learn_written(batch, *part->element[4]);
  }
  return !daily_apart() || apply_daily(batch, error);
}

// A plain part's replies, MULTI to EXEC.
bool RedisWorldStore::applied_whole(const std::vector<RedisReply>& replies, std::string* error) {
  if (replies.empty()) return false;
  const redisReply* exec = replies.back().get();
  if (exec->type != REDIS_REPLY_ARRAY) {
    if (error) *error = "a batch's part was not applied";
    return false;
  }
  // The rest of the part is in and its number recorded: sending it again
  // would not mend a key of the wrong type, so it is said, not retried.
  for (std::size_t i = 0; i < exec->elements; ++i) {
    if (exec->element[i]->type != REDIS_REPLY_ERROR) continue;
    log_.warn("store: Redis refused part of a batch: " + std::string(exec->element[i]->str, exec->element[i]->len));
    break;
  }
  return true;
}

// The rankings and the players Redis has no member of here with the view
// script; the standings of players whose member this server knows with
// plain reads, pipelined.
bool RedisWorldStore::read_view(const Batch& batch, SharedView& view, std::string* error) {
  std::vector<std::string> looked_up;
  std::vector<std::string> known;
  for (const std::string& key : batch.changes.online_keys) {
    const auto found = known_.find(key);
    (found == known_.end() || found->second.member.empty() ? looked_up : known).push_back(key);
  }
  // In slices, each its own call, so other servers' commands and this
  // server's ranking reads run in between.
  constexpr std::size_t kPlayersPerRead = 200;
  std::vector<std::vector<std::string>> reads;
  for (std::size_t first = 0; first == 0 || first < looked_up.size(); first += kPlayersPerRead) {
    reads.push_back(view_args(looked_up, first, std::min(kPlayersPerRead, looked_up.size() - first)));
  }
  const auto replies = one_by_one(reads, error);
  if (replies.empty()) return false;
  view = parse_view(*replies.front());
  for (std::size_t i = 1; i < replies.size(); ++i) add_standings(*replies[i], view);
  for (const auto& reply : replies) learn_members(*reply);
  RedisConnection* from = connection_.get();
  if (settings_.read_address && !known.empty()) {
    if (RedisConnection* replica = replica_with_batch(error)) from = replica;
    if (connection_->failed()) return false;
  }
  for (std::size_t first = 0; first < known.size(); first += kPlayersPerRead) {
    const auto last = known.begin() + static_cast<std::ptrdiff_t>(std::min(known.size(), first + kPlayersPerRead));
    const std::vector<std::string> slice(known.begin() + static_cast<std::ptrdiff_t>(first), last);
    if (read_known_standings(*from, slice, view, error)) continue;
    if (from == connection_.get()) return false;
    // The replica went away: the primary answers, this batch and until it is back.
    replica_connection_.reset();
    from = connection_.get();
    if (!read_known_standings(*from, slice, view, error)) return false;
  }
  return !daily_apart() || read_daily(view, error);
}

// The replica, once it has confirmed everything this connection wrote (the
// batch the view names); nullptr when it did not in time or cannot be
// reached, and the primary is read instead.
RedisConnection* RedisWorldStore::replica_with_batch(std::string* error) {
  std::string why;
  const auto acked = connection_->command({"WAIT", "1", std::to_string(kReplicaWait.count())}, &why);
  if (connection_->failed()) {
    if (error) *error = why;
    return nullptr;
  }
  const bool holds = acked && acked->type == REDIS_REPLY_INTEGER && acked->integer >= 1;
  if (holds && (!replica_connection_ || replica_connection_->failed())) {
    replica_connection_ = RedisConnection::open(*settings_.read_address, settings_.timeout, &why);
  }
  const bool ready = holds && replica_connection_;
  if (!ready && !replica_fallback_logged_) {
    log_.warn("store: the read replica does not hold the batch in time; standings are read from the primary");
  } else if (ready && replica_fallback_logged_) {
    log_.log("store: standings are read from the replica again");
  }
  replica_fallback_logged_ = !ready;
  return ready ? replica_connection_.get() : nullptr;
}

// Total, rank and daily rank of each player, three reads a player in one
// round trip (the daily rank apart when its ranking has a Redis of its own).
bool RedisWorldStore::read_known_standings(RedisConnection& from, const std::vector<std::string>& keys,
                                           SharedView& view, std::string* error) {
  const std::size_t per_player = daily_apart() ? 2 : 3;
  const std::string daily = daily_apart() ? std::string() : "{pm}:daily:" + std::to_string(day_key(clock_.local_now()));
  std::vector<std::vector<std::string>> commands;
  commands.reserve(keys.size() * per_player);
  for (const std::string& key : keys) {
    const std::string& member = known_.at(key).member;
    commands.push_back({"ZREVRANK", "{pm}:total", member});
    commands.push_back({"ZSCORE", "{pm}:total", member});
    if (!daily_apart()) commands.push_back({"ZREVRANK", daily, member});
  }
  const auto replies = from.pipeline(commands, error);
  if (replies.size() != commands.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const redisReply* rank = replies[per_player * i].get();
    if (rank->type != REDIS_REPLY_INTEGER) continue;  // not in the rankings (yet)
    SharedStanding s;
    s.total = reply_number(replies[per_player * i + 1].get());
    s.rank = static_cast<std::uint64_t>(rank->integer) + 1;
    if (!daily_apart()) {
      const redisReply* daily_rank = replies[per_player * i + 2].get();
      s.daily_rank = daily_rank->type == REDIS_REPLY_INTEGER ? static_cast<std::uint64_t>(daily_rank->integer) + 1 : 0;
    }
    view.standings.insert_or_assign(keys[i], std::move(s));
  }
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
  // With 50 now, 30 before and 5 added here, the others spent 15. If the sum has started afresh
  // and is now 3, the result is 0 and not an unsigned wrap.
  const auto less = [](std::uint64_t now, std::uint64_t before, std::uint64_t added) {
    return now > before + added ? now - before - added : 0;
  };
  std::vector<AddressSpend> out;
  // The sums come as one flat list, four elements to an address; an incomplete group at the end is
  // ignored.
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
    // Must come after the subtraction, since before refers to this very entry.
    address_sums_[now.address] = std::move(now);
  }
  // Addresses gone quiet here are forgotten now and then; they start afresh.
  if (address_sums_.size() > kMostAddressSums) address_sums_.clear();
  return out;
}

// A player's record (name, areas) is written when this server has not
// written it yet or it changed since; otherwise only their kills are added.
bool RedisWorldStore::written_before(const PlayerRecord& p) const {
  const auto found = known_.find(p.key);
  if (found == known_.end() || found->second.member.empty() || !found->second.record_written) return false;
  const KnownPlayer& k = found->second;
  return k.name == p.name && (p.prefecture == kNoArea || p.prefecture == k.prefecture) &&
         (p.country == kNoArea || p.country == k.country);
}

// The players written whole in this batch, as the script answered: {key, member...}.
void RedisWorldStore::learn_written(const Batch& batch, const redisReply& members) {
  if (members.type != REDIS_REPLY_ARRAY || members.elements == 0) return;
  std::unordered_map<std::string_view, const PlayerRecord*> records;
  for (const PlayerRecord& p : batch.changes.players) records.emplace(p.key, &p);
  if (known_.size() + members.elements / 2 > kMostKnownPlayers) known_.clear();
  for (std::size_t i = 0; i + 1 < members.elements; i += 2) {
    const redisReply* key = members.element[i];
    const redisReply* member = members.element[i + 1];
    if (key->type != REDIS_REPLY_STRING || member->type != REDIS_REPLY_STRING) continue;
    const auto record = records.find(std::string_view(key->str, key->len));
    if (record == records.end()) continue;
    const PlayerRecord& p = *record->second;
    KnownPlayer& k = known_[p.key];
    k.member.assign(member->str, member->len);
    k.name = p.name;
    if (p.prefecture != kNoArea) k.prefecture = p.prefecture;
    if (p.country != kNoArea) k.country = p.country;
    k.record_written = true;
  }
}

// The members the view read, {.., {key, total, rank, daily rank, rows, member}...} at 10.
void RedisWorldStore::learn_members(const redisReply& view) {
  if (view.type != REDIS_REPLY_ARRAY || view.elements <= 10) return;
  const redisReply& here = *view.element[10];
  if (here.type != REDIS_REPLY_ARRAY) return;
  if (known_.size() + here.elements > kMostKnownPlayers) known_.clear();
  for (std::size_t i = 0; i < here.elements; ++i) {
    const redisReply& p = *here.element[i];
    if (p.type != REDIS_REPLY_ARRAY || p.elements < 6) continue;
    const redisReply* key = p.element[0];
    const redisReply* member = p.element[5];
    if (key->type != REDIS_REPLY_STRING || member->type != REDIS_REPLY_STRING) continue;
    KnownPlayer& k = known_[std::string(key->str, key->len)];
    if (k.member.empty()) k.member.assign(member->str, member->len);
  }
}

// The batch's players in slices, each its own call, so Redis runs other
// servers' commands and ranking reads in between. A slice holds the same
// players however often the batch is sent, so its number names the same
// changes. The first part also carries the population (and the lap
// roll-over), the areas and the addresses; a later part of only known
// players' kills goes as plain increments, which need no script. Chat goes
// on its own (RedisChatPublisher), as it is said.
std::vector<RedisWorldStore::ApplyPart> RedisWorldStore::apply_parts(const Batch& batch) const {
  const WorldChanges& c = batch.changes;
  const std::size_t per_part = players_per_part(c.players.size());
  std::string presence;
  {
    const std::lock_guard lock(mutex_);
    presence = std::to_string(std::max(c.online_count, c.online_keys.size())) + " " + presence_address_;
  }
  std::unordered_map<std::string, const PlayerKills*> kills;
  for (const auto& k : c.player_kills) kills.emplace(k.key, &k);
  std::vector<ApplyPart> parts;
  for (std::size_t first = 0, part = 0; first == 0 || first < c.players.size(); first += per_part, ++part) {
    const bool lead = part == 0;
    const std::uint64_t number = batch.number * 1000 + part;
    const std::size_t end = std::min(c.players.size(), first + per_part);
    if (!lead && std::all_of(c.players.begin() + static_cast<std::ptrdiff_t>(first),
                             c.players.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](const PlayerRecord& p) { return written_before(p); })) {
      parts.push_back(plain_kills_part(number, c, first, end, kills));
      continue;
    }
    std::vector<std::string> a{"EVAL",   redis_script::kApply, "0", settings_.server_id,
                               std::to_string(number), presence,
                               std::to_string(settings_.presence_ttl.count()),
                               std::to_string(lead ? c.population_kills : 0)};
    for (const auto lap : settings_.rules.lap_population) a.push_back(std::to_string(lap));
    const std::size_t last = std::min(c.players.size(), first + per_part);
    std::vector<std::string> only_kills;
    std::size_t whole = 0;
    const std::size_t whole_count_at = a.size();
    a.emplace_back();
    for (std::size_t i = first; i < last; ++i) {
      const PlayerRecord& p = c.players[i];
      const auto found = kills.find(p.key);
      const PlayerKills none{p.key, 0, 0, p.daily_day};
      const PlayerKills& k = found == kills.end() ? none : *found->second;
      const std::string daily = std::to_string(daily_here(k.daily));
      if (written_before(p)) {
        if (k.total == 0 && k.daily == 0) continue;  // nothing of theirs changed
        only_kills.insert(only_kills.end(), {p.key, known_.at(p.key).member, std::to_string(k.total),
                                             std::to_string(k.day), daily});
        continue;
      }
      ++whole;
      a.insert(a.end(), {p.key, p.name, std::to_string(p.prefecture), std::to_string(p.country),
                         std::to_string(k.total), std::to_string(k.day), daily});
    }
    a[whole_count_at] = std::to_string(whole);
    a.push_back(std::to_string(only_kills.size() / 5));
    a.insert(a.end(), std::make_move_iterator(only_kills.begin()), std::make_move_iterator(only_kills.end()));
    for (const auto* areas : {&c.prefecture_kills, &c.country_kills}) {
      a.push_back(std::to_string(lead ? areas->size() : 0));
      for (std::size_t i = 0; lead && i < areas->size(); ++i) {
        a.push_back(std::to_string((*areas)[i].number));
        a.push_back(std::to_string((*areas)[i].points));
      }
    }
    a.push_back(std::to_string(lead ? c.address_spend.size() : 0));
    for (std::size_t i = 0; lead && i < c.address_spend.size(); ++i) {
      const AddressSpend& s = c.address_spend[i];
      a.insert(a.end(), {s.address, std::to_string(s.new_players), std::to_string(s.kills), std::to_string(s.chat_lines)});
    }
    parts.push_back(ApplyPart{number, false, {std::move(a)}});
  }
  return parts;
}

// MULTI, each player's kills (all known to this server), the days' expiry,
// the part's number as the last applied, EXEC: all of it or nothing.
RedisWorldStore::ApplyPart RedisWorldStore::plain_kills_part(
    std::uint64_t number, const WorldChanges& c, std::size_t first, std::size_t end,
    const std::unordered_map<std::string, const PlayerKills*>& kills) const {
  ApplyPart part{number, true, {{"MULTI"}}};
  std::vector<std::int32_t> days;
  for (std::size_t i = first; i < end; ++i) {
    const auto found = kills.find(c.players[i].key);
    if (found == kills.end()) continue;
    const PlayerKills& k = *found->second;
    const std::string& member = known_.at(k.key).member;
    if (k.total > 0) {
      const std::string added = std::to_string(k.total);
      part.commands.push_back({"HINCRBY", "{pm}:p:" + k.key, "total", added});
      part.commands.push_back({"ZINCRBY", "{pm}:total", added, member});
    }
    if (daily_here(k.daily) > 0) {
      part.commands.push_back({"ZINCRBY", "{pm}:daily:" + std::to_string(k.day), std::to_string(k.daily), member});
      if (std::find(days.begin(), days.end(), k.day) == days.end()) days.push_back(k.day);
    }
  }
  for (const std::int32_t day : days) part.commands.push_back({"EXPIRE", "{pm}:daily:" + std::to_string(day), "172800"});
  part.commands.push_back({"SET", "{pm}:applied:" + settings_.server_id, std::to_string(number), "EX", "86400"});
  part.commands.push_back({"EXEC"});
  return part;
}

// Small parts: Redis runs a part whole while every other client waits, and
// so does a replica applying it. Part numbers are batch * 1000 + part, so a
// batch has at most 999 parts.
std::size_t RedisWorldStore::players_per_part(std::size_t players) {
  constexpr std::size_t kMaxParts = 999;
  constexpr std::size_t kPlayersPerPart = 64;
  return std::max<std::size_t>(kPlayersPerPart, (players + kMaxParts - 1) / kMaxParts);
}

std::vector<std::string> RedisWorldStore::view_args(const std::vector<std::string>& keys, std::size_t first,
                                                   std::size_t count) const {
  std::vector<std::string> a{"EVAL",
                             redis_script::kView,
                             "0",
                             std::to_string(first == 0 ? settings_.rules.ranking_rows : 0),
                             std::to_string(kPeripheralAbove),
                             "0",  // peripheral rows are read when asked for
                             daily_apart() ? std::string() : std::to_string(day_key(clock_.local_now()))};
  for (std::size_t i = first; i < first + count; ++i) {
    const auto found = known_.find(keys[i]);
    a.push_back(keys[i]);
    a.push_back(found == known_.end() ? std::string() : found->second.member);
  }
  return a;
}

}  // namespace poromina::server
