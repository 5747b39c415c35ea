#pragma once
// Settles every text's drawn size before a frame is drawn: each text at the
// size its role fits it to (TextMetrics' fit rule), and the list texts of
// one panel (names, numbers) all at the smallest size any of them needs, so
// a list reads at one size; a list name still too wide is cut with "…". The
// windows then draw each text at its settled size, wrapping it where it is
// still too wide.

#include <map>
#include <string>
#include <tuple>

#include "platform/engine/Backend.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::engine {

// What fitting found for texts seen before: a frame's texts are mostly the
// last frame's, and measuring them again with a real font costs more than
// drawing them. One per user of the fit rule (the engine, each window); let
// go whole when it grows past a bound.
class TextFitCache {
 public:
  explicit TextFitCache(const TextMetrics& metrics) : metrics_(metrics) {}
  const TextMetrics& metrics() const { return metrics_; }
  // fit_text's size, and, with cut_names, a list name cut to fit at it.
  int fitted_size(const std::string& text, int pixel_size, float box_width, TextRole role);
  const std::string& cut(const std::string& text, int pixel_size, float box_width);
  // The lines of a text wrapped at its size (fit_text as a body).
  const FittedText& wrapped(const std::string& text, int pixel_size, float box_width);
  std::size_t size() const { return sizes_.size() + cuts_.size() + wraps_.size(); }

 private:
  using Key = std::tuple<std::string, int, float, TextRole>;
  template <class Map>
  void bound(Map& map) {
    if (map.size() >= kMostEntries) map.clear();
  }
  static constexpr std::size_t kMostEntries = 2048;

  const TextMetrics& metrics_;
  std::map<Key, int> sizes_;
  std::map<Key, std::string> cuts_;
  std::map<Key, FittedText> wraps_;
};

void settle_text_sizes(DrawList& frame, TextFitCache& fits);
// Without a cache (checks and tests).
void settle_text_sizes(DrawList& frame, const TextMetrics& metrics);

// The panel a UI item belongs to: the first two parts of its path
// ("Canvas/PanelCountry/...": "Canvas/PanelCountry").
std::string panel_of(const std::string& path);

}  // namespace poromina::engine
