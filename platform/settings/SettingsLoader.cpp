/*
 * Builds a Settings in layers: the defaults, then one TOML file, then the command-line overrides,
 * each written over the one before. The first layer that fails ends the work, and the partly
 * filled Settings is dropped. The environment serves only to find the default file and is reached
 * through a callable, which may be empty.
 */
#include "platform/settings/SettingsLoader.h"

#include <cassert>
#include <cstdlib>

#include "platform/settings/SettingOverride.h"
#include "platform/settings/SettingsFile.h"

namespace poromina::platform {
namespace {

// A variable that is set but empty counts as unset, so an empty XDG_CONFIG_HOME lets the search go
// on to HOME. An empty callable is caught first because calling one throws.
std::optional<std::string> non_empty(const EnvironmentLookup& environment, std::string_view name) {
  if (!environment) return std::nullopt;
  std::optional<std::string> value = environment(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

bool apply_file(const SettingsSources& sources, Settings* settings, std::string* error) {
  // A file named explicitly skips the existence test below, so its absence is reported as an
  // error.
  if (sources.config_file) return apply_settings_file(*sources.config_file, settings, error);
  const std::optional<std::filesystem::path> fallback = default_settings_path(sources.environment);
  std::error_code ignored;
  // No file at the default place just means the defaults.
  if (!fallback || !std::filesystem::exists(*fallback, ignored)) return true;
  return apply_settings_file(*fallback, settings, error);
}

bool apply_overrides(const SettingsSources& sources, Settings* settings, std::string* error) {
  // Stops at the first bad assignment, unlike the file, whose problems are gathered.
  for (const std::string& assignment : sources.overrides) {
    if (!apply_setting_override(assignment, settings, error)) return false;
  }
  return !sources.status_url || apply_status_url_override(*sources.status_url, settings, error);
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // A string_view need not end in a null character, so the name is copied before getenv() reads
    // it.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::filesystem::path> default_settings_path(const EnvironmentLookup& environment) {
  const std::filesystem::path relative = std::filesystem::path("poromina") / "config.toml";
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
  const std::optional<std::string> xdg = non_empty(environment, "XDG_CONFIG_HOME");
  if (xdg && std::filesystem::path(*xdg).is_absolute()) return std::filesystem::path(*xdg) / relative;
  const std::optional<std::string> home = non_empty(environment, "HOME");
  if (home) return std::filesystem::path(*home) / ".config" / relative;
  return std::nullopt;
}

std::optional<Settings> load_settings(const SettingsSources& sources, std::string* error) {
  assert(error != nullptr);
  Settings settings;
  if (!apply_file(sources, &settings, error) || !apply_overrides(sources, &settings, error)) return std::nullopt;
  return settings;
}

}  // namespace poromina::platform
