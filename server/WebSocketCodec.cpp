/*
 * Turns the bytes of a browser connection into link frames, and link frames into WebSocket
 * messages. take_request is fed until its verdict is no longer NeedMore; only an accepted upgrade
 * opens the way to take, which asserts it. From there bytes go through the frame guard, then
 * consume drives the processor, and take_message sorts each finished message by its opcode. The
 * shared state is in Impl: `done` ends all further input, and `close_sent` keeps the output to a
 * single close message.
 */
#include "server/WebSocketCodec.h"

#include <cassert>

#include "server/WebSocketFrameGuard.h"
#include "server/WebSocketProcessor.h"

namespace poromina::server {
namespace {

namespace ws = websocketpp;
namespace wire = linkwell::wire;
using End = LinkTransport::Received::End;

using Processor = ServerWebSocketProcessor;
using ProcessorConfig = ServerWebSocketConfig;
using MessagePtr = ProcessorConfig::message_type::ptr;

// A prepared message keeps its frame header apart from its payload; on the wire the header comes
// first and the payload follows without a gap.
void append_message(const MessagePtr& message, std::vector<std::uint8_t>& out) {
  const std::string& header = message->get_header();
  const std::string& payload = message->get_payload();
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

// A whole, unmasked binary message of `size` bytes follows.
void append_binary_header(std::size_t size, std::vector<std::uint8_t>& out) {
  const std::string header = ws::frame::prepare_header(ws::frame::basic_header(ws::frame::opcode::binary, size, true, false),
                                                       ws::frame::extended_header(size));
  out.insert(out.end(), header.begin(), header.end());
}

// The payload is one whole link frame: its length, its kind, its body.
bool is_one_frame(const std::string& payload) {
  // Also keeps the two reads of the length below inside the payload.
  if (payload.size() < wire::kHeaderSize + 1) return false;
  // Low byte first: the bytes 05 01 give 5 + 256 = 261. The casts matter because char may be
  // signed, and a byte such as 0xFF would otherwise set all the higher bits.
  const auto len = static_cast<std::size_t>(static_cast<std::uint8_t>(payload[0]) |
                                            (static_cast<std::uint8_t>(payload[1]) << 8));
  // The sizes must match exactly. Frames are later put back to back in one buffer, so a short or
  // overlong one would shift the boundaries of those after it.
  return len >= 1 && len <= wire::kMaxFrameLen && payload.size() == wire::kHeaderSize + len;
}

// No BYE reason counts as a normal close, and so does a value outside the enum, by the last
// return.
ws::close::status::value close_code(std::optional<ByeReason> bye) {
  namespace status = ws::close::status;
  if (!bye) return status::normal;
  switch (*bye) {
    case ByeReason::ProtocolError: return status::protocol_error;
    case ByeReason::BadHello:
    case ByeReason::TooManyRejected: return status::policy_violation;
    case ByeReason::Shutdown: return status::going_away;
    case ByeReason::Normal:
    case ByeReason::Replaced:
    case ByeReason::Timeout: return status::normal;
  }
  return status::normal;
}

// An answer without a body: the zero length lets the client see at once that it is complete, and
// "close" that no further request is taken on this connection.
std::string http_answer(ws::http::status_code::value status, std::initializer_list<std::pair<const char*, const char*>> headers) {
  ws::http::parser::response response;
  response.set_version("HTTP/1.1");
  response.set_status(status);
  for (const auto& [name, value] : headers) response.append_header(name, value);
  response.append_header("Content-Length", "0");
  response.append_header("Connection", "close");
  return response.raw();
}

// The path of the request target, without its query.
std::string_view target_path(const std::string& uri) {
  // Without a '?' find gives npos and the whole target is kept; "/link?x=1" gives "/link". The
  // view points into `uri`, which has to outlive it.
  const std::string_view target(uri);
  return target.substr(0, target.find('?'));
}

}  // namespace

// Members are constructed in the order they are declared, so the manager and the random source
// must stay above the processor that is built from them. The flags only ever go from false to
// true: one Impl serves one connection.
struct WebSocketCodec::Impl {
  explicit Impl(bool secure)
      : manager(std::make_shared<ProcessorConfig::con_msg_manager_type>()),
        processor(secure, true, manager, rng),
        guard(ProcessorConfig::max_message_size) {
    request.set_max_body_size(0);  // an upgrade has no body
  }

