#pragma once
// Reads the frame headers of what a WebSocket peer sends, ahead of the
// protocol processor, and stops the stream at the first frame that would
// take a message past its cap: every data frame's announced length, and the
// running total of a fragmented message, are checked before any of its
// payload is read. The processor checks the rest of the protocol.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace poromina::server {

class WebSocketFrameGuard {
 public:
  // A control frame carries at most this much, whatever the cap.
  static constexpr std::uint64_t kMaxControlPayload = 125;

  explicit WebSocketFrameGuard(std::size_t max_message) : max_message_(max_message) {}

  // How many of `bytes` may go on to the processor; fewer than all once a
  // frame breaks the cap, from its first byte on, and then `why()` says how.
  std::size_t pass(std::span<const std::uint8_t> bytes);
  bool broken() const { return !why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  bool take_header_byte(std::uint8_t byte);
  void check_header();

  std::size_t max_message_;
  std::uint8_t header_[14]{};     // the header being read: 2 to 14 bytes
  std::size_t header_have_ = 0;
  std::size_t header_need_ = 2;   // grows once the length's form is known
  std::uint64_t payload_left_ = 0;
  std::uint64_t message_so_far_ = 0;  // of the data message still open (fragments)
  std::string why_;
};

}  // namespace poromina::server
