/*
 * Turns a setting given as text on the command line into a typed value and stores it. Both public
 * functions go through apply_value, which finds the key, parses the text by the type of the key's
 * field and leaves range and form checks to store_setting. A failure at any step returns false
 * with a message that starts with the option as given, and settings stays as it was.
 */
#include "platform/settings/SettingOverride.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "common/NumberChars.h"
#include "platform/settings/SettingKeys.h"

namespace poromina::platform {
namespace {

// The result is a view into the caller's text, not a copy.
std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<SettingValue> parse_number(std::string_view text) {
  double number = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = number_from_chars(text.data(), end, number);
  // The whole text must be used up: "10s" stops at the "s" and is refused.
  if (failure != std::errc() || stop != end || text.empty()) return std::nullopt;
  return SettingValue{number};
}

// "" is the empty list; an empty item ("a,,b", "a,") is a typo, not a device.
std::optional<SettingValue> parse_list(std::string_view text) {
  std::vector<std::string> items;
  if (trimmed(text).empty()) return SettingValue{items};
  while (true) {
    const size_t comma = text.find(',');
    // Without a comma, substr takes all the remaining text, so the last item needs no special
    // case. "a, b" gives "a" and "b".
    const std::string_view item = trimmed(text.substr(0, comma));
    if (item.empty()) return std::nullopt;
    items.emplace_back(item);
    if (comma == std::string_view::npos) return SettingValue{std::move(items)};
    text.remove_prefix(comma + 1);
  }
}

std::optional<SettingValue> parse_value(const SettingKey& key, std::string_view text) {
  // The cases follow the order of the alternatives in SettingField.
  switch (key.field.index()) {
    case 0:
      return SettingValue{std::string(text)};
    case 1:
      return parse_number(text);
    default:
      return parse_list(text);
  }
}

std::string type_problem(const SettingKey& key) {
  // expected_type would say "an array of strings", which does not tell a user how to type one
  // here.
  if (key.field.index() == 2) return "expected comma-separated non-empty strings";
  return "expected " + std::string(expected_type(key));
}

bool apply_value(std::string_view option, std::string_view name, std::string_view text, Settings* settings,
                 std::string* error) {
  const SettingKey* key = find_setting_key(name);
  if (key == nullptr) {
    *error = std::string(option) + ": " + std::string(name) + ": unknown setting";
    return false;
  }
  const std::string prefix = std::string(option) + ": " + std::string(key->name) + ": ";
  std::optional<SettingValue> value = parse_value(*key, text);
  if (!value) {
    *error = prefix + type_problem(*key);
    return false;
  }
  std::string problem;
  if (!store_setting(*key, std::move(*value), settings, &problem)) {
    *error = prefix + problem;
    return false;
  }
  return true;
}

}  // namespace

bool apply_setting_override(std::string_view assignment, Settings* settings, std::string* error) {
  const std::string option = "--set " + std::string(assignment);
  // Only the first '=' splits, so "ca_file=a=b" sets ca_file to "a=b". An empty value is allowed,
  // an empty key is not.
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    *error = option + ": expected KEY=VALUE";
    return false;
  }
  return apply_value(option, assignment.substr(0, equals), assignment.substr(equals + 1), settings, error);
}

bool apply_status_url_override(std::string_view url, Settings* settings, std::string* error) {
  return apply_value("--status-url " + std::string(url), "status_url", url, settings, error);
}

}  // namespace poromina::platform
