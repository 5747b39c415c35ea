/*
 * Carries link frames over an asio socket, through TLS when a context is given. open() does the
 * TLS handshake if there is one, then the HTTP upgrade, and has to return true before frames can
 * flow. From then on read() passes received bytes through codec_, and write() sends what the
 * append functions have encoded. The upgrade and read() share buffer_, which is why bytes left
 * over from the upgrade move to early_.
 */
#include "server/WebSocketTransport.h"

namespace poromina::server {
namespace {

// Errors land in ec instead of being thrown, so the coroutines can tell a hang-up from a failure.
auto into(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// A TLS peer that goes without saying so has hung up all the same.
bool hung_up(const asio::error_code& ec) { return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated; }

}  // namespace

WebSocketTransport::WebSocketTransport(asio::ip::tcp::socket socket, asio::ssl::context* tls)
    : socket_(std::move(socket)), codec_(tls != nullptr) {
  // The stream refers to socket_ without owning it, so socket_ is declared first and outlives it.
  if (tls) tls_.emplace(socket_, *tls);
}

asio::awaitable<bool> WebSocketTransport::open(std::string& why) {
  if (tls_) {
    asio::error_code ec;
    co_await tls_->async_handshake(asio::ssl::stream_base::server, into(ec));
    if (ec) {
      why = "TLS handshake failed: " + ec.message();
      co_return false;
    }
  }
  co_return co_await upgrade(why);
}

asio::awaitable<bool> WebSocketTransport::upgrade(std::string& why) {
  for (;;) {
    asio::error_code ec;
    const std::size_t n = co_await read_some(ec);
    if (ec) {
      why = hung_up(ec) ? "peer hung up before the WebSocket upgrade" : "read failed: " + ec.message();
      co_return false;
    }
    const auto up = codec_.take_request(std::span<const std::uint8_t>(buffer_.data(), n));
    using V = WebSocketCodec::Upgrade::Verdict;
    if (up.verdict == V::NeedMore) continue;
    // A refusal is sent too, so that the client gets its HTTP status before sending ends.
    co_await write(std::span(reinterpret_cast<const std::uint8_t*>(up.answer.data()), up.answer.size()), ec);
    if (up.verdict == V::Refused || ec) {
      why = up.verdict == V::Refused ? "WebSocket upgrade refused: " + up.why : "write failed: " + ec.message();
      end_sending();
      co_return false;
    }
    // Bytes behind the request are already messages, and the next read would overwrite them: n =
    // 320 with used = 300 keeps 20.
    early_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(up.used),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    ready_ = true;
    co_return true;
  }
}

asio::awaitable<std::size_t> WebSocketTransport::read_some(asio::error_code& ec) {
  if (tls_) co_return co_await tls_->async_read_some(asio::buffer(buffer_), into(ec));
  co_return co_await socket_.async_read_some(asio::buffer(buffer_), into(ec));
}

asio::awaitable<LinkTransport::Received> WebSocketTransport::read() {
  taken_.clear();
  Received received;
  // These bytes came first, so they are decoded before the socket is read; otherwise messages
  // would get out of order, or wait until the peer sent more.
  if (!early_.empty()) {
    codec_.take(early_, taken_);
    early_.clear();
  } else {
    asio::error_code ec;
    const std::size_t n = co_await read_some(ec);
    if (hung_up(ec)) {
      received.end = Received::End::HungUp;
    } else if (ec) {
      received.end = Received::End::Failed;
      received.why = ec.message();
    } else {
      codec_.take(std::span<std::uint8_t>(buffer_.data(), n), taken_);
    }
  }
  // Frames decoded ahead of a close or a break in the same bytes are still handed over along with
  // that end.
  received.frames = taken_.frames;
  received.replies = taken_.replies;
  if (received.end == Received::End::None) {
    received.end = taken_.end;
    received.why = taken_.why;
  }
  co_return received;
}

bool WebSocketTransport::append_frame(std::vector<std::uint8_t>& out, linkwell::wire::Kind kind,
                                      std::span<const std::uint8_t> body) const {
  return WebSocketCodec::append_frame(out, kind, body);
}

void WebSocketTransport::wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) const {
  WebSocketCodec::wrap_frame(frame, out);
}

void WebSocketTransport::append_goodbye(std::optional<ByeReason> bye, std::vector<std::uint8_t>& out) {
  codec_.append_close(bye, out);
}

std::size_t WebSocketTransport::write_now(std::span<const std::uint8_t> bytes, asio::error_code& ec) {
  if (tls_) {
    ec = asio::error::would_block;  // the writer coroutine takes it
    return 0;
  }
  return socket_.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
}

asio::awaitable<void> WebSocketTransport::write(std::span<const std::uint8_t> bytes, asio::error_code& ec) {
  // The buffer refers to the caller's bytes, which must stay alive until the write completes.
  const auto buffer = asio::buffer(bytes.data(), bytes.size());
  if (tls_) {
    co_await asio::async_write(*tls_, buffer, into(ec));
  } else {
    co_await asio::async_write(socket_, buffer, into(ec));
  }
}

// The WebSocket close has gone out; over TLS no close_notify follows, as
// waiting for the peer's would race the reader on the same stream.
void WebSocketTransport::end_sending() {
  // Just the sending side stops, so what the peer still sends can be read. An error here, as from
  // a peer already gone, changes nothing.
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace poromina::server
