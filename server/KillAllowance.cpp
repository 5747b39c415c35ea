/*
 * Keeps a balance in thousandths of a kill, so time worth less than one whole kill still adds up.
 * take(), spend() and available() first refill the balance up to the given time, then read or
 * reduce it. A time no later than the last one adds nothing.
 */
#include "server/KillAllowance.h"

#include <algorithm>
#include <cstdint>

namespace poromina::server {

KillAllowance::KillAllowance(std::uint32_t kills_per_second, std::uint32_t window_seconds, TimePoint start,
                             std::uint32_t initial_seconds)
    : rate_(kills_per_second),
      ceiling_milli_(static_cast<std::uint64_t>(kills_per_second) * window_seconds * 1000),
      credit_milli_(std::min(ceiling_milli_, static_cast<std::uint64_t>(kills_per_second) * initial_seconds * 1000)),
      last_(start) {}

void KillAllowance::refill(TimePoint now) {
  if (now <= last_) return;
  const auto elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count());
  // Cap the elapsed time first so the product cannot overflow after a long idle.
  const std::uint64_t window_ms = rate_ == 0 ? 0 : ceiling_milli_ / rate_;
  // Kills per second times milliseconds is already thousandths of a kill: 20 per second over 50 ms
  // gains 1000, one kill.
  const std::uint64_t gain = rate_ * std::min(elapsed_ms, window_ms);
  credit_milli_ = std::min(ceiling_milli_, credit_milli_ + gain);
  last_ = now;
}

std::uint32_t KillAllowance::take(std::uint32_t requested, TimePoint now) {
  refill(now);
  // Only whole kills are charged: with 2500 of credit and 5 requested, 2 are accepted and 500
  // stays for later.
  const std::uint64_t accepted = std::min<std::uint64_t>(requested, credit_milli_ / 1000);
  credit_milli_ -= accepted * 1000;
  taken_ += accepted;
  return static_cast<std::uint32_t>(accepted);
}

void KillAllowance::spend(std::uint64_t kills, TimePoint now) {
  refill(now);
  // Taking no more than what is there keeps the unsigned balance from wrapping below zero.
  credit_milli_ -= std::min(credit_milli_, kills * 1000);
}

}  // namespace poromina::server

namespace poromina::server {

std::uint32_t KillAllowance::available(TimePoint now) {
  refill(now);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(credit_milli_ / 1000, UINT32_MAX));
}

}  // namespace poromina::server
