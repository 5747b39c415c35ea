#pragma once
// Little-endian reading and writing of application messages. Every number on
// the wire is least significant byte first, whatever the host's order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace poromina::server {

// Builds one message in a fixed buffer of the largest message's size: no
// allocation while writing, and one exact-sized copy at the end. Callers
// check that a message fits before they write it; a write that would not fit
// is dropped and marks the writer overflowed.
class ByteWriter {
 public:
  static constexpr std::size_t kCapacity = 1448;

  ByteWriter() = default;
  // The size the caller expects; the buffer is fixed, so it needs no reserving.
  explicit ByteWriter(std::size_t /*expected_size*/) {}

  void u8(std::uint8_t v) { put(v, 1); }
  void u16(std::uint16_t v) { put(v, 2); }
  void i16(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void text(std::string_view s) {
    if (!room_for(s.size())) return;
    std::memcpy(bytes_.data() + size_, s.data(), s.size());
    size_ += s.size();
  }

  std::size_t size() const { return size_; }
  bool overflowed() const { return overflowed_; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
  std::vector<std::uint8_t> take() const {
    return std::vector<std::uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
  }

 private:
  bool room_for(std::size_t n) {
    if (n <= kCapacity - size_) return true;
    overflowed_ = true;
    return false;
  }
  void put(std::uint64_t v, std::size_t width) {
    if (!room_for(width)) return;
    for (std::size_t i = 0; i < width; ++i) bytes_[size_ + i] = static_cast<std::uint8_t>(v >> (8 * i));
    size_ += width;
  }

  std::array<std::uint8_t, kCapacity> bytes_{};
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// Bounds-checked reads at absolute offsets: nullopt when the field does not
// end inside the message, so every field is length-checked on its own.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    const auto v = get(at, 2);
    if (!v) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
  }
  std::optional<std::int16_t> i16(std::size_t at) const {
    const auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    const auto v = get(at, 4);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  }
  std::optional<std::uint64_t> u64(std::size_t at) const { return get(at, 8); }
  std::optional<std::string> text(std::size_t at, std::size_t n) const {
    if (at > bytes_.size() || n > bytes_.size() - at) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(bytes_.data() + at);
    return std::string(p, n);
  }

 private:
  std::optional<std::uint64_t> get(std::size_t at, std::size_t width) const {
    if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(bytes_[at + i]) << (8 * i);
    return v;
  }

  std::span<const std::uint8_t> bytes_;
};

}  // namespace poromina::server
