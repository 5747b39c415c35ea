#pragma once
// The WebSocket side of a link connection, on websocketpp's protocol
// processor (version 13): the upgrade request and its answer, then messages
// in and out. No I/O here. One binary message carries exactly one link
// frame, as it is on TCP; a text message, a message that is not one whole
// frame, or a break of the WebSocket rules is a broken link.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/ByeReason.h"
#include "server/LinkTransport.h"

namespace poromina::server {

// The one path the listener upgrades; others are answered 404.
inline constexpr std::string_view kWebSocketPath = "/link";

class WebSocketCodec {
 public:
  struct Upgrade {
    enum class Verdict { NeedMore, Accepted, Refused };
    Verdict verdict = Verdict::NeedMore;
    std::string answer;  // the HTTP answer to send: 101, or the refusal
    std::string why;     // of a refusal, for the log
    std::size_t used = 0;  // bytes of the input that were the request's; the rest are messages
  };
  struct Taken {
    std::vector<std::uint8_t> frames;   // link frames, back to back
    std::vector<std::uint8_t> replies;  // messages to send back (pongs)
    LinkTransport::Received::End end = LinkTransport::Received::End::None;
    std::string why;
    void clear();
  };

  explicit WebSocketCodec(bool secure);
  ~WebSocketCodec();
  WebSocketCodec(const WebSocketCodec&) = delete;
  WebSocketCodec& operator=(const WebSocketCodec&) = delete;

  // Bytes of the HTTP upgrade request, as they come.
  Upgrade take_request(std::span<const std::uint8_t> bytes);
  // Bytes after the upgrade (unmasked in place). Once the peer has closed or
  // broken the rules, the rest is ignored.
  void take(std::span<std::uint8_t> bytes, Taken& out);

  // One link frame as one binary message; false, with nothing appended,
  // when the body does not fit a frame.
  static bool append_frame(std::vector<std::uint8_t>& out, linkwell::wire::Kind kind,
                           std::span<const std::uint8_t> body);
  static void wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out);
  // The close message, once: the peer's own code when it closed first,
  // otherwise one that goes with the BYE reason.
  void append_close(std::optional<ByeReason> bye, std::vector<std::uint8_t>& out);

 private:
  struct Impl;
  void consume(std::span<std::uint8_t> bytes, Taken& out);
  void take_message(Taken& out);
  std::unique_ptr<Impl> impl_;
};

}  // namespace poromina::server
