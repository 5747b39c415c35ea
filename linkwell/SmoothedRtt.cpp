/*
 * Keeps a running average of round-trip samples.
 */
#include "linkwell/SmoothedRtt.h"

namespace linkwell {

void SmoothedRtt::add(std::chrono::microseconds sample) {
  if (sample.count() < 0) sample = std::chrono::microseconds{0};
  if (!srtt_) {
    srtt_ = sample;
    return;
  }
  // From 80000 us, a sample of 160000 us gives 90000 us.
  srtt_ = *srtt_ + (sample - *srtt_) / 8;
}

std::int64_t SmoothedRtt::milliseconds() const {
  if (!srtt_) return -1;
  return (srtt_->count() + 500) / 1000;
}

}  // namespace linkwell
