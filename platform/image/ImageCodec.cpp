#include "platform/image/ImageCodec.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>
#include <system_error>

namespace poromina::platform {
namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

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

std::optional<engine::Picture> decode_picture(std::string_view bytes, std::string* error, PictureSize largest) {
  const std::optional<PictureSize> size = read_picture_size(bytes, error);
  if (!size) return std::nullopt;
  if (size->width > largest.width || size->height > largest.height) {
    *error = "the picture is " + std::to_string(size->width) + " x " + std::to_string(size->height) +
             " pixels, larger than " + std::to_string(largest.width) + " x " + std::to_string(largest.height) +
             ": not decoded";
    return std::nullopt;
  }
  SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  Surface decoded(in != nullptr ? IMG_Load_RW(in, 1) : nullptr);
  if (!decoded) {
    *error = std::string("cannot decode the picture: ") + IMG_GetError();
    return std::nullopt;
  }
  Surface rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ABGR8888, 0));
  if (!rgba) {
    *error = std::string("cannot convert the picture: ") + SDL_GetError();
    return std::nullopt;
  }
  engine::Picture picture;
  picture.width = rgba->w;
  picture.height = rgba->h;
  picture.rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4U);
  const auto* pixels = static_cast<const unsigned char*>(rgba->pixels);
  const std::size_t row = static_cast<std::size_t>(rgba->w) * 4U;
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(picture.rgba.data() + static_cast<std::size_t>(y) * row,
                pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), row);
  }
  return picture;
}

bool write_png(const engine::Picture& picture, const std::filesystem::path& path, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4U) {
    *error = "empty picture";
    return false;
  }
  // SDL reads the pixels without writing them; the cast only fits its signature.
  Surface surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()), picture.width,
                                                     picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_ABGR8888));
  if (!surface) {
    *error = std::string("cannot wrap the picture: ") + SDL_GetError();
    return false;
  }
  std::filesystem::path partial = path;
  partial += ".partial";
  if (IMG_SavePNG(surface.get(), partial.string().c_str()) != 0) {
    *error = std::string("cannot write ") + partial.string() + ": " + IMG_GetError();
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    *error = "cannot move " + partial.string() + " to " + path.string() + ": " + ec.message();
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace poromina::platform
