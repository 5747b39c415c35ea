#pragma once
// Walks one frame's draw list by the rules every window draws with
// (DrawRules): the cameras' clear colours in depth order (the bars of a
// fixed-aspect camera show the colour of the camera behind it), the world's
// sprites clipped to the main camera's viewport, the UI over the whole
// window, then open lists over everything. Held buttons look pushed in and
// meters show the left part of their picture.
//
// The window (`Target`) says only what differs between windows: how an
// item's picture is found (any type with `width`, `height`, `slice`) and how
// the resolved pieces become its own operations, in the order they come:
//   const Picture* sprite_picture(const DrawItem&), image_picture(const DrawItem&)
//   void clip_to(const WindowRect* clip)            // null: not clipped
//   void add_fill(const WindowRect&, Rgba)
//   void add_picture(const Picture&, const WindowRect& to, bool flip, Rgba, float border_scale)
//   void add_meter(const Picture&, int source_width, const WindowRect& at, Rgba)
//   void add_text(const DrawItem&, const TextStyle&)

#include <algorithm>
#include <cmath>

#include "platform/drivers/shared/DrawRules.h"
#include "platform/drivers/shared/FrameGeometry.h"
#include "platform/engine/Backend.h"

namespace poromina::drivers {

template <class Target>
class DrawListResolver {
 public:
  DrawListResolver(Target& target, engine::ScreenSize screen) : target_(target), screen_(screen) {}

  void resolve(const engine::DrawList& frame) {
    resolve_cameras(frame);
    for (const auto& item : frame.items) {
      if (!item.shape.overlay) resolve_item(item);
    }
    for (const auto& item : frame.items) {
      if (item.shape.overlay) resolve_item(item);
    }
  }

 private:
  void resolve_cameras(const engine::DrawList& frame) {
    target_.clip_to(nullptr);
    for (const auto& cam : cameras_in_order(frame, screen_, &world_clip_)) {
      if (!cam.clears) continue;
      engine::Color background = cam.background;
      background.a = 1.0f;
      target_.add_fill(window_rect(cam.viewport, screen_.height), rgba(background));
    }
  }

  void resolve_item(const engine::DrawItem& item) {
    // Nothing of it would show.
    if (channel(item.color.a) == 0) return;
    if (item.kind == engine::DrawItem::Kind::Sprite) {
      const WindowRect world = window_rect(world_clip_, screen_.height);
      target_.clip_to(&world);
      resolve_sprite(item);
      return;
    }
    const WindowRect clip = item.shape.clipped ? window_rect(item.shape.clip, screen_.height) : WindowRect{};
    target_.clip_to(item.shape.clipped ? &clip : nullptr);
    if (item.kind == engine::DrawItem::Kind::Image) {
      resolve_image(item);
    } else {
      target_.add_text(item, text_style(item));
    }
  }

  void resolve_sprite(const engine::DrawItem& item) {
    const auto& s = item.shape;
    const auto* picture = target_.sprite_picture(item);
    if (picture == nullptr) return;
    const engine::Vec2 size = sprite_size(picture->width, picture->height, s);
    target_.add_picture(*picture, window_rect(item.screen_position, size, screen_.height), s.scale.x < 0.0f,
                        rgba(item.color), 1.0f);
  }

  void resolve_image(const engine::DrawItem& item) {
    const auto* picture = target_.image_picture(item);
    if (picture == nullptr || item.shape.size.x <= 0.0f || item.shape.size.y <= 0.0f) return;
    const float shade = item.shape.pressed ? kPressedShade : 1.0f;
    engine::Vec2 centre = item.screen_position;
    if (item.shape.pressed) centre.y -= kPressedDrop;
    WindowRect to = window_rect(centre, item.shape.size, screen_.height);
    if (item.shape.keep_aspect) to = keep_aspect(picture->width, picture->height, to);
    const Rgba colour = rgba(item.color, shade);
    if (item.shape.fill_amount < 1.0f) {
      // A meter: the left part of the picture over the left part of the rectangle.
      const float fill = std::max(0.0f, item.shape.fill_amount);
      to.width *= fill;
      const int shown = static_cast<int>(std::lround(static_cast<float>(picture->width) * fill));
      if (shown <= 0) return;
      target_.add_meter(*picture, shown, whole(to), colour);
      return;
    }
    target_.add_picture(*picture, to, false, colour, item.shape.ui_scale);
  }

  Target& target_;
  engine::ScreenSize screen_{};
  engine::ScreenRect world_clip_{};
};

}  // namespace poromina::drivers
