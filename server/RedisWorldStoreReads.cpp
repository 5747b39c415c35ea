// Peripheral rankings read when a player asks, batched per turn of the
// reader thread, so the game thread never waits for Redis.
#include "server/RedisScripts.h"
#include "server/RedisWorldStore.h"

namespace poromina::server {
namespace {

std::uint64_t number_at(const redisReply* r, std::size_t i) {
  if (!r || r->type != REDIS_REPLY_ARRAY || i >= r->elements || r->element[i]->type != REDIS_REPLY_INTEGER) return 0;
  return r->element[i]->integer > 0 ? static_cast<std::uint64_t>(r->element[i]->integer) : 0;
}

}  // namespace

bool RedisWorldStore::read_peripheral(const std::string& key, Done done) {
  {
    const std::lock_guard lock(reads_mutex_);
    if (reads_stopping_ || reads_.size() >= kMaxWaitingReads) return false;
    reads_.emplace_back(key, std::move(done));
  }
  reads_wake_.notify_one();
  return true;
}

void RedisWorldStore::read_loop() {
  std::unique_lock lock(reads_mutex_);
  for (;;) {
    reads_wake_.wait(lock, [&] { return reads_stopping_ || !reads_.empty(); });
    if (reads_stopping_) break;
    std::vector<std::pair<std::string, Done>> taken;
    taken.swap(reads_);
    lock.unlock();
    answer_reads(taken);
    lock.lock();
  }
  // Whoever still waits hears that there is no answer.
  for (auto& [key, done] : reads_) done(std::nullopt);
  reads_.clear();
}

void RedisWorldStore::answer_reads(std::vector<std::pair<std::string, Done>>& reads) {
  std::vector<std::string> args{"EVAL", redis_script::kPeripheral, "0", std::to_string(kPeripheralAbove),
                                std::to_string(settings_.rules.peripheral_rows)};
  for (const auto& [key, done] : reads) args.push_back(key);
  std::string why;
  if (!read_connection_ || read_connection_->failed()) {
    read_connection_ = RedisConnection::open(settings_.address, settings_.timeout, &why);
  }
  RedisReply reply = read_connection_ ? read_connection_->command(args, &why) : nullptr;
  if (!reply) read_connection_.reset();
  std::unordered_map<std::string, Answer> answers;
  if (reply && reply->type == REDIS_REPLY_ARRAY && reply->elements == 2) {
    const std::uint64_t players = number_at(reply.get(), 0);
    const redisReply* each = reply->element[1];
    for (std::size_t i = 0; each->type == REDIS_REPLY_ARRAY && i < each->elements; ++i) {
      const redisReply* p = each->element[i];
      if (p->type != REDIS_REPLY_ARRAY || p->elements != 3) continue;
      Answer a{number_at(p, 1), players, {}};
      const redisReply* rows = p->element[2];
      for (std::size_t j = 0; rows->type == REDIS_REPLY_ARRAY && j + 1 < rows->elements; j += 2) {
        const redisReply* name = rows->element[j];
        a.rows.push_back(NamedRow{name->type == REDIS_REPLY_STRING ? std::string(name->str, name->len) : "",
                                  number_at(rows, j + 1)});
      }
      answers.emplace(std::string(p->element[0]->str, p->element[0]->len), std::move(a));
    }
  }
  for (auto& [key, done] : reads) {
    const auto found = answers.find(key);
    done(found == answers.end() ? std::nullopt : std::optional<Answer>(found->second));
  }
}

}  // namespace poromina::server
