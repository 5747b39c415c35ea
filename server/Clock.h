#pragma once
// Time as the world sees it: a steady clock for rate limits and the server's
// local calendar time for daily rankings and chat stamps. Tests fake it.

#include <chrono>
#include <cstdint>
#include <string>

namespace poromina::server {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
  virtual LocalTime local_now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override;
  LocalTime local_now() const override;
};

// YYYYMMDD, so days compare and store as plain numbers.
std::int32_t day_key(const LocalTime& t);
// "MM/dd HH:mm", the stamp shown beside each chat line.
std::string chat_stamp(const LocalTime& t);

}  // namespace poromina::server
