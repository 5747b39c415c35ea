#pragma once
// Small helpers shared by the server tests.

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/Clock.h"
#include "tests/support/TempFolder.h"

namespace poromina::server::test {

// "6500 0a00" -> {0x65, 0x00, 0x0a, 0x00}; spaces are for reading only.
std::vector<std::uint8_t> hex(std::string_view text);
std::string to_hex(std::span<const std::uint8_t> bytes);

// Text as bytes, for building messages around hex parts.
std::vector<std::uint8_t> ascii(std::string_view text);
std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts);

// A chat request (CS_SEND_CHAT) saying `text`.
std::vector<std::uint8_t> chat_message(const std::string& text);

// A guid in the accepted form, different for each n.
std::string guid(int n);

// Connects `socket` from the loopback address `source` (127.0.0.2 and so on
// are loopback too) to 127.0.0.1:`port`; false when it cannot.
bool connect_from(asio::ip::tcp::socket& socket, const std::string& source, std::uint16_t port);

class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override { return steady; }
  LocalTime local_now() const override { return local; }
  void advance(std::chrono::milliseconds by) { steady += by; }

  std::chrono::steady_clock::time_point steady{};
  LocalTime local{2025, 3, 7, 9, 5};
};

// A fresh folder, removed with everything in it when the object goes.
using TempDir = poromina::testing::TempFolder;

}  // namespace poromina::server::test
