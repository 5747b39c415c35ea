/*
 * Keeps a label's text and turns it into draw items. Normally draw adds one item for the whole
 * text; with a gap width set and a double space in the text it adds one for each piece that parts
 * finds. gap_centres runs the same split in canvas units while draw runs it in pixels, so what is
 * placed in the gaps lines up with the drawn pieces.
 */
#include "platform/engine/ui/Text.h"

#include "platform/engine/Engine.h"
#include <algorithm>
#include <cmath>

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/TextMetrics.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {

void Text::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // While the engine is building, the text is stored without a trace entry.
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", text_}});
  }
}

namespace {

// Font sizes are canvas units, scaled to the screen with the rectangle, and
// never below what a player can read.
int screen_font_size(const GameObject& object, int font_size) {
  const auto* rect = object.get_component<RectTransform>();
  const Canvas* canvas = rect != nullptr ? rect->canvas() : nullptr;
  if (canvas == nullptr) return font_size;
  // A rectangle 50 units high shown 75 pixels high gives 1.5, so size 28 becomes 42. A zero height
  // would divide by zero and counts as scale 1.
  const float units_to_pixels = rect->size().y != 0.0f ? rect->screen_size().y / std::fabs(rect->size().y) : 1.0f;
  return readable_size(static_cast<float>(font_size) * units_to_pixels);
}

}  // namespace

std::vector<Text::Part> Text::parts(int pixel_size, float gap) const {
  std::vector<Part> out;
  std::size_t from = 0;
  while (from <= text_.size()) {
    const std::size_t run = text_.find("  ", from);
    out.push_back(Part{text_.substr(from, run == std::string::npos ? std::string::npos : run - from)});
    if (run == std::string::npos) break;
    from = text_.find_first_not_of(' ', run);
    // Spaces at the very end send the loop round once more for an empty last part, so a trailing
    // gap still takes its width.
    if (from == std::string::npos) from = text_.size();
  }
  const TextMetrics& metrics = engine().text_metrics();
  // The loop above adds at least one part, even for an empty text, so size() - 1 does not wrap
  // round.
  float total = gap * static_cast<float>(out.size() - 1);
  for (Part& p : out) {
    p.width = metrics.line_width(p.text, pixel_size);
    total += p.width;
  }
  // Widths 40 and 60 with a gap of 20 total 120: x starts at -60, the centres come out at -40 and
  // 30.
  float x = -total / 2.0f;
  for (Part& p : out) {
    p.centre = x + p.width / 2.0f;
    x += p.width + gap;
  }
  return out;
}

std::vector<float> Text::gap_centres() const {
  std::vector<float> centres;
  if (gap_width_ <= 0.0f) return centres;
  const std::vector<Part> p = parts(font_size_, gap_width_);
  // Half the part and half the gap to the right of the part's centre: -40 + (40 + 20) / 2 = -10 in
  // that example.
  for (std::size_t i = 1; i < p.size(); ++i) centres.push_back(p[i - 1].centre + (p[i - 1].width + gap_width_) / 2.0f);
  return centres;
}

void Text::draw(DrawList& frame) const {
  if (!drawn_) return;
  Vec2 at{};
  if (const auto* rect = game_object().get_component<RectTransform>()) at = rect->screen_center();
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.path = game_object().path();
  item.content = text_;
  item.screen_position = at;
  item.color = color_;
  item.shape = ui_shape(game_object());
  item.shape.font_size = screen_font_size(game_object(), font_size_);
  item.shape.text_role = role_;
  if (gap_width_ <= 0.0f || text_.find("  ") == std::string::npos) {
    frame.items.push_back(std::move(item));
    return;
  }
  // Each part on its own, the gaps between them kept for the labels.
  const float units_to_pixels = font_size_ > 0 ? static_cast<float>(item.shape.font_size) / static_cast<float>(font_size_) : 1.0f;
  // The gap grows by the same ratio as the font, so a size raised for reading widens the gaps too.
  for (const Part& p : parts(item.shape.font_size, gap_width_ * units_to_pixels)) {
    DrawItem part = item;
    part.content = p.text;
    part.screen_position.x += p.centre;
    // Two pixels of slack keep the part within its own box when it is measured again at this size.
    part.shape.size.x = p.width + 2.0f;
    frame.items.push_back(std::move(part));
  }
}

}  // namespace poromina::engine
