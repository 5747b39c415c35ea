/*
 * Moves link frames over a plain TCP socket and adds no bytes of its own, so wrapping a frame is a
 * copy and opening needs no exchange. Socket errors come back as values, not exceptions: read()
 * puts them in its result and both writes use ec. Only end_sending() drops its error.
 */
#include "server/TcpTransport.h"

namespace poromina::server {

asio::awaitable<bool> TcpTransport::open(std::string&) { co_return true; }

asio::awaitable<LinkTransport::Received> TcpTransport::read() {
  asio::error_code ec;
  const std::size_t n =
      co_await socket_.async_read_some(asio::buffer(buffer_), asio::redirect_error(asio::use_awaitable, ec));
  Received received;
  // This span points into buffer_, so its bytes must be used or copied before the next read()
  // overwrites them.
  received.frames = std::span<const std::uint8_t>(buffer_.data(), ec ? 0 : n);
  if (ec == asio::error::eof) {
    received.end = Received::End::HungUp;
  } else if (ec) {
    received.end = Received::End::Failed;
    received.why = ec.message();
  }
  co_return received;
}

bool TcpTransport::append_frame(std::vector<std::uint8_t>& out, linkwell::wire::Kind kind,
                                std::span<const std::uint8_t> body) const {
  return linkwell::wire::append_frame(out, kind, body);
}

void TcpTransport::wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) const {
  out.insert(out.end(), frame.begin(), frame.end());
}

// May send only part of the bytes; the count returned tells the caller where to go on.
std::size_t TcpTransport::write_now(std::span<const std::uint8_t> bytes, asio::error_code& ec) {
  return socket_.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
}

asio::awaitable<void> TcpTransport::write(std::span<const std::uint8_t> bytes, asio::error_code& ec) {
  co_await asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
}

void TcpTransport::end_sending() {
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace poromina::server
