/*
 * Fits text into a box width. fit_text tries the text's own lines at falling sizes and, if none
 * fits, goes back to the full size and wraps each line; cut_to_fit shortens a single line instead.
 * All measuring goes through the TextMetrics passed in, so the same rules serve a real font and
 * the estimate defined here. Box widths must be in the unit that line_width returns.
 */
#include "platform/engine/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/LineBreak.h"

namespace poromina::engine {
namespace {

// Ems of a character by its first UTF-8 byte and code point.
float ems_of(char32_t c) {
  if (c == U' ') return 0.25f;
  if (c < 0x80) {
    if (c >= U'0' && c <= U'9') return 0.56f;
    if (c >= U'A' && c <= U'Z') return 0.66f;
    if (c >= U'a' && c <= U'z') return 0.55f;
    return 0.4f;
  }
  // Half-width katakana and the like are narrow; the rest of CJK is full width.
  if (c >= 0xFF61 && c <= 0xFFDC) return 0.5f;
  // Accented Latin, Greek, Cyrillic and the other scripts below Hangul Jamo share one average
  // width.
  if (c < 0x1100) return 0.6f;
  return 1.0f;
}

// Gives at least one line. A newline at the end adds an empty line, which counts towards the
// height.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    lines.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) return lines;
    from = nl + 1;
  }
}

// Byte offsets are kept beside the code point so that lines are cut from the original string on
// character boundaries.
struct Glyph {
  std::size_t from = 0;  // byte offsets in the line
  std::size_t to = 0;
  char32_t c = 0;
};

std::vector<Glyph> glyphs_of(const std::string& line) {
  std::vector<Glyph> out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t from = i;
    const char32_t c = next_code_point(line, i);
    out.push_back({from, i, c});
  }
  return out;
}

std::string trimmed(const std::string& line, std::size_t from, std::size_t to) {
  while (from < to && line[from] == ' ') ++from;
  while (to > from && line[to - 1] == ' ') --to;
  return line.substr(from, to - from);
}

// Greedy wrap at the allowed breaks; a run with no allowed break that is
// wider than the line is cut between characters.
std::vector<std::string> wrap_greedy(const TextMetrics& m, const std::string& line, int size, float width) {
  std::vector<std::string> out;
  const std::vector<Glyph> g = glyphs_of(line);
  std::size_t start = 0;  // glyph index
  while (start < g.size()) {
    // A line takes one glyph even if that alone is too wide, so the outer loop moves on at any
    // width.
    std::size_t end = start + 1;      // glyphs [start, end) fit
    std::size_t last_break = start;   // a line may end before this glyph
    while (end < g.size()) {
      // Noted before the width test, so the glyph that overflows can itself begin the next line.
      // If "ab " fits and "ab c" does not, the break before "c" is already known.
      if (may_break_between(g[end - 1].c, g[end].c)) last_break = end;
      const std::string_view piece = std::string_view(line).substr(g[start].from, g[end].to - g[start].from);
      if (m.line_width(piece, size) > width) break;
      ++end;
    }
    // Goes back to the last allowed break unless the rest of the text fits. With no break found,
    // end stays where the width ran out and the run is cut there.
    if (end < g.size() && last_break > start) end = last_break;
    out.push_back(trimmed(line, g[start].from, g[end - 1].to));
    start = end;
    while (start < g.size() && g[start].c == U' ') ++start;
  }
  // An empty paragraph still yields one empty line, which keeps blank lines in the text.
  if (out.empty()) out.emplace_back();
  return out;
}

// A last line this much narrower than the box reads as a stray piece ("す。",
// "ん！！！").
constexpr float kShortLastLine = 0.3f;

// A paragraph whose last line would be a stray piece is wrapped narrower,
// step by step, while that keeps it on the same number of lines.
void wrap_line(const TextMetrics& m, const std::string& line, int size, float width, std::vector<std::string>& out) {
  std::vector<std::string> best = wrap_greedy(m, line, size, width);
  const auto stray = [&](const std::vector<std::string>& lines) {
    return lines.size() > 1 && m.line_width(lines.back(), size) < kShortLastLine * width;
  };
  // Each step takes 3% off the width, down to 40% at step 20, while the stray test keeps measuring
  // against the full box: 60 for a box of 200. A step that changes the number of lines is dropped
  // and the result before it stands.
  for (int step = 1; step <= 20 && stray(best); ++step) {
    std::vector<std::string> narrower = wrap_greedy(m, line, size, width * (1.0f - 0.03f * static_cast<float>(step)));
    if (narrower.size() != best.size()) break;
    best = std::move(narrower);
  }
  out.insert(out.end(), best.begin(), best.end());
}

