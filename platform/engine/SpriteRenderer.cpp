#include "platform/engine/SpriteRenderer.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace poromina::engine {

bool SpriteRenderer::flip_x() const { return game_object().world_scale().x < 0.0f; }

void SpriteRenderer::draw(DrawList& frame) const {
  Vec2 at{};
  if (frame.camera != nullptr) at = frame.camera->world_to_screen(game_object().world_position());
  DrawItem item;
  item.kind = DrawItem::Kind::Sprite;
  item.path = game_object().path();
  item.content = sprite_;
  item.screen_position = at;
  item.sorting_order = sorting_order_;
  item.color = color_;
  item.flip_x = flip_x();
  frame.items.push_back(std::move(item));
}

}  // namespace poromina::engine
