/*
 * Builds one draw item per call from the object's world placement, the sprite's own settings and,
 * when an animator with a controller sits on the same object, the current clip. The item goes to
 * the end of the frame's list.
 */
#include "platform/engine/SpriteRenderer.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/animation/Animator.h"

namespace poromina::engine {

bool SpriteRenderer::flip_x() const { return game_object().world_scale().x < 0.0f; }

void SpriteRenderer::draw(DrawList& frame) const {
  Vec2 at{};
  // Without a camera the item is still queued, at screen position 0, 0.
  if (frame.camera != nullptr) at = frame.camera->world_to_screen(game_object().world_position());
  DrawItem item;
  item.kind = DrawItem::Kind::Sprite;
  item.path = game_object().path();
  item.content = sprite_;
  item.screen_position = at;
  item.sorting_order = sorting_order_;
  item.color = color_;
  item.flip_x = flip_x();
  const Vec3 scale = game_object().world_scale();
  item.shape.scale = {scale.x, scale.y};
  if (frame.camera != nullptr) item.shape.pixels_per_unit = frame.camera->pixels_per_unit();
  // A window shows the playing clip's frames; without them the named picture.
  if (const auto* animator = game_object().get_component<Animator>(); animator != nullptr && animator->controller()) {
    const auto& states = animator->controller()->states();
    const int state = animator->current_state();
    // The index can be negative when no state is entered; the item then carries the sprite alone.
    if (state >= 0 && state < static_cast<int>(states.size())) {
      const AnimationClip& clip = states[static_cast<std::size_t>(state)].clip;
      item.shape.animation = clip.name;
      item.shape.animation_loops = clip.loop;
      // Half a second into a two-second clip gives 0.25; a clip of length 0 gives 0 instead of a
      // division by zero.
      item.shape.animation_progress = clip.length > 0.0f ? animator->state_time() / clip.length : 0.0f;
    }
  }
  frame.items.push_back(std::move(item));
}

}  // namespace poromina::engine
