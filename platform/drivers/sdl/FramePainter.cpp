/*
 * Turns a draw list into whole-pixel operations, compares them with the last frame's and draws
 * only when something differs or a redraw is asked for. The resolver calls back into the picture,
 * clip and add methods here, and whatever is to be drawn ends in add(), which appends to the
 * operation list in drawing order. paint() then counts how long each operation has stayed the
 * same, swaps the lists and lets the caches age before it draws. The operations hold plain
 * pointers into those caches, so they have to be resolved afresh each frame.
 */
#include "platform/drivers/sdl/FramePainter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <string>

namespace poromina::drivers {
namespace {

// Every rectangle comes resolved to whole pixels.
SDL_Rect to_sdl(const WindowRect& r) {
  return SDL_Rect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
}

SDL_Color to_sdl(Rgba c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// Without a clip the whole window counts; a clip that lies outside the window leaves nothing to
// show.
bool visible(const SDL_Rect& r, const SDL_Rect* clip, engine::ScreenSize screen) {
  SDL_Rect shown{0, 0, screen.width, screen.height};
  if (clip != nullptr && SDL_IntersectRect(&shown, clip, &shown) == SDL_FALSE) return false;
  return SDL_HasIntersection(&r, &shown) == SDL_TRUE;
}

}  // namespace

FramePainter::FramePainter(SDL_Renderer* renderer, SpriteBook& sprites, TextPainter& texts, bool surfaces)
    : renderer_(renderer),
      sprites_(sprites),
      texts_(texts),
      surfaces_(surfaces),
      scaled_(renderer, surfaces),
      base_(renderer) {}

bool FramePainter::paint(const engine::DrawList& frame, engine::ScreenSize screen, bool again, SDL_Surface* window) {
  assert(surfaces_ == (window != nullptr));
  screen_ = screen;
  resolve(frame);
  const bool same_screen = screen.width == last_screen_.width && screen.height == last_screen_.height;
  const bool unchanged = same_screen && ops_ == last_ops_;
  // Cleared only after the comparison above. With no earlier operations to match, count_steady()
  // then starts every count at 0 for the new window size.
  if (!same_screen) last_ops_.clear();
  count_steady();
  // From here last_ops_ holds this frame, which is what draw() reads; count_steady() had to run
  // before, while it still held the frame before.
  std::swap(ops_, last_ops_);
  last_screen_ = screen;
  texts_.end_frame();
  sprites_.end_frame();
  // Has to come after resolve(): the scaled pictures fetched in this frame are spared, and the
  // operations about to be drawn point at them. It also runs when the frame is then skipped, so
  // unused sizes age on a still screen too.
  scaled_.end_frame(screen);
  if (unchanged && !again) return false;
  draw(window);
  return true;
}

void FramePainter::draw(SDL_Surface* window) {
  const std::vector<DrawOp>& ops = last_ops_;
  // The layer replaces the first operations, and drawing goes on from the one after them. When it
  // shows none, the window is cleared to black instead, since nothing promises that the operations
  // fill it.
  const std::size_t from_layer = base_.cover(ops, steady_, screen_, window);
  if (from_layer > 0) {
    base_.draw(window);
  } else if (window != nullptr) {
    // SDL_FillRect keeps to the surface's clip, so a clip left set would leave part of the old
    // frame standing.
    SDL_SetClipRect(window, nullptr);
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
  } else {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (window != nullptr) {
    OpDrawer drawer(window);
    for (std::size_t i = from_layer; i < ops.size(); ++i) drawer.draw(ops[i]);
  } else {
    OpDrawer drawer(renderer_);
    for (std::size_t i = from_layer; i < ops.size(); ++i) drawer.draw(ops[i]);
  }
}

void FramePainter::count_steady() {
  steady_.resize(ops_.size(), 0);
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    // Operations are matched by their place in the list. One inserted at the front shifts all that
    // follow, and each that differs from the one formerly in its place falls back to 0.
    steady_[i] = i < last_ops_.size() && ops_[i] == last_ops_[i] ? steady_[i] + 1 : 0;
  }
}

void FramePainter::resolve(const engine::DrawList& frame) {
  ops_.clear();
  DrawListResolver<FramePainter>(*this, screen_).resolve(frame);
}

const SpritePicture* FramePainter::sprite_picture(const engine::DrawItem& item) {
  const auto& s = item.shape;
  return sprites_.frame(item.content, s.animation, s.animation_progress, s.animation_loops);
}

const SpritePicture* FramePainter::image_picture(const engine::DrawItem& item) {
  // A picture made at run time goes before the one named by the item's content.
  return item.picture ? sprites_.runtime(item.picture) : sprites_.picture(item.content);
}

// The clip holds for every operation added until the next call; null lifts it.
void FramePainter::clip_to(const WindowRect* clip) {
  clipped_ = clip != nullptr;
  clip_ = clipped_ ? to_sdl(*clip) : SDL_Rect{0, 0, 0, 0};
}

void FramePainter::add(DrawOp op) {
  // Overwrites whatever clip the operation came with. Operations that cannot be seen are left out,
  // so something moving outside the window or its clip does not make the frame count as changed.
  op.clipped = clipped_;
  op.clip = clip_;
  if (op.to.w <= 0 || op.to.h <= 0 || !visible(op.to, clipped_ ? &clip_ : nullptr, screen_)) return;
  ops_.push_back(op);
}

// A tinted or faded copy goes through the surface; a plain one through its runs.
void FramePainter::add_scaled(const ScaledPicture* picture, SDL_Rect at, SDL_Color colour) {
  if (picture == nullptr) return;
  DrawOp op;
  op.to = at;
  op.color = colour;
  const bool plain = colour.r == 255 && colour.g == 255 && colour.b == 255 && colour.a == 255;
  op.texture = picture->texture;
  if (surfaces_) op.surface = picture->surface;
  if (surfaces_ && plain) op.runs = picture->runs.get();
  // An operation with neither texture nor surface means a fill, so a missing picture must not get
  // through or it would be drawn as a solid rectangle.
  if (op.texture == nullptr && op.surface == nullptr) return;
  add(op);
}

void FramePainter::add_fill(const WindowRect& to, Rgba colour) {
  DrawOp fill;
  fill.to = to_sdl(to);
  fill.color = to_sdl(colour);
  add(fill);
}

// The picture pre-scaled over the rectangle; a sliced picture keeps its
// border at picture size (smaller when the rectangle is) and stretches the middle.
void FramePainter::add_picture(const SpritePicture& picture, const WindowRect& to, bool flip, Rgba colour,
                               float border_scale) {
  PictureFit fit;
  fit.flip = flip;
  SDL_Rect at{};
  // The edges are window positions and the fit is measured from the picture's own corner: xs of
  // 100, 110, 190, 200 give a width of 100 with inner edges at 10 and 90. The same picture drawn
  // elsewhere at that size thus finds the same scaled copy.
  if (const std::optional<SliceEdges> edges = slice_edges(picture.width, picture.height, picture.slice, to, border_scale)) {
    const int left = static_cast<int>(edges->xs[0]);
    const int top = static_cast<int>(edges->ys[0]);
    at = {left, top, static_cast<int>(edges->xs[3]) - left, static_cast<int>(edges->ys[3]) - top};
    fit.inner_left = static_cast<int>(edges->xs[1]) - left;
    fit.inner_right = static_cast<int>(edges->xs[2]) - left;
    fit.inner_top = static_cast<int>(edges->ys[1]) - top;
    fit.inner_bottom = static_cast<int>(edges->ys[2]) - top;
  } else {
    at = to_sdl(whole(to));
  }
  fit.width = at.w;
  fit.height = at.h;
  if (at.w <= 0 || at.h <= 0) return;
  add_scaled(scaled_.get(picture, fit), at, to_sdl(colour));
}

void FramePainter::add_meter(const SpritePicture& picture, int source_width, const WindowRect& at, Rgba colour) {
  PictureFit fit;
  // Only this many columns from the picture's left are stretched over the rectangle, 30 of 120 for
  // a quarter; 0 would mean the whole picture. The width is part of the cache key, so each step of
  // a moving meter is a scaled picture of its own.
  fit.source_width = source_width;
  const SDL_Rect to = to_sdl(at);
  fit.width = to.w;
  fit.height = to.h;
  add_scaled(scaled_.get(picture, fit), to, to_sdl(colour));
}

// The text as one picture in its colour, at the size the engine settled,
// its lines broken by the shared line-breaking rule where it is too wide.
void FramePainter::add_text(const engine::DrawItem& item, const TextStyle& style) {
  const auto& s = item.shape;
  const SDL_Color colour{style.colour.r, style.colour.g, style.colour.b, 255};
  const int size = style.size;
  const TextPicture* text = nullptr;
  std::optional<float> kept_width;
  if (s.keep_end) {
    // Typing: one line at its size.
    text = texts_.render(item.content, size, 0, colour);
    // Set only when the single line was rendered; otherwise the text is broken into lines below.
    if (text != nullptr) kept_width = static_cast<float>(text->width);
  }
  std::string lines;
  if (text == nullptr) {
    const engine::FittedText& fitted = fits_.wrapped(item.content, size, s.size.x);
    // The lines are joined with line breaks and rendered with wrap width 0, so the breaks stay
    // where the fitting put them.
    for (std::size_t i = 0; i < fitted.lines.size(); ++i) lines += (i == 0 ? "" : "\n") + fitted.lines[i];
    text = texts_.render(lines, size, 0, colour);
  }
  if (text == nullptr) return;
  const std::string& drawn = s.keep_end ? item.content : lines;
  const WindowRect to = window_rect(text_anchor(item, kept_width),
                                    {static_cast<float>(text->width), static_cast<float>(text->height)}, screen_.height);
  for_each_text_pass(style, [&](bool shadow, float shift, Rgba tint) {
    // The shadow: the same text, found again by its size, in the shadow's colour.
    const TextPicture* picture =
        shadow ? texts_.render(drawn, text->font_size, text->wrap_width, SDL_Color{tint.r, tint.g, tint.b, 255})
               : text;
    // A shadow that cannot be rendered is skipped without losing the text itself.
    if (picture == nullptr) return;
    const SDL_Rect at = to_sdl(whole({to.x + shift, to.y + shift, to.width, to.height}));
    // The colour is already in the pixels, so the tint is white and only the alpha varies: a
    // fading text keeps using one rendered picture. The clip given here is replaced in add().
    add(DrawOp{picture->texture, picture->surface, nullptr, at, {}, false, {255, 255, 255, tint.a}});
  });
}

}  // namespace poromina::drivers
