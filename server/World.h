#pragma once
// The shared world: lap and population, every player's totals, prefecture and
// country totals, recent chat and who is online. Plain methods, no sockets or
// storage; the server drives it from one thread and saves what it reports as
// changed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/Clock.h"
#include "server/KillAllowance.h"
#include "server/RankOrder.h"
#include "server/ServerMessage.h"
#include "server/SharedView.h"
#include "server/WorldRecords.h"

namespace poromina::server {

inline constexpr std::int16_t kLapCount = 9;
// The client numbers peripheral rows from 11 places above the player's rank.
inline constexpr std::size_t kPeripheralAbove = 11;

struct WorldRules {
  std::vector<std::uint64_t> lap_population = std::vector<std::uint64_t>(kLapCount, 1'000'000);
  std::size_t chat_lines = 50;
  std::uint32_t kills_per_second = 50;
  std::uint32_t report_window_seconds = 60;
  std::size_t ranking_rows = 100;
  std::size_t peripheral_rows = 2 * kPeripheralAbove + 1;
};

using PlayerId = std::size_t;

struct PlayerStanding {
  std::uint64_t population = 0;
  std::uint64_t total = 0;
  std::uint64_t rank = 0;
  std::int16_t lap = 1;
};

struct KillOutcome {
  std::uint32_t accepted = 0;
  std::uint32_t requested = 0;
  int laps_started = 0;
};

struct PlayerRanking {
  PlayerRankingHead head;
  std::vector<NamedRow> rows;
};

struct AreaRanking {
  std::uint64_t own_rank = 0;  // 0 when the player has no such area
  std::uint64_t own_points = 0;
  std::vector<AreaRow> rows;
};

enum class AreaKind { Prefecture, Country };

class World {
 public:
  World(WorldRules rules, const Clock& clock);

  // Replaces the state with a stored one; false (state untouched) when it is
  // inconsistent.
  bool restore(const WorldSnapshot& snapshot, std::string* error);

  // Registers the player key on first sight; the nickname becomes the name.
  PlayerId login(const std::string& key, const std::string& nickname);
  void logout(PlayerId player);
  void rename(PlayerId player, const std::string& nickname);
  void set_area(PlayerId player, AreaKind kind, std::int16_t number);

  // Adds the accepted part of a report to the player, the reported areas and
  // the world; see KillAllowance for the cap.
  KillOutcome report_kills(PlayerId player, std::uint32_t kills, std::int16_t prefecture, std::int16_t country);

  PlayerStanding standing(PlayerId player) const;
  PlayerRanking total_ranking(PlayerId player) const;
  PlayerRanking peripheral_ranking(PlayerId player) const;
  PlayerRanking daily_ranking(PlayerId player) const;
  AreaRanking area_ranking(PlayerId player, AreaKind kind) const;

  // The line as add_chat would make it, kept nowhere: what a muted player sees.
  ChatLine chat_echo(PlayerId player, const std::string& text) const;
  ChatLine add_chat(PlayerId player, const std::string& text);
  const std::deque<ChatLine>& recent_chat() const { return chat_; }

  std::size_t online_count() const;
  std::size_t player_count() const { return players_.size(); }
  const WorldCounters& counters() const { return counters_; }
  const PlayerRecord& player(PlayerId id) const;
  std::optional<PlayerId> find(const std::string& key) const;

  // Changes since the last mark_saved(); the server saves them in batches.
  WorldChanges pending_changes() const;
  bool has_pending_changes() const;
  void mark_saved();
  // pending_changes() and mark_saved() in one, without copying the players.
  WorldChanges take_pending_changes();
  // A batch the store has written: its records are overwritten by the next
  // players who change, so gathering a batch allocates nothing.
  void recycle(WorldChanges written);

