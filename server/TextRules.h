#pragma once
// Checks on texts that come from players (nicknames, chat) and on guids.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace poromina::server {

// Length of the well-formed UTF-8 sequence at `at` (< text.size()), 0 when
// none starts there.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t length);

// Characters that break log lines and chat rows, or change how the text
// around them shows without showing themselves: C0 and C1 controls, DEL,
// the bidirectional marks, embeddings, overrides and isolates, zero-width
// characters, the line and paragraph separators and the byte order mark.
// The zero-width joiner is kept after a pictograph, where it joins emoji.
// `previous` is the character before (0 at the start).
bool is_refused_character(char32_t c, char32_t previous);

// Any refused character in well-formed UTF-8 text (bytes of ill-formed
// sequences are judged one by one, as C0 controls or DEL).
bool has_control_characters(std::string_view text);

// 36 characters of lower-case hex in 8-4-4-4-12 form.
bool is_valid_guid(std::string_view guid);

// nullopt when the nickname is acceptable, else why not.
std::optional<std::string> nickname_problem(std::string_view nickname, std::size_t max_bytes);

}  // namespace poromina::server
