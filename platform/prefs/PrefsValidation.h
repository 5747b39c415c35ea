#pragma once
// Rules every store applies before writing, so a bad key or value is refused
// the same way whether it goes to disk or to memory.
#include <optional>
#include <string>
#include <string_view>

#include "platform/prefs/PrefsValue.h"

namespace poromina::platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Why the key or value cannot be stored, or nullopt when it can.
std::optional<std::string> key_problem(std::string_view key);
std::optional<std::string> value_problem(const PrefsValue& value);

// The key in quotes with control bytes escaped, safe to put in a log line.
std::string quoted_key(std::string_view key);

}  // namespace poromina::platform
