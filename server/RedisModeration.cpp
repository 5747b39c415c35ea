/*
 * Keeps the moderation list in Redis and tells a handler when it changes. Writers alter the lists
 * and raise a counter in one transaction; the poll thread compares that counter with the version
 * it last saw and reloads on a difference. Callers and the poll thread share one connection, so
 * mutex_ is held through each round trip and a slow Redis delays them all.
 */
#include "server/RedisModeration.h"

namespace poromina::server {
namespace {

constexpr const char* kMute = "{pm}:mod:mute";
constexpr const char* kBan = "{pm}:mod:ban";
constexpr const char* kRange = "{pm}:mod:range";
constexpr const char* kWord = "{pm}:mod:word";
constexpr const char* kVersion = "{pm}:mod:version";
constexpr std::chrono::milliseconds kTimeout{2000};

const char* key_of(ModerationChange::Kind kind) {
  switch (kind) {
    case ModerationChange::Kind::Mute: return kMute;
    case ModerationChange::Kind::Ban: return kBan;
    case ModerationChange::Kind::BanRange: return kRange;
  }
  return kMute;
}

// A nil reply gives empty text, so a counter not yet created equals the initial seen_version_ and
// causes no reload.
std::string text_of(const redisReply& reply) {
  if (reply.type == REDIS_REPLY_STRING || reply.type == REDIS_REPLY_STATUS) return std::string(reply.str, reply.len);
  if (reply.type == REDIS_REPLY_INTEGER) return std::to_string(reply.integer);
  return {};
}

template <typename Out>
bool read_members(const redisReply& reply, Out add) {
  if (reply.type != REDIS_REPLY_ARRAY) return false;
  for (std::size_t i = 0; i < reply.elements; ++i) add(text_of(*reply.element[i]));
  return true;
}

}  // namespace

std::unique_ptr<RedisModeration> RedisModeration::open(const RedisAddress& address, StoreObserver* observer,
                                                       Logger& log, std::string* error) {
  std::unique_ptr<RedisModeration> store(new RedisModeration(address, observer, log));
  // Declared after store, so on failure it is released before the destructor locks the same mutex.
  const std::lock_guard lock(store->mutex_);
  if (!store->connection(error)) return nullptr;
  return store;
}

RedisModeration::~RedisModeration() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Notified and joined without the mutex, which the poll thread must take again to see stopping_
  // and leave.
  wake_.notify_all();
  if (poller_.joinable()) poller_.join();
}

RedisConnection* RedisModeration::connection(std::string* error) {
  if (connection_ && !connection_->failed()) return connection_.get();
  connection_ = RedisConnection::open(address_, kTimeout, error);
  if (connection_) connection_->set_observer(observer_);
  return connection_.get();
}

bool RedisModeration::run(const std::vector<std::vector<std::string>>& commands, std::string* error) {
  const std::lock_guard lock(mutex_);
  RedisConnection* c = connection(error);
  if (!c) return false;
  if (c->pipeline(commands, error).empty()) {
    // Dropped even if only a reply was an error; the next call connects anew.
    connection_.reset();
    return false;
  }
  return true;
}

// seen_version_ is left alone, so this server's own poll also notices the change and calls the
// handler.
bool RedisModeration::change(const ModerationChange& change, std::string* error) {
  return run({{"MULTI"},
              {change.add ? "SADD" : "SREM", key_of(change.kind), change.value},
              {"INCR", kVersion},
              {"EXEC"}},
             error);
}

bool RedisModeration::set_words(const std::vector<std::string>& words, std::string* error) {
  std::vector<std::vector<std::string>> commands{{"MULTI"}, {"DEL", kWord}};
  // RPUSH takes many values at once; a few hundred a call keeps each small.
  constexpr std::size_t kPerPush = 500;
  // 1200 words go as pushes of 500, 500 and 200. With no words only the DEL remains, which empties
  // the list.
  for (std::size_t at = 0; at < words.size(); at += kPerPush) {
    std::vector<std::string> push{"RPUSH", kWord};
    for (std::size_t i = at; i < std::min(words.size(), at + kPerPush); ++i) push.push_back(words[i]);
    commands.push_back(std::move(push));
  }
  commands.push_back({"INCR", kVersion});
  commands.push_back({"EXEC"});
  return run(commands, error);
}

std::optional<ModerationList> RedisModeration::load(std::string* error) {
  const std::lock_guard lock(mutex_);
  // Recording the version here keeps the poll from reloading what the caller just got.
  return load_locked(error, &seen_version_);
}

std::optional<ModerationList> RedisModeration::load_locked(std::string* error, std::string* version) {
  RedisConnection* c = connection(error);
  if (!c) return std::nullopt;
  // The counter is read before the lists: a change landing in between leaves an old version beside
  // newer lists, which costs one more reload. The other order could miss the change.
  auto replies = c->pipeline(
      {{"GET", kVersion}, {"SMEMBERS", kMute}, {"SMEMBERS", kBan}, {"SMEMBERS", kRange}, {"LRANGE", kWord, "0", "-1"}},
      error);
  if (replies.size() != 5) {
    connection_.reset();
    return std::nullopt;
  }
  ModerationList list;
  const bool ok = read_members(*replies[1], [&](std::string v) { list.muted.insert(std::move(v)); }) &&
                  read_members(*replies[2], [&](std::string v) { list.banned.insert(std::move(v)); }) &&
                  read_members(*replies[3], [&](std::string v) { list.banned_ranges.insert(std::move(v)); }) &&
                  read_members(*replies[4], [&](std::string v) { list.words.push_back(std::move(v)); });
  if (!ok) {
    if (error) *error = "the moderation keys in Redis are not of their types";
    return std::nullopt;
  }
  if (version) *version = text_of(*replies[0]);
  return list;
}

void RedisModeration::watch(std::function<void(ModerationList)> changed) {
  const std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
  // A second call replaces the handler and keeps the running thread.
  if (!poller_.joinable()) poller_ = std::thread([this] { poll_loop(); });
}

void RedisModeration::poll_loop() {
  std::unique_lock lock(mutex_);
  // The wait gives up the mutex while sleeping. It returns false after a full interval, which
  // polls, and true once stopping_ is set, which ends the loop.
  while (!wake_.wait_for(lock, kPollEvery, [&] { return stopping_; })) {
    std::string why;
    RedisConnection* c = connection(&why);
    RedisReply version = c ? c->command({"GET", kVersion}, &why) : nullptr;
    if (!version) {
      connection_.reset();
      // Warns once per outage, not at every poll.
      if (!poll_failed_) log_.warn("moderation: cannot read the list's version from Redis: " + why);
      poll_failed_ = true;
      continue;
    }
    if (poll_failed_) log_.log("moderation: Redis answers again");
    poll_failed_ = false;
    // Compared for difference, not order, so a counter that restarted lower also triggers a
    // reload.
    if (text_of(*version) == seen_version_) continue;
    std::string seen;
    auto list = load_locked(&why, &seen);
    if (!list) {
      log_.warn("moderation: cannot read the list from Redis: " + why);
      continue;
    }
    // Set only after a successful load, so a failed one is tried again at the next poll.
    seen_version_ = seen;
    auto changed = changed_;
    // The handler runs unlocked, so it may call load or change without deadlock; the copy stays
    // valid if watch replaces changed_ meanwhile.
    lock.unlock();
    if (changed) changed(std::move(*list));
    lock.lock();
  }
}

}  // namespace poromina::server
