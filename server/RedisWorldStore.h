#pragma once
// The world kept in Redis, shared by every server process pointed at it.
// save() only hands the batch over; a writer thread of its own applies it
// in numbered parts, each atomic (a script, or plain increments in
// MULTI/EXEC), then reads back what this server answers its players from
// (SharedView). The daily rankings may live on a second primary, which
// then gets numbered parts of its own. Chat lines go on their own as they
// are said (RedisChatPublisher). While Redis is away, batches fold into one
// backlog kept in memory and the writer reconnects with a growing
// pause; an attempted batch is never folded, so a write whose answer was
// lost is sent again as it was and Redis applies it once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/Clock.h"
#include "server/Logger.h"
#include "server/RedisAddress.h"
#include "server/RedisChatFeed.h"
#include "server/RedisChatPublisher.h"
#include "server/RedisConnection.h"
#include "server/SharedView.h"
#include "server/World.h"
#include "server/WorldStore.h"

namespace poromina::server {

struct RedisStoreSettings {
  RedisAddress address;
  // Where rankings and logins are read when a player asks: a replica of
  // `address` keeps those reads from waiting behind the batch scripts.
  std::optional<RedisAddress> read_address;
  // A second primary that holds the daily rankings: every kill report adds
  // to both the total and the daily ranking, so each primary takes half of
  // the increments. Not set: `address` holds both.
  std::optional<RedisAddress> daily_address;
  std::string server_id;  // unique per running server
  WorldRules rules;
  std::chrono::milliseconds presence_ttl{5000};  // a silent server stops counting after this
  std::chrono::milliseconds timeout{2000};
  std::chrono::milliseconds first_backoff{100};
  std::chrono::milliseconds max_backoff{5000};
  // Players whose changes the backlog holds at most while Redis is away;
  // past it, newer players' changes are dropped (and logged), the
  // population's kills are still kept.
  std::size_t max_backlog_players = 1'000'000;
  StoreObserver* observer = nullptr;  // told of writes and round trips; none: nobody is
};

class RedisWorldStore final : public WorldStore, public PeripheralReader, public ChatPublisher {
 public:
  // Connected, or nullptr with a reason.
  static std::unique_ptr<RedisWorldStore> open(RedisStoreSettings settings, Logger& log, const Clock& clock,
                                               std::string* error);
  ~RedisWorldStore() override;  // one last try at what is waiting
  RedisWorldStore(const RedisWorldStore&) = delete;
  RedisWorldStore& operator=(const RedisWorldStore&) = delete;

  std::optional<WorldSnapshot> load(std::string* error) override;
  bool save(WorldChanges changes, std::string* error) override;
  std::optional<WorldChanges> take_written() override;
  // Waits until everything given so far is in Redis; false after three
  // failed writes in a row.
  bool flush(std::string* error);
  // A line said here goes to Redis at once; the batches carry no chat.
  void publish_chat(const ChatLine& line) override { chat_publisher_->publish(line); }

  // Written for the status file of every server; set once the game port is bound.
  void set_public_address(std::string address);
  // Called from the store's threads when a new view or chat line is waiting.
  void set_news_handler(std::function<void()> handler);
  std::optional<SharedView> take_view();
  std::vector<ChatLine> take_remote_chat() { return chat_feed_->take(); }
  std::size_t backlog_players() const;
  bool read_peripheral(const std::string& key, Done done) override;
  bool read_standing(const std::string& key, StandingDone done) override;

 private:
  struct Batch {
    std::uint64_t number = 0;
    WorldChanges changes;
    int attempts = 0;  // writes of it tried so far
  };
  // One numbered part of a batch's write: a script call, or (kills of known
  // players only) plain commands in one MULTI/EXEC.
  struct ApplyPart {
    std::uint64_t number = 0;
    bool plain = false;
    std::vector<std::vector<std::string>> commands;
  };

  RedisStoreSettings settings_;
  Logger& log_;
  const Clock& clock_;

