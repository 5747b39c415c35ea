#pragma once
// Finds an installed font that has Japanese glyphs, through fontconfig.

#include <optional>
#include <string>

namespace poromina::drivers {

struct FontFile {
  std::string path;
  int index = 0;  // the face inside a collection (.ttc)
};

// nullopt with a message saying what to install when no such font exists.
std::optional<FontFile> find_japanese_font(std::string* error);

}  // namespace poromina::drivers
