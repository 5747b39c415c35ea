#pragma once
// Bytes to text the way a text reader with UTF-8 as its default does: a
// byte-order mark at the start picks UTF-8, UTF-16 or UTF-32 (either byte
// order) and is dropped; without one the bytes are UTF-8. Whatever is
// malformed becomes U+FFFD. The result is always well-formed UTF-8.

#include <cstdint>
#include <span>
#include <string>

namespace poromina {

std::string decode_text_with_bom(std::span<const std::uint8_t> bytes);

}  // namespace poromina
