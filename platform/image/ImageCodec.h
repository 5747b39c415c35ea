#pragma once
// PNG and JPEG in and out of pictures, on SDL2_image.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Picture.h"

namespace poromina::platform {

// Decodes a PNG or JPEG body; nullopt with `error` set for anything else.
std::optional<engine::Picture> decode_picture(std::string_view bytes, std::string* error);

// Writes `picture` as PNG at `path` whole or not at all: it is written
// beside the path and renamed into place, so a reader never sees half a file.
bool write_png(const engine::Picture& picture, const std::filesystem::path& path, std::string* error);

}  // namespace poromina::platform