  // With a store shared by several servers: the shared state as last read.
  // From then on standings, rankings and the online count come from it,
  // with this server's unsaved kills added on top.
  void apply_shared(SharedView view);
  bool is_shared() const { return shared_.has_value(); }
  // Set once at start with a shared store: every batch taken is numbered and
  // its population kills remembered until a view follows it, so a view read
  // after an older batch (Redis back after an outage) still counts the
  // later ones, and the shown world never goes back.
  void expect_shared_views() { expects_shared_ = true; }
  bool expects_shared_views() const { return expects_shared_; }
  // A batch the store refused: its kills are not waiting any more.
  void forget_batch(std::uint64_t batch);
  // A player just logged in, as the shared store knows them: answered from
  // it until a view lists the player (a player who played on another
  // server keeps total and rank from the first answer).
  void set_looked_up(PlayerId player, SharedStanding standing);
  // Online here and listed in the last view: nothing to look up.
  bool is_online_with_standing(const std::string& key) const;
  // A line another server took: kept in the recent chat, never saved from here.
  ChatLine add_remote_chat(ChatLine line);

  void set_rules(const WorldRules& rules);
  const WorldRules& rules() const { return rules_; }

 private:
  struct PlayerState {
    PlayerRecord record;
    std::optional<KillAllowance> allowance;  // made on first login in this run
    bool online = false;
    mutable bool daily_pending = false;  // listed in daily_pending_
    // In the batch being gathered when batch_round equals the world's; then
    // its copies are at batch_slot of batch_.players and batch_.player_kills.
    std::uint64_t batch_round = 0;
    std::size_t batch_slot = 0;
  };

  static void check_rules(const WorldRules& rules);
  PlayerState& state(PlayerId player);
  const PlayerState& state(PlayerId player) const;
  std::uint64_t start_population(std::int16_t lap) const;
  int lower_population(std::uint64_t kills);
  void add_to_area(AreaKind kind, std::int16_t number, std::uint64_t kills);
  std::map<std::int16_t, std::uint64_t>& areas(AreaKind kind);
  const std::map<std::int16_t, std::uint64_t>& areas(AreaKind kind) const;
  PlayerRanking ranking_from(PlayerId player, std::int16_t type, std::size_t first_rank, std::size_t rows) const;
  void mark_player(PlayerId player);
  std::uint64_t unsaved_kills(const PlayerState& p) const;
  void add_area_and_chat_changes(WorldChanges& out) const;
  void add_daily(PlayerId player, std::int32_t today);
  void sync_daily(std::int32_t today) const;
  void apply_daily_pending() const;

  WorldRules rules_;
  const Clock& clock_;
  WorldCounters counters_;
  std::vector<PlayerState> players_;
  std::unordered_map<std::string, PlayerId> by_key_;
  RankOrder order_;
  // Today's kills in ranking order: a cache of the records, rebuilt from them
  // when the local day is not the one it was built for.
  mutable RankOrder daily_order_;
  mutable std::int32_t daily_order_day_ = 0;
  // Players whose kills today changed since the order last saw them: a kill
  // report only lists the player, and the order catches up when a daily
  // ranking is asked for, once per player however many reports came.
  mutable std::vector<PlayerId> daily_pending_;
  std::map<std::int16_t, std::uint64_t> prefectures_;
  std::map<std::int16_t, std::uint64_t> countries_;
  std::deque<ChatLine> chat_;
  std::uint64_t next_chat_seq_ = 1;
  std::uint64_t next_player_id_ = 1;
  std::size_t online_ = 0;

  bool counters_dirty_ = true;  // a new world is saved once even without play
  // The changed players' records and kills, copied as they change (when the
  // player is in the cache anyway), so taking a batch costs nothing per player.
  // Only the first batch_players_ of batch_.players and batch_.player_kills
  // belong to this round; the rest are records of a recycled batch, kept for
  // their memory.
  WorldChanges batch_;
  std::size_t batch_players_ = 0;
  std::uint64_t batch_round_ = 1;
  // Area number to points added since the last save.
  std::map<std::int16_t, std::uint64_t> dirty_prefectures_;
  std::map<std::int16_t, std::uint64_t> dirty_countries_;
  std::uint64_t unsaved_population_kills_ = 0;
  std::optional<SharedView> shared_;
  bool expects_shared_ = false;
  std::uint64_t next_batch_number_ = 1;
  struct HandedKills {
    std::uint64_t batch = 0;
    std::uint64_t kills = 0;
  };
  std::deque<HandedKills> handed_kills_;  // batches taken that no view follows yet
  std::unordered_map<std::string, SharedStanding> looked_up_;  // by key, until a view lists them
  const SharedStanding* shared_standing(PlayerId player) const;
  std::uint64_t first_unsaved_chat_seq_ = 1;
};

}  // namespace poromina::server
