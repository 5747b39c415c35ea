/*
 * Turns a number into display text in one of two ways. Both take the plain decimal digits from a
 * stack buffer and copy slices of them into the caller's string. The locale's way first finds the
 * cut positions from the right, then writes the groups from the left; the Japanese way picks its
 * slices by digit count.
 */
#include "gamescene/PopulationText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <locale>
#include <stdexcept>

namespace poromina {
namespace {

constexpr std::string_view kJapaneseGap = "  ";

// Encodes one code point as UTF-8, since a locale's separator need not be ASCII: U+202F becomes
// the bytes E2 80 AF.
std::string utf8_of(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  std::string out;
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// By the numpunct convention, a size of zero or less, or CHAR_MAX, means no further grouping.
bool groups_digits(const std::string& sizes) {
  return !sizes.empty() && sizes[0] > 0 && sizes[0] != CHAR_MAX;
}

// The decimal digits of `value`, no separators.
std::string_view digits_of(std::uint64_t value, std::array<char, 24>& buffer) {
  // The largest 64-bit value has 20 digits, so 24 bytes always suffice. The view points into the
  // caller's buffer and must not outlive it.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

}  // namespace

DigitGrouping user_digit_grouping() {
  DigitGrouping grouping;
  try {
    const std::locale user("");
    const auto& punct = std::use_facet<std::numpunct<wchar_t>>(user);
    if (groups_digits(punct.grouping())) {
      grouping.separator = utf8_of(punct.thousands_sep());
      grouping.sizes = punct.grouping();
    }
  } catch (const std::runtime_error&) {
    // A locale named in the environment but not installed: keep the default.
  }
  return grouping;
}

void format_grouped(std::uint64_t value, const DigitGrouping& grouping, std::string& out) {
  std::array<char, 24> buffer{};
  const std::string_view digits = digits_of(value, buffer);
  // Where each group ends, counted from the right.
  std::array<std::size_t, 24> cuts{};
  std::size_t cut_count = 0;
  if (groups_digits(grouping.sizes)) {
    std::size_t index = 0;
    std::size_t from_right = 0;
    // For 1234567 in threes the cuts are 4 and 1; the next step reaches 9, past the 7 digits, and
    // stops. The loop below reads them backwards and gives 1, 234 and 567.
    for (;;) {
      const char size = grouping.sizes[std::min(index, grouping.sizes.size() - 1)];
      if (size <= 0 || size == CHAR_MAX) break;
      from_right += static_cast<std::size_t>(size);
      // Equality stops too, or 123456 would begin with a separator.
      if (from_right >= digits.size()) break;
      cuts[cut_count++] = digits.size() - from_right;
      ++index;
    }
  }
  out.clear();
  std::size_t start = 0;
  for (std::size_t i = cut_count; i > 0; --i) {
    out.append(digits.substr(start, cuts[i - 1] - start));
    out.append(grouping.separator);
    start = cuts[i - 1];
  }
  out.append(digits.substr(start));
}

JapaneseLabels format_japanese(std::uint64_t value, std::string& out) {
  std::array<char, 24> buffer{};
  const std::string_view s = digits_of(value, buffer);
  const std::size_t n = s.size();
  JapaneseLabels labels;
  if (n >= 11) {
    labels.keep = true;
    return labels;
  }
  out.clear();
  if (n <= 4) {
    out.append(s);
    return labels;
  }
  labels.show_man = true;
  if (n <= 8) {
    out.append(s.substr(0, n - 4)).append(kJapaneseGap).append(s.substr(n - 4));
    return labels;
  }
  labels.show_oku = true;
  // 1234567890 is cut into 12, 3456 and 7890.
  out.append(s.substr(0, n - 8)).append(kJapaneseGap).append(s.substr(n - 8, 4)).append(kJapaneseGap);
  out.append(s.substr(n - 4));
  return labels;
}

}  // namespace poromina
