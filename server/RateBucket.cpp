/*
 * Refills lazily: no timer runs, and each call first credits the time passed since the last refill
 * before it looks at or spends tokens.
 */
#include "server/RateBucket.h"

#include <algorithm>

namespace poromina::server {

RateBucket::RateBucket(double per_second, double burst, TimePoint start)
    : per_second_(per_second), burst_(burst), tokens_(burst), last_(start) {}

void RateBucket::refill(TimePoint now) {
  if (now <= last_) return;
  const double seconds = std::chrono::duration<double>(now - last_).count();
  // At 0.5 per second, 4 seconds add 2 tokens; a long idle spell still stops at burst_.
  tokens_ = std::min(burst_, tokens_ + seconds * per_second_);
  last_ = now;
}

bool RateBucket::take_one(TimePoint now) {
  refill(now);
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  ++taken_;
  return true;
}

bool RateBucket::can_take(TimePoint now) {
  refill(now);
  return tokens_ >= 1.0;
}

void RateBucket::spend(double tokens, TimePoint now) {
  refill(now);
  tokens_ = std::max(0.0, tokens_ - tokens);
}

}  // namespace poromina::server
