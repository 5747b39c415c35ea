#pragma once
// The world's persistent data as plain records, shared by the world and its
// stores.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace poromina::server {

// Prefecture or country number of a player who has not chosen one, as the
// client counts them (its areas are numbered from 1).
inline constexpr std::int16_t kNoArea = 0;

struct PlayerRecord {
  std::uint64_t id = 0;  // registration order; breaks ranking ties
  std::string key;       // SHA-256 of the player's guid, so a copied store gives no one a login
  std::string name;
  std::int16_t prefecture = kNoArea;
  std::int16_t country = kNoArea;
  std::uint64_t total = 0;
  std::uint64_t daily = 0;      // kills on daily_day
  std::int32_t daily_day = 0;   // YYYYMMDD, server local time
};

struct AreaTotal {
  std::int16_t number = 0;
  std::uint64_t points = 0;
};

struct ChatLine {
  std::uint64_t seq = 0;  // grows by one per line, never reused
  std::string name;
  std::uint64_t rank = 0;  // the sender's rank when it was sent
  std::string text;
  std::string stamp;
  bool remote = false;  // came from another server sharing the world; not saved again
};

struct WorldCounters {
  std::int16_t lap = 1;
  std::uint64_t population = 0;
};

// Everything a store holds; counters are absent for a store never written.
struct WorldSnapshot {
  std::optional<WorldCounters> counters;
  std::vector<PlayerRecord> players;
  std::vector<AreaTotal> prefectures;
  std::vector<AreaTotal> countries;
  std::vector<ChatLine> chat;  // oldest first
};

// Kills a player made since the last save. A store shared by several servers
// adds these instead of writing the whole record.
struct PlayerKills {
  std::string key;
  std::uint64_t total = 0;
  std::uint64_t daily = 0;  // on `day`
  std::int32_t day = 0;
};

// What one address spent of its bounds on this server since the last save:
// added up in the shared store so that the bounds hold world-wide.
struct AddressSpend {
  std::string address;  // as AddressLimits keys it
  std::uint64_t new_players = 0;
  std::uint64_t kills = 0;
  std::uint64_t chat_lines = 0;
};

// What changed since the last save, as whole records: saving the same
// changes twice is harmless. The *_kills fields say the same as increments,
// for a store where other servers change the same records meanwhile.
struct WorldChanges {
  std::uint64_t batch_number = 0;  // counted up by the world as batches are taken; 0: not taken
  WorldCounters counters;
  std::vector<PlayerRecord> players;
  std::vector<AreaTotal> prefectures;
  std::vector<AreaTotal> countries;
  std::vector<ChatLine> new_chat;
  std::uint64_t oldest_kept_chat_seq = 0;  // lines below it may be forgotten

  std::uint64_t population_kills = 0;
  std::vector<PlayerKills> player_kills;
  std::vector<AreaTotal> prefecture_kills;  // points added; 0 for an area just chosen
  std::vector<AreaTotal> country_kills;
  // Players online on this server whose standing to read back: those who
  // reported kills, and each of the others every few batches.
  std::vector<std::string> online_keys;
  std::size_t online_count = 0;  // all players online here; online_keys.size() when 0
  std::vector<AddressSpend> address_spend;

  bool only_counters() const {
    return players.empty() && prefectures.empty() && countries.empty() && new_chat.empty();
  }
};

}  // namespace poromina::server