  RedisWorldStore(RedisStoreSettings settings, Logger& log, const Clock& clock);
  void write_loop();
  bool write(const Batch& batch, std::optional<SharedView>& view, std::string* error);
  bool connected(std::string* error);
  std::vector<ApplyPart> apply_parts(const Batch& batch) const;
  bool apply(const Batch& batch, std::vector<RedisReply>& scripts, std::string* error);
  bool read_view(const Batch& batch, SharedView& view, std::string* error);
  bool read_known_standings(RedisConnection& from, const std::vector<std::string>& keys, SharedView& view,
                            std::string* error);
  RedisConnection* replica_with_batch(std::string* error);
  bool written_before(const PlayerRecord& p) const;
  ApplyPart plain_kills_part(std::uint64_t number, const WorldChanges& c, std::size_t first, std::size_t end,
                             const std::unordered_map<std::string, const PlayerKills*>& kills) const;
  static std::size_t players_per_part(std::size_t players);
  bool applied_whole(const std::vector<RedisReply>& replies, std::string* error);
  // The daily rankings on a primary of their own (RedisWorldStoreDaily.cpp).
  bool daily_apart() const { return settings_.daily_address.has_value(); }
  std::uint64_t daily_here(std::uint64_t daily) const { return daily_apart() ? 0 : daily; }
  bool apply_daily(const Batch& batch, std::string* error);
  bool daily_members(const Batch& batch, std::unordered_map<std::string, std::string>& members, std::string* error);
  std::vector<ApplyPart> daily_parts(const Batch& batch,
                                     const std::unordered_map<std::string, std::string>& members) const;
  bool read_daily(SharedView& view, std::string* error);
  bool carry_daily_over(std::string* error);
  void learn_written(const Batch& batch, const redisReply& members);
  void learn_members(const redisReply& view);
  std::vector<std::string> view_args(const std::vector<std::string>& keys, std::size_t first, std::size_t count) const;
  SharedView parse_view(const redisReply& reply) const;
  static void add_standings(const redisReply& reply, SharedView& view);
  void fold_into_backlog(WorldChanges&& changes);
  void announce();
  void read_loop();
  struct Read {
    std::string key;
    Done peripheral;        // one of the two
    StandingDone standing;
  };
  bool queue_read(Read read);
  void answer_reads(std::vector<Read>& reads);
  void answer_peripheral_reads(std::vector<Read*>& reads);
  void answer_standing_reads(std::vector<Read*>& reads);
  RedisReply read_command(const std::vector<std::string>& args);
  RedisReply read_on(std::unique_ptr<RedisConnection>& connection, const RedisAddress& address,
                     const std::vector<std::string>& args);
  bool add_daily_ranks(const redisReply& view_reply, SharedView& found);
  bool idle() const { return !backlog_ && !in_flight_ && !writing_; }

  std::vector<RedisReply> one_by_one(const std::vector<std::vector<std::string>>& calls, std::string* error);
  std::vector<AddressSpend> others_spending(const redisReply& sums, const std::vector<AddressSpend>& own);

  std::unique_ptr<RedisConnection> connection_;  // the writer thread's
  std::unique_ptr<RedisConnection> daily_connection_;  // the writer thread's, to `daily_address`
  // The writer's connection to `read_address`, where it reads the known
  // players' standings once the replica holds the batch.
  std::unique_ptr<RedisConnection> replica_connection_;
  bool replica_fallback_logged_ = false;
  static constexpr std::chrono::milliseconds kReplicaWait{100};
  // Each address's sums in Redis as this server's last batch left them; the writer thread's.
  std::unordered_map<std::string, AddressSpend> address_sums_;
  static constexpr std::size_t kMostAddressSums = 100'000;
  std::uint64_t next_batch_ = 1;
  // What this server last wrote of each player it has seen, so a player whose
  // record has not changed costs only their kills. The writer thread's;
  // forgotten on a new connection (Redis may have been replaced) and now
  // and then (another server may have written the record since).
  struct KnownPlayer {
    std::string member;  // the player's member in the rankings; never changes
    std::string name;
    std::int16_t prefecture = kNoArea;
    std::int16_t country = kNoArea;
    bool record_written = false;  // name and areas above are what Redis holds
  };
  std::unordered_map<std::string, KnownPlayer> known_;
  static constexpr std::size_t kMostKnownPlayers = 500'000;
  static constexpr std::uint64_t kRecordsRewrittenEvery = 300;  // batches

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::optional<WorldChanges> backlog_;
  std::optional<Batch> in_flight_;
  WrittenBatch written_batch_;
  bool writing_ = false;
  bool stopping_ = false;
  bool down_ = false;  // the last write failed
  bool bound_logged_ = false;
  int failures_in_a_row_ = 0;
  std::string last_error_;
  std::chrono::milliseconds backoff_{0};
  std::string presence_address_;
  std::optional<SharedView> view_;
  std::function<void()> news_;

  // Ranking reads on request, on a connection and thread of their own.
  static constexpr std::size_t kMaxWaitingReads = 10'000;
  std::mutex reads_mutex_;
  std::condition_variable reads_wake_;
  std::vector<Read> reads_;
  bool reads_stopping_ = false;
  std::unique_ptr<RedisConnection> read_connection_;  // the reader thread's, to `address`
  std::unique_ptr<RedisConnection> replica_read_connection_;  // the reader thread's, to `read_address`
  std::chrono::steady_clock::time_point replica_reads_from_{};  // the reader thread's
  static constexpr std::chrono::seconds kReplicaPause{5};
  std::unique_ptr<RedisConnection> daily_read_connection_;  // the reader thread's, to `daily_address`
  std::thread reader_;

  std::unique_ptr<RedisChatFeed> chat_feed_;
  std::unique_ptr<RedisChatPublisher> chat_publisher_;
  std::thread writer_;  // last: starts once everything above is ready
};

}  // namespace poromina::server
