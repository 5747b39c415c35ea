/*
 * Asks the page for a width or height once per size (and text) and answers repeats from the maps,
 * which const methods may fill because they are mutable.
 */
#include "platform/drivers/web/WebTextMetrics.h"

#include "platform/drivers/web/PageCalls.h"

namespace poromina::drivers {

float WebTextMetrics::line_width(std::string_view text, int pixel_size) const {
  if (text.empty()) return 0.0f;
  std::pair<int, std::string> key{pixel_size, std::string(text)};
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  if (widths_.size() >= kKeptWidths) widths_.clear();
  // Measured from the key's own copy, which is null-terminated, before the key is moved into the
  // map.
  const float width = pm_text_width(key.second.c_str(), pixel_size);
  widths_.emplace(std::move(key), width);
  return width;
}

float WebTextMetrics::line_height(int pixel_size) const {
  if (auto it = heights_.find(pixel_size); it != heights_.end()) return it->second;
  const float height = pm_line_height(pixel_size);
  heights_.emplace(pixel_size, height);
  return height;
}

}  // namespace poromina::drivers
