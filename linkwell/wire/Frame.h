#pragma once
// Framing of the link's wire protocol (see linkwell/PROTOCOL.md): every frame is
// u16 len, u8 kind, len - 1 bytes of body, all numbers little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace linkwell::wire {

enum class Kind : std::uint8_t {
  Hello = 0x01,
  Welcome = 0x02,
  Ping = 0x03,
  Pong = 0x04,
  Data = 0x05,
  Name = 0x06,
  Bye = 0x07,
};

enum class WelcomeResult : std::uint8_t { Accepted = 0, UpdateRequired = 1, ServerFull = 2 };

inline constexpr std::size_t kMaxMessage = 1448;
// len counts the kind byte and the body.
inline constexpr std::size_t kMaxFrameLen = 1 + kMaxMessage + 64;
inline constexpr std::size_t kHeaderSize = 2;

struct Frame {
  std::uint8_t kind = 0;  // raw, so unknown kinds can be skipped
  std::vector<std::uint8_t> body;
};

// Appends one frame; false (and nothing appended) when the body does not fit.
bool append_frame(std::vector<std::uint8_t>& out, Kind kind, std::span<const std::uint8_t> body);

// Reassembles frames from a byte stream that arrives in arbitrary pieces.
class FrameReader {
 public:
  enum class Status { NeedMore, Ready, Error };

  void feed(std::span<const std::uint8_t> bytes);
  // Ready: `out` holds the next frame. Error: the stream is broken for good.
  Status next(Frame& out);
  std::size_t buffered() const { return buffer_.size() - read_pos_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t read_pos_ = 0;
  bool broken_ = false;
};

// Bodies of the control frames.
struct Hello {
  std::int32_t version = 0;
  std::string guid;
  std::string nickname;
};

// The guid is cut to 255 bytes and the nickname to what still fits one frame,
// never inside a UTF-8 sequence.
std::vector<std::uint8_t> encode_hello(const Hello& hello);
std::optional<Hello> decode_hello(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> encode_u64(std::uint64_t value);   // PING, PONG
std::optional<std::uint64_t> decode_u64(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> encode_name(const std::string& nickname);
std::optional<std::string> decode_name(std::span<const std::uint8_t> body);

}  // namespace linkwell::wire
