/*
 * Fills in the LinkTransport interface for a socket that needs no opening exchange and no envelope
 * around a frame, so those members are trivial: it is ready from construction and a goodbye adds
 * nothing. The object owns the socket. Each read() reuses the one buffer, so two reads must not
 * overlap.
 */
#pragma once
// Link frames straight on a TCP socket, back to back.

#include <array>

#include "server/LinkTransport.h"

namespace poromina::server {

class TcpTransport final : public LinkTransport {
 public:
  explicit TcpTransport(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

  asio::ip::tcp::socket& socket() override { return socket_; }
  std::string_view name() const override { return ""; }
  asio::awaitable<bool> open(std::string& why) override;
  bool ready() const override { return true; }
  asio::awaitable<Received> read() override;

  bool append_frame(std::vector<std::uint8_t>& out, linkwell::wire::Kind kind,
                    std::span<const std::uint8_t> body) const override;
  void wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) const override;
  bool frames_as_is() const override { return true; }
  void append_goodbye(std::optional<ByeReason>, std::vector<std::uint8_t>&) override {}

  std::size_t write_now(std::span<const std::uint8_t> bytes, asio::error_code& ec) override;
  asio::awaitable<void> write(std::span<const std::uint8_t> bytes, asio::error_code& ec) override;
  void end_sending() override;
  int direct_descriptor() override { return socket_.native_handle(); }

 private:
  asio::ip::tcp::socket socket_;
  // Caps one read at 4096 bytes; TCP keeps no frame boundaries, so a frame may span several reads
  // or share one.
  std::array<std::uint8_t, 4096> buffer_{};
};

}  // namespace poromina::server
