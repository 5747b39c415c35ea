#pragma once
// This server's chat lines on their way to Redis, each sent as soon as it is
// said (not with the next batch), on a connection and thread of their own,
// so a line reaches the other servers' players within a round trip or two.
// While Redis is away the lines wait (up to a bound) and go out in order
// once it is back; a call whose answer was lost is sent again and counted
// once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/Logger.h"
#include "server/RedisAddress.h"
#include "server/RedisConnection.h"
#include "server/WorldRecords.h"

namespace poromina::server {

struct ChatPublisherSettings {
  std::size_t lines_kept = 50;  // the recent chat's length in Redis
  std::chrono::milliseconds timeout{2000};
  std::chrono::milliseconds first_backoff{100};
  std::chrono::milliseconds max_backoff{2000};
  std::size_t max_waiting = 1000;  // past it the oldest waiting line is dropped (and logged)
};

class RedisChatPublisher {
 public:
  RedisChatPublisher(RedisAddress address, std::string server_id, ChatPublisherSettings settings, Logger& log);
  // Tries three times to send what is still waiting, then stops.
  ~RedisChatPublisher();
  RedisChatPublisher(const RedisChatPublisher&) = delete;
  RedisChatPublisher& operator=(const RedisChatPublisher&) = delete;

  // Lines are numbered by their seq, which grows for every line of this server.
  void publish(const ChatLine& line);
  // Waits until every line given so far is in Redis, or `within` has passed.
  bool flush(std::chrono::milliseconds within);

 private:
  void loop();
  bool send(const std::vector<ChatLine>& lines, std::string* error);

  static constexpr std::size_t kLinesPerCall = 100;
  RedisAddress address_;
  std::string server_id_;
  ChatPublisherSettings settings_;
  Logger& log_;
  std::unique_ptr<RedisConnection> connection_;  // the publisher thread's

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable sent_;
  std::deque<ChatLine> waiting_;
  std::vector<ChatLine> in_flight_;  // taken from waiting_, not yet answered
  bool stopping_ = false;
  bool down_ = false;
  bool bound_logged_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace poromina::server
