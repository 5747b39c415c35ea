/*
 * Listens on a Redis channel for chat lines and queues those that other servers sent. The reader
 * thread starts with the object, subscribes on its own connection, and after a failure pauses and
 * connects again until the destructor sets the stop flag and joins it. Each payload is unpacked,
 * dropped if it carries this server's own id, and queued under the mutex; the callback then runs
 * on the reader thread, and take() empties the queue.
 */
#include "server/RedisChatFeed.h"

#include <hiredis/read.h>
#include <poll.h>

#include <chrono>
#include <charconv>

#include "server/RedisConnection.h"

namespace poromina::server {
namespace {

constexpr std::chrono::milliseconds kPollEvery{200};
constexpr std::chrono::milliseconds kReconnectPause{500};

}  // namespace

std::string pack_chat(const std::string& server_id, const ChatLine& line) {
  // The order is the wire format: unpack_chat() reads these five fields by position.
  return pack_fields({server_id, line.name, std::to_string(line.rank), line.text, line.stamp});
}

std::optional<ChatLine> unpack_chat(const std::string& packed, std::string* server_id) {
  std::vector<std::string> fields;
  if (!unpack_fields(packed, fields) || fields.size() != 5) return std::nullopt;
  ChatLine line;
  const auto& rank = fields[2];
  const auto [end, ec] = std::from_chars(rank.data(), rank.data() + rank.size(), line.rank);
  if (ec != std::errc() || end != rank.data() + rank.size()) return std::nullopt;
  if (server_id) *server_id = fields[0];
  line.name = std::move(fields[1]);
  line.text = std::move(fields[3]);
  line.stamp = std::move(fields[4]);
  return line;
}

// reader_ is the last member declared, so everything its thread uses is built before the thread
// starts.
RedisChatFeed::RedisChatFeed(RedisAddress address, std::string own_server_id, Logger& log, std::function<void()> news)
    : address_(std::move(address)),
      own_id_(std::move(own_server_id)),
      log_(log),
      news_(std::move(news)),
      reader_([this] { read_loop(); }) {}

RedisChatFeed::~RedisChatFeed() {
  stopping_ = true;
  reader_.join();
}

std::vector<ChatLine> RedisChatFeed::take() {
  const std::lock_guard lock(mutex_);
  std::vector<ChatLine> out(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
  waiting_.clear();
  return out;
}

void RedisChatFeed::read_loop() {
  bool was_lost = false;
  while (!stopping_) {
    if (read_until_failed()) return;
    if (!was_lost) log_.warn("store: chat feed from Redis lost; reconnecting");
    was_lost = true;
    // Sleeps in 50 ms steps, so the destructor, which waits for this thread, is not held up for
    // the whole 500 ms.
    for (auto waited = std::chrono::milliseconds(0); waited < kReconnectPause && !stopping_; waited += kPollEvery / 4) {
      std::this_thread::sleep_for(kPollEvery / 4);
    }
  }
}

// True when stopping, false when the connection failed.
bool RedisChatFeed::read_until_failed() {
  std::string why;
  auto connection = RedisConnection::open(address_, std::chrono::milliseconds(2000), &why);
  if (!connection || !connection->command({"SUBSCRIBE", kChatFeedChannel}, &why)) return stopping_;
  redisContext* c = connection->context();
  while (!stopping_) {
    pollfd fd{c->fd, POLLIN, 0};
    // Gives up after 200 ms so that the loop sees stopping_ even when no chat arrives.
    const int ready = ::poll(&fd, 1, static_cast<int>(kPollEvery.count()));
    if (ready < 0) return false;
    if (ready == 0) continue;
    if (redisBufferRead(c) != REDIS_OK) return false;
    // One read may bring several messages or only part of one, so replies are taken until the
    // reader has no complete one left.
    for (;;) {
      void* raw = nullptr;
      if (redisReaderGetReply(c->reader, &raw) != REDIS_OK) return false;
      if (raw == nullptr) break;
      RedisReply reply(static_cast<redisReply*>(raw));
      // A published message has three elements: its kind, the channel and the payload.
      if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 3 || reply->element[2]->type != REDIS_REPLY_STRING) {
        continue;
      }
      std::string sender;
      auto line = unpack_chat(std::string(reply->element[2]->str, reply->element[2]->len), &sender);
      if (!line) {
        log_.warn("store: dropped a malformed chat line from the feed");
      } else if (sender != own_id_) {
        keep(std::move(*line));
      }
    }
  }
  return true;
}

void RedisChatFeed::keep(ChatLine line) {
  {
    const std::lock_guard lock(mutex_);
    // When the queue is full, the oldest line makes way for the new one.
    if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
    waiting_.push_back(std::move(line));
  }
  // Called after the lock is released, so the callback may itself call take() without a deadlock.
  if (news_) news_();
}

}  // namespace poromina::server
