#pragma once
#include <filesystem>
#include <string>

#include "platform/settings/Settings.h"

namespace poromina::platform {

// Applies the keys of the TOML document `text` (read from `path`) over
// `settings`. On any bad key or value returns false with one line per problem,
// in file order, each "PATH:LINE: key "NAME": what was wrong".
bool apply_settings_toml(const std::string& text, const std::filesystem::path& path, Settings* settings,
                         std::string* error);

// Reads and applies the file at `path`; a missing or unreadable file is an error.
bool apply_settings_file(const std::filesystem::path& path, Settings* settings, std::string* error);

}  // namespace poromina::platform
