#pragma once
// Draws a named sprite at its object's world position through the main
// camera. Sprites with a higher sorting order are drawn later, in front; a
// negative horizontal world scale mirrors the picture.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class SpriteRenderer : public Component, public Drawable {
 public:
  SpriteRenderer() { skip_updates(); }
  explicit SpriteRenderer(std::string sprite) : sprite_(std::move(sprite)) { skip_updates(); }

  const std::string& sprite() const { return sprite_; }
  void set_sprite(std::string sprite) { sprite_ = std::move(sprite); }
  int sorting_order() const { return sorting_order_; }
  void set_sorting_order(int order) { sorting_order_ = order; }
  // Not clamped: a fade may take the alpha below 0, which draws as clear.
  const Color& color() const { return color_; }
  void set_color(Color color) { color_ = color; }
  bool flip_x() const;

  void draw(DrawList& frame) const override;

 private:
  std::string sprite_;
  int sorting_order_ = 0;
  Color color_{};
};

}  // namespace poromina::engine
