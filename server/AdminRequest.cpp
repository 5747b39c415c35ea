/*
 * Turns a console line into a verb with at most one argument, and an argument into the player or
 * address range it names. A single command table drives both the parsing and the help text, so
 * what is accepted and what is listed stay together. Parsing the line checks little more than the
 * argument's shape; whether a word is a guid, a key or a range is left to the target parser.
 * Failures come back as nullopt, with the reason written only if the caller passed a string for
 * it.
 */
#include "server/AdminRequest.h"

#include <array>
#include <utility>

#include "server/Moderation.h"
#include "server/PlayerKey.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

using Verb = AdminRequest::Verb;

// Word is a single argument without inner spaces; Text keeps the rest of the line, inner spaces
// included.
enum class Takes { Nothing, Word, Text };

struct Command {
  std::string_view name;
  Verb verb;
  Takes takes;
  std::string_view usage;
};

// The count must match the rows: with fewer rows the array is filled up with nameless commands,
// which print as blank lines in the help. Each usage text also serves as the hint when a Word
// command comes without its argument.
constexpr std::array<Command, 10> kCommands{{
    {"status", Verb::Status, Takes::Nothing, "status                   players, lap, population, load, store"},
    {"mute", Verb::Mute, Takes::Word, "mute GUID|KEY            their chat lines reach nobody else"},
    {"unmute", Verb::Unmute, Takes::Word, "unmute GUID|KEY"},
    {"ban", Verb::Ban, Takes::Word, "ban GUID|KEY|ADDRESS[/BITS]  refused at HELLO (and closed if online)"},
    {"unban", Verb::Unban, Takes::Word, "unban GUID|KEY|ADDRESS[/BITS]"},
    {"kick", Verb::Kick, Takes::Word, "kick GUID|KEY            close the player's connection"},
    {"say", Verb::Say, Takes::Text, "say TEXT                 the information text, from now on"},
    {"maintenance", Verb::Maintenance, Takes::Word, "maintenance on|off"},
    {"backup", Verb::Backup, Takes::Nothing, "backup                   an online backup of the world"},
    {"reload", Verb::Reload, Takes::Nothing, "reload                   read the settings and the word list again"},
}};

// Upper-case digits are refused, not folded, so a key has one spelling.
bool is_player_key(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The result is a view into the caller's text, valid only as long as that text is.
std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

}  // namespace

std::optional<AdminRequest> parse_admin_request(std::string_view line, std::string* error) {
  const auto fail = [&](std::string why) -> std::optional<AdminRequest> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // Trimmed before the size check, so the line end and outer spaces do not count towards the
  // limit.
  line = trim_line(line);
  if (line.size() > kMaxAdminRequest) return fail("request longer than " + std::to_string(kMaxAdminRequest) + " bytes");
  if (!is_valid_utf8(line) || has_control_characters(line)) return fail("request is not one line of UTF-8 text");
  // "say  hello  all" splits at index 3 into "say" and "hello  all": the extra space before the
  // text goes, those inside it stay. Without a space, npos makes the name the whole line.
  const auto space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : trim_line(line.substr(space + 1));
  if (name.empty()) return fail("no command given");
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    AdminRequest request{command.verb, {}};
    switch (command.takes) {
      case Takes::Nothing:
        if (!rest.empty()) return fail(std::string(name) + " takes no argument");
        break;
      case Takes::Word:
        if (rest.empty()) return fail(std::string(name) + " needs an argument: " + std::string(command.usage));
        if (rest.find(' ') != std::string_view::npos) return fail(std::string(name) + " takes one argument");
        request.argument = std::string(rest);
        break;
      case Takes::Text:
        if (rest.empty()) return fail(std::string(name) + " needs a text");
        request.argument = std::string(rest);
        break;
    }
    if (request.verb == Verb::Maintenance && request.argument != "on" && request.argument != "off") {
      return fail("maintenance takes on or off, not \"" + request.argument + "\"");
    }
    return request;
  }
  return fail("unknown command \"" + std::string(name) + "\"");
}

std::string admin_commands_text() {
  std::string out;
  for (const Command& command : kCommands) {
    out += "  ";
    out += command.usage;
    out += '\n';
  }
  return out;
}

std::optional<AdminTarget> parse_admin_target(std::string_view text, bool ranges, std::string* error) {
  if (is_valid_guid(text)) return AdminTarget{player_key(text), "player " + guid_label(text), {}};
  if (is_player_key(text)) return AdminTarget{std::string(text), "player key " + std::string(text.substr(0, 12)) + "...", {}};
  // Neither a guid nor a key holds "." or ":", so a mistyped one falls through to the general
  // message instead of getting the address parser's reason.
  const bool looks_like_address = text.find_first_of(".:") != std::string_view::npos;
  if (ranges && looks_like_address) {
    std::string why;
    const auto range = parse_address_range(text, &why);
    if (!range) {
      if (error) *error = why;
      return std::nullopt;
    }
    return AdminTarget{{}, "addresses " + range->text(), range->text()};
  }
  if (error) {
    *error = "\"" + std::string(text) + "\" is not a guid (8-4-4-4-12 lower-case hex digits) or a player key (64 hex digits)" +
             (ranges ? std::string(", nor an address or range") : std::string());
  }
  return std::nullopt;
}

}  // namespace poromina::server
