/*
 * Flattens a draw list into a list of canvas operations. The resolver walks the frame and calls
 * back into the private methods here, which split sliced pictures into pieces and texts into
 * lines. All of these end in add, which stamps the current clip on the operation and drops what
 * cannot show. The clip is state shared between calls, so clip_to has to come before the
 * operations it applies to. The returned list belongs to this object and is overwritten by the
 * next resolve.
 */
#include "platform/drivers/web/CanvasFrame.h"

#include <cmath>
#include <optional>

namespace poromina::drivers {
namespace {

// Rectangles that only touch at an edge do not overlap. An empty one strictly inside another still
// counts, so add tests for empty sizes separately.
bool overlaps(const CanvasRect& a, const CanvasRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

const std::vector<CanvasOp>& CanvasFrame::resolve(const engine::DrawList& frame, engine::ScreenSize screen) {
  // Set before the walk, because add and add_text read it to cull and to turn y over.
  screen_ = screen;
  ops_.clear();
  DrawListResolver<CanvasFrame>(*this, screen).resolve(frame);
  return ops_;
}

const ShelfPicture* CanvasFrame::sprite_picture(const engine::DrawItem& item) {
  const auto& s = item.shape;
  return pictures_.frame(item.content, s.animation, s.animation_progress, s.animation_loops);
}

const ShelfPicture* CanvasFrame::image_picture(const engine::DrawItem& item) {
  // A picture carried by the item itself wins over the one its content names.
  return item.picture ? pictures_.runtime(item.picture) : pictures_.picture(item.content);
}

void CanvasFrame::clip_to(const WindowRect* clip) {
  clipped_ = clip != nullptr;
  // Copied, as the resolver passes a pointer to a local that is gone once the item is resolved.
  clip_ = clipped_ ? *clip : CanvasRect{};
}

void CanvasFrame::add(CanvasOp op) {
  op.clipped = clipped_;
  op.clip = clipped_ ? clip_ : CanvasRect{};
  CanvasRect shown{0.0f, 0.0f, static_cast<float>(screen_.width), static_cast<float>(screen_.height)};
  if (clipped_ && !overlaps(shown, clip_)) return;
  // A text operation has only a point, with no width or height to test, so it is dropped only when
  // its clip lies off the screen.
  if (op.kind != CanvasOp::Kind::Text) {
    if (op.to.width <= 0.0f || op.to.height <= 0.0f) return;
    if (!overlaps(op.to, shown) || (clipped_ && !overlaps(op.to, clip_))) return;
  }
  ops_.push_back(std::move(op));
}

void CanvasFrame::add_fill(const WindowRect& to, Rgba colour) {
  CanvasOp fill;
  fill.kind = CanvasOp::Kind::Fill;
  fill.to = to;
  fill.colour = colour;
  add(fill);
}

// A sliced picture keeps its border at picture size (smaller when the
// rectangle is) and stretches the middle.
void CanvasFrame::add_picture(const ShelfPicture& picture, const WindowRect& to, bool flip, Rgba colour,
                              float border_scale) {
  const std::optional<SliceEdges> edges = slice_edges(picture.width, picture.height, picture.slice, to, border_scale);
  if (!edges) {
    // Truncated here because this path takes the rectangle as it came; the nine pieces below
    // already have whole edges.
    add_piece(picture, {0.0f, 0.0f, static_cast<float>(picture.width), static_cast<float>(picture.height)}, whole(to),
              flip, colour);
    return;
  }
  const auto& [xs, ys, us, vs] = *edges;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // A mirrored panel takes its pieces from the other side.
      const int source_col = flip ? 2 - col : col;
      // Mirrored, the left column takes picture columns from width - slice to width. The flip
      // passed on with each piece then mirrors its inside too; both are needed for the whole panel
      // to read as mirrored.
      const CanvasRect from{us[source_col], vs[row], us[source_col + 1] - us[source_col], vs[row + 1] - vs[row]};
      // Edges that round to the same pixel give an empty piece, which add drops.
      const CanvasRect piece{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
      add_piece(picture, from, piece, flip, colour);
    }
  }
}

void CanvasFrame::add_meter(const ShelfPicture& picture, int source_width, const WindowRect& at, Rgba colour) {
  // The resolver has cut the source and the target by the same fraction, so the picture is not
  // squeezed: at a fill of 0.25, a picture 200 wide shows its first 50 pixels.
  add_piece(picture, {0.0f, 0.0f, static_cast<float>(source_width), static_cast<float>(picture.height)}, at, false,
            colour);
}

void CanvasFrame::add_piece(const ShelfPicture& picture, CanvasRect from, CanvasRect to, bool flip,
                            CanvasColour colour) {
  // An empty source has to be caught here, since add looks only at the target.
  if (from.width <= 0.0f || from.height <= 0.0f) return;
  CanvasOp op;
  op.kind = CanvasOp::Kind::Picture;
  op.picture = picture.id;
  op.from = from;
  op.to = to;
  op.flip = flip;
  op.colour = colour;
  add(std::move(op));
}

void CanvasFrame::add_line(const std::string& text, int font_size, float centre_x, float top, CanvasColour colour) {
  // A blank line adds no operation, but still takes up its height, since add_text places lines by
  // index.
  if (text.empty()) return;
  CanvasOp op;
  op.kind = CanvasOp::Kind::Text;
  op.text = text;
  op.font_size = font_size;
  op.to = {centre_x, top, 0.0f, 0.0f};
  op.colour = colour;
  add(std::move(op));
}

// The text's lines, each at whole pixels from the block's top.
void CanvasFrame::add_text(const engine::DrawItem& item, const TextStyle& style) {
  const auto& s = item.shape;
  if (item.content.empty()) return;
  engine::FittedText fitted;
  std::optional<float> kept_width;
  if (s.keep_end) {
    // Typing: one line at its size.
    fitted.pixel_size = style.size;
    fitted.lines = {item.content};
    fitted.extent = {metrics_.line_width(item.content, style.size), metrics_.line_height(style.size)};
    // Set only for typing, so text_anchor shifts no other text to the box's right edge.
    kept_width = fitted.extent.x;
  } else {
    // At the size the engine settled; only wrapped here.
    fitted = fits_.wrapped(item.content, style.size, s.size.x);
  }
  const engine::Vec2 at = text_anchor(item, kept_width);
  const float line_height = metrics_.line_height(fitted.pixel_size);
  const float top = static_cast<float>(screen_.height) - at.y - fitted.extent.y / 2.0f;
  // The pass is the outer loop, so the shadows of all lines lie under the text of all lines.
  for_each_text_pass(style, [&](bool, float shift, Rgba colour) {
    for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
      // Truncated from the full sum, so fractions do not pile up: top 10.6 and line height 20.5
      // give 10, 31 and 51. The shift is added after truncating, which keeps the shadow at its
      // exact distance from the text.
      const float line_top = std::trunc(top + line_height * static_cast<float>(i));
      add_line(fitted.lines[i], fitted.pixel_size, std::trunc(at.x) + shift, line_top + shift, colour);
    }
  });
}

}  // namespace poromina::drivers
