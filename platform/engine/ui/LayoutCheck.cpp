/*
 * Settles the text sizes on a copy of a frame, then runs a fixed series of geometric checks over
 * it and returns the faults as text lines. The Checker first sorts the items into paint order and
 * keeps the visible ones with their clipped rectangles; the checks then read that one list and
 * append to a shared fault list. Paint order matters throughout, because it decides which item
 * lies over which. Rectangles have their origin at the lower left, with y growing upward, and
 * comparisons between them mostly allow a small slack.
 */
#include "platform/engine/ui/LayoutCheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "platform/engine/ui/LineBreak.h"
#include "platform/engine/ui/TextSizes.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {
namespace {

// Rounding in the drawing (whole pixels, slices) allows this much.
constexpr float kSlack = 1.5f;

ScreenRect box_of(Vec2 centre, Vec2 size) { return {centre.x - size.x / 2.0f, centre.y - size.y / 2.0f, size.x, size.y}; }

bool empty(const ScreenRect& r) { return r.width <= 0.0f || r.height <= 0.0f; }

// The slack applies to each side by itself, so a centred box may be up to 3 pixels wider than the
// one around it.
bool inside(const ScreenRect& in, const ScreenRect& out) {
  return in.x >= out.x - kSlack && in.y >= out.y - kSlack && in.x + in.width <= out.x + out.width + kSlack &&
         in.y + in.height <= out.y + out.height + kSlack;
}

// The shared part must be thicker than the slack both ways, so neighbours that only touch, or
// share a 1 pixel strip, do not overlap.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
  const ScreenRect i = intersect(a, b);
  return i.width > kSlack && i.height > kSlack;
}

// A text counts by its content and not its rectangle, since text in a rectangle of zero size can
// still spill out and be seen.
bool drawn(const DrawItem& item) {
  if (item.color.a <= 0.0f) return false;
  if (item.kind == DrawItem::Kind::Text) return !item.content.empty();
  return item.shape.size.x > 0.0f && item.shape.size.y > 0.0f;
}

