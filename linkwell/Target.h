#pragma once
// Where network_start should connect, checked before any socket is made.

#include <optional>
#include <string>

namespace linkwell {

struct Target {
  std::string host;
  std::string port;  // decimal 1..65535
};

// nullopt for a null or empty host, or a port that is not a number in 1..65535.
std::optional<Target> parse_target(const char* host, const char* port);

}  // namespace linkwell
