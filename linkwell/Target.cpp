/*
 * Accepts a host and port only as plain text; nothing is resolved here.
 */
#include "linkwell/Target.h"

#include <cstring>

namespace linkwell {
namespace {

bool is_port_number(const char* text) {
  const std::size_t length = std::strlen(text);
  // Five digits reach 99999 at most, so value cannot overflow. Leading zeros pass: "00080" counts
  // as 80 and is kept as written.
  if (length == 0 || length > 5) return false;
  unsigned value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

std::optional<Target> parse_target(const char* host, const char* port) {
  if (host == nullptr || host[0] == '\0' || port == nullptr || !is_port_number(port)) {
    return std::nullopt;
  }
  return Target{host, port};
}

}  // namespace linkwell