Vec2 extent_of(const TextMetrics& m, const std::vector<std::string>& lines, int size) {
  float w = 0.0f;
  for (const auto& l : lines) w = std::max(w, m.line_width(l, size));
  return {w, m.line_height(size) * static_cast<float>(lines.size())};
}

}  // namespace

float EstimatedTextMetrics::line_width(std::string_view text, int pixel_size) const {
  float ems = 0.0f;
  // "Go 12" at 20 pixels is 0.66 + 0.55 + 0.25 + 0.56 + 0.56 = 2.58 ems, so 51.6.
  for (std::size_t i = 0; i < text.size();) ems += ems_of(next_code_point(text, i));
  return ems * static_cast<float>(pixel_size);
}

float EstimatedTextMetrics::line_height(int pixel_size) const { return 1.2f * static_cast<float>(pixel_size); }

// Built on the first call and kept until the program ends, so callers may hold the reference.
const TextMetrics& estimated_text_metrics() {
  static const EstimatedTextMetrics metrics;
  return metrics;
}

namespace {

// Size 30 may shrink to 20; size 15 would reach 10 but stops at 12. For sizes under 12 the result
// is above the size itself, which fit_text limits again.
int smallest_shrink(int pixel_size) { return std::max({pixel_size * 2 / 3, kSmallestReadableText, 8}); }

}  // namespace

FittedText fit_text(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width, TextRole role) {
  FittedText fitted;
  const std::vector<std::string> lines = split_lines(text);
  // A body's floor is its own size, so one failed try sends it to wrapping. The min keeps a text
  // of size 10 at 10 instead of growing it to 12.
  const int floor = role == TextRole::Body ? pixel_size : std::min(pixel_size, smallest_shrink(pixel_size));
  for (int tried = pixel_size;;) {
    const Vec2 e = extent_of(metrics, lines, tried);
    // A box width of zero or less means no limit.
    if (box_width <= 0.0f || e.x <= box_width) {
      fitted.pixel_size = tried;
      fitted.lines = lines;
      fitted.extent = e;
      return fitted;
    }
    if (tried <= floor) break;
    // About a tenth less each time, ending exactly on the floor: 30, 27, 24, 21, 20.
    tried = std::max(floor, std::min(tried - 1, tried * 9 / 10));
  }
  // Wrapping starts from the full size again: once lines may be added, shrinking is no longer
  // needed.
  fitted.pixel_size = pixel_size;
  for (const auto& l : lines) wrap_line(metrics, l, pixel_size, box_width, fitted.lines);
  fitted.extent = extent_of(metrics, fitted.lines, pixel_size);
  return fitted;
}

// 20 stays 20; 10 is raised to 12; 6 could rise to 12 but stops at half as much again, 9.
int readable_size(float scaled_pixels) {
  const int scaled = static_cast<int>(std::lround(scaled_pixels));
  const int raised = std::min(kSmallestReadableText, static_cast<int>(std::lround(scaled_pixels * 1.5f)));
  return std::max(scaled, raised);
}

// A text that fits comes back unchanged. If not even the first character fits beside the ellipsis,
// the result is the ellipsis alone.
std::string cut_to_fit(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width) {
  if (box_width <= 0.0f || metrics.line_width(text, pixel_size) <= box_width) return text;
  static constexpr std::string_view kEllipsis = "…";
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    // Advances by whole code points, so a multi-byte character is not split.
    next_code_point(text, i);
    std::string longer = kept + text.substr(from, i - from);
    // The ellipsis is measured with every try, so its room is kept from the start.
    if (metrics.line_width(longer + std::string(kEllipsis), pixel_size) > box_width) break;
    kept = std::move(longer);
  }
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept + std::string(kEllipsis);
}

int fitted_size(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width, TextRole role) {
  return fit_text(metrics, text, pixel_size, box_width, role).pixel_size;
}

}  // namespace poromina::engine
