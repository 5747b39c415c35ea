/*
 * Passes a nickname through unchanged when nickname_problem finds nothing, and otherwise replaces
 * what is refused and then shortens the result. The cut comes last because a replacement takes
 * three bytes, so swapping a one-byte character can push the name past the limit.
 */
#include "server/NicknameCleaning.h"

#include "server/TextRules.h"

namespace poromina::server {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Ill-formed bytes go one at a time, each replaced.
std::string replace_refused(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  char32_t previous = 0;
  while (i < text.size()) {
    const std::size_t n = utf8_sequence_at(text, i);
    const std::string_view piece = text.substr(i, n == 0 ? 1 : n);
    const char32_t c = n == 0 ? 0xFFFD : code_point_at(text, i, n);
    out += n == 0 || is_refused_character(c, previous) ? kReplacement : piece;
    previous = c;
    i += piece.size();
  }
  return out;
}

// Longest prefix of at most `max_bytes` that ends between characters.
std::string cut_to(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte to be dropped; while it is a continuation byte, cutting there
  // would split a character. Two U+FFFD (six bytes) with a limit of 4 are cut at 3.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

CleanedNickname clean_nickname(std::string_view nickname, std::size_t max_bytes) {
  CleanedNickname cleaned;
  const auto problem = nickname_problem(nickname, max_bytes);
  if (!problem) {
    cleaned.name = std::string(nickname);
    return cleaned;
  }
  cleaned.problem = *problem;
  cleaned.name = cut_to(replace_refused(nickname), max_bytes);
  return cleaned;
}

}  // namespace poromina::server
