/*
 * Plays the browser's side of a WebSocket connection for the tests, on top of the TestClient's
 * socket and frame reader. The constructor connects, does the TLS handshake if a certificate is to
 * be trusted, then asks for the upgrade; a failure on the way leaves a status other than 101.
 * Outgoing messages are built by client_message and leave through send_wire, which picks TLS or
 * the plain socket. Incoming bytes go from read_some to take, which feeds binary messages to the
 * frame reader and keeps the close code and the last pong for the tests.
 */
#include "tests/server/WebSocketTestClient.h"

#include <asio/ssl.hpp>
#include <gtest/gtest.h>

#include <optional>

#include "server/WebSocketProcessor.h"

namespace poromina::server::test {
namespace {

namespace ws = websocketpp;

// A client masks every frame; a fixed key is enough for a test, and one
// that is not zero shows the server unmasking.
struct FixedMask {
  std::uint32_t operator()() { return 0x5a17c3e9; }
};
using Config = WebSocketProcessorConfig<FixedMask>;
using Processor = ws::processor::hybi13<Config>;

}  // namespace

// Control frames have their own prepare calls, so the opcode picks the way. A close puts code 1000
// before its reason: "bye" gives a payload of 2 + 3 = 5 bytes. If the library refuses the message,
// the result is empty.
std::vector<std::uint8_t> client_message(int opcode, const std::string& payload, bool fin) {
  const auto manager = std::make_shared<Config::con_msg_manager_type>();
  FixedMask mask;
  // The second false makes this the client's role, in which the library masks what it prepares.
  Processor processor(false, false, manager, mask);
  const auto op = static_cast<ws::frame::opcode::value>(opcode);
  const auto out = manager->get_message();
  ws::lib::error_code ec;
  if (op == ws::frame::opcode::ping) {
    ec = processor.prepare_ping(payload, out);
  } else if (op == ws::frame::opcode::close) {
    ec = processor.prepare_close(ws::close::status::normal, payload, out);
  } else {
    const auto in = manager->get_message(op, payload.size());
    in->set_payload(payload);
    in->set_fin(fin);
    ec = processor.prepare_data_frame(in, out);
  }
  if (ec) return {};
  // The header already carries the masking key, so header and payload together are the whole frame
  // on the wire.
  std::vector<std::uint8_t> bytes(out->get_header().begin(), out->get_header().end());
  bytes.insert(bytes.end(), out->get_payload().begin(), out->get_payload().end());
  return bytes;
}

// The order of the members matters. The processor keeps a reference to mask and so comes after it,
// and the TLS stream comes after its context so that it is destroyed first. The stream only refers
// to the base class's socket, which outlives it.
struct WebSocketTestClient::Protocol {
  explicit Protocol(bool secure)
      : manager(std::make_shared<Config::con_msg_manager_type>()), processor(secure, false, manager, mask) {}
  Config::con_msg_manager_type::ptr manager;
  FixedMask mask;
  Processor processor;
  std::optional<asio::ssl::context> tls_context;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
};

WebSocketTestClient::WebSocketTestClient(std::uint16_t port, WebSocketOptions options)
    : TestClient(port, 0, options.source), protocol_(std::make_unique<Protocol>(!options.trusted_certificate.empty())) {
  if (!connected()) return;
  if (!options.trusted_certificate.empty()) {
    auto& context = protocol_->tls_context.emplace(asio::ssl::context::tls_client);
    asio::error_code ec;
    context.load_verify_file(options.trusted_certificate.string(), ec);
    context.set_verify_mode(asio::ssl::verify_peer, ec);
    auto& tls = protocol_->tls.emplace(socket_, context);
    tls.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"), ec);
    tls.handshake(asio::ssl::stream_base::client, ec);
    // Only the handshake's result counts here. If the certificate could not be loaded, nothing is
    // trusted and the handshake fails for that reason.
    if (ec) {
      socket_.close(ec);
      return;
    }
  }
  upgrade(options.path, port);
}

// Defined here because the unique_ptr needs the complete Protocol to delete it, and the header
// only declares that type.
WebSocketTestClient::~WebSocketTestClient() = default;

void WebSocketTestClient::upgrade(const std::string& path, std::uint16_t port) {
  ws::http::parser::request request;
  const auto uri = std::make_shared<ws::uri>(protocol_->tls.has_value(), "127.0.0.1", port, path);
  protocol_->processor.client_handshake_request(request, uri, {});
  const std::string raw = request.raw();
  send_wire(std::vector<std::uint8_t>(raw.begin(), raw.end()));
  // The head alone goes to the parser: without a length it would take the
  // messages after it for a body.
  std::vector<std::uint8_t> bytes;
  // One deadline covers the whole answer, however many reads it takes.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  for (;;) {
    // Made anew on each round, since a read may move the vector's storage.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto end = text.find("\r\n\r\n"); end != std::string_view::npos) {
      ws::http::parser::response response;
      try {
        response.consume(text.data(), end + 4);
      } catch (const ws::http::exception&) {
        return;
      }
      upgrade_status_ = response.get_status_code();
      // A 101 whose headers do not fit the request, such as a wrong accept key, becomes -1, so
      // upgraded() is false.
      if (upgraded() && protocol_->processor.validate_server_handshake_response(request, response)) upgrade_status_ = -1;
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end + 4));
      // The server's first messages may come in the same read as the head; without this they would
      // be lost.
      if (upgraded()) take(bytes);
      return;
    }
    asio::error_code ec;
    if (read_some(bytes, deadline, ec) == 0) return;
  }
}

