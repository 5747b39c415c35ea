#include "server/AddressLimits.h"

#include <algorithm>

namespace poromina::server {
namespace {

// An entry untouched this long has refilled completely: forgetting it changes nothing.
constexpr std::chrono::hours kForgetAfter{1};
constexpr std::chrono::minutes kSweepEvery{1};

}  // namespace

std::string AddressLimits::key(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

AddressLimits::Entry& AddressLimits::entry(const std::string& k, TimePoint now) {
  auto found = entries_.find(k);
  if (found == entries_.end()) {
    found = entries_
                .emplace(k, Entry{RateBucket(rules_.new_players_per_minute / 60.0,
                                             static_cast<double>(rules_.new_players_burst), now),
                                  KillAllowance(rules_.kills_per_second, rules_.report_window_seconds, now), now})
                .first;
  }
  found->second.last_seen = now;
  return found->second;
}

bool AddressLimits::allow_new_player(const std::string& key, TimePoint now) {
  return entry(key, now).registrations.take_one(now);
}

KillAllowance& AddressLimits::kills(const std::string& key, TimePoint now) { return entry(key, now).kills; }

void AddressLimits::forget_idle(TimePoint now) {
  if (now - last_sweep_ < kSweepEvery) return;
  last_sweep_ = now;
  std::erase_if(entries_, [&](const auto& item) { return now - item.second.last_seen > kForgetAfter; });
}

}  // namespace poromina::server
