/*
 * Turns names, clip progress and the slice list into what picture lookup needs, with no file
 * access of its own.
 */
#include "platform/drivers/shared/SpriteNames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace poromina::drivers {

bool is_plain_sprite_name(const std::string& name) {
  // Dots and slashes fail the test, so a name cannot form a path. The unsigned char matters:
  // isalnum is undefined for negative values.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c == '-';
  });
}

std::string clip_stem(const std::string& clip) {
  std::string s = clip;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

int animation_frame_index(int frames, float progress, bool loops) {
  if (frames <= 0) return 0;
  // Four frames at progress 1.3 give floor(5.2) = 5: frame 1 when looping, else the last, 3.
  const int index = static_cast<int>(std::floor(std::max(0.0f, progress) * static_cast<float>(frames)));
  return loops ? index % frames : std::min(index, frames - 1);
}

std::map<std::string, int> parse_slices(const std::string& text) {
  std::map<std::string, int> slices;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    int border = 0;
    // Lines without a positive number are skipped; a repeated name takes its last border.
    if (words >> name >> border && border > 0) slices[name] = border;
  }
  return slices;
}

}  // namespace poromina::drivers
