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

// C0 controls and DEL; they would break log lines and chat rows.
bool has_control_characters(std::string_view text);

// 36 characters of lower-case hex in 8-4-4-4-12 form.
bool is_valid_guid(std::string_view guid);

// nullopt when the nickname is acceptable, else why not.
std::optional<std::string> nickname_problem(std::string_view nickname, std::size_t max_bytes);

}  // namespace poromina::server
