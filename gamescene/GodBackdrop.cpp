/*
 * Reads and writes the alpha of the sprite on a game object; a null object, or one without a
 * sprite renderer, reads as 0 and ignores writes.
 */
#include "gamescene/GodBackdrop.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/SpriteRenderer.h"

namespace poromina {
namespace {

engine::SpriteRenderer* renderer_of(const engine::GameObject* god_back) {
  return god_back != nullptr ? god_back->get_component<engine::SpriteRenderer>() : nullptr;
}

}  // namespace

float god_backdrop_alpha(const engine::GameObject* god_back) {
  const engine::SpriteRenderer* renderer = renderer_of(god_back);
  return renderer != nullptr ? renderer->color().a : 0.0f;
}

void set_god_backdrop_alpha(engine::GameObject* god_back, float alpha) {
  engine::SpriteRenderer* renderer = renderer_of(god_back);
  if (renderer == nullptr) return;
  // The colour is set as a whole, so the other channels are read first and kept.
  engine::Color c = renderer->color();
  c.a = alpha;
  renderer->set_color(c);
}

}  // namespace poromina
