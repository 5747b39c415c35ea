#pragma once
// The operator's console and the running server speak over a Unix socket in
// the data folder, one request a connection:
//   request: one line, the command and its arguments separated by spaces,
//            ended by "\n" (at most kMaxAdminRequest bytes);
//   reply:   lines of text until the server closes; the first line starts
//            with "ok", "error" (the server could not do it) or "usage"
//            (the request was not understood).
// `poromina-server admin` exits 0, 1 or 2 after them, as the program does
// for success, failure and bad options.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace poromina::server {

inline constexpr std::size_t kMaxAdminRequest = 4096;
inline constexpr const char* kAdminSocketName = "admin.sock";

struct AdminRequest {
  enum class Verb { Status, Mute, Unmute, Ban, Unban, Kick, Say, Maintenance, Backup, Reload };
  Verb verb = Verb::Status;
  std::string argument;  // the target, the text to say, "on" or "off"; empty for the rest
};

// nullopt with a reason ("unknown command ...", "... needs ...").
std::optional<AdminRequest> parse_admin_request(std::string_view line, std::string* error);
// The commands, one a line, for the usage text and a "usage" reply.
std::string admin_commands_text();

// Who a command is about: a player (by the digest the world keys players
// by) or, for ban and unban, an address range.
struct AdminTarget {
  std::string player_key;  // empty for a range
  std::string label;       // for the log and the reply, never the whole guid
  std::string range;       // canonical "ADDRESS/BITS"
};
// A guid (as the client sends it), a player key (64 hex digits, as the
// world file and Redis keep it) or, when `ranges` is true, an address or
// range. nullopt with a reason.
std::optional<AdminTarget> parse_admin_target(std::string_view text, bool ranges, std::string* error);

}  // namespace poromina::server
