#pragma once
// Smoothed round trip of PING/PONG in the manner of TCP's SRTT (RFC 6298):
// the first sample is taken as is, later ones move it by 1/8.

#include <chrono>
#include <cstdint>
#include <optional>

namespace linkwell {

class SmoothedRtt {
 public:
  void add(std::chrono::microseconds sample);
  // Rounded to the nearest millisecond; -1 before the first sample.
  std::int64_t milliseconds() const;
  void reset() { srtt_.reset(); }

 private:
  std::optional<std::chrono::microseconds> srtt_;
};

}  // namespace linkwell
