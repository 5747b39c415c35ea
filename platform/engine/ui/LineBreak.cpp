/*
 * Decides whether a line of UTF-8 text may end between two characters. A caller decodes the bytes
 * with next_code_point and hands neighbouring code points to may_break_between, which lets the
 * tables forbid a break before the space and script rules can allow one. Nothing here keeps state
 * between calls.
 */
#include "platform/engine/ui/LineBreak.h"

#include <algorithm>
#include <array>

namespace poromina::engine {
namespace {

constexpr std::array<char32_t, 62> kNoLineStart = {
    U'!',    U')',    U',',    U'.',    U':',    U';',    U'?',    U']',    U'}',    U'»',    U'‐',    U'–',
    U'—',    U'’',    U'”',    U'…',    U'‥',    U'、',   U'。',   U'〉',   U'》',   U'」',   U'』',   U'】',
    U'〕',   U'〗',   U'〙',   U'〟',   U'ぁ',   U'ぃ',   U'ぅ',   U'ぇ',   U'ぉ',   U'っ',   U'ゃ',   U'ゅ',
    U'ょ',   U'ゎ',   U'ゕ',   U'ゖ',   U'゛',   U'゜',   U'ゝ',   U'ゞ',   U'ァ',   U'ィ',   U'ゥ',   U'ェ',
    U'ォ',   U'ッ',   U'ャ',   U'ュ',   U'ョ',   U'ヮ',   U'ヵ',   U'ヶ',   U'・',   U'ー',   U'ヽ',   U'ヾ',
    U'！',   U'）'};
// Full-width forms that may not start a line, apart from the table above.
constexpr std::array<char32_t, 9> kNoLineStartWide = {U'，', U'．', U'：', U'；', U'？', U'］', U'｝', U'～', U'｡'};
constexpr std::array<char32_t, 15> kNoLineEnd = {U'(',  U'[',  U'{',  U'«',  U'‘',  U'“',  U'〈', U'《',
                                                 U'「', U'『', U'【', U'〔', U'〖', U'（', U'［'};

template <std::size_t N>
bool listed(const std::array<char32_t, N>& table, char32_t c) {
  return std::find(table.begin(), table.end(), c) != table.end();
}

}  // namespace

// Needs i < s.size(), since the first byte is read unchecked. The lead byte gives the number of
// continuation bytes, each adding six bits: E3 81 82 goes 0x3, 0xC1, 0x3042 (あ). A sequence cut
// short ends at the first byte that is no continuation, so i moves by at least one.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = more == 3 ? (b & 0x07) : more == 2 ? (b & 0x0F) : more == 1 ? (b & 0x1F) : b;
  for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more) {
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

bool is_line_start_forbidden(char32_t c) {
  return listed(kNoLineStart, c) || listed(kNoLineStartWide, c) || (c >= 0x31F0 && c <= 0x31FF);
}

bool is_line_end_forbidden(char32_t c) { return listed(kNoLineEnd, c) || c == U'｛'; }

bool is_wide_script(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// The tables come first, so "a !" has no break before the mark despite its space. A break lies
// after a space, not before it.
bool may_break_between(char32_t before, char32_t after) {
  if (is_line_start_forbidden(after) || is_line_end_forbidden(before)) return false;
  if (before == U' ') return true;
  // Between two Latin letters (a word) only at a space; beside Japanese anywhere.
  return is_wide_script(before) || is_wide_script(after);
}

}  // namespace poromina::engine
