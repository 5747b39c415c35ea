/*
 * Keeps a table of allowances for new players, kills and chat, one entry per address key. An entry
 * is made on first use, stamped at each lookup and erased once it has been idle long enough. For
 * servers sharing a store, take_spend() hands out what was used since its last call and
 * spent_elsewhere() takes off what others used. The caller supplies the time, and nothing here
 * locks.
 */
#include "server/AddressLimits.h"

#include <algorithm>

namespace poromina::server {
namespace {

// An entry untouched this long has refilled completely: forgetting it changes nothing.
constexpr std::chrono::hours kForgetAfter{1};
constexpr std::chrono::minutes kSweepEvery{1};
constexpr std::chrono::minutes kReportAfterAsking{1};

}  // namespace

std::string AddressLimits::key(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  // Bytes 8 to 15 are the lower 64 bits; clearing them gives all addresses of one /64 the same
  // key.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

// The rules are read only when an entry is made, so a later set_rules() leaves existing entries as
// they are. Rates per minute are divided by 60: 10 a minute becomes about 0.167 a second.
AddressLimits::Entry& AddressLimits::entry(const std::string& k, TimePoint now) {
  auto found = entries_.find(k);
  if (found == entries_.end()) {
    found = entries_
                .emplace(k, Entry{RateBucket(rules_.new_players_per_minute / 60.0,
                                             static_cast<double>(rules_.new_players_burst), now),
                                  KillAllowance(rules_.kills_per_second, rules_.report_window_seconds, now),
                                  RateBucket(rules_.chat_lines_per_minute / 60.0, static_cast<double>(rules_.chat_burst),
                                             now),
                                  now})
                .first;
  }
  found->second.last_seen = now;
  return found->second;
}

bool AddressLimits::allow_new_player(const std::string& key, TimePoint now) {
  Entry& e = entry(key, now);
  // Stamped before the bucket is asked, so a refused request counts as asking too.
  e.last_bounded = now;
  return e.registrations.take_one(now);
}

// The reference points into the table. Adding entries does not move it, but it ends when
// forget_idle() erases the entry.
KillAllowance& AddressLimits::kills(const std::string& key, TimePoint now) { return entry(key, now).kills; }

RateBucket* AddressLimits::chat(const std::string& key, TimePoint now) {
  // Returning before entry() means that unlimited chat creates no entry.
  if (rules_.chat_lines_per_minute <= 0) return nullptr;
  Entry& e = entry(key, now);
  e.last_bounded = now;
  return &e.chat;
}

std::vector<AddressSpend> AddressLimits::take_spend() {
  std::vector<AddressSpend> out;
  for (auto& [key, e] : entries_) {
    // Each amount is the growth of a running total: 12 taken with 9 already reported gives 3.
    AddressSpend s{key, e.registrations.taken() - e.reported_new, e.kills.taken() - e.reported_kills,
                   e.chat.taken() - e.reported_chat};
    e.reported_new = e.registrations.taken();
    e.reported_kills = e.kills.taken();
    e.reported_chat = e.chat.taken();
    // An address that asked for a new player or a chat line lately is
    // listed even without spending, so the store tells what others spent.
    const bool lately = e.last_seen - e.last_bounded < kReportAfterAsking;
    // `lately` measures the gap between the entry's own two stamps, as no current time is passed
    // in.
    if (s.new_players > 0 || s.kills > 0 || s.chat_lines > 0 || lately) out.push_back(std::move(s));
  }
  return out;
}

void AddressLimits::spent_elsewhere(const std::vector<AddressSpend>& spend, TimePoint now) {
  for (const AddressSpend& s : spend) {
    // This lookup stamps last_seen as well, so spending on other servers keeps an entry from being
    // forgotten.
    Entry& e = entry(s.address, now);
    e.registrations.spend(static_cast<double>(s.new_players), now);
    e.kills.spend(s.kills, now);
    e.chat.spend(static_cast<double>(s.chat_lines), now);
  }
}

void AddressLimits::forget_idle(TimePoint now) {
  // A sweep visits the whole table, so calls within a minute of the last one return at once.
  if (now - last_sweep_ < kSweepEvery) return;
  last_sweep_ = now;
  std::erase_if(entries_, [&](const auto& item) { return now - item.second.last_seen > kForgetAfter; });
}

}  // namespace poromina::server
