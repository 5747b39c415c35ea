/*
 * Filters a line by level, stamps it with the time and a level marker, then hands it to the sink.
 * The text is built before the mutex is taken, so the lock covers only the sink call. A sink must
 * not log through the same Logger, because the mutex is not recursive.
 */
#include "server/Logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace poromina::server {
namespace {

std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  // Runs outside the mutex, so it fills a local struct instead of the shared one localtime()
  // returns.
  localtime_r(&seconds, &parts);
  char text[40] = {};
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
  return text;
}

void write_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

Logger::Logger() : sink_(write_stderr) {}

Logger::Logger(Sink sink) : sink_(std::move(sink)) {}

void Logger::write(LogLevel level, std::string_view line) {
  // Higher values are less severe: at warning (1), info (2) is dropped and error (0) passes.
  if (level > level_) return;
  const std::string marker = level == LogLevel::error ? "error: " : level == LogLevel::warning ? "warning: " : "";
  const std::string stamped = timestamp() + " " + marker + std::string(line);
  const std::lock_guard lock(mutex_);
  if (sink_) sink_(stamped);
}

}  // namespace poromina::server
