/*
 * Turns frames and the bodies of control messages into little-endian bytes and back. append_frame
 * puts the length and kind in front of a body; FrameReader gathers bytes through feed and hands
 * out whole frames through next, which a caller repeats until it stops answering Ready. The
 * encoders cut text that is too long, while the decoders answer nullopt when a body is shorter
 * than its own lengths claim and ignore bytes after the last field.
 */
#include "linkwell/wire/Frame.h"

#include <algorithm>

namespace linkwell::wire {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The caller has to make sure two bytes are there. Bytes 0x34 0x12 give 0x1234.
std::uint16_t get_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Longest prefix of at most `limit` bytes that does not cut a UTF-8 sequence.
std::size_t utf8_prefix(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[cut] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back. With limit 4, three ASCII letters and a two-byte
  // character make 5 bytes, text[4] is a continuation byte and the cut falls to 3.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// version, n and m around the guid and nickname of a HELLO body.
constexpr std::size_t kHelloFixedBytes = 4 + 1 + 2;

}  // namespace

bool append_frame(std::vector<std::uint8_t>& out, Kind kind, std::span<const std::uint8_t> body) {
  const std::size_t len = 1 + body.size();
  // Checked before anything is written, so a refused body leaves out as it was. The longest body
  // is 1512 bytes, which keeps len well within a u16.
  if (len > kMaxFrameLen) return false;
  put_u16(out, static_cast<std::uint16_t>(len));
  out.push_back(static_cast<std::uint8_t>(kind));
  out.insert(out.end(), body.begin(), body.end());
  return true;
}

void FrameReader::feed(std::span<const std::uint8_t> bytes) {
  // Drop what was consumed before growing, so the buffer stays small.
  if (read_pos_ > 0 && read_pos_ == buffer_.size()) {
    buffer_.clear();
    read_pos_ = 0;
  } else if (read_pos_ > 4096) {
    // Erasing moves the unread tail to the front, so it waits until more than 4096 consumed bytes
    // have gathered.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_pos_));
    read_pos_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

FrameReader::Status FrameReader::next(Frame& out) {
  if (broken_) return Status::Error;
  if (buffered() < kHeaderSize) return Status::NeedMore;
  const std::uint8_t* p = buffer_.data() + read_pos_;
  const std::size_t len = get_u16(p);
  // A length of 0 lacks even the kind byte. After a bad length the start of the next frame is
  // unknown, so broken_ stays set.
  if (len == 0 || len > kMaxFrameLen) {
    broken_ = true;
    return Status::Error;
  }
  // read_pos_ has not moved, so the same header is read again after the next feed.
  if (buffered() < kHeaderSize + len) return Status::NeedMore;
  out.kind = p[2];
  out.body.assign(p + 3, p + kHeaderSize + len);
  read_pos_ += kHeaderSize + len;
  return Status::Ready;
}

std::vector<std::uint8_t> encode_hello(const Hello& hello) {
  std::vector<std::uint8_t> out;
  const auto v = static_cast<std::uint32_t>(hello.version);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  const std::size_t n = std::min<std::size_t>(hello.guid.size(), 255);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), hello.guid.begin(), hello.guid.begin() + static_cast<std::ptrdiff_t>(n));
  // The whole body has to fit one frame, so the nickname gets what the guid leaves.
  const std::size_t room = kMaxFrameLen - 1 - kHelloFixedBytes - n;
  // With a 36-byte guid room is 1469 and the 1448 cap decides; with a 255-byte guid room is 1250
  // and decides.
  const std::size_t m = utf8_prefix(hello.nickname, std::min(room, kMaxMessage));
  out.reserve(kHelloFixedBytes + n + m);
  put_u16(out, static_cast<std::uint16_t>(m));
  out.insert(out.end(), hello.nickname.begin(), hello.nickname.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

std::optional<Hello> decode_hello(std::span<const std::uint8_t> body) {
  if (body.size() < 5) return std::nullopt;
  Hello hello;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(body[static_cast<std::size_t>(i)]) << (8 * i);
  hello.version = static_cast<std::int32_t>(v);
  const std::size_t n = body[4];
  // The guid must be known to fit before the nickname's length, which lies right behind it, can be
  // read.
  if (body.size() < 5 + n + 2) return std::nullopt;
  hello.guid.assign(body.begin() + 5, body.begin() + 5 + static_cast<std::ptrdiff_t>(n));
  const std::size_t m = get_u16(body.data() + 5 + n);
  if (body.size() < 7 + n + m) return std::nullopt;
  const auto name_at = body.begin() + 7 + static_cast<std::ptrdiff_t>(n);
  hello.nickname.assign(name_at, name_at + static_cast<std::ptrdiff_t>(m));
  return hello;
}

std::vector<std::uint8_t> encode_u64(std::uint64_t value) {
  std::vector<std::uint8_t> out(8);
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

std::optional<std::uint64_t> decode_u64(std::span<const std::uint8_t> body) {
  if (body.size() < 8) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(body[i]) << (8 * i);
  return v;
}

std::vector<std::uint8_t> encode_name(const std::string& nickname) {
  std::vector<std::uint8_t> out;
  const std::size_t m = utf8_prefix(nickname, kMaxMessage);
  out.reserve(2 + m);  // also keeps g++ 12 -O3 from a false -Warray-bounds
  put_u16(out, static_cast<std::uint16_t>(m));
  out.insert(out.end(), nickname.begin(), nickname.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

std::optional<std::string> decode_name(std::span<const std::uint8_t> body) {
  if (body.size() < 2) return std::nullopt;
  const std::size_t m = get_u16(body.data());
  if (body.size() < 2 + m) return std::nullopt;
  return std::string(body.begin() + 2, body.begin() + 2 + static_cast<std::ptrdiff_t>(m));
}

}  // namespace linkwell::wire
