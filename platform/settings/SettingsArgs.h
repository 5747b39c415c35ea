#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/settings/SettingsLoader.h"

namespace poromina::platform {

// The settings options picked out of a command line, and what is left for others.
struct SettingsCommandLine {
  SettingsSources sources{};  // environment left empty: the caller supplies it
  std::vector<std::string> remaining{};
};

// Takes --config FILE, --status-url URL and --set KEY=VALUE (each also as
// --option=VALUE) from `args` (argv without the program name). Fails only
// when one of them lacks its value.
std::optional<SettingsCommandLine> parse_settings_args(std::span<const char* const> args, std::string* error);

}  // namespace poromina::platform
