#pragma once
// Standard Base64 with "=" padding, on libcrypto. Line breaks and spaces are
// skipped as a text reader of stored values would; anything else outside
// the alphabet, a bad length or misplaced padding is an error.

#include <optional>
#include <string>
#include <string_view>

#include "session/LegacyBytes.h"

namespace poromina {

std::optional<Bytes> decode_base64(std::string_view text, std::string* error);

}  // namespace poromina
