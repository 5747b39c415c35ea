#pragma once
// A token bucket: `per_second` tokens flow in, up to `burst`; each allowed
// event spends one. Used where a sender may do something now and then but
// not in a stream (chat lines, new players from one address).

#include <chrono>
#include <cstdint>

namespace poromina::server {

class RateBucket {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Starts full, so the first few events always pass.
  RateBucket(double per_second, double burst, TimePoint start);

  // True, and one token spent, when one is there.
  bool take_one(TimePoint now);
  bool can_take(TimePoint now);
  // Tokens spent elsewhere (another server, for the same sender): gone here
  // too, down to none. Not counted in taken().
  void spend(double tokens, TimePoint now);
  // Tokens take_one() has spent so far.
  std::uint64_t taken() const { return taken_; }

 private:
  void refill(TimePoint now);

  double per_second_ = 0;
  double burst_ = 0;
  double tokens_ = 0;
  TimePoint last_{};
  std::uint64_t taken_ = 0;
};

}  // namespace poromina::server
