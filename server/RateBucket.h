#pragma once
// A token bucket: `per_second` tokens flow in, up to `burst`; each allowed
// event spends one. Used where a sender may do something now and then but
// not in a stream (chat lines, new players from one address).

#include <chrono>

namespace poromina::server {

class RateBucket {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Starts full, so the first few events always pass.
  RateBucket(double per_second, double burst, TimePoint start);

  // True, and one token spent, when one is there.
  bool take_one(TimePoint now);

 private:
  void refill(TimePoint now);

  double per_second_ = 0;
  double burst_ = 0;
  double tokens_ = 0;
  TimePoint last_{};
};

}  // namespace poromina::server
