#pragma once
// Resolves one frame's draw list into canvas operations by the walk every
// window shares (DrawListResolver): sliced panels become nine pieces whose
// border scales with the UI, and a text becomes its lines at the size the
// engine settled, wrapped by the shared rule, with the shadow of light text
// under them.

#include <vector>

#include "platform/drivers/shared/DrawListResolver.h"
#include "platform/drivers/web/CanvasOp.h"
#include "platform/drivers/web/PictureShelf.h"
#include "platform/engine/Backend.h"
#include "platform/engine/ui/TextMetrics.h"
#include "platform/engine/ui/TextSizes.h"

namespace poromina::drivers {

class CanvasFrame {
 public:
  CanvasFrame(PictureShelf& pictures, const engine::TextMetrics& metrics) : pictures_(pictures), metrics_(metrics) {}

  // The operations of the frame, in drawing order.
  const std::vector<CanvasOp>& resolve(const engine::DrawList& frame, engine::ScreenSize screen);
  const std::vector<CanvasOp>& ops() const { return ops_; }

 private:
  friend class DrawListResolver<CanvasFrame>;
  const ShelfPicture* sprite_picture(const engine::DrawItem& item);
  const ShelfPicture* image_picture(const engine::DrawItem& item);
  void clip_to(const WindowRect* clip);
  void add_fill(const WindowRect& to, Rgba colour);
  void add_picture(const ShelfPicture& picture, const WindowRect& to, bool flip, Rgba colour, float border_scale);
  void add_meter(const ShelfPicture& picture, int source_width, const WindowRect& at, Rgba colour);
  void add_text(const engine::DrawItem& item, const TextStyle& style);
  void add_piece(const ShelfPicture& picture, CanvasRect from, CanvasRect to, bool flip, CanvasColour colour);
  void add_line(const std::string& text, int font_size, float centre_x, float top, CanvasColour colour);
  void add(CanvasOp op);

  PictureShelf& pictures_;
  const engine::TextMetrics& metrics_;
  engine::TextFitCache fits_{metrics_};  // the lines of the texts drawn lately
  engine::ScreenSize screen_{};
  // The item being resolved is clipped to this (sprites: the world's viewport).
  bool clipped_ = false;
  CanvasRect clip_{};
  std::vector<CanvasOp> ops_;
};

}  // namespace poromina::drivers
