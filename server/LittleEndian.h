#pragma once
// Little-endian reading and writing of application messages. Every number on
// the wire is least significant byte first, whatever the host's order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace poromina::server {

class ByteWriter {
 public:
  ByteWriter() = default;
  // Reserves the message's whole size up front: one allocation, no regrowth.
  explicit ByteWriter(std::size_t expected_size) { bytes_.reserve(expected_size); }

  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) { put(v, 2); }
  void i16(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }

  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  void put(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  std::vector<std::uint8_t> bytes_;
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
