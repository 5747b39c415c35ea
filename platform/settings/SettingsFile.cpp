/*
 * Turns TOML text into changes on a Settings. A file is read whole and parsed into a table, then
 * each top-level entry passes through key lookup, conversion to the key's type and storing. A
 * syntax error ends the work with one message, since there is no table to walk, while bad entries
 * are gathered so that one run reports them all. Entries are stored into a copy that replaces the
 * caller's Settings only when every one was accepted. Failures write the caller's error string
 * without testing the pointer, so it must not be null.
 */
#include "platform/settings/SettingsFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/settings/SettingKeys.h"

namespace poromina::platform {
namespace {

// The line stays a number beside the text so that problems can be sorted before they are
// formatted.
struct Problem {
  toml::source_index line;
  std::string text;
};

std::string located(const std::filesystem::path& path, toml::source_index line, std::string_view text) {
  return path.string() + ":" + std::to_string(line) + ": " + std::string(text);
}

std::optional<SettingValue> as_string(const toml::node& node) {
  if (const auto* text = node.as_string()) return SettingValue{text->get()};
  return std::nullopt;
}

// A whole number is accepted too, so 5 and 5.0 both give 5.0. Integers beyond 2^53 may be rounded
// by the conversion to double.
std::optional<SettingValue> as_number(const toml::node& node) {
  if (const auto* real = node.as_floating_point()) return SettingValue{real->get()};
  if (const auto* whole = node.as_integer()) return SettingValue{static_cast<double>(whole->get())};
  return std::nullopt;
}

// Also reports where a wrong element sits, so the line points at it.
std::optional<SettingValue> as_string_list(const toml::node& node, toml::source_index* line) {
  const auto* array = node.as_array();
  if (array == nullptr) return std::nullopt;
  // An empty array gives an empty list, which is a value and not a failure.
  std::vector<std::string> items;
  for (const toml::node& element : *array) {
    const auto* text = element.as_string();
    if (text == nullptr) {
      *line = element.source().begin.line;
      return std::nullopt;
    }
    items.push_back(text->get());
  }
  return SettingValue{std::move(items)};
}

// The cases follow the order of the alternatives in `field`: 0 takes a string, 1 a number, and any
// later index a list of strings. Reordering or adding alternatives there needs a matching change
// here.
std::optional<SettingValue> convert(const SettingKey& key, const toml::node& node, toml::source_index* line) {
  switch (key.field.index()) {
    case 0:
      return as_string(node);
    case 1:
      return as_number(node);
    default:
      return as_string_list(node, line);
  }
}

// Returns the problem, so an empty result means the entry was stored. An unknown name is reported
// at the key's own position, everything else at the value's.
std::optional<Problem> apply_entry(const toml::key& name, const toml::node& node, Settings* settings) {
  const SettingKey* key = find_setting_key(name.str());
  if (key == nullptr) return Problem{name.source().begin.line, std::string(name.str()) + ": unknown setting"};
  const std::string prefix = std::string(key->name) + ": ";
  toml::source_index line = node.source().begin.line;
  std::optional<SettingValue> value = convert(*key, node, &line);
  if (!value) return Problem{line, prefix + "expected " + std::string(expected_type(*key))};
  std::string problem;
  // A value of the right type can still be refused here, and the reason then gets the key's name
  // in front.
  if (!store_setting(*key, std::move(*value), settings, &problem)) return Problem{line, prefix + problem};
  return std::nullopt;
}

// The sort is stable, so problems on the same line keep the order in which the table gave them.
std::string joined(const std::filesystem::path& path, std::vector<Problem> problems) {
  // The table iterates by key name; people read files top to bottom.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  std::string out;
  for (const Problem& problem : problems) {
    if (!out.empty()) out += '\n';
    out += located(path, problem.line, problem.text);
  }
  return out;
}

// The parser reports bad syntax by throwing; the exception ends here and becomes an empty result
// with a located message.
std::optional<toml::table> parse(const std::string& text, const std::filesystem::path& path, std::string* error) {
  try {
    return toml::parse(text, path.string());
  } catch (const toml::parse_error& failure) {
    *error = located(path, failure.source().begin.line, failure.description());
    return std::nullopt;
  }
}

}  // namespace

bool apply_settings_toml(const std::string& text, const std::filesystem::path& path, Settings* settings,
                         std::string* error) {
  const std::optional<toml::table> table = parse(text, path, error);
  if (!table) return false;
  // Work on a copy so that a bad file leaves the caller's settings untouched.
  Settings updated = *settings;
  std::vector<Problem> problems;
  // Only top-level entries are visited. A [section] arrives as one entry whose node is a table,
  // which none of the conversions accept.
  for (const auto& [name, node] : *table) {
    if (auto problem = apply_entry(name, node, &updated)) problems.push_back(std::move(*problem));
  }
  if (!problems.empty()) {
    *error = joined(path, std::move(problems));
    return false;
  }
  *settings = std::move(updated);
  return true;
}

bool apply_settings_file(const std::filesystem::path& path, Settings* settings, std::string* error) {
  std::error_code status_error;
  // The error_code overload keeps a failed lookup from throwing; the status alone decides what
  // happens next.
  const auto status = std::filesystem::status(path, status_error);
  if (!std::filesystem::exists(status)) {
    *error = path.string() + ": file not found";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  // The type is checked besides the stream because opening a directory can succeed on some
  // systems.
  if (!std::filesystem::is_regular_file(status) || !file) {
    *error = path.string() + ": cannot read the file";
    return false;
  }
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, which is not tested, so it goes on as an empty
  // document and changes nothing.
  text << file.rdbuf();
  if (file.bad()) {
    *error = path.string() + ": cannot read the file";
    return false;
  }
  return apply_settings_toml(text.str(), path, settings, error);
}

}  // namespace poromina::platform
