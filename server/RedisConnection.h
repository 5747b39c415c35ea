#pragma once
// One blocking hiredis connection, used by one thread at a time. A failed
// connection stays failed: the owner drops it and connects anew.

#include <hiredis/hiredis.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/RedisAddress.h"
#include "server/StoreObserver.h"

namespace poromina::server {

struct RedisReplyFree {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using RedisReply = std::unique_ptr<redisReply, RedisReplyFree>;

class RedisConnection {
 public:
  // Connected and on the address's database, or nullptr with a reason.
  static std::unique_ptr<RedisConnection> open(const RedisAddress& address, std::chrono::milliseconds timeout,
                                               std::string* error);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // The reply, or nullptr with a reason when the connection failed. A reply
  // that is a Redis error is returned as nullptr too, with its text. An
  // EVAL goes as EVALSHA of the script loaded once on this connection:
  // Redis would hash the whole body of every EVAL again.
  RedisReply command(const std::vector<std::string>& args, std::string* error);
  // The commands in one round trip; empty with a reason when the connection
  // failed or any reply was an error.
  std::vector<RedisReply> pipeline(const std::vector<std::vector<std::string>>& commands, std::string* error);
  bool failed() const { return context_->err != 0; }
  redisContext* context() { return context_; }
  // Told of every round trip from now on; none: nobody is.
  void set_observer(StoreObserver* observer) { observer_ = observer; }

 private:
  explicit RedisConnection(redisContext* context) : context_(context) {}
  RedisReply send(const std::vector<std::string>& args, const std::string* first_two, std::string* error);
  RedisReply run_script(const std::vector<std::string>& args, std::string* error);
  std::unordered_map<std::string, std::string> loaded_;  // script body -> its SHA-1 in Redis
  void observe(bool ok) const {
    if (observer_) observer_->round_trip(ok);
  }
  redisContext* context_ = nullptr;
  StoreObserver* observer_ = nullptr;
};

// Lengths first, so names and texts may hold any byte: "3:abc,".
std::string pack_fields(const std::vector<std::string>& fields);
// nullopt-like empty result when malformed.
bool unpack_fields(const std::string& packed, std::vector<std::string>& out);

}  // namespace poromina::server
