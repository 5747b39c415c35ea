#pragma once
// Text measured by the browser with the font the canvas draws in, so that
// the layout fits what is drawn. Widths are kept: the layout asks for the
// same labels every frame.

#include <map>
#include <string>
#include <utility>

#include "platform/engine/ui/TextMetrics.h"

namespace poromina::drivers {

class WebTextMetrics final : public engine::TextMetrics {
 public:
  float line_width(std::string_view text, int pixel_size) const override;
  float line_height(int pixel_size) const override;

 private:
  // Enough for every label of a scene; past it the kept widths start over.
  static constexpr std::size_t kKeptWidths = 4096;
  mutable std::map<std::pair<int, std::string>, float, std::less<>> widths_;
  mutable std::map<int, float> heights_;
};

}  // namespace poromina::drivers
