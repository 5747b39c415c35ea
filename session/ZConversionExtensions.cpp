/*
 * Turns a decimal text into a 32-bit int in steps: trim, take one sign, read the digits into 64
 * bits, then check the range. A refusal at any step returns the caller's default, so a caller
 * cannot tell bad text from a stored value equal to that default.
 */
#include "session/ZConversionExtensions.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace poromina {
namespace {

// The white space a .NET-style integer parse accepts around the number.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

int ZConversionExtensions::ToInt(std::optional<std::string_view> value, int defaultValue) {
  if (!value || value->empty()) return defaultValue;
  std::string_view s = trimmed(*value);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars takes no sign of its own here, so "+-1" and "--1" fail.
  if (s.empty() || s.front() < '0' || s.front() > '9') return defaultValue;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // from_chars stops at the first non-digit without an error, so "12a" is caught only by the end
  // check.
  if (error != std::errc() || end != s.data() + s.size()) return defaultValue;
  // The negative side reaches one further: "-2147483648" passes, "2147483648" gives the default.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) return defaultValue;
  // Negated in 64 bits because a magnitude of 2^31 does not fit an int.
  return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

}  // namespace poromina
