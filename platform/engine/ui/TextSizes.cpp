/*
 * Rewrites the font sizes of a frame's text items, and the content of list names that are too
 * wide. A first pass fits each text on its own and gathers the smallest size for each panel and
 * list role; a second pass hands that size back, and has to wait because a later row can still
 * lower it. TextFitCache remembers each result by text, size, width and role, and holds its
 * metrics by reference, so they must outlive it.
 */
#include "platform/engine/ui/TextSizes.h"

#include <algorithm>
#include <map>
#include <utility>

namespace poromina::engine {
namespace {

// Both passes use this test. Items that fail it keep the size they came with.
bool settles(const DrawItem& item) {
  return item.kind == DrawItem::Kind::Text && !item.shape.keep_end && !item.content.empty() && item.shape.font_size > 0;
}

bool shares_size(TextRole role) { return role == TextRole::ListName || role == TextRole::ListNumber; }

}  // namespace

// "Canvas/PanelA/Row/Name" gives "Canvas/PanelA"; a path with fewer than two slashes is returned
// whole.
std::string panel_of(const std::string& path) {
  const std::size_t first = path.find('/');
  if (first == std::string::npos) return path;
  const std::size_t second = path.find('/', first + 1);
  return path.substr(0, second);
}

int TextFitCache::fitted_size(const std::string& text, int pixel_size, float box_width, TextRole role) {
  Key key{text, pixel_size, box_width, role};
  if (auto it = sizes_.find(key); it != sizes_.end()) return it->second;
  // Runs only on a miss, just before the insert, so a hit does not empty the map.
  bound(sizes_);
  const int size = engine::fitted_size(metrics_, text, pixel_size, box_width, role);
  sizes_.emplace(std::move(key), size);
  return size;
}

// Cutting does not depend on the role, so the key holds a fixed one. The returned reference lasts
// until a later miss finds cuts_ full and clears it.
const std::string& TextFitCache::cut(const std::string& text, int pixel_size, float box_width) {
  Key key{text, pixel_size, box_width, TextRole::ListName};
  if (auto it = cuts_.find(key); it != cuts_.end()) return it->second;
  bound(cuts_);
  return cuts_.emplace(std::move(key), cut_to_fit(metrics_, text, pixel_size, box_width)).first->second;
}

// The reference lasts as long as one from cut does, here tied to wraps_.
const FittedText& TextFitCache::wrapped(const std::string& text, int pixel_size, float box_width) {
  Key key{text, pixel_size, box_width, TextRole::Body};
  if (auto it = wraps_.find(key); it != wraps_.end()) return it->second;
  bound(wraps_);
  return wraps_.emplace(std::move(key), fit_text(metrics_, text, pixel_size, box_width, TextRole::Body)).first->second;
}

void settle_text_sizes(DrawList& frame, const TextMetrics& metrics) {
  TextFitCache once(metrics);
  settle_text_sizes(frame, once);
}

void settle_text_sizes(DrawList& frame, TextFitCache& fits) {
  std::map<std::pair<std::string, TextRole>, int> shared;
  for (DrawItem& item : frame.items) {
    if (!settles(item)) continue;
    const auto& s = item.shape;
    item.shape.font_size = fits.fitted_size(item.content, s.font_size, s.size.x, s.text_role);
    if (!shares_size(s.text_role)) continue;
    const auto key = std::make_pair(panel_of(item.path), s.text_role);
    // emplace leaves an existing entry alone, and the min then lowers it: rows needing 20, 16 and
    // 18 settle on 16.
    auto [it, made] = shared.emplace(key, item.shape.font_size);
    if (!made) it->second = std::min(it->second, item.shape.font_size);
  }
  if (shared.empty()) return;
  for (DrawItem& item : frame.items) {
    if (!settles(item) || !shares_size(item.shape.text_role)) continue;
    // at() finds its key because the first pass made an entry for each item that meets the same
    // two tests.
    item.shape.font_size = shared.at({panel_of(item.path), item.shape.text_role});
    // A name still too wide at the list's size is cut, never wrapped out of its row.
    if (item.shape.text_role == TextRole::ListName && item.content.find('\n') == std::string::npos) {
      item.content = fits.cut(item.content, item.shape.font_size, item.shape.size.x);
    }
  }
}

}  // namespace poromina::engine
