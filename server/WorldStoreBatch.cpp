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
    const auto [it, fresh] = where.emplace(key_of(r), into.size());
    if (fresh) {
      into.push_back(std::move(r));
    } else {
      into[it->second] = std::move(r);
    }
  }
}

}  // namespace

void merge_later_changes(WorldChanges& earlier, WorldChanges&& later) {
  earlier.counters = later.counters;
  upsert_all(earlier.players, std::move(later.players), [](const PlayerRecord& p) { return p.id; });
  upsert_all(earlier.prefectures, std::move(later.prefectures), [](const AreaTotal& a) { return a.number; });
  upsert_all(earlier.countries, std::move(later.countries), [](const AreaTotal& a) { return a.number; });
  // Chat lines are numbered in order and never change once made.
  const std::uint64_t last_seq = earlier.new_chat.empty() ? 0 : earlier.new_chat.back().seq;
  for (ChatLine& line : later.new_chat) {
    if (line.seq > last_seq) earlier.new_chat.push_back(std::move(line));
  }
  earlier.oldest_kept_chat_seq = std::max(earlier.oldest_kept_chat_seq, later.oldest_kept_chat_seq);
  std::erase_if(earlier.new_chat, [&](const ChatLine& line) { return line.seq < earlier.oldest_kept_chat_seq; });
}

}  // namespace poromina::server
