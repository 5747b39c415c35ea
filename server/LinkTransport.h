#pragma once
// How one connection's link frames travel: as a TCP byte stream, or one
// frame to a binary WebSocket message (over TLS or not). The connection
// keeps every rule of the link; a transport only carries frames, and says
// when the peer broke the transport's own rules. Everything runs on the game
// thread except wrap_frame(), which a broadcast writer calls too.

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/ByeReason.h"

namespace poromina::server {

class LinkTransport {
 public:
  struct Received {
    enum class End {
      None,
      HungUp,  // the peer closed the connection
      Closed,  // the peer said it is closing (a WebSocket close); it hangs up next
      Broken,  // the peer broke the transport's rules; `why` says how
      Failed,  // reading failed; `why` says how
    };
    std::span<const std::uint8_t> frames;   // link bytes in the order they came; valid until the next read
    std::span<const std::uint8_t> replies;  // transport bytes to send back (a WebSocket pong)
    End end = End::None;                    // comes after `frames`
    std::string why;
  };

  virtual ~LinkTransport() = default;

  virtual asio::ip::tcp::socket& socket() = 0;
  // "" for plain TCP; shown in the connection's log lines.
  virtual std::string_view name() const = 0;
  // Handshakes before the first frame; false with a reason when they failed
  // or were refused, and the connection is done.
  virtual asio::awaitable<bool> open(std::string& why) = 0;
  // Frames may be sent from now on.
  virtual bool ready() const = 0;
  virtual asio::awaitable<Received> read() = 0;

  // Appends one link frame as it goes on the wire; false, with nothing
  // appended, when the body does not fit a frame.
  virtual bool append_frame(std::vector<std::uint8_t>& out, linkwell::wire::Kind kind,
                            std::span<const std::uint8_t> body) const = 0;
  // The same for a frame already made.
  virtual void wrap_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) const = 0;
  // True when wrap_frame() copies frames unchanged.
  virtual bool frames_as_is() const = 0;
  // What goes after the last frame (a WebSocket close), once.
  virtual void append_goodbye(std::optional<ByeReason> bye, std::vector<std::uint8_t>& out) = 0;

  // A write that does not wait: what went out now, would_block when nothing could.
  virtual std::size_t write_now(std::span<const std::uint8_t> bytes, asio::error_code& ec) = 0;
  virtual asio::awaitable<void> write(std::span<const std::uint8_t> bytes, asio::error_code& ec) = 0;
  // Everything is out: the sending side is shut.
  virtual void end_sending() = 0;
  // A descriptor a broadcast writer may send wrapped frames on directly, or
  // -1 when every write must go through the game thread.
  virtual int direct_descriptor() = 0;
};

}  // namespace poromina::server
