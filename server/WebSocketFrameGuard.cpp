/*
 * Walks the stream from header to header and finds the first frame that is too large. pass()
 * either skips payload or feeds take_header_byte, which hands each whole header to check_header;
 * that sets the payload to skip or the reason for stopping. All of this state lasts between calls,
 * so a read may cut a frame anywhere.
 */
#include "server/WebSocketFrameGuard.h"

#include <algorithm>
#include <cassert>

namespace poromina::server {
namespace {

// The same bit in different bytes: kFinal belongs to the first, kMasked to the second.
constexpr std::uint8_t kFinal = 0x80;
constexpr std::uint8_t kMasked = 0x80;
constexpr std::uint8_t kControl = 0x08;

// Bytes after the first two: the extended length, then the mask.
std::size_t header_size(std::uint8_t second) {
  const std::uint8_t len7 = second & 0x7f;
  const std::size_t extended = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
  // 0xFE is masked with len7 126: 2 + 2 + 4 = 8 bytes. 0xFF gives 2 + 8 + 4 = 14, the size of
  // header_.
  return 2 + extended + ((second & kMasked) != 0 ? 4 : 0);
}

std::uint64_t announced_length(const std::uint8_t* header) {
  const std::uint8_t len7 = header[1] & 0x7f;
  if (len7 < 126) return len7;
  const std::size_t bytes = len7 == 126 ? 2 : 8;
  std::uint64_t length = 0;
  // High byte first: 01 00 is 256.
  for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | header[2 + i];
  return length;
}

}  // namespace

std::size_t WebSocketFrameGuard::pass(std::span<const std::uint8_t> bytes) {
  if (broken()) return 0;
  std::size_t at = 0;
  std::size_t frame_start = 0;  // of the frame whose header is being read (0: begun before)
  while (at < bytes.size()) {
    if (payload_left_ > 0) {
      const std::uint64_t skip = std::min<std::uint64_t>(payload_left_, bytes.size() - at);
      payload_left_ -= skip;
      at += static_cast<std::size_t>(skip);
      continue;
    }
    if (header_have_ == 0) frame_start = at;
    // Holds back the whole offending frame, header included. If its header began in an earlier
    // call, this is 0 and those first bytes have already gone on.
    if (!take_header_byte(bytes[at])) return frame_start;
    ++at;
  }
  return at;
}

// False when the header, now whole, breaks the cap.
bool WebSocketFrameGuard::take_header_byte(std::uint8_t byte) {
  assert(header_have_ < sizeof header_);
  header_[header_have_++] = byte;
  if (header_have_ == 2) header_need_ = header_size(header_[1]);
  if (header_have_ < header_need_) return true;
  check_header();
  header_have_ = 0;
  header_need_ = 2;
  return !broken();
}

void WebSocketFrameGuard::check_header() {
  const bool final = (header_[0] & kFinal) != 0;
  const bool control = (header_[0] & kControl) != 0;
  const std::uint64_t length = announced_length(header_);
  // Control frames may come between the fragments of a message, so they leave its running total
  // alone.
  if (control) {
    if (length > kMaxControlPayload) {
      why_ = "a control frame of " + std::to_string(length) + " bytes, allowed " + std::to_string(kMaxControlPayload);
    }
    payload_left_ = length;
    return;
  }
  // Subtracting cannot wrap: what is held never passes the cap.
  assert(message_so_far_ <= max_message_);
  // With a cap of 100 and 60 held, 40 more pass and 41 do not.
  if (length > max_message_ - message_so_far_) {
    why_ = "a message of " + (message_so_far_ > 0 ? std::to_string(message_so_far_) + " + " : std::string()) +
           std::to_string(length) + " bytes, allowed " + std::to_string(max_message_);
    return;
  }
  message_so_far_ = final ? 0 : message_so_far_ + length;
  payload_left_ = length;
}

}  // namespace poromina::server
