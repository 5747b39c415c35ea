#pragma once
// A UI picture: a named sprite tinted by a colour, optionally filled part-way
// (meters).

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"
#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"

namespace poromina::engine {

class Image : public Component, public Drawable {
 public:
  Image() = default;
  explicit Image(std::string sprite) : sprite_(std::move(sprite)) {}

  const std::string& sprite() const { return sprite_; }
  void set_sprite(std::string sprite) { sprite_ = std::move(sprite); }
  const Color& color() const { return color_; }
  void set_color(Color color) { color_ = color; }
  // A picture made at run time, shown instead of the named sprite.
  const PictureSprite& picture() const { return picture_; }
  void set_picture(PictureSprite picture) { picture_ = std::move(picture); }
  float fill_amount() const { return fill_amount_; }
  void set_fill_amount(float amount);
  // Drawn at the picture's own shape, as large as fits the rectangle and
  // centred in it, instead of stretched over it.
  bool preserve_aspect() const { return preserve_aspect_; }
  void set_preserve_aspect(bool on) { preserve_aspect_ = on; }

  void draw(DrawList& frame) const override;

 private:
  std::string sprite_;
  Color color_{};
  PictureSprite picture_{};
  float fill_amount_ = 1.0f;
  bool preserve_aspect_ = false;
};

}  // namespace poromina::engine
