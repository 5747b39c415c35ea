#pragma once
#include <string>
#include <string_view>

#include "platform/settings/Settings.h"

namespace poromina::platform {

// Applies one KEY=VALUE from the command line. The value is read by the key's
// type: text as is, a number in decimal, an array as comma-separated items.
// Errors name the option as given, e.g.
// `--set http_timeout_seconds=x: key "http_timeout_seconds": expected a number`.
bool apply_setting_override(std::string_view assignment, Settings* settings, std::string* error);

// --status-url URL, the same as --set status_url=URL.
bool apply_status_url_override(std::string_view url, Settings* settings, std::string* error);

}  // namespace poromina::platform