// The character after the root must be a slash: "Panel/Ok/Label" is under "Panel/Ok", but
// "Panel/Okay" is not.
bool is_under(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string describe(const ScreenRect& r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
  return text;
}

Vec2 text_extent(const DrawItem& item, const TextMetrics& metrics) {
  const int size = item.shape.font_size > 0 ? item.shape.font_size : 24;
  // A text that keeps its end in view slides inside its box on one line, so its width is capped at
  // the box and it is not wrapped.
  if (item.shape.keep_end) return {std::min(metrics.line_width(item.content, size), item.shape.size.x), metrics.line_height(size)};
  // The engine settled the size; the windows only wrap it.
  return fit_text(metrics, item.content, size, item.shape.size.x, TextRole::Body).extent;
}

// Opaque enough to hide what lies beneath it.
bool covers(const DrawItem& item) { return item.kind == DrawItem::Kind::Image && item.color.a >= 0.9f; }

// Holds pointers into the frame and references to the metrics and rules, so all three must outlive
// it. The faults add up in faults_, so one object is meant for one run().
class Checker {
 public:
  Checker(const DrawList& frame, const TextMetrics& metrics, const LayoutRules& rules)
      : metrics_(metrics), rules_(rules) {
    // In the order they are painted: an open list's overlay over everything.
    for (const bool overlay : {false, true}) {
      for (const DrawItem& item : frame.items) {
        if (item.shape.overlay == overlay) items_.push_back(&item);
      }
    }
    // The index stored is the place in items_, the paint order, and not the place in the frame;
    // the checks for covering compare these indices. Sprites, invisible items and items clipped
    // away entirely are left out of every check.
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const DrawItem& item = *items_[i];
      if (item.kind == DrawItem::Kind::Sprite || !drawn(item)) continue;
      const ScreenRect r = shown_rect(item, metrics);
      if (!empty(r)) shown_.push_back({i, r});
    }
  }

  std::vector<std::string> run() {
    texts_in_rects();
    texts_readable();
    roles_one_size();
    line_breaks();
    texts_apart();
    arrows_on_targets();
    topmost_uncovered();
    spawn_area_clear();
    within_window();
    return faults_;
  }

 private:
  struct Shown {
    std::size_t index;
    ScreenRect rect;
  };

  const DrawItem& item(const Shown& s) const { return *items_[s.index]; }

  void texts_in_rects() {
    for (const Shown& s : shown_) {
      const DrawItem& t = item(s);
      if (t.kind != DrawItem::Kind::Text || t.shape.keep_end) continue;
      // Built afresh instead of taking s.rect, because the clipped rectangle would hide the very
      // overflow looked for. Both boxes share a centre: in a 200 wide box, a text 202 wide sticks
      // out 1 on each side and passes, while 204 sticks out 2 and is a fault.
      const ScreenRect own = box_of(t.screen_position, t.shape.size);
      const ScreenRect extent = box_of(t.screen_position, text_extent(t, metrics_));
      if (!inside(extent, own)) {
        faults_.push_back("text leaves its rectangle: " + t.path + " \"" + t.content + "\" " + describe(extent) +
                          " in " + describe(own));
      }
    }
  }

  void texts_readable() {
    for (const Shown& s : shown_) {
      const DrawItem& t = item(s);
      // Compares the size as stored, without the fallback of 24 that the measuring uses for a size
      // of 0.
      if (t.kind != DrawItem::Kind::Text || t.shape.font_size >= kSmallestReadableText) continue;
      faults_.push_back("text too small: " + t.path + " \"" + t.content + "\" " + std::to_string(t.shape.font_size) + " px");
    }
  }

  // Messages and list texts read at one size per role on a panel.
  void roles_one_size() {
    // Remembers the first text met for each panel and role. Later ones are compared with that
    // first one, so sizes 20, 18, 18 give two faults, both naming the first text.
    std::map<std::pair<std::string, TextRole>, const DrawItem*> first;
    for (const Shown& s : shown_) {
      const DrawItem& t = item(s);
      if (t.kind != DrawItem::Kind::Text || t.shape.keep_end || t.shape.text_role == TextRole::Label) continue;
      auto [it, made] = first.emplace(std::make_pair(panel_of(t.path), t.shape.text_role), &t);
      if (made || it->second->shape.font_size == t.shape.font_size) continue;
      faults_.push_back("texts of one role at two sizes: " + it->second->path + " " +
                        std::to_string(it->second->shape.font_size) + " px and " + t.path + " " +
                        std::to_string(t.shape.font_size) + " px");
    }
  }

  // A wrapped line never starts with closing punctuation or a small kana,
  // nor ends with an opening bracket (a line the text itself starts is its own).
  void line_breaks() {
    for (const Shown& s : shown_) {
      const DrawItem& t = item(s);
      if (t.kind != DrawItem::Kind::Text || t.shape.keep_end) continue;
      const int size = t.shape.font_size > 0 ? t.shape.font_size : 24;
      std::size_t from = 0;
      // Each paragraph is wrapped alone, so that only breaks made by wrapping are judged and not
      // the text's own newlines. The test allows from to equal the size, which happens after a
      // trailing newline and yields one last empty paragraph.
      while (from <= t.content.size()) {
        const std::size_t nl = t.content.find('\n', from);
        const std::string paragraph = t.content.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        check_wrapped(t, fit_text(metrics_, paragraph, size, t.shape.size.x, TextRole::Body).lines);
        if (nl == std::string::npos) break;
        from = nl + 1;
      }
    }
  }

  void check_wrapped(const DrawItem& t, const std::vector<std::string>& lines) {
    // Looks at each pair of neighbouring lines. Adding 1 to i, instead of subtracting 1 from the
    // unsigned size, keeps the loop from running when there are no lines.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      const std::string& next = lines[i + 1];
      std::size_t at = 0;
      const bool bad_start = !next.empty() && is_line_start_forbidden(next_code_point(next, at));
      const bool bad_end = !lines[i].empty() && is_line_end_forbidden(last_code_point(lines[i]));
      if (bad_start || bad_end) {
        faults_.push_back("line broken against the rules: " + t.path + " \"" + lines[i] + "\" / \"" + next + "\"");
      }
    }
  }

  // The text must not be empty, or the size minus 1 would wrap around; check_wrapped() tests this
  // first. It steps back over UTF-8 continuation bytes: in the bytes 61 E3 80 8C it goes from 3 to
  // 1, where the last character starts.
  static char32_t last_code_point(const std::string& s) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    return next_code_point(s, start);
  }

  // Some picture drawn after `lower` and no later than `upper` hides the
  // part of `lower` that `upper` overlaps.
  bool hidden_between(const Shown& lower, const Shown& upper) const {
    // One picture has to hide the whole shared part by itself; two pictures that each hide half of
    // it do not count.
    const ScreenRect both = intersect(lower.rect, upper.rect);
    for (const Shown& s : shown_) {
      if (s.index <= lower.index || s.index > upper.index || !covers(item(s))) continue;
      if (inside(both, s.rect)) return true;
    }
    return false;
  }

  void texts_apart() {
    for (std::size_t a = 0; a < shown_.size(); ++a) {
      if (item(shown_[a]).kind != DrawItem::Kind::Text) continue;
      // shown_ is in paint order, so the text at b is painted over the one at a, as
      // hidden_between() needs. Starting at a + 1 takes each pair once.
      for (std::size_t b = a + 1; b < shown_.size(); ++b) {
        if (item(shown_[b]).kind != DrawItem::Kind::Text || !overlap(shown_[a].rect, shown_[b].rect)) continue;
        if (hidden_between(shown_[a], shown_[b])) continue;
        faults_.push_back("texts overlap: " + item(shown_[a]).path + " \"" + item(shown_[a]).content + "\" and " +
                          item(shown_[b]).path + " \"" + item(shown_[b]).content + "\"");
      }
    }
  }

  // Everything shown under one path together (a text drawn in parts is one).
  std::optional<ScreenRect> find(const std::string& path) const {
    std::optional<ScreenRect> all;
    for (const Shown& s : shown_) {
      if (item(s).path != path) continue;
      if (!all) {
        all = s.rect;
        continue;
      }
      // Grows the union by its outer corners, so gaps are included: parts spanning x 0 to 10 and
      // 20 to 30 give 0 to 30. The result stays empty when nothing on the path is shown.
      const float x0 = std::min(all->x, s.rect.x);
      const float y0 = std::min(all->y, s.rect.y);
      const float x1 = std::max(all->x + all->width, s.rect.x + s.rect.width);
      const float y1 = std::max(all->y + all->height, s.rect.y + s.rect.height);
      all = ScreenRect{x0, y0, x1 - x0, y1 - y0};
    }
    return all;
  }

  const DrawItem* first_item(const std::string& path) const {
    for (const Shown& s : shown_) {
      if (item(s).path == path) return &item(s);
    }
    return nullptr;
  }

  void arrows_on_targets() {
    for (const ArrowRule& rule : rules_.arrows) {
      const std::optional<ScreenRect> arrow = find(rule.arrow);
      const std::optional<ScreenRect> target = find(rule.target);
      const DrawItem* picture = first_item(rule.arrow);
      // An arrow or target that is missing from the visible items is a fault in itself, so a
      // mistyped path in a rule does not pass unnoticed.
      if (!arrow || !target || picture == nullptr) {
        faults_.push_back("arrow or its target not shown: " + rule.arrow + " -> " + rule.target);
        continue;
      }
      // An arrow picture points down unless its name says up.
      const bool up = picture->content.find("_up") != std::string::npos;
      const ScreenRect& a = *arrow;
      // The tip is the middle of the bottom edge, or of the top edge for an up arrow. A 40 by 30
      // arrow at (100,50) has its tip at (120,50) pointing down and at (120,80) pointing up.
      const Vec2 tip{a.x + a.width / 2.0f, up ? a.y + a.height : a.y};
      if (!rect_contains(*target, tip)) {
        faults_.push_back("arrow misses: " + rule.arrow + " tip at " + describe({tip.x, tip.y, 0.0f, 0.0f}) + " outside " +
                          rule.target + " " + describe(*target));
      }
    }
  }

  void topmost_uncovered() {
    if (rules_.topmost_panel.empty()) return;
    for (const Shown& s : shown_) {
      const DrawItem& control = item(s);
      if (!control.shape.control || !is_under(control.path, rules_.topmost_panel)) continue;
      for (const Shown& later : shown_) {
        // Only items painted later can cover the control. Its own path and children are let
        // through, since a button's label is meant to lie on it.
        if (later.index <= s.index || is_under(item(later).path, control.path)) continue;
        // Opacity is not asked about here, so a faint picture over a control counts as covering it
        // too.
        if (overlap(s.rect, later.rect)) {
          faults_.push_back("control covered: " + control.path + " under " + item(later).path);
        }
      }
    }
  }

  void spawn_area_clear() {
    if (empty(rules_.spawn_area)) return;
    for (const Shown& s : shown_) {
      const DrawItem& control = item(s);
      if (!control.shape.control) continue;
      // A control passes if it is the modal panel itself or lies anywhere below it in the path.
      const bool modal = std::any_of(rules_.modal_panels.begin(), rules_.modal_panels.end(),
                                     [&](const std::string& p) { return is_under(control.path, p); });
      if (!modal && overlap(s.rect, rules_.spawn_area)) {
        faults_.push_back("control over the spawn area: " + control.path + " " + describe(s.rect));
      }
    }
  }

  void within_window() {
    const ScreenRect window{0.0f, 0.0f, static_cast<float>(rules_.window.width), static_cast<float>(rules_.window.height)};
    for (const Shown& s : shown_) {
      if (!inside(s.rect, window)) faults_.push_back("outside the window: " + item(s).path + " " + describe(s.rect));
    }
  }

  // In paint order, with overlay items last. shown_ is the visible part of this list in the same
  // order, so its indices rise.
  std::vector<const DrawItem*> items_;
  const TextMetrics& metrics_;
  const LayoutRules& rules_;
  std::vector<Shown> shown_;
  std::vector<std::string> faults_;
};

}  // namespace

ScreenRect shown_rect(const DrawItem& item, const TextMetrics& metrics) {
  ScreenRect r = item.kind == DrawItem::Kind::Text ? box_of(item.screen_position, text_extent(item, metrics))
                                                    : box_of(item.screen_position, item.shape.size);
  // Taken last, so a text is measured and wrapped by its full width before the clip cuts it.
  if (item.shape.clipped) r = intersect(r, item.shape.clip);
  return r;
}

std::vector<std::string> check_layout(const DrawList& frame, const TextMetrics& metrics, const LayoutRules& rules) {
  // As the engine settles texts before drawing (a settled frame stays as it is).
  DrawList settled = frame;
  // The checker keeps pointers into this copy, which lives until run() has returned its strings.
  // The caller's frame is not changed.
  settle_text_sizes(settled, metrics);
  return Checker(settled, metrics, rules).run();
}

}  // namespace poromina::engine
