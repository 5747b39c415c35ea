#pragma once
// How many kills a player may report: credit grows at a fixed rate per second
// up to a ceiling, and each report spends it. Credit left unused by a quick
// report carries over, so reporting jitter costs an honest player nothing,
// while a client that claims more than it could have tapped is cut down.

#include <chrono>
#include <cstdint>

namespace poromina::server {

// The client reports its kills every 3 s. Kills it made while the server was
// down (it keeps them) come in the first report after it is back, so a new
// allowance starts with one such window of credit rather than none.
inline constexpr std::uint32_t kFirstReportWindowSeconds = 3;

class KillAllowance {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Starts with `initial_seconds` of credit; made once per player per run, so
  // reconnecting does not earn another burst.
  KillAllowance(std::uint32_t kills_per_second, std::uint32_t window_seconds, TimePoint start,
                std::uint32_t initial_seconds = kFirstReportWindowSeconds);

  // The part of `requested` that is accepted.
  std::uint32_t take(std::uint32_t requested, TimePoint now);
  // What take() would accept at most now.
  std::uint32_t available(TimePoint now);
  // Kills accepted elsewhere (another server, for the same address): their
  // credit is gone here too, down to none. Not counted in taken().
  void spend(std::uint64_t kills, TimePoint now);
  // Kills take() has accepted so far.
  std::uint64_t taken() const { return taken_; }

 private:
  void refill(TimePoint now);

  std::uint64_t rate_ = 0;            // kills per second
  std::uint64_t ceiling_milli_ = 0;   // credit limit, in thousandths of a kill
  std::uint64_t credit_milli_ = 0;
  TimePoint last_{};
  std::uint64_t taken_ = 0;
};

}  // namespace poromina::server