  ws::http::parser::request request;
  ProcessorConfig::con_msg_manager_type::ptr manager;
  ProcessorConfig::rng_type rng;  // before the processor, which keeps a reference
  Processor processor;
  // The processor's own size check adds announced lengths, which may wrap.
  WebSocketFrameGuard guard;
  bool upgraded = false;
  bool done = false;  // the peer closed or broke the rules
  // Set only by a close message from the peer; append_close sends it back. Empty when this side
  // ends the link.
  std::optional<ws::close::status::value> peer_code;
  bool close_sent = false;
};

// Clearing keeps the vectors' memory, so one Taken can serve read after read without allocating
// anew.
void WebSocketCodec::Taken::clear() {
  frames.clear();
  replies.clear();
  end = End::None;
  why.clear();
}

WebSocketCodec::WebSocketCodec(bool secure) : impl_(std::make_unique<Impl>(secure)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
WebSocketCodec::~WebSocketCodec() = default;

// The parser keeps what earlier calls gave it, so each call passes new bytes only. Every refusal
// carries its own HTTP answer; NeedMore carries none.
WebSocketCodec::Upgrade WebSocketCodec::take_request(std::span<const std::uint8_t> bytes) {
  assert(!impl_->upgraded);
  namespace code = ws::http::status_code;
  Upgrade up;
  const auto refuse = [&up](code::value status, std::string why,
                            std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
    up.verdict = Upgrade::Verdict::Refused;
    up.answer = http_answer(status, headers);
    up.why = std::move(why);
    return up;
  };
  auto& request = impl_->request;
  try {
    // If a read holds 300 bytes of request and 20 more behind it, `used` is 300, and the caller
    // has to give the other 20 to take().
    up.used = request.consume(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const ws::http::exception& e) {
    return refuse(code::bad_request, std::string("malformed upgrade request: ") + e.what());
  }
  if (!request.ready()) return up;
  if (target_path(request.get_uri()) != kWebSocketPath) {
    // The target is the peer's text and may be long; 64 characters of it are enough for the log.
    return refuse(code::not_found, "path " + request.get_uri().substr(0, 64) + " is not " + std::string(kWebSocketPath));
  }
  if (!ws::processor::is_websocket_handshake(request)) return refuse(code::bad_request, "not a WebSocket upgrade");
  if (request.get_header("Host").empty()) return refuse(code::bad_request, "no Host");
  if (ws::processor::get_websocket_version(request) != impl_->processor.get_version()) {
    // The extra header tells the client which version it can come back with.
    return refuse(code::bad_request, "WebSocket version " + request.get_header("Sec-WebSocket-Version") + " is not 13",
                  {{"Sec-WebSocket-Version", "13"}});
  }
  ws::http::parser::response response;
  // Validation comes first; process_handshake then fills in the upgrade headers, with the accept
  // value derived from the client's key.
  auto ec = impl_->processor.validate_handshake(request);
  if (!ec) ec = impl_->processor.process_handshake(request, "", response);
  if (ec) return refuse(code::bad_request, "bad WebSocket upgrade: " + ec.message());
  response.set_version("HTTP/1.1");
  response.set_status(code::switching_protocols);
  up.verdict = Upgrade::Verdict::Accepted;
  up.answer = response.raw();
  // Set last, when the answer is complete: from here on take_request asserts and append_close may
  // write.
  impl_->upgraded = true;
  return up;
}

void WebSocketCodec::take(std::span<std::uint8_t> bytes, Taken& out) {
  assert(impl_->upgraded);
  if (impl_->done) return;
  const std::size_t passed = impl_->guard.pass(bytes);
  // What came before the offending frame is still processed, so whole messages sent ahead of it
  // are not lost.
  consume(bytes.first(passed), out);
  // A close or an error already found in the earlier bytes keeps its own end and reason.
  if (impl_->guard.broken() && !impl_->done) {
    impl_->done = true;
    out.end = End::Broken;
    out.why = impl_->guard.why();
  }
}

void WebSocketCodec::consume(std::span<std::uint8_t> bytes, Taken& out) {
  std::size_t at = 0;
  while (at < bytes.size() && !impl_->done) {
    ws::lib::error_code ec;
    // The processor stops at the end of each message, hence the loop; a message cut off by the end
    // of the read stays inside it until the next call.
    const std::size_t used = impl_->processor.consume(bytes.data() + at, bytes.size() - at, ec);
    at += used;
    if (ec) {
      impl_->done = true;
      out.end = End::Broken;
      out.why = "WebSocket: " + ec.message();
      return;
    }
    if (impl_->processor.ready()) {
      take_message(out);
    } else if (used == 0) {
      break;  // the processor wants nothing more of these bytes
    }
  }
}

void WebSocketCodec::take_message(Taken& out) {
  // Fetching the message also readies the processor for the next one; until then it takes no more
  // bytes.
  const MessagePtr message = impl_->processor.get_message();
  const std::string& payload = message->get_payload();
  namespace op = ws::frame::opcode;
  const auto broken = [&](std::string why) {
    impl_->done = true;
    out.end = End::Broken;
    out.why = std::move(why);
  };
  switch (message->get_opcode()) {
    case op::binary:
      if (!is_one_frame(payload)) {
        broken("a binary message of " + std::to_string(payload.size()) + " bytes that is not one whole frame");
        return;
      }
      out.frames.insert(out.frames.end(), payload.begin(), payload.end());
      return;
    case op::text: broken("a text message"); return;
    case op::ping: {
      const MessagePtr pong = impl_->manager->get_message();
      // prepare_pong returns an error code, so `!` means success. A pong that cannot be built is
      // left out and the link goes on.
      if (!impl_->processor.prepare_pong(payload, pong)) append_message(pong, out.replies);
      return;
    }
    case op::close: {
      ws::lib::error_code ec;
      ws::close::extract_reason(payload, ec);
      if (ec) {
        broken("a close whose reason is not UTF-8");
        return;
      }
      const auto code = ws::close::extract_code(payload, ec);
      // A malformed code is kept as a protocol error, and that is then the code sent back. A peer
      // closing with 1000 gets 1000 back, whatever the BYE reason.
      impl_->peer_code = ec ? ws::close::status::protocol_error : code;
      impl_->done = true;
      out.end = End::Closed;
      out.why = "peer closed the WebSocket (" + std::to_string(*impl_->peer_code) + ")";
      return;
    }
    default: return;  // a pong
  }
}

void WebSocketCodec::append_close(std::optional<ByeReason> bye, std::vector<std::uint8_t>& out) {
  // Before the upgrade the peer still speaks HTTP and could not read a close message.
  if (impl_->close_sent || !impl_->upgraded) return;
  impl_->close_sent = true;
  const MessagePtr message = impl_->manager->get_message();
  // The peer's own code goes back to it; one that may not be sent is its fault.
  if (!impl_->peer_code || impl_->processor.prepare_close(*impl_->peer_code, "", message)) {
    const auto code = impl_->peer_code ? ws::close::status::protocol_error : close_code(bye);
    // Fills the same message again; close_code and protocol_error give only codes that may be
    // sent.
    const auto failed = impl_->processor.prepare_close(code, "", message);
    assert(!failed);
    (void)failed;
  }
  append_message(message, out);
}

bool WebSocketCodec::append_frame(std::vector<std::uint8_t>& out, wire::Kind kind,
                                  std::span<const std::uint8_t> body) {
  // The 1 is the kind byte. This has to be checked before the header goes out, since a header
  // already appended would announce bytes that never follow.
  if (1 + body.size() > wire::kMaxFrameLen) return false;
  append_binary_header(wire::kHeaderSize + 1 + body.size(), out);
  const bool fits = wire::append_frame(out, kind, body);
  assert(fits);
  return fits;
}

void WebSocketCodec::wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) {
  // `frame` must already be one whole link frame with its own length, as its size is announced
  // unchanged.
  append_binary_header(frame.size(), out);
  out.insert(out.end(), frame.begin(), frame.end());
}

}  // namespace poromina::server
