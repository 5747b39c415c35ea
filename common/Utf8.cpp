#include "common/Utf8.h"

#include <cstdint>
#include <cstring>

namespace poromina {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr std::size_t kReplacementSize = 3;

// A lead byte's well-formed sequence: its total length and the range of its
// second byte (the later ones are always 80..BF).
struct Lead {
  std::size_t length = 0;  // 0: the byte never starts a sequence
  std::uint8_t second_min = 0x80;
  std::uint8_t second_max = 0xBF;
};

constexpr Lead lead_of(std::uint8_t b) {
  if (b < 0x80) return {1, 0x80, 0xBF};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  return {};
}

// Length of the well-formed sequence at `at`, or 0 with `subpart` set to the
// bytes that make up the maximal ill-formed subpart there (at least 1).
std::size_t well_formed_at(std::string_view input, std::size_t at, std::size_t& subpart) {
  const Lead lead = lead_of(static_cast<std::uint8_t>(input[at]));
  subpart = 1;
  if (lead.length == 0) return 0;
  for (std::size_t k = 1; k < lead.length; ++k) {
    if (at + k >= input.size()) return 0;
    const auto b = static_cast<std::uint8_t>(input[at + k]);
    const std::uint8_t lo = k == 1 ? lead.second_min : std::uint8_t{0x80};
    const std::uint8_t hi = k == 1 ? lead.second_max : std::uint8_t{0xBF};
    if (b < lo || b > hi) return 0;
    subpart = k + 1;
  }
  return lead.length;
}

}  // namespace

std::optional<std::string_view> sanitize_utf8(std::string_view input, std::span<char> out) {
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t subpart = 0;
    const std::size_t length = well_formed_at(input, at, subpart);
    const char* source = length > 0 ? input.data() + at : kReplacement;
    const std::size_t size = length > 0 ? length : kReplacementSize;
    if (out.size() - written < size) return std::nullopt;
    std::memcpy(out.data() + written, source, size);
    written += size;
    at += length > 0 ? length : subpart;
  }
  return std::string_view(out.data(), written);
}

}  // namespace poromina
