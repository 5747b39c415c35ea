#pragma once
// Where a line of text may break. Latin text breaks at spaces; Japanese
// between any two characters, except that closing punctuation, small kana
// and the prolonged-sound mark never start a line and an opening bracket
// never ends one (the usual Japanese line-breaking rules, from a small table).

#include <string_view>

namespace poromina::engine {

// The code point at `i`, moving `i` past it; a broken byte counts as one character.
char32_t next_code_point(std::string_view s, std::size_t& i);

// Must not start a line: 。、）」』】！？ small kana ー and the like.
bool is_line_start_forbidden(char32_t c);
// Must not end a line: （「『【 and the like.
bool is_line_end_forbidden(char32_t c);
// Full-width text (kana, kanji, full-width forms) breaks between characters.
bool is_wide_script(char32_t c);

// May a line end between `before` and `after`?
bool may_break_between(char32_t before, char32_t after);

}  // namespace poromina::engine
