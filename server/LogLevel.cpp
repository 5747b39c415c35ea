/*
 * Maps log levels to names and back; matching is exact, so "Info" gives nullopt.
 */
#include "server/LogLevel.h"

namespace poromina::server {

std::optional<LogLevel> parse_log_level(std::string_view name) {
  if (name == "error") return LogLevel::error;
  if (name == "warning") return LogLevel::warning;
  if (name == "info") return LogLevel::info;
  return std::nullopt;
}

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warning: return "warning";
    case LogLevel::info: return "info";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "info";
}

}  // namespace poromina::server
