#include "platform/prefs/PrefsValue.h"

#include <array>
#include <cassert>
#include <charconv>
#include <system_error>

#include "common/NumberChars.h"

namespace poromina::platform {

namespace {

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
  if (text.empty() || ec != std::errc{} || stop != end) return std::nullopt;
  return PrefsValue{number};
}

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
  for (const PrefsType type : {PrefsType::int32, PrefsType::float32, PrefsType::string}) {
    if (static_cast<std::int64_t>(type) == code) return type;
  }
  return std::nullopt;
}

std::string format_value(const PrefsValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return format_number(*number);
  if (const auto* number = std::get_if<float>(&value)) return format_number(*number);
  return std::get<std::string>(value);
}

std::optional<PrefsValue> parse_value(PrefsType type, std::string_view text) {
  switch (type) {
    case PrefsType::int32: return parse_number<std::int32_t>(text);
    case PrefsType::float32: return parse_number<float>(text);
    case PrefsType::string: return PrefsValue{std::string(text)};
  }
  return std::nullopt;
}

}  // namespace poromina::platform
