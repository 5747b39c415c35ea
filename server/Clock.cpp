/*
 * Reads the system's clocks and formats local time as day numbers and chat stamps.
 */
#include "server/Clock.h"

#include <cstdio>
#include <ctime>

namespace poromina::server {

std::chrono::steady_clock::time_point SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

LocalTime SystemClock::local_now() const {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  // Fills our own `parts`, not the static buffer `localtime` shares between threads.
  localtime_r(&now, &parts);
  // `tm` counts years from 1900 and months from 0.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

// 7 March 2025 gives 20250000 + 300 + 7 = 20250307.
std::int32_t day_key(const LocalTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

std::string chat_stamp(const LocalTime& t) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", t.month, t.day, t.hour, t.minute);
  return text;
}

}  // namespace poromina::server
