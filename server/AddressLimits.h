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
#include <vector>

#include "server/KillAllowance.h"
#include "server/RateBucket.h"
#include "server/WorldRecords.h"

namespace poromina::server {

struct AddressRules {
  double new_players_per_minute = 10;
  std::size_t new_players_burst = 100;
  std::uint32_t kills_per_second = 2500;  // 50 players tapping flat out
  std::uint32_t report_window_seconds = 60;
  // An address chats at most as fast as this many players may (0: no
  // address limit); the pace itself is the player's, set by the server.
  std::size_t chat_players = 10;
  double chat_lines_per_minute = 0;  // 0 for no limit
  std::size_t chat_burst = 1;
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
  // The chat pace shared by the address's players; nullptr for no limit.
  RateBucket* chat(const std::string& key, TimePoint now);
  // With a shared store: what each address spent here since the last call,
  // and what other servers spent meanwhile, taken from here too.
  std::vector<AddressSpend> take_spend();
  void spent_elsewhere(const std::vector<AddressSpend>& spend, TimePoint now);
  // Forgets addresses unseen for a while, so the table does not grow forever.
  void forget_idle(TimePoint now);

  static std::string key(const asio::ip::address& address);

 private:
  struct Entry {
    RateBucket registrations;
    KillAllowance kills;
    RateBucket chat;
    TimePoint last_seen{};
    TimePoint last_bounded{};  // a new player or a chat line asked for
    // taken() of each when take_spend() last ran.
    std::uint64_t reported_new = 0;
    std::uint64_t reported_kills = 0;
    std::uint64_t reported_chat = 0;
  };
  Entry& entry(const std::string& key, TimePoint now);

  AddressRules rules_;
  std::unordered_map<std::string, Entry> entries_;
  TimePoint last_sweep_{};
};

}  // namespace poromina::server
