/*
 * Helpers that build and print message bytes, open connections from a chosen loopback address and
 * make guids. Bad hex in test data throws instead of yielding wrong bytes, while connection
 * failures come back as false.
 */
#include "tests/server/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace poromina::server::test {

std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Holds the first digit of a pair, or -1 between pairs. For "6c" it becomes 6, then 6 * 16 + 12
  // gives 108.
  int high = -1;
  for (const char c : text) {
    if (c == ' ') continue;
    int v = 0;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      throw std::invalid_argument("bad hex digit in test data");
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits in test data");
  return out;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char two[4] = {};
  for (const auto b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::vector<std::uint8_t> ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<std::uint8_t> chat_message(const std::string& text) {
  const auto n = text.size();
  // The length follows the code as two bytes, low byte first: 300 characters give 2c 01. Only
  // lengths up to 65535 fit.
  return join({hex("6c00"), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}, ascii(text)});
}

bool connect_from(asio::ip::tcp::socket& socket, const std::string& source, std::uint16_t port) {
  asio::error_code ec;
  socket.open(asio::ip::tcp::v4(), ec);
  // Port 0 lets the system pick a free local port; only the source address is fixed.
  if (!ec) socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(source), 0), ec);
  if (!ec) socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  return !ec;
}

// guid(10) is "0000000a-0000-4000-8000-00000000000a": n in lower-case hex, zero-padded at both
// ends.
std::string guid(int n) {
  char text[40] = {};
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
  return text;
}

}  // namespace poromina::server::test
