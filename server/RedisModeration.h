#pragma once
// The moderation list in the shared Redis, so that every server of the
// world applies the same. Keys (beside the world's, docs/scaling.md):
//   {pm}:mod:mute, {pm}:mod:ban, {pm}:mod:range   sets
//   {pm}:mod:word                                 list, in the file's order
//   {pm}:mod:version                              counter, raised by every change
// Each server reads the counter once a second on a thread of its own and
// reads the lists again when it has moved, so a ban reaches every server
// within about a second (more while Redis is away).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/Logger.h"
#include "server/ModerationStore.h"
#include "server/RedisConnection.h"

namespace poromina::server {

class RedisModeration final : public ModerationStore {
 public:
  static constexpr std::chrono::milliseconds kPollEvery{1000};

  static std::unique_ptr<RedisModeration> open(const RedisAddress& address, StoreObserver* observer, Logger& log,
                                               std::string* error);
  ~RedisModeration() override;
  RedisModeration(const RedisModeration&) = delete;
  RedisModeration& operator=(const RedisModeration&) = delete;

  std::optional<ModerationList> load(std::string* error) override;
  bool change(const ModerationChange& change, std::string* error) override;
  bool set_words(const std::vector<std::string>& words, std::string* error) override;
  void watch(std::function<void(ModerationList)> changed) override;

 private:
  RedisModeration(RedisAddress address, StoreObserver* observer, Logger& log)
      : address_(std::move(address)), observer_(observer), log_(log) {}
  // The connection, opened again after a failure; under mutex_.
  RedisConnection* connection(std::string* error);
  bool run(const std::vector<std::vector<std::string>>& commands, std::string* error);
  std::optional<ModerationList> load_locked(std::string* error, std::string* version);
  void poll_loop();

  RedisAddress address_;
  StoreObserver* observer_ = nullptr;
  Logger& log_;
  std::mutex mutex_;
  std::unique_ptr<RedisConnection> connection_;
  std::string seen_version_;  // of the list last read
  std::function<void(ModerationList)> changed_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool poll_failed_ = false;
  std::thread poller_;
};

}  // namespace poromina::server
