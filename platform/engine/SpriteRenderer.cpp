#include "platform/engine/SpriteRenderer.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace poromina::engine {

bool SpriteRenderer::flip_x() const { return game_object().world_scale().x < 0.0f; }

void SpriteRenderer::draw(DrawList& frame) const {
  Vec2 at{};
  if (frame.camera != nullptr) at = frame.camera->world_to_screen(game_object().world_position());
  DrawItem item{DrawItem::Kind::Sprite, game_object().path(), sprite_, at, sorting_order_, color_};
  item.flip_x = flip_x();
  frame.items.push_back(std::move(item));
}

}  // namespace poromina::engine
