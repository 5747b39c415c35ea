/*
 * Estimates text widths from rough per-character ems, and fits a text into a box by shrinking it
 * first and wrapping it second. fit_text splits the text at its newlines, measures those lines at
 * falling sizes, and goes to wrap_line only when no tried size fits. Both steps measure through
 * the TextMetrics they are given, so the fit agrees with whichever metrics the caller passes.
 */
#include "platform/engine/ui/TextMetrics.h"

#include <algorithm>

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
  if (c < 0x1100) return 0.6f;
  return 1.0f;
}

// The code point at `i`, moving `i` past it; a broken byte counts as one character.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Needs i < s.size(). The lead byte gives the number of continuation bytes, and each adds six
  // bits: E3 81 82 goes 0x3, 0xC1, 0x3042. A cut-off sequence stops early, so i still moves on by
  // at least one byte.
  const auto b = static_cast<unsigned char>(s[i++]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = more == 3 ? (b & 0x07) : more == 2 ? (b & 0x0F) : more == 1 ? (b & 0x1F) : b;
  for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more) {
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    // A trailing newline yields a last empty line, and an empty text yields one empty line, so the
    // result has at least one entry.
    lines.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) return lines;
    from = nl + 1;
  }
}

// Greedy wrap: at a space where one is near, else between any two characters.
void wrap_line(const TextMetrics& m, const std::string& line, int size, float width, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t i = start;
    std::size_t fits = start;
    std::size_t last_space = std::string::npos;
    while (i < line.size()) {
      std::size_t next = i;
      const char32_t c = next_code_point(line, next);
      // The fits > start test lets one character through even when it is wider than the box;
      // without it the outer loop would not advance.
      if (m.line_width(std::string_view(line).substr(start, next - start), size) > width && fits > start) break;
      if (c == U' ') last_space = i;
      i = next;
      fits = i;
    }
    std::size_t cut = fits;
    // At size 20 and width 40, "ab cd" estimates to 49, so the cut moves back behind the space and
    // gives "ab" and "cd".
    if (fits < line.size() && last_space != std::string::npos && last_space > start) cut = last_space + 1;
    std::string piece = line.substr(start, cut - start);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    out.push_back(std::move(piece));
    start = cut;
  }
  // The loop above adds nothing for an empty line, so its blank row is added here.
  if (line.empty()) out.emplace_back();
}

Vec2 extent_of(const TextMetrics& m, const std::vector<std::string>& lines, int size) {
  float w = 0.0f;
  for (const auto& l : lines) w = std::max(w, m.line_width(l, size));
  return {w, m.line_height(size) * static_cast<float>(lines.size())};
}

}  // namespace

float EstimatedTextMetrics::line_width(std::string_view text, int pixel_size) const {
  float ems = 0.0f;
  for (std::size_t i = 0; i < text.size();) ems += ems_of(next_code_point(text, i));
  return ems * static_cast<float>(pixel_size);
}

float EstimatedTextMetrics::line_height(int pixel_size) const { return 1.2f * static_cast<float>(pixel_size); }

const TextMetrics& estimated_text_metrics() {
  static const EstimatedTextMetrics metrics;
  return metrics;
}

FittedText fit_text(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width) {
  FittedText fitted;
  const std::vector<std::string> lines = split_lines(text);
  // Integer steps of nine tenths: from 28 the sizes tried are 28, 25, 22 and 19, since 17 is below
  // the limit of 18.
  for (int tried = pixel_size; tried >= pixel_size * 2 / 3 && tried >= 8; tried = tried * 9 / 10) {
    const Vec2 e = extent_of(metrics, lines, tried);
    if (box_width <= 0.0f || e.x <= box_width) {
      fitted.pixel_size = tried;
      fitted.lines = lines;
      fitted.extent = e;
      return fitted;
    }
  }
  // Wrapping goes back to the full size, not the smallest one tried.
  fitted.pixel_size = pixel_size;
  for (const auto& l : lines) wrap_line(metrics, l, pixel_size, box_width, fitted.lines);
  fitted.extent = extent_of(metrics, fitted.lines, pixel_size);
  return fitted;
}

}  // namespace poromina::engine
