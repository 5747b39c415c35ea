/*
 * Turns PNG and JPEG bytes into pictures and pictures into PNG files, through SDL surfaces. Both
 * directions use the same layout, four bytes per pixel with rows packed tightly. Decoding checks
 * the header, loads, converts to that layout and copies row by row; writing wraps the pixels,
 * saves to a side file and renames it.
 */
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

// unique_ptr does not call this for a null surface, so failed SDL calls can be wrapped directly.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

}  // namespace

std::optional<engine::Picture> decode_picture(std::string_view bytes, std::string* error, PictureSize largest) {
  if (!check_picture_header(bytes, error, largest)) return std::nullopt;
  // SDL reads straight from bytes without a copy, so the view must stay valid through the load.
  SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 makes IMG_Load_RW close the stream, on failure as well.
  Surface decoded(in != nullptr ? IMG_Load_RW(in, 1) : nullptr);
  if (!decoded) {
    *error = std::string("cannot decode the picture: ") + IMG_GetError();
    return std::nullopt;
  }
  // On a little-endian machine this format lies in memory as R, G, B, A, whatever the file's own
  // format was.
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
  // Copied by row because SDL may pad rows, making pitch larger than row. At width 3 a row is 12
  // bytes, so y = 2 goes to offset 24 but is read from 2 * pitch.
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(picture.rgba.data() + static_cast<std::size_t>(y) * row,
                pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), row);
  }
  return picture;
}

bool write_png(const engine::Picture& picture, const std::filesystem::path& path, std::string* error) {
  // The size must match exactly, as SDL will read width * height * 4 bytes from the vector: 16 for
  // a 2 x 2 picture.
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
  // "a.png" is first written as "a.png.partial" in the same directory, so the rename need not
  // cross file systems.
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
    // Reuses ec only after its message was taken, so the caller still gets the rename's error.
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace poromina::platform
