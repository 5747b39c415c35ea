#pragma once
// How much the server logs: "error" only what failed, "warning" also what an
// operator should look at (the quiet level of the server a client embeds),
// "info" every event (connections, reloads), the default.

#include <optional>
#include <string_view>

namespace poromina::server {

enum class LogLevel { error = 0, warning = 1, info = 2 };

std::optional<LogLevel> parse_log_level(std::string_view name);
std::string_view log_level_name(LogLevel level);

}  // namespace poromina::server
