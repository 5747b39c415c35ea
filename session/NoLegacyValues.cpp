// The browser build's legacy values: no earlier version ever stored anything
// in a browser, so there is nothing to carry over and nothing to decrypt.
#include "session/LegacyValues.h"

namespace poromina {

LegacyValues::LegacyValues(const platform::PrefsStore& plain, std::string key_file, Log log)
    : plain_(plain), key_file_(std::move(key_file)), log_(std::move(log)) {}

std::optional<int> LegacyValues::read_int(std::string_view) { return std::nullopt; }

std::optional<std::string> LegacyValues::read_string(std::string_view) { return std::nullopt; }

std::optional<std::string> LegacyValues::read_guid(std::string_view) { return std::nullopt; }

bool LegacyValues::has_any(std::initializer_list<std::string_view>) const { return false; }

const LegacyKey* LegacyValues::key() { return nullptr; }

}  // namespace poromina
