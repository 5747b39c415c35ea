#pragma once
// Link frames on a WebSocket, one frame to a binary message, over TLS when
// the listener has a certificate. The TLS handshake and the HTTP upgrade come
// first; until both are done no frame is sent. Over TLS every write goes
// through the game thread (a TLS stream has one writer); on a plain socket a
// broadcast writer may send wrapped frames itself, as on TCP.

#include <asio/ssl.hpp>

#include <array>
#include <optional>

#include "server/LinkTransport.h"
#include "server/WebSocketCodec.h"

namespace poromina::server {

class WebSocketTransport final : public LinkTransport {
 public:
  // `tls` is the listener's context, or nullptr for plain WebSocket; it
  // outlives every connection.
  WebSocketTransport(asio::ip::tcp::socket socket, asio::ssl::context* tls);

  asio::ip::tcp::socket& socket() override { return socket_; }
  std::string_view name() const override { return tls_ ? "secure WebSocket" : "WebSocket"; }
  asio::awaitable<bool> open(std::string& why) override;
  bool ready() const override { return ready_; }
  asio::awaitable<Received> read() override;

  bool append_frame(std::vector<std::uint8_t>& out, linkwell::wire::Kind kind,
                    std::span<const std::uint8_t> body) const override;
  void wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) const override;
  bool frames_as_is() const override { return false; }
  void append_goodbye(std::optional<ByeReason> bye, std::vector<std::uint8_t>& out) override;

  std::size_t write_now(std::span<const std::uint8_t> bytes, asio::error_code& ec) override;
  asio::awaitable<void> write(std::span<const std::uint8_t> bytes, asio::error_code& ec) override;
  void end_sending() override;
  int direct_descriptor() override { return tls_ ? -1 : socket_.native_handle(); }

 private:
  asio::awaitable<std::size_t> read_some(asio::error_code& ec);
  asio::awaitable<bool> upgrade(std::string& why);

  asio::ip::tcp::socket socket_;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
  WebSocketCodec codec_;
  bool ready_ = false;
  std::array<std::uint8_t, 4096> buffer_{};
  std::vector<std::uint8_t> early_;  // messages that came with the upgrade request
  WebSocketCodec::Taken taken_;
};

}  // namespace poromina::server
