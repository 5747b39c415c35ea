#pragma once
// Resolves one frame's draw list into canvas operations by the rules the
// desktop window draws with (DrawRules): the cameras' clear colours (sorted by depth; the bars of
// a fixed-aspect camera show the colour of the camera behind), the world's
// sprites clipped to the main camera's viewport, the UI over the whole
// canvas, then open lists over everything. Sliced panels keep their border
// unscaled, meters show the left part of their picture, held buttons look
// pushed in, light texts get a soft shadow, and a text shrinks to fit its
// box before it wraps.

#include <vector>

#include "platform/drivers/web/CanvasOp.h"
#include "platform/drivers/web/PictureShelf.h"
#include "platform/engine/Backend.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::drivers {

class CanvasFrame {
 public:
  CanvasFrame(PictureShelf& pictures, const engine::TextMetrics& metrics) : pictures_(pictures), metrics_(metrics) {}

  // The operations of the frame, in drawing order.
  const std::vector<CanvasOp>& resolve(const engine::DrawList& frame, engine::ScreenSize screen);
  const std::vector<CanvasOp>& ops() const { return ops_; }

 private:
  void resolve_cameras(const engine::DrawList& frame);
  void resolve_item(const engine::DrawItem& item);
  void resolve_sprite(const engine::DrawItem& item);
  void resolve_image(const engine::DrawItem& item);
  void resolve_text(const engine::DrawItem& item);
  void add_picture(const ShelfPicture& picture, CanvasRect to, bool flip, CanvasColour colour);
  void add_piece(const ShelfPicture& picture, CanvasRect from, CanvasRect to, bool flip, CanvasColour colour);
  void add_line(const std::string& text, int font_size, float centre_x, float top, CanvasColour colour);
  void add(CanvasOp op);
  CanvasRect to_canvas(engine::Vec2 centre, engine::Vec2 size) const;
  CanvasRect to_canvas(const engine::ScreenRect& r) const;

  PictureShelf& pictures_;
  const engine::TextMetrics& metrics_;
  engine::ScreenSize screen_{};
  engine::ScreenRect world_clip_{};
  // The item being resolved is clipped to this (sprites: the world's viewport).
  bool clipped_ = false;
  CanvasRect clip_{};
  std::vector<CanvasOp> ops_;
};

}  // namespace poromina::drivers
