#pragma once
// The values a preference can hold. The type travels with the entry: an int
// entry is not readable as a string, so a misspelled getter gives the default
// instead of a silently converted value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace poromina::platform {

// Codes are stored on disk; never renumber.
enum class PrefsType : std::uint8_t { int32 = 1, float32 = 2, string = 3 };

// Alternative order follows PrefsType, see type_of().
using PrefsValue = std::variant<std::int32_t, float, std::string>;

struct PrefsEntry {
  std::string key;  // the key name, or for masked entries the hex key hash
  PrefsValue value{std::int32_t{0}};
};

PrefsType type_of(const PrefsValue& value);
std::string_view type_name(PrefsType type);  // "int", "float", "string"
std::optional<PrefsType> type_from_name(std::string_view name);
std::optional<PrefsType> type_from_code(std::int64_t code);

// Text form for the support command: shortest round-tripping numbers, strings as-is.
std::string format_value(const PrefsValue& value);
// Whole-string parse; nullopt when the text is not a value of that type.
std::optional<PrefsValue> parse_value(PrefsType type, std::string_view text);

}  // namespace poromina::platform
