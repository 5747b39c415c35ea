/*
 * Moves chat lines from the caller to Redis through two buffers: publish() appends to waiting_,
 * and the publisher thread takes a batch from its front into in_flight_ and sends it as one script
 * call. mutex_ guards both buffers and the flags but is released during the network call, so
 * publish() does not wait for Redis. A batch stays in in_flight_ until Redis has answered, which
 * keeps the lines in order across retries.
 */
#include "server/RedisChatPublisher.h"

#include <algorithm>
#include <utility>

#include "server/RedisChatFeed.h"
#include "server/RedisScripts.h"

namespace poromina::server {
namespace {

constexpr int kAttemptsAtStop = 3;

}  // namespace

RedisChatPublisher::RedisChatPublisher(RedisAddress address, std::string server_id, ChatPublisherSettings settings,
                                       Logger& log)
    : address_(std::move(address)),
      server_id_(std::move(server_id)),
      settings_(settings),
      log_(log),
      thread_([this] { loop(); }) {}

RedisChatPublisher::~RedisChatPublisher() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so the loop cannot test its condition, miss the flag and then sleep
    // through the notification.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RedisChatPublisher::publish(const ChatLine& line) {
  {
    const std::lock_guard lock(mutex_);
    // The bound counts waiting_ alone; a batch in flight comes on top of it.
    if (waiting_.size() >= settings_.max_waiting) {
      waiting_.pop_front();
      if (!bound_logged_) {
        bound_logged_ = true;
        log_.warn("store: " + std::to_string(waiting_.size()) +
                  " chat lines wait for Redis, the bound; the oldest are dropped until it is back");
      }
    }
    waiting_.push_back(line);
  }
  wake_.notify_one();
}

bool RedisChatPublisher::flush(std::chrono::milliseconds within) {
  std::unique_lock lock(mutex_);
  // Both must be empty, since a batch being sent has left waiting_ but is not confirmed yet.
  return sent_.wait_for(lock, within, [&] { return waiting_.empty() && in_flight_.empty(); });
}

void RedisChatPublisher::loop() {
  std::unique_lock lock(mutex_);
  auto backoff = settings_.first_backoff;
  int failures_at_stop = 0;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty() || !in_flight_.empty(); });
    if (in_flight_.empty()) {
      if (waiting_.empty()) return;  // stopping with nothing left
      const auto count = static_cast<std::ptrdiff_t>(std::min(waiting_.size(), kLinesPerCall));
      in_flight_.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.begin() + count));
      waiting_.erase(waiting_.begin(), waiting_.begin() + count);
    }
    lock.unlock();
    std::string why;
    // in_flight_ is read without the lock here: only this thread changes it, and flush() just
    // looks at it.
    const bool ok = send(in_flight_, &why);
    lock.lock();
    if (ok) {
      in_flight_.clear();
      bound_logged_ = false;
      backoff = settings_.first_backoff;
      if (down_) log_.log("store: chat lines reach Redis again");
      down_ = false;
      sent_.notify_all();
      continue;
    }
    connection_.reset();
    if (!down_) log_.warn("store: sending chat to Redis failed, keeping the lines and retrying: " + why);
    down_ = true;
    // Only failures after the stop request count. The pause below ends at once when stopping, so
    // these attempts follow each other directly.
    if (stopping_ && ++failures_at_stop >= kAttemptsAtStop) {
      log_.error("store: stopping with " + std::to_string(in_flight_.size() + waiting_.size()) +
                 " chat lines not sent to Redis: " + why);
      return;
    }
    // A growing pause, so a Redis that is away is not hammered; new lines queue meanwhile.
    wake_.wait_for(lock, backoff, [&] { return stopping_; });
    // With the default settings the pauses run 100, 200, 400, 800, 1600 and then 2000 ms.
    backoff = std::min(backoff * 2, settings_.max_backoff);
  }
}

bool RedisChatPublisher::send(const std::vector<ChatLine>& lines, std::string* error) {
  if (!connection_ || connection_->failed()) {
    connection_ = RedisConnection::open(address_, settings_.timeout, error);
    if (!connection_) return false;
  }
  std::vector<std::string> args{"EVAL", redis_script::kChat, "0", server_id_,
                                std::to_string(std::max<std::size_t>(settings_.lines_kept, 1))};
  for (const ChatLine& line : lines) {
    args.push_back(std::to_string(line.seq));
    args.push_back(pack_chat(server_id_, line));
  }
  return connection_->command(args, error) != nullptr;
}

}  // namespace poromina::server
