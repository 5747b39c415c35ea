// Peripheral rankings read when a player asks, batched per turn of the
// reader thread, so the game thread never waits for Redis.
#include "server/RedisScripts.h"
#include "server/RedisWorldStore.h"

namespace poromina::server {
namespace {

// A missing element, another type and a negative number all read as 0, so a short or odd reply
// needs no checks by the caller.
std::uint64_t number_at(const redisReply* r, std::size_t i) {
  if (!r || r->type != REDIS_REPLY_ARRAY || i >= r->elements || r->element[i]->type != REDIS_REPLY_INTEGER) return 0;
  return r->element[i]->integer > 0 ? static_cast<std::uint64_t>(r->element[i]->integer) : 0;
}

}  // namespace

bool RedisWorldStore::read_peripheral(const std::string& key, Done done) {
  return queue_read(Read{key, std::move(done), {}});
}

bool RedisWorldStore::read_standing(const std::string& key, StandingDone done) {
  return queue_read(Read{key, {}, std::move(done)});
}

// False means the read was not queued and its callback will not be called, so the caller has to
// handle the refusal itself. The cap keeps the queue from growing without end while Redis is slow
// or away.
bool RedisWorldStore::queue_read(Read read) {
  {
    const std::lock_guard lock(reads_mutex_);
    if (reads_stopping_ || reads_.size() >= kMaxWaitingReads) return false;
    reads_.push_back(std::move(read));
  }
  reads_wake_.notify_one();
  return true;
}

void RedisWorldStore::read_loop() {
  std::unique_lock lock(reads_mutex_);
  for (;;) {
    reads_wake_.wait(lock, [&] { return reads_stopping_ || !reads_.empty(); });
    if (reads_stopping_) break;
    std::vector<Read> taken;
    // Takes the whole queue at once and leaves an empty one, so reads that arrive while these are
    // answered wait for the next turn and share its script calls. Callbacks for taken reads run on
    // this thread without the lock.
    taken.swap(reads_);
    lock.unlock();
    answer_reads(taken);
    lock.lock();
  }
  // Whoever still waits hears that there is no answer.
  for (auto& read : reads_) {
    // These callbacks run with reads_mutex_ held, so they must not queue another read.
    if (read.peripheral) read.peripheral(std::nullopt);
    if (read.standing) read.standing(std::nullopt);
  }
  reads_.clear();
}

// All the reads that came in one turn, in one script call per kind.
void RedisWorldStore::answer_reads(std::vector<Read>& reads) {
  std::vector<Read*> peripheral;
  std::vector<Read*> standing;
  // Only the peripheral callback is tested, so a Read must have exactly one of the two set. The
  // pointers stay good because the vector is not changed until the answers are out.
  for (Read& read : reads) (read.peripheral ? peripheral : standing).push_back(&read);
  if (!peripheral.empty()) answer_peripheral_reads(peripheral);
  if (!standing.empty()) answer_standing_reads(standing);
}

// From the replica when one is named; a replica that fails (away, or still
// loading its copy) leaves the reads to the primary for a while, so a
// player logging in meanwhile is still looked up.
RedisReply RedisWorldStore::read_command(const std::vector<std::string>& args) {
  const auto now = std::chrono::steady_clock::now();
  if (settings_.read_address && now >= replica_reads_from_) {
    RedisReply reply = read_on(replica_read_connection_, *settings_.read_address, args);
    if (reply) return reply;
    replica_reads_from_ = now + kReplicaPause;
  }
  return read_on(read_connection_, settings_.address, args);
}

RedisReply RedisWorldStore::read_on(std::unique_ptr<RedisConnection>& connection, const RedisAddress& address,
                                    const std::vector<std::string>& args) {
  std::string why;
  if (!connection || connection->failed()) {
    connection = RedisConnection::open(address, settings_.timeout, &why);
    if (connection) connection->set_observer(settings_.observer);
  }
  RedisReply reply = connection ? connection->command(args, &why) : nullptr;
  if (!reply) connection.reset();
  return reply;
}

void RedisWorldStore::answer_peripheral_reads(std::vector<Read*>& reads) {
  std::vector<std::string> args{"EVAL", redis_script::kPeripheral, "0", std::to_string(kPeripheralAbove),
                                std::to_string(settings_.rules.peripheral_rows)};
  for (const Read* read : reads) args.push_back(read->key);
  const RedisReply reply = read_command(args);
  // Answers are looked up by key and not by position, so entries may be left out or come in
  // another order, and two reads for the same player both get an answer. With no usable reply the
  // map stays empty and each callback receives nullopt.
  std::unordered_map<std::string, Answer> answers;
  if (reply && reply->type == REDIS_REPLY_ARRAY && reply->elements == 2) {
    const std::uint64_t players = number_at(reply.get(), 0);
    const redisReply* each = reply->element[1];
    for (std::size_t i = 0; each->type == REDIS_REPLY_ARRAY && i < each->elements; ++i) {
      const redisReply* p = each->element[i];
      if (p->type != REDIS_REPLY_ARRAY || p->elements != 3) continue;
      Answer a{number_at(p, 1), players, {}};
      const redisReply* rows = p->element[2];
      // Rows are a flat list of name and number in turn: four elements make two rows, and an odd
      // one at the end is dropped.
      for (std::size_t j = 0; rows->type == REDIS_REPLY_ARRAY && j + 1 < rows->elements; j += 2) {
        const redisReply* name = rows->element[j];
        a.rows.push_back(NamedRow{name->type == REDIS_REPLY_STRING ? std::string(name->str, name->len) : "",
                                  number_at(rows, j + 1)});
      }
      answers.emplace(std::string(p->element[0]->str, p->element[0]->len), std::move(a));
    }
  }
  for (Read* read : reads) {
    const auto found = answers.find(read->key);
    read->peripheral(found == answers.end() ? std::nullopt : std::optional<Answer>(found->second));
  }
}

// The view script for just these players' standings and peripheral rows.
void RedisWorldStore::answer_standing_reads(std::vector<Read*>& reads) {
  std::vector<std::string> args{"EVAL", redis_script::kView, "0", "0", std::to_string(kPeripheralAbove),
                                std::to_string(settings_.rules.peripheral_rows),
                                daily_apart() ? std::string() : std::to_string(day_key(clock_.local_now()))};
  for (const Read* read : reads) {
    args.push_back(read->key);
    args.emplace_back();  // the member is looked up
  }
  const RedisReply reply = read_command(args);
  SharedView found;
  if (reply) add_standings(*reply, found);
  // A standing without its daily rank is not answered, as when the read fails.
  if (reply && daily_apart() && !add_daily_ranks(*reply, found)) found.standings.clear();
  for (Read* read : reads) {
    const auto it = found.standings.find(read->key);
    read->standing(it == found.standings.end() ? std::nullopt : std::optional<SharedStanding>(it->second));
  }
}

}  // namespace poromina::server
