#pragma once
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/settings/Settings.h"

namespace poromina::platform {

// What a value must satisfy beyond its type.
enum class SettingCheck {
  none,
  url,              // http:// or https:// and a host
  url_or_empty,     // as url, or empty for "not set"
  status_url,       // as url_or_empty, and plain http only to a loopback host
  seconds,          // finite, above 0, at most an hour
  seconds_or_zero,  // as seconds, or 0
  fraction,         // from 0 to 1
  gauge_maximum,    // a whole number from 5 to 1000000
  log_level,        // "error", "warning" or "info"
  chat_bytes,       // a whole number of bytes from 1 to what one message carries
};

using SettingField = std::variant<std::string Settings::*, double Settings::*, std::vector<std::string> Settings::*>;
using SettingValue = std::variant<std::string, double, std::vector<std::string>>;

// One settable key. The value type follows from the field it writes.
struct SettingKey {
  std::string_view name;
  SettingField field;
  SettingCheck check;
};

std::span<const SettingKey> setting_keys();
const SettingKey* find_setting_key(std::string_view name);

// "a string", "a number", "an array of strings": what the key's type is called.
std::string_view expected_type(const SettingKey& key);

// Checks `value` (of the key's type) and stores it. On a bad value returns
// false and says what was expected, e.g. "expected an http or https URL".
bool store_setting(const SettingKey& key, SettingValue value, Settings* settings, std::string* problem);

}  // namespace poromina::platform
