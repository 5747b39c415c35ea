#pragma once
// Turns arbitrary bytes into well-formed UTF-8: every maximal subpart of an
// ill-formed sequence becomes one U+FFFD, the practice that common decoders
// follow, so the player sees what other clients show for the same bytes.
// Used for every text the server sends and for chat input before it goes out.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace poromina {

// Room that sanitize_utf8 may need for `input_size` bytes: at worst every byte
// becomes a three-byte U+FFFD.
constexpr std::size_t utf8_sanitized_capacity(std::size_t input_size) { return 3 * input_size; }

// Writes the well-formed form of `input` to the front of `out` and returns it.
// nullopt when it does not fit in `out` (the content of `out` is then
// unspecified); it always fits when out.size() >= utf8_sanitized_capacity(input.size()).
std::optional<std::string_view> sanitize_utf8(std::string_view input, std::span<char> out);

}  // namespace poromina
