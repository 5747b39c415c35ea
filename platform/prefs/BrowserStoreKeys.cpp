/*
 * Builds and splits the "code:text" form of entries that both browser stores use.
 */
#include "platform/prefs/BrowserStoreKeys.h"

#include <charconv>

namespace poromina::platform::browser_keys {

std::string entry_text(PrefsType type, std::string_view text) {
  std::string out = std::to_string(static_cast<int>(type));
  out += ':';
  out += text;
  return out;
}

std::optional<EntryText> split_entry(std::string_view stored) {
  const std::size_t colon = stored.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  int code = 0;
  const auto [end, ec] = std::from_chars(stored.data(), stored.data() + colon, code);
  // The digits must reach right up to the colon: "1x:5" stops at the x and is rejected.
  if (ec != std::errc{} || end != stored.data() + colon) return std::nullopt;
  const std::optional<PrefsType> type = type_from_code(code);
  if (!type) return std::nullopt;
  // Only the first colon separates, so a text like "10:30" keeps its own. The view points into
  // `stored`, which must outlive it.
  return EntryText{*type, stored.substr(colon + 1)};
}

}  // namespace poromina::platform::browser_keys
