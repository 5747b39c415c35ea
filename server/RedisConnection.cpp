/*
 * Wraps one hiredis context: open() connects, logs in and selects the database before handing the
 * connection out, command() makes a single call, and pipeline() queues many before reading their
 * replies. An EVAL is diverted to run_script(), which loads each script once and from then on
 * sends its hash in place of the body. Failures come back as null or an empty vector with the
 * reason in `error`. After an I/O error hiredis cannot reuse the context, so the caller has to
 * open a new connection.
 */
#include "server/RedisConnection.h"

#include <charconv>

namespace poromina::server {

std::unique_ptr<RedisConnection> RedisConnection::open(const RedisAddress& address, std::chrono::milliseconds timeout,
                                                       std::string* error) {
  // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  const timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  redisContext* context = redisConnectWithTimeout(address.host.c_str(), address.port, tv);
  if (context == nullptr) {
    if (error) *error = "cannot allocate a Redis connection";
    return nullptr;
  }
  // Owned from here on, so each early return below frees the context, including one that failed to
  // connect.
  std::unique_ptr<RedisConnection> out(new RedisConnection(context));
  if (context->err != 0) {
    if (error) *error = "cannot connect to " + to_string(address) + ": " + context->errstr;
    return nullptr;
  }
  // The timeout given above covers connecting only; this one bounds the reads and writes that
  // follow.
  redisSetTimeout(context, tv);
  // The login precedes SELECT, which a Redis that requires a password refuses until then. With no
  // user set, AUTH carries the password alone and logs in the default user.
  if (!address.password.empty()) {
    std::vector<std::string> auth{"AUTH"};
    if (!address.user.empty()) auth.push_back(address.user);
    auth.push_back(address.password);
    std::string why;  // Redis's answer names neither the user's password nor ours
    if (!out->command(auth, &why)) {
      if (error) *error = "cannot log in to " + to_string(address) + ": " + why;
      return nullptr;
    }
  }
  if (address.db != 0) {
    std::string why;
    if (!out->command({"SELECT", std::to_string(address.db)}, &why)) {
      if (error) *error = "cannot select database " + std::to_string(address.db) + ": " + why;
      return nullptr;
    }
  }
  return out;
}

RedisConnection::~RedisConnection() { redisFree(context_); }

RedisReply RedisConnection::command(const std::vector<std::string>& args, std::string* error) {
  if (args.size() >= 2 && args[0] == "EVAL") return run_script(args, error);
  return send(args, nullptr, error);
}

// `first_two`, when given, stands in for args[0] and args[1].
RedisReply RedisConnection::send(const std::vector<std::string>& args, const std::string* first_two,
                                 std::string* error) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  argv.reserve(args.size());
  lengths.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The pointers borrow from the strings, which must outlive the call. Lengths go along with
    // them, so an argument may hold zero bytes.
    const std::string& a = first_two && i < 2 ? first_two[i] : args[i];
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  RedisReply reply(static_cast<redisReply*>(
      redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data())));
  observe(reply && reply->type != REDIS_REPLY_ERROR);
  if (!reply) {
    if (error) *error = context_->err != 0 ? context_->errstr : "no reply";
    return nullptr;
  }
  if (reply->type == REDIS_REPLY_ERROR) {
    if (error) *error = std::string(reply->str, reply->len);
    return nullptr;
  }
  return reply;
}

RedisReply RedisConnection::run_script(const std::vector<std::string>& args, std::string* error) {
  const std::string& body = args[1];
  // The first round may use a hash Redis has forgotten; the second then loads the script afresh. A
  // second NOSCRIPT gives up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = loaded_.find(body);
    if (found == loaded_.end()) {
      RedisReply sha = send({"SCRIPT", "LOAD", body}, nullptr, error);
      if (!sha || sha->type != REDIS_REPLY_STRING) return nullptr;
      found = loaded_.emplace(body, std::string(sha->str, sha->len)).first;
    }
    // Only the command name and the body are swapped; the key count and arguments after them are
    // sent as given.
    const std::string head[2] = {"EVALSHA", found->second};
    std::string why;
    RedisReply reply = send(args, head, &why);
    // A Redis restarted without its scripts (or flushed) loads them again.
    if (!reply && !failed() && why.rfind("NOSCRIPT", 0) == 0) {
      loaded_.erase(found);
      continue;
    }
    if (!reply && error) *error = why;
    return reply;
  }
  if (error) *error = "Redis does not keep the script loaded";
  return nullptr;
}

std::vector<RedisReply> RedisConnection::pipeline(const std::vector<std::vector<std::string>>& commands,
                                                  std::string* error) {
  for (const auto& args : commands) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    // This only appends to the output buffer, which takes a copy, so argv may go out of scope. The
    // first redisGetReply below starts the sending.
    redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data());
  }
  std::vector<RedisReply> replies;
  bool ok = true;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(context_, &raw) != REDIS_OK || raw == nullptr) {
      if (error) *error = context_->err != 0 ? context_->errstr : "no reply";
      observe(false);
      return {};
    }
    RedisReply reply(static_cast<redisReply*>(raw));
    // Reading goes on after an error reply, because one left unread would be taken for the answer
    // to the next command. The first error is the one reported.
    if (reply->type == REDIS_REPLY_ERROR && ok) {
      ok = false;
      if (error) *error = std::string(reply->str, reply->len);
    }
    replies.push_back(std::move(reply));
  }
  observe(ok);
  // One refused command discards all the replies, though Redis may have carried out the others: a
  // pipeline is not a transaction.
  if (!ok) return {};
  return replies;
}

// Each field is written as length, colon, bytes and comma, so fields may themselves contain colons
// or commas: "ab" and an empty field give "2:ab,0:,".
std::string pack_fields(const std::vector<std::string>& fields) {
  std::string out;
  for (const auto& f : fields) {
    out += std::to_string(f.size());
    out += ':';
    out += f;
    out += ',';
  }
  return out;
}

// Reverses pack_fields. On false, `out` still holds the fields read before the malformed one.
bool unpack_fields(const std::string& packed, std::vector<std::string>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < packed.size()) {
    const auto colon = packed.find(':', at);
    if (colon == std::string::npos) return false;
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(packed.data() + at, packed.data() + colon, length);
    // The number must fill the whole stretch up to the colon, so "2x:" and a bare ":" are both
    // rejected.
    if (ec != std::errc() || end != packed.data() + colon) return false;
    // The first test keeps the sum in the second from overflowing, and the second makes sure there
    // is a byte to compare with the comma. For "2:ab," the colon is at 1 and the comma at 4, so
    // the next field would start at 5, the end.
    if (length > packed.size() - colon - 1 || colon + 1 + length >= packed.size() ||
        packed[colon + 1 + length] != ',') {
      return false;
    }
    out.push_back(packed.substr(colon + 1, length));
    at = colon + 2 + length;
  }
  return true;
}

}  // namespace poromina::server
