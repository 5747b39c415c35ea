#pragma once
// Where the browser stores keep what, in the page's storage: each store in a
// key space of its own, so a masked "lap" and a plain "lap" never meet.
//
//   poromina/plain/<key>        "<type code>:<value as text>"
//   poromina/masked/<key hash>  "<type code>:<sealed bytes in hex>"
//   poromina/meta/secret        the 32 random bytes that key the masked store, hex
//   poromina/meta/schema        "1"
#include <optional>
#include <string>
#include <string_view>

#include "platform/prefs/PrefsValue.h"

namespace poromina::platform::browser_keys {

inline constexpr std::string_view kPlainPrefix = "poromina/plain/";
inline constexpr std::string_view kMaskedPrefix = "poromina/masked/";
inline constexpr std::string_view kSecret = "poromina/meta/secret";
inline constexpr std::string_view kSchema = "poromina/meta/schema";
inline constexpr std::string_view kSchemaVersion = "1";

inline std::string plain_key(std::string_view key) { return std::string(kPlainPrefix).append(key); }
inline std::string masked_key(std::string_view hex_hash) { return std::string(kMaskedPrefix).append(hex_hash); }

// An entry is its type code, a colon and its text.
std::string entry_text(PrefsType type, std::string_view text);
struct EntryText {
  PrefsType type = PrefsType::int32;
  std::string_view text;
};
// nullopt when the entry has no known type code in front.
std::optional<EntryText> split_entry(std::string_view stored);

}  // namespace poromina::platform::browser_keys
