/*
 * Chooses a goblin's walks and carries them out. random_walk draws a direction and a length into
 * dict and distance, and raises IS_WALK only if walk_fits accepts the end point. From then on the
 * frame loop calls walking with small steps, each of which turns the picture, moves the object
 * and, when the height changes, renews the drawing order. The margins are not tested again on the
 * way.
 */
#include <cmath>

#include "gamescene/GameSceneScript.h"
#include "gamescene/GoblinBehaviourScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/animation/Animator.h"

namespace poromina {

namespace {

// A diagonal step moves 0.7 of its length along each axis; the margin test
// takes the horizontal part of a diagonal walk as half of that.
constexpr float kDiagonalStep = 0.7f;
// Because the real sideways move is 0.7 of the length, a diagonal walk of 1.0 can end 0.35 inside
// the 0.5 side margin, still 0.15 short of the map edge. Raising kWalkMax above about 1.4 would
// use up that reserve.
constexpr float kDiagonalMarginX = 0.35f;
constexpr float kWalkMin = 0.5f;
constexpr float kWalkMax = 1.0f;

}  // namespace

// Each direction is tested only against the edges it heads for, so a goblin that spawned inside a
// margin can still walk along it or out of it. With x_max at 3, a walk RIGHT of 0.8 fits from x
// 1.6 but not from 2.0.
bool GoblinBehaviourScript::walk_fits(DIRECTION direction, float length, engine::Vec2 at, const MapBounds& map) {
  const float right = map.x_max - kHorizontalMargin;
  const float left = map.x_min + kHorizontalMargin;
  const float top = map.y_max - kVerticalMargin;
  const float bottom = map.y_min + kVerticalMargin;
  const float dx = kDiagonalMarginX * length;
  const float dy = kDiagonalStep * length;
  switch (direction) {
    case DIRECTION::UP: return at.y + length <= top;
    case DIRECTION::RIGHT: return at.x + length <= right;
    case DIRECTION::DOWN: return at.y - length >= bottom;
    case DIRECTION::LEFT: return at.x - length >= left;
    case DIRECTION::RIGHT_UP: return at.x + dx <= right && at.y + dy <= top;
    case DIRECTION::RIGHT_DOWN: return at.x + dx <= right && at.y - dy >= bottom;
    case DIRECTION::LEFT_DOWN: return at.x - dx >= left && at.y - dy >= bottom;
    case DIRECTION::LEFT_UP: return at.x - dx >= left && at.y + dy <= top;
    case DIRECTION::Count: break;
  }
  return false;
}

void GoblinBehaviourScript::random_walk() {
  dict = static_cast<DIRECTION>(engine().random().range_int(0, 7));
  distance = engine().random().range_float(kWalkMin, kWalkMax);
  const engine::Vec3 p = game_object().world_position();
  // The drawn values stay in dict and distance, but without IS_WALK the goblin remains idle and a
  // later idle check draws new ones.
  if (!walk_fits(dict, distance, {p.x, p.y}, map())) return;
  if (animator_ != nullptr) animator_->set_bool(kIsWalk, true);
}

void GoblinBehaviourScript::walking() { walking(dict); }

void GoblinBehaviourScript::walking(DIRECTION dt) { walking(dt, d); }

void GoblinBehaviourScript::walking(DIRECTION dt, float ds) {
  struct Step {
    float dx;
    float dy;
    int face;  // -1 unchanged, else a FACING
    bool reorder;
  };
  constexpr float k = kDiagonalStep;
  constexpr int kRight = static_cast<int>(FACING::RIGHT);
  constexpr int kLeft = static_cast<int>(FACING::LEFT);
  // Indexed by DIRECTION, so the rows must keep the enum's order. Sideways steps skip the reorder,
  // since the drawing order depends on y alone.
  static constexpr Step kSteps[] = {
      {0.0f, 1.0f, -1, true},    // UP
      {1.0f, 0.0f, kRight, false},  // RIGHT
      {0.0f, -1.0f, -1, true},   // DOWN
      {-1.0f, 0.0f, kLeft, false},  // LEFT
      {k, k, kRight, true},      // RIGHT_UP
      {k, -k, kRight, true},     // RIGHT_DOWN
      {-k, -k, kLeft, true},     // LEFT_DOWN
      {-k, k, kLeft, true},      // LEFT_UP
  };
  const int i = static_cast<int>(dt);
  if (i < 0 || i >= static_cast<int>(DIRECTION::Count)) return;
  const Step& step = kSteps[i];
  if (step.face >= 0) facing(static_cast<FACING>(step.face));
  engine::GameObject& o = game_object();
  const engine::Vec3 p = o.world_position();
  o.set_world_position({p.x + step.dx * ds, p.y + step.dy * ds, p.z});
  if (step.reorder) fix_orderInLayer();
}

// Gives lower goblins the higher order: with map_y_min at -4, y -3 yields 700 and y 2 yields 200.
// This holds only while y + map_y_min is negative; beyond that the absolute value makes the order
// climb again.
int GoblinBehaviourScript::order_in_layer(float y, float map_y_min) {
  return static_cast<int>(std::fabs(y + map_y_min) * 100.0f);
}

void GoblinBehaviourScript::fix_orderInLayer() {
  if (sprite_ == nullptr) return;
  sprite_->set_sorting_order(order_in_layer(game_object().world_position().y, map().y_min));
}

void GoblinBehaviourScript::facing(FACING f) {
  engine::GameObject& o = game_object();
  const engine::Vec3 s = o.local_scale();
  if (f == FACING::RIGHT) {
    if (is_facing_right) return;
    // Mirrors the picture by a negative x scale. The x and y scales are overwritten, so any other
    // size given to the goblin is lost at its first turn.
    o.set_local_scale({-1.0f, 1.0f, s.z});
    is_facing_right = true;
  } else if (f == FACING::LEFT) {
    if (!is_facing_right) return;
    o.set_local_scale({1.0f, 1.0f, s.z});
    is_facing_right = false;
  }
}

}  // namespace poromina
