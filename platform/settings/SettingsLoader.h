#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/Settings.h"

namespace poromina::platform {

// Looks up an environment variable; injected so that tests need not touch the
// real environment.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Everything the settings are made from, in the order it applies.
struct SettingsSources {
  // --config FILE; must exist when given. Otherwise the default location is
  // read if it exists.
  std::optional<std::filesystem::path> config_file{};
  // Consulted for XDG_CONFIG_HOME and HOME; empty means no environment.
  EnvironmentLookup environment{};
  std::vector<std::string> overrides{};     // --set KEY=VALUE, in order
  std::optional<std::string> status_url{};  // --status-url URL, applied last
};

// The process's real environment, for the app.
EnvironmentLookup process_environment();

// $XDG_CONFIG_HOME/poromina/config.toml, else $HOME/.config/poromina/config.toml;
// none when neither is set.
std::optional<std::filesystem::path> default_settings_path(const EnvironmentLookup& environment);

// Defaults, then the file, then the overrides. On failure returns nothing and
// `error` names the file and line or the option, and the key.
std::optional<Settings> load_settings(const SettingsSources& sources, std::string* error);

}  // namespace poromina::platform
