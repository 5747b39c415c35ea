#pragma once
// The chat lines other servers publish, read on a thread of its own from a
// subscribed connection and kept until the game thread takes them.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Logger.h"
#include "server/RedisAddress.h"
#include "server/WorldRecords.h"

namespace poromina::server {

inline constexpr const char* kChatFeedChannel = "{pm}:chat-feed";

// A chat line as it is stored and published: who sent it (the server) and the line.
std::string pack_chat(const std::string& server_id, const ChatLine& line);
std::optional<ChatLine> unpack_chat(const std::string& packed, std::string* server_id);

class RedisChatFeed {
 public:
  RedisChatFeed(RedisAddress address, std::string own_server_id, Logger& log, std::function<void()> news);
  ~RedisChatFeed();
  RedisChatFeed(const RedisChatFeed&) = delete;
  RedisChatFeed& operator=(const RedisChatFeed&) = delete;

  std::vector<ChatLine> take();

 private:
  void read_loop();
  bool read_until_failed();
  void keep(ChatLine line);

  static constexpr std::size_t kMaxWaiting = 1000;
  RedisAddress address_;
  std::string own_id_;
  Logger& log_;
  std::function<void()> news_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::deque<ChatLine> waiting_;
  std::thread reader_;
};

}  // namespace poromina::server
