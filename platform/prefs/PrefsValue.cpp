/*
 * Converts preference values to and from text, and types to and from their names and stored codes.
 * The order of the variant's alternatives ties a value to its type, and numbers go through a pair
 * of templates that the browser build specializes for float. Unknown names, unknown codes and
 * malformed numbers come back as nullopt.
 */
#include "platform/prefs/PrefsValue.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/NumberChars.h"

namespace poromina::platform {

namespace {

// type_of and format_value treat whatever is neither int nor float as a string. A fourth
// alternative would be mistaken for one, so the build stops here until both are extended.
static_assert(std::variant_size_v<PrefsValue> == 3);

template <typename Number>
std::string format_number(Number number) {
  std::array<char, 64> buffer{};
  const auto [end, ec] = number_to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  assert(ec == std::errc{});
  return std::string(buffer.data(), end);
}

template <typename Number>
std::optional<PrefsValue> parse_number(std::string_view text) {
  Number number{};
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = number_from_chars(text.data(), end, number);
  // The number must use up the whole text: "12abc" stops at the a and is refused, not read as 12.
  if (text.empty() || ec != std::errc{} || stop != end) return std::nullopt;
  return PrefsValue{number};
}

#ifdef __EMSCRIPTEN__
// The browser build's C++ library has no floating-point to_chars/from_chars:
// the shortest %g text that reads back to the same float, and strtof over
// the whole text (nothing before the number, as from_chars).
template <>
std::string format_number<float>(float number) {
  std::array<char, 64> buffer{};
  // Nine significant digits tell any two floats apart, so a finite number matches by the last
  // round; 0.1f already does at one digit. NaN never equals itself and leaves through the second
  // test.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, static_cast<double>(number));
    if (std::strtof(buffer.data(), nullptr) == number || number != number) break;
  }
  return std::string(buffer.data());
}

template <>
std::optional<PrefsValue> parse_number<float>(std::string_view text) {
  if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    return std::nullopt;
  }
  // strtof needs a terminating zero, which a string_view does not promise.
  const std::string whole(text);
  char* stop = nullptr;
  const float number = std::strtof(whole.c_str(), &stop);
  if (stop != whole.c_str() + whole.size()) return std::nullopt;
  return PrefsValue{number};
}
#endif

}  // namespace

PrefsType type_of(const PrefsValue& value) {
  switch (value.index()) {
    case 0: return PrefsType::int32;
    case 1: return PrefsType::float32;
    default: return PrefsType::string;
  }
}

std::string_view type_name(PrefsType type) {
  switch (type) {
    case PrefsType::int32: return "int";
    case PrefsType::float32: return "float";
    case PrefsType::string: return "string";
  }
  return "unknown";
}

std::optional<PrefsType> type_from_name(std::string_view name) {
  for (const PrefsType type : {PrefsType::int32, PrefsType::float32, PrefsType::string}) {
    if (type_name(type) == name) return type;
  }
  return std::nullopt;
}

std::optional<PrefsType> type_from_code(std::int64_t code) {
  // Compares instead of casting, so a code from the file that matches no type gives nullopt and
  // not an invalid enum value.
  for (const PrefsType type : {PrefsType::int32, PrefsType::float32, PrefsType::string}) {
    if (static_cast<std::int64_t>(type) == code) return type;
  }
  return std::nullopt;
}

// Strings come back without quotes, so the text 12 may stand for an int or a string; parse_value
// has to be told the type.
std::string format_value(const PrefsValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return format_number(*number);
  if (const auto* number = std::get_if<float>(&value)) return format_number(*number);
  return std::get<std::string>(value);
}

std::optional<PrefsValue> parse_value(PrefsType type, std::string_view text) {
  switch (type) {
    case PrefsType::int32: return parse_number<std::int32_t>(text);
    case PrefsType::float32: return parse_number<float>(text);
    // Taken as it is, even when empty. UTF-8 is checked later, when PrefsStore::set_value is asked
    // to store it.
    case PrefsType::string: return PrefsValue{std::string(text)};
  }
  return std::nullopt;
}

}  // namespace poromina::platform
