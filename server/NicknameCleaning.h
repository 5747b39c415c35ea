#pragma once
// A HELLO whose nickname breaks the text rules is let in under a cleaned
// name: refusing it would lock the player out for good, since the client
// never asks for the name again.

#include <cstddef>
#include <string>
#include <string_view>

namespace poromina::server {

struct CleanedNickname {
  std::string name;
  std::string problem;  // what was wrong, for the log; empty when nothing was
};

// Each refused character and each ill-formed UTF-8 byte becomes U+FFFD;
// the result is then cut to `max_bytes` at a character boundary.
CleanedNickname clean_nickname(std::string_view nickname, std::size_t max_bytes);

}  // namespace poromina::server
