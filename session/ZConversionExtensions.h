#pragma once
// Text to number with a default.

#include <optional>
#include <string_view>

namespace poromina {

struct ZConversionExtensions {
  // A signed 32-bit decimal with white space around it and one leading sign;
  // anything else, an overflow or no text at all gives `defaultValue`.
  static int ToInt(std::optional<std::string_view> value, int defaultValue);
};

}  // namespace poromina
