#pragma once
// The key file of the legacy values: a text file whose first line is the
// pass phrase (100 printable ASCII characters, no spaces) and whose second
// line is the 1024-byte salt table as 2048 lower-case hexadecimal digits.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "session/LegacyBytes.h"

namespace poromina {

inline constexpr std::size_t kLegacyPassPhraseLength = 100;
inline constexpr std::size_t kLegacySaltSize = 1024;

// None with `why` set (naming the file) when it is missing or malformed.
std::optional<LegacyKey> read_legacy_key_file(const std::filesystem::path& path, std::string* why);
// The same for the file's text.
std::optional<LegacyKey> parse_legacy_key(std::string_view text, std::string* why);

}  // namespace poromina
