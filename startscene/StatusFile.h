#pragma once
// What the status file says: line 0 "1" is maintenance, line 1 the game
// server's host, line 2 its port (both passed on as text); later lines are
// ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace poromina {

struct StatusFile {
  bool maintenance = false;
  // Set when the file has the line, even an empty one.
  std::optional<std::string> host;
  std::optional<std::string> port;
  // Every line read, for the log hook; reading stops after a maintenance line 0.
  std::vector<std::string> lines;

  static StatusFile read(std::string_view body);
  // Lines end at "\n", "\r" or "\r\n"; the last needs no terminator, and an
  // empty text has no lines.
  static std::vector<std::string> split_lines(std::string_view text);
  // Editors may save the file with a UTF-8 byte-order mark; it would hide a
  // maintenance "1" in line 0. One leading mark goes, nothing else changes.
  static std::string_view without_byte_order_mark(std::string_view body);
};

}  // namespace poromina
