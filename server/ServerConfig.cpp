/*
 * Reads an endpoint from text, writes one back, and works out how much chat text fits beside the
 * longest nickname.
 */
#include "server/ServerConfig.h"

#include <charconv>

#include "server/ServerMessage.h"

namespace poromina::server {
namespace {

constexpr std::size_t kChatStampBytes = 11;  // "MM/dd HH:mm"

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

std::optional<Endpoint> parse_endpoint(std::string_view text, std::string* error) {
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The size test comes before the index, so a text ending in "]" is refused without reading
    // past its end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      fail(error, "expected [ADDRESS]:PORT, got \"" + std::string(text) + "\"");
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // Two different colons mean a bare IPv6 address, where host and port cannot be told apart.
    if (colon == std::string_view::npos || text.find(':') != colon) {
      fail(error, "expected HOST:PORT, got \"" + std::string(text) + "\"");
      return std::nullopt;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The number must use up the whole port text, so "80x" is refused, as are "-1" and 65536.
  if (host.empty() || port.empty() || ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
    fail(error, "expected HOST:PORT with a port from 0 to 65535, got \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  return Endpoint{std::string(host), static_cast<std::uint16_t>(value)};
}

std::string to_string(const Endpoint& endpoint) {
  const bool v6 = endpoint.host.find(':') != std::string::npos;
  // Brackets let parse_endpoint read the result back: host "::1" with port 80 gives "[::1]:80".
  return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

std::size_t chat_bytes_limit(std::size_t max_nickname_bytes) {
  const std::size_t fixed = kChatOverhead + kChatStampBytes + max_nickname_bytes;
  // With 32 nickname bytes, 12 + 11 + 32 = 55 are fixed and 1393 remain. The test keeps the
  // unsigned subtraction from wrapping.
  return fixed >= kMaxMessageBytes ? 0 : kMaxMessageBytes - fixed;
}

}  // namespace poromina::server
