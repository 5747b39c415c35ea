#pragma once
// One line per event, prefixed with the local time; safe to call from the
// game thread and the HTTP threads at once. The sink is stderr unless a
// test or an embedding app gives another.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "server/LogLevel.h"

namespace poromina::server {

class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;

  Logger();  // writes to stderr
  explicit Logger(Sink sink);

  void log(std::string_view line) { write(LogLevel::info, line); }  // an event
  void warn(std::string_view line) { write(LogLevel::warning, line); }
  void error(std::string_view line) { write(LogLevel::error, line); }
  void write(LogLevel level, std::string_view line);

  // Lines above `level` are dropped; safe from any thread.
  void set_level(LogLevel level) { level_ = level; }
  LogLevel level() const { return level_; }

 private:
  std::mutex mutex_;
  Sink sink_;
  std::atomic<LogLevel> level_{LogLevel::info};
};

}  // namespace poromina::server
