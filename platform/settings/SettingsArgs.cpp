/*
 * Picks the settings options out of a command line and leaves the rest for others.
 * parse_settings_args offers each argument to take_option, which stores the value of a known flag
 * or reports the argument as not taken. Values are only collected here; nothing checks them or
 * applies them to a Settings.
 */
#include "platform/settings/SettingsArgs.h"

#include <array>
#include <string_view>

namespace poromina::platform {
namespace {

enum class Option { config, status_url, set };

struct OptionName {
  std::string_view flag;
  Option option;
};

constexpr std::array kOptions = {
    OptionName{"--config", Option::config},
    OptionName{"--status-url", Option::status_url},
    OptionName{"--set", Option::set},
};

void store(Option option, std::string value, SettingsSources* sources) {
  switch (option) {
    case Option::config:
      sources->config_file = std::move(value);
      return;
    case Option::status_url:
      sources->status_url = std::move(value);
      return;
    case Option::set:
      // Every --set is kept, in the order given, while a repeated --config or --status-url
      // replaces the earlier one.
      sources->overrides.push_back(std::move(value));
      return;
  }
}

// Handles args[*index] if it is one of ours; moves *index past its value.
bool take_option(std::span<const char* const> args, size_t* index, SettingsSources* sources, bool* taken,
                 std::string* error) {
  const std::string_view arg = args[*index];
  for (const OptionName& known : kOptions) {
    if (arg == known.flag) {
      if (*index + 1 >= args.size()) {
        *error = std::string(known.flag) + " needs a value";
        return false;
      }
      *index += 1;
      store(known.option, args[*index], sources);
      *taken = true;
      return true;
    }
    // "--set=max_gauge=1000" gives "max_gauge=1000". "--settings" does not match, because no '='
    // follows the flag.
    if (arg.starts_with(known.flag) && arg.size() > known.flag.size() && arg[known.flag.size()] == '=') {
      store(known.option, std::string(arg.substr(known.flag.size() + 1)), sources);
      *taken = true;
      return true;
    }
  }
  *taken = false;
  return true;
}

}  // namespace

// Reading starts at index 0, so a program name left in args would end up in remaining.
std::optional<SettingsCommandLine> parse_settings_args(std::span<const char* const> args, std::string* error) {
  SettingsCommandLine parsed;
  for (size_t index = 0; index < args.size(); ++index) {
    bool taken = false;
    if (!take_option(args, &index, &parsed.sources, &taken, error)) return std::nullopt;
    if (!taken) parsed.remaining.emplace_back(args[index]);
  }
  return parsed;
}

}  // namespace poromina::platform
