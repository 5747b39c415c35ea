#pragma once
// A picture made at run time (a downloaded advert, say): RGBA pixels, rows
// from the top, and the part of it a UI image shows.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace poromina::engine {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The shown rectangle in pixels (origin at the lower-left corner), its
// pivot as a fraction of the rectangle, and the picture's pixels per world unit.
struct PictureSprite {
  std::shared_ptr<const Picture> picture;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  Vec2 pivot{};
  float pixels_per_unit = 100.0f;
};

}  // namespace poromina::engine
