#pragma once
// How a masked value becomes the bytes that are sealed, the same in every
// store that masks: numbers as 4 little-endian bytes, strings as they are.
#include <optional>
#include <span>
#include <string>

#include "platform/prefs/MaskCipher.h"
#include "platform/prefs/PrefsValue.h"

namespace poromina::platform {

Bytes encode_value(const PrefsValue& value);
// nullopt when the bytes cannot be a value of `type`.
std::optional<PrefsValue> decode_value(PrefsType type, const Bytes& plain);

std::string to_hex(std::span<const unsigned char> bytes);
// nullopt for an odd length or a character that is not a lower-case hex digit.
std::optional<Bytes> from_hex(std::string_view hex);

}  // namespace poromina::platform
