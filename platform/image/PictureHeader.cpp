#include "platform/image/ImageCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// What a picture's header says, read without decoding: shared by the
// decoders of every build.

namespace poromina::platform {
namespace {

// Only PNG and JPEG: SDL_image knows more formats than a house advert needs.
bool is_png_or_jpeg(std::string_view bytes) {
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= sizeof kPng && std::memcmp(b, kPng, sizeof kPng) == 0) return true;
  return bytes.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

std::uint32_t big_endian(const unsigned char* b, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b[i];
  return v;
}

// PNG: the first chunk is IHDR, width and height right after its type.
std::optional<PictureSize> png_size(const unsigned char* b, std::size_t n) {
  if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return std::nullopt;
  return PictureSize{static_cast<int>(std::min<std::uint32_t>(big_endian(b + 16, 4), 0x7FFFFFFF)),
                     static_cast<int>(std::min<std::uint32_t>(big_endian(b + 20, 4), 0x7FFFFFFF))};
}

// JPEG: the markers up to the first start of frame, which holds the size.
std::optional<PictureSize> jpeg_size(const unsigned char* b, std::size_t n) {
  std::size_t i = 2;
  while (i + 4 <= n) {
    if (b[i] != 0xFF) return std::nullopt;
    const unsigned char marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    const std::size_t length = big_endian(b + i + 2, 2);
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (i + 9 > n) return std::nullopt;
      return PictureSize{static_cast<int>(big_endian(b + i + 7, 2)), static_cast<int>(big_endian(b + i + 5, 2))};
    }
    if (length < 2) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureSize> read_picture_size(std::string_view bytes, std::string* error) {
  if (!is_png_or_jpeg(bytes)) {
    *error = "not a PNG or JPEG picture";
    return std::nullopt;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::optional<PictureSize> size = b[0] == 0x89 ? png_size(b, bytes.size()) : jpeg_size(b, bytes.size());
  if (!size || size->width <= 0 || size->height <= 0) {
    *error = "the picture's header gives no size";
    return std::nullopt;
  }
  return size;
}

bool check_picture_header(std::string_view bytes, std::string* error, PictureSize largest) {
  const std::optional<PictureSize> size = read_picture_size(bytes, error);
  if (!size) return false;
  if (size->width > largest.width || size->height > largest.height) {
    *error = "the picture is " + std::to_string(size->width) + " x " + std::to_string(size->height) +
             " pixels, larger than " + std::to_string(largest.width) + " x " + std::to_string(largest.height) +
             ": not decoded";
    return false;
  }
  return true;
}

}  // namespace poromina::platform
