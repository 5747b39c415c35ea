#pragma once
// PNG and JPEG in and out of pictures, on SDL2_image. The browser build
// reads headers only: its pictures are decoded by the browser (PictureDecode).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Picture.h"

namespace poromina::platform {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size a PNG or JPEG declares in its header, read without decoding;
// nullopt with `error` set when there is no such header.
std::optional<PictureSize> read_picture_size(std::string_view bytes, std::string* error);

// The largest picture decoded: a small body may declare a huge picture, and
// decoding it would take hundreds of megabytes and seconds.
inline constexpr PictureSize kMaxPictureSize{2048, 2048};

// True when `bytes` is a PNG or JPEG whose header declares at most
// `largest` pixels; false with `error` set otherwise.
bool check_picture_header(std::string_view bytes, std::string* error, PictureSize largest = kMaxPictureSize);

// Decodes a PNG or JPEG body of at most `largest` pixels, whose size is
// checked from its header before anything is decoded; nullopt with `error`
// set for anything else.
std::optional<engine::Picture> decode_picture(std::string_view bytes, std::string* error,
                                              PictureSize largest = kMaxPictureSize);

// Writes `picture` as PNG at `path` whole or not at all: it is written
// beside the path and renamed into place, so a reader never sees half a file.
bool write_png(const engine::Picture& picture, const std::filesystem::path& path, std::string* error);

}  // namespace poromina::platform
