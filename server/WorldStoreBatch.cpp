/*
 * Folds a later batch of world changes into an earlier one, so that one save can stand for both.
 * Whole records are replaced by their later copy, while kills and address spend are summed because
 * they are increments. Swapping the two batches would bring back old records, so the order of the
 * arguments matters.
 */
#include "server/WorldStoreBatch.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace poromina::server {
namespace {

// Keeps one record per key, the later one, in the order first seen.
template <typename Record, typename KeyOf>
void upsert_all(std::vector<Record>& into, std::vector<Record>&& later, KeyOf key_of) {
  std::unordered_map<decltype(key_of(into.front())), std::size_t> where;
  where.reserve(into.size() + later.size());
  for (std::size_t i = 0; i < into.size(); ++i) where.emplace(key_of(into[i]), i);
  for (Record& r : later) {
    // The index offered is where a new record would land; for a known key emplace changes nothing
    // and returns the old position. Ids 4, 9 merged with 9, 2 give 4, 9, 2, with the later 9.
    const auto [it, fresh] = where.emplace(key_of(r), into.size());
    if (fresh) {
      into.push_back(std::move(r));
    } else {
      into[it->second] = std::move(r);
    }
  }
}

// Increments add up, keyed like the records they change.
template <typename Record, typename KeyOf, typename Add>
void add_all(std::vector<Record>& into, std::vector<Record>&& later, KeyOf key_of, Add add) {
  std::unordered_map<decltype(key_of(into.front())), std::size_t> where;
  where.reserve(into.size() + later.size());
  for (std::size_t i = 0; i < into.size(); ++i) where.emplace(key_of(into[i]), i);
  for (Record& r : later) {
    const auto [it, fresh] = where.emplace(key_of(r), into.size());
    if (fresh) {
      into.push_back(std::move(r));
    } else {
      // Area 3 with 10 points and then 5 ends as one entry of 15; replacing it would lose the
      // first 10.
      add(into[it->second], r);
    }
  }
}

void add_player_kills(PlayerKills& into, const PlayerKills& later) {
  // The total adds up across days: 30 kills on one day and 4 on the next give total 34 and daily
  // 4.
  into.total += later.total;
  // Daily kills count for their own day only: a new day starts from the later count.
  into.daily = into.day == later.day ? into.daily + later.daily : later.daily;
  // Must follow the comparison above, or the days would always match and yesterday's kills would
  // be carried over.
  into.day = later.day;
}

void add_area_kills(AreaTotal& into, const AreaTotal& later) { into.points += later.points; }

}  // namespace

void merge_later_changes(WorldChanges& earlier, WorldChanges&& later) {
  earlier.counters = later.counters;
  earlier.batch_number = std::max(earlier.batch_number, later.batch_number);
  upsert_all(earlier.players, std::move(later.players), [](const PlayerRecord& p) { return p.id; });
  upsert_all(earlier.prefectures, std::move(later.prefectures), [](const AreaTotal& a) { return a.number; });
  upsert_all(earlier.countries, std::move(later.countries), [](const AreaTotal& a) { return a.number; });
  // Chat lines are numbered in order and never change once made.
  const std::uint64_t last_seq = earlier.new_chat.empty() ? 0 : earlier.new_chat.back().seq;
  for (ChatLine& line : later.new_chat) {
    // Skips lines both batches hold: if the earlier ends at 12 and the later has 11 to 14, only 13
    // and 14 are added.
    if (line.seq > last_seq) earlier.new_chat.push_back(std::move(line));
  }
  earlier.oldest_kept_chat_seq = std::max(earlier.oldest_kept_chat_seq, later.oldest_kept_chat_seq);
  earlier.population_kills += later.population_kills;
  add_all(earlier.player_kills, std::move(later.player_kills), [](const PlayerKills& p) { return p.key; },
          add_player_kills);
  add_all(earlier.prefecture_kills, std::move(later.prefecture_kills), [](const AreaTotal& a) { return a.number; },
          add_area_kills);
  add_all(earlier.country_kills, std::move(later.country_kills), [](const AreaTotal& a) { return a.number; },
          add_area_kills);
  // The keys and the count are taken together, since a count of 0 means the size of the key list.
  earlier.online_keys = std::move(later.online_keys);
  earlier.online_count = later.online_count;
  add_all(earlier.address_spend, std::move(later.address_spend), [](const AddressSpend& a) { return a.address; },
          [](AddressSpend& into, const AddressSpend& more) {
            into.new_players += more.new_players;
            into.kills += more.kills;
            into.chat_lines += more.chat_lines;
          });
  // Runs after the join and the raised limit, so it trims lines from both batches; a line equal to
  // the limit stays.
  std::erase_if(earlier.new_chat, [&](const ChatLine& line) { return line.seq < earlier.oldest_kept_chat_seq; });
}

}  // namespace poromina::server