void WebSocketTestClient::send_wire(const std::vector<std::uint8_t>& bytes) {
  // Write errors are dropped: tests talk to servers that may already have hung up, and the next
  // read shows that.
  asio::error_code ignored;
  if (protocol_->tls) {
    asio::write(*protocol_->tls, asio::buffer(bytes), ignored);
  } else {
    asio::write(socket_, asio::buffer(bytes), ignored);
  }
}

void WebSocketTestClient::send_message(int opcode, const std::string& payload) {
  send_wire(client_message(opcode, payload));
}

void WebSocketTestClient::send_frame(const std::vector<std::uint8_t>& frame) {
  send_binary(frame);
}

void WebSocketTestClient::send_binary(const std::vector<std::uint8_t>& payload) {
  send_message(ws::frame::opcode::binary, std::string(payload.begin(), payload.end()));
}

void WebSocketTestClient::send_text(const std::string& text) { send_message(ws::frame::opcode::text, text); }

void WebSocketTestClient::send_ping(const std::string& payload) { send_message(ws::frame::opcode::ping, payload); }

std::size_t WebSocketTestClient::read_some(std::vector<std::uint8_t>& into,
                                           std::chrono::steady_clock::time_point deadline, asio::error_code& ec) {
  if (eof_ || !socket_.is_open()) return 0;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t n = 0;
  bool done = false;
  const auto handler = [&](const asio::error_code& e, std::size_t k) {
    ec = e;
    n = k;
    done = true;
  };
  if (protocol_->tls) {
    protocol_->tls->async_read_some(asio::buffer(buffer), handler);
  } else {
    socket_.async_read_some(asio::buffer(buffer), handler);
  }
  // An io_context that has run out of work stays stopped, and without restart run_for would return
  // at once.
  io_.restart();
  io_.run_for(left);
  if (!done) {
    // The handler and the read still refer to this function's locals, so the read is cancelled and
    // run to its end before returning. That leaves an abort code in ec, hence the timeout set
    // afterwards. eof_ stays false, so a later call may read again.
    socket_.cancel(ec);
    io_.restart();
    io_.run();
    ec = asio::error::timed_out;
    return 0;
  }
  if (ec) {
    eof_ = true;
    return 0;
  }
  into.insert(into.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

// True means that bytes came, not that a whole frame is ready; the processor and the frame reader
// keep partial data between calls.
bool WebSocketTestClient::fill(std::chrono::steady_clock::time_point deadline) {
  std::vector<std::uint8_t> bytes;
  asio::error_code ec;
  if (read_some(bytes, deadline, ec) == 0) return false;
  take(bytes);
  return true;
}

// Binary messages feed the frame reader; the server's close and pongs are noted.
void WebSocketTestClient::take(std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    ws::lib::error_code ec;
    // The processor may stop at the end of a message and use fewer bytes than it was given, so the
    // loop goes on from there.
    const std::size_t used = protocol_->processor.consume(bytes.data() + at, bytes.size() - at, ec);
    at += used;
    if (ec) {
      ADD_FAILURE() << "the server broke the WebSocket protocol: " << ec.message();
      return;
    }
    if (!protocol_->processor.ready()) {
      // Without this, a call that uses nothing and completes nothing would repeat for ever.
      if (used == 0) return;
      continue;
    }
    const auto message = protocol_->processor.get_message();
    const std::string& payload = message->get_payload();
    switch (message->get_opcode()) {
      case ws::frame::opcode::binary:
        frames_.feed(std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
        break;
      case ws::frame::opcode::close: {
        ws::lib::error_code ignored;
        close_code_ = ws::close::extract_code(payload, ignored);
        break;
      }
      case ws::frame::opcode::pong: last_pong_ = payload; break;
      // The server has no reason to send text or pings, so either one fails the test.
      default: ADD_FAILURE() << "unexpected WebSocket message, opcode " << message->get_opcode(); break;
    }
  }
}

}  // namespace poromina::server::test
