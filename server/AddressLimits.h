#pragma once
// What one network address may do, whatever guids it uses: how many new
// players it may register and how many kills all its players together may
// report. Phones behind one carrier address share these, so the defaults are
// generous; a script making throwaway guids is held to them all the same.
// IPv6 addresses count by their /64, which is what one phone or home gets.

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "server/KillAllowance.h"
#include "server/RateBucket.h"

namespace poromina::server {

struct AddressRules {
  double new_players_per_minute = 10;
  std::size_t new_players_burst = 100;
  std::uint32_t kills_per_second = 2500;  // 50 players tapping flat out
  std::uint32_t report_window_seconds = 60;
};

class AddressLimits {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit AddressLimits(AddressRules rules) : rules_(rules) {}
  void set_rules(const AddressRules& rules) { rules_ = rules; }

  // Keys are key(address), worked out once per connection.
  // Spends one registration when there is one left.
  bool allow_new_player(const std::string& key, TimePoint now);
  // The kill credit shared by the address's players.
  KillAllowance& kills(const std::string& key, TimePoint now);
  // Forgets addresses unseen for a while, so the table does not grow forever.
  void forget_idle(TimePoint now);

  static std::string key(const asio::ip::address& address);

 private:
  struct Entry {
    RateBucket registrations;
    KillAllowance kills;
    TimePoint last_seen{};
  };
  Entry& entry(const std::string& key, TimePoint now);

  AddressRules rules_;
  std::unordered_map<std::string, Entry> entries_;
  TimePoint last_sweep_{};
};

}  // namespace poromina::server
